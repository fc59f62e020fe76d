#!/usr/bin/env bash
# Rebuilds the skin generator and redraws every picture, icon and sound the
# player ships under resources/, then checks the result.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${SKIN_BUILD_DIR:-$root/build-skin}

cmake -S "$root/tools/skin_generator" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j2

export QT_QPA_PLATFORM=offscreen
# Start from nothing so no stale picture survives a renumbering.
rm -f "$root"/resources/skin/*.png "$root"/resources/icons/*.png "$root"/resources/sounds/*.wav
"$build/ondari_skin_generator" "$root/resources"
"$build/ondari_skin_generator" --check "$root/resources"
