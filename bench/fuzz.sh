#!/usr/bin/env bash
# Builds the parsers' fuzz targets with clang (ASan + UBSan) and runs each for a
# fixed time, then prints per target the executions, the speed, the coverage
# libFuzzer reached (edges, features) and the corpus size. Exits non-zero when a
# target found anything; the input that did it is kept in build-fuzz/findings/.
#   bash bench/fuzz.sh [seconds per target] [target ...]
# Every target by default. FUZZ_PARALLEL=n runs n targets at a time; FUZZ_RUNS=n
# ends a target after n executions (the time stays the cap); FUZZ_ARGS adds libFuzzer
# options to every target (e.g. "-fork=2 -max_len=2048" for one slow target).
# FUZZ_CHUNK=s runs a target as a row of fresh processes of s seconds each on the
# same corpus, their executions summed: a long-lived process slows down (the
# recorder's fell from ~3 800 to ~1 200 executions/s within an hour).
# The corpus each target grows is kept in build-fuzz/corpus/<target> and used again
# by the next run; tests/fuzz/corpus/<target> holds the seeds and is never written.
set -euo pipefail
seconds=${1:-600}
shift || true
cd "$(dirname "$0")/.."
build=build-fuzz
parallel=${FUZZ_PARALLEL:-1}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DONDARI_FUZZ=ON -DBUILD_TESTING=OFF -DONDARI_BUILD_TOOLS=OFF -DONDARI_BUILD_BENCH=OFF > "$build.configure.log" \
    || { cat "$build.configure.log"; exit 1; }
fi
cmake --build "$build" --target fuzz_targets -j"${FUZZ_BUILD_JOBS:-$(nproc)}"

if (($#)); then
  targets=("$@")
else
  targets=()
  for f in tests/fuzz/*_fuzz.cpp; do
    n=${f##*/}
    targets+=("${n%_fuzz.cpp}")
  done
fi
mkdir -p "$build/corpus" "$build/findings" "$build/logs"

# Recording where each block was allocated and holding freed ones in a big
# quarantine cost these small parsers half their speed; a finding is run again
# from its kept input with the defaults to get the whole report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0:quarantine_size_mb=16}
read -r -a extra_args <<< "${FUZZ_ARGS:-}"

run_one() {
  local t=$1 log="$build/logs/$t.log" chunk=${FUZZ_CHUNK:-$seconds}
  local started=$SECONDS left=$seconds runs_left=${FUZZ_RUNS:-} total=0 n
  mkdir -p "$build/corpus/$t"
  : > "$log"
  while ((left > 0)); do
    local cap=()
    [ -n "$runs_left" ] && cap=(-runs="$runs_left")
    # A slow input is a finding too: nothing here should need seconds.
    "$build/fuzz/fuzz_$t" "$build/corpus/$t" "tests/fuzz/corpus/$t" \
      -max_total_time="$((chunk < left ? chunk : left))" "${cap[@]}" "${extra_args[@]}" -timeout=25 \
      -print_final_stats=1 -artifact_prefix="$build/findings/$t-" >> "$log" 2>&1 || return 1
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    total=$((total + ${n:-0}))
    left=$((seconds - (SECONDS - started)))
    if [ -n "$runs_left" ]; then
      runs_left=$((runs_left - ${n:-0}))
      ((runs_left > 0)) || break
    fi
  done
  echo "total: $total executions in $((SECONDS - started)) s" >> "$log"
}

pids=()
names=()
for t in "${targets[@]}"; do
  [ -x "$build/fuzz/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 1; }
  run_one "$t" &
  pids+=($!)
  names+=("$t")
  while (($(jobs -rp | wc -l) >= parallel)); do sleep 1; done
done

failed=()
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || failed+=("${names[$i]}")
done

printf '%-15s %12s %9s %7s %7s %8s %6s\n' target executions exec/s edges features corpus secs
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  runs=$(sed -n 's/^total: \([0-9]*\) executions.*/\1/p' "$log")
  took=$(sed -n 's/^total: [0-9]* executions in \([0-9]*\) s/\1/p' "$log")
  speed=
  [ -n "$runs" ] && speed=$((runs / (took > 0 ? took : 1)))
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  edges=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$last")
  features=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$last")
  corpus=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<< "$last")
  printf '%-15s %12s %9s %7s %7s %8s %6s\n' "$t" "${runs:--}" "${speed:--}" "${edges:--}" "${features:--}" \
    "${corpus:--}" "${took:--}"
done

if ((${#failed[@]})); then
  for t in "${failed[@]}"; do
    echo "--- fuzz_$t found something (input kept as $build/findings/$t-*):" >&2
    grep -E 'ERROR|check failed|SUMMARY|runtime error|Test unit written' "$build/logs/$t.log" | head -8 >&2
  done
  exit 1
fi
