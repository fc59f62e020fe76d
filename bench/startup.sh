#!/usr/bin/env bash
# Start-up time (process start to both working windows mapped on screen, logo off) and
# resident memory after start-up, of Ondari and of a minimal Qt Widgets program
# started the same way, on one Xvfb display. Prints each run and the ratios.
#   bash bench/startup.sh [runs] [build folder]
set -euo pipefail
runs=${1:-10}
build=${2:-build}
cd "$(dirname "$0")/.."
for b in ondari bench_minimal_qt bench_map_probe; do
  [ -x "$build/$b" ] || { echo "build first: $build/$b" >&2; exit 1; }
done

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf '[start]\r\nlogo_show=0\r\n' > "$home/setting.ini"
: > "$home/default.pls" # an empty catalogue: no station plays at start

# Runs one program; prints "milliseconds resident_kb".
measure() {
  ONDARI_HOME="$home" "$build/bench_map_probe" 2 "$@"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ondari_ms=(); ondari_kb=(); peer_ms=(); peer_kb=()
for i in $(seq "$runs"); do
  read -r ms kb < <(measure "$build/ondari"); ondari_ms+=("$ms"); ondari_kb+=("$kb")
  read -r ms kb < <(measure "$build/bench_minimal_qt"); peer_ms+=("$ms"); peer_kb+=("$kb")
done
om=$(printf '%s\n' "${ondari_ms[@]}" | median); ok=$(printf '%s\n' "${ondari_kb[@]}" | median)
pm=$(printf '%s\n' "${peer_ms[@]}" | median); pk=$(printf '%s\n' "${peer_kb[@]}" | median)
echo "runs: $runs"
echo "ondari:     start ${om} ms, resident ${ok} kB (medians)"
echo "minimal Qt: start ${pm} ms, resident ${pk} kB (medians)"
awk -v a="$om" -v b="$pm" -v c="$ok" -v d="$pk" 'BEGIN {printf "ratio ondari / minimal Qt: start %.2f, memory %.2f\n", a/b, c/d}'
