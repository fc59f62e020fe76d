#!/usr/bin/env bash
# Installs everything Ondari needs on Debian 12 (build, program, tests) and builds it
# into build/. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  build-essential cmake pkg-config git
  qt6-base-dev qt6-qpa-plugins
  # Qt's own Russian texts (the standard buttons of message boxes)
  qt6-translations-l10n
  libavformat-dev libavcodec-dev libswresample-dev libavutil-dev
  libsdl2-dev libcurl4-openssl-dev libgtest-dev libtag1-dev
  # the fonts that stand in for the skin's Windows fonts (ui/fonts.cpp)
  fonts-dejavu-core fonts-liberation2 fonts-crosextra-carlito fonts-dancingscript
  # the names of stations found in the directory: Chinese, Japanese, Korean, emoji
  fonts-droid-fallback fonts-noto-color-emoji
  # certificates for HTTPS stations
  ca-certificates
  # tests: a real stream server and source, a display for screenshots, helpers
  icecast2 ffmpeg xvfb xauth imagemagick x11-utils libxcb1-dev python3 openssl
  # the desktop's side: a private session bus for the tests, the launcher a start
  # without a bus must never call (dbus-x11), the package tools
  dbus dbus-x11 desktop-file-utils dpkg-dev file
  # the parsers' fuzz targets (bench/fuzz.sh): clang 14, libFuzzer, and the runtimes
  # of clang's sanitizers, which clang only recommends
  clang libfuzzer-14-dev libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DONDARI_WERROR=ON
cmake --build build -j"$(nproc)"
