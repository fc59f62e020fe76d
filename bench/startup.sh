#!/usr/bin/env bash
# Start-up time (process start to the control window mapped on screen, logo off) and
# resident memory after start-up, of Ondari and of a minimal Qt Widgets program
# started the same way, on one Xvfb display. Prints each run and the ratios.
#   bash bench/startup.sh [runs] [build folder]
set -euo pipefail
runs=${1:-10}
build=${2:-build}
cd "$(dirname "$0")/.."
[ -x "$build/ondari" ] && [ -x "$build/bench_minimal_qt" ] || { echo "build first: $build/ondari, $build/bench_minimal_qt" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$@"
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf '[start]\r\nlogo_show=0\r\n' > "$home/setting.ini"
: > "$home/default.pls" # an empty catalogue: no station plays at start

# Runs one program; prints "milliseconds resident_kb".
measure() {
  local start end pid
  start=$(date +%s%N)
  ONDARI_HOME="$home" "$@" >/dev/null 2>&1 &
  pid=$!
  until xwininfo -root -tree 2>/dev/null | grep -q "Окно управления"; do sleep 0.002; done
  end=$(date +%s%N)
  sleep 0.5 # let the start-up settle before reading memory
  local rss
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  echo "$(( (end - start) / 1000000 )) $rss"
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
