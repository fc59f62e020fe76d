#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, then every parser's fuzz target
# for a few seconds each. Needs no display and no sound card.
set -euo pipefail
cd "$(dirname "$0")/.."

export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

# No include may reach from a library into one above it (ARCHITECTURE.md).
python3 tools/check_layers.py

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDARI_WERROR=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

if [ "${ONDARI_SKIP_SANITIZERS:-0}" != 1 ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DONDARI_WERROR=ON -DONDARI_SANITIZE=ON -DONDARI_BUILD_TOOLS=OFF -DONDARI_BUILD_BENCH=OFF
  cmake --build build-asan -j"$jobs"
  ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi

# A short run of each fuzz target (clang, ASan + UBSan, the core library only): a
# parser that crashes or breaks its promise on an input fails the run, and the
# seeds replay every input that once did.
if [ "${ONDARI_SKIP_FUZZ:-0}" != 1 ]; then
  FUZZ_PARALLEL="$jobs" FUZZ_BUILD_JOBS="$jobs" bash bench/fuzz.sh "${ONDARI_FUZZ_SECONDS:-10}"
fi
