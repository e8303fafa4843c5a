#!/usr/bin/env bash
# A run of orbendale.exe under Wine against the bare start of the same program (no DORVEX.CFG:
# the banner, then the end), both with a wineserver already running, so that the difference
# is what the run itself costs there. Medians of several repetitions, and their ratio.
# Usage: bench/wine_run.sh [path/to/orbendale.exe] [records] [repetitions]
# The Wine prefix is $WINEPREFIX, else the one the windows-test build made.
set -euo pipefail
program=$(realpath "${1:-build/windows-test/orbendale.exe}")
records=${2:-1000}
repetitions=${3:-15}
export WINEPREFIX=${WINEPREFIX:-$(realpath build/windows-test/wineprefix)}
export WINEDEBUG=-all
unset DISPLAY
[ -d "$WINEPREFIX" ] || { echo "no Wine prefix at $WINEPREFIX" >&2; exit 1; }

work=$(mktemp -d /tmp/orbendale-wine-bench-XXXXXX)
bare=$work/bare
board=$work/board
mkdir "$bare" "$board"
# The server stays for the whole bench and ends with it.
wineserver -p >/dev/null 2>&1 </dev/null
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

printf 'bench\r\n\r\nCALLS\r\nend\r\n' >"$board/DORVEX.CFG"
head -c $((records * 1024)) /dev/urandom >"$board/USERS.DAT"

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# One run in the directory, bounded: a run that hangs ends the bench.
time_ns() {
  local start end
  start=$(date +%s%N)
  (cd "$1" && timeout 60 wine "$program" >/dev/null 2>&1 </dev/null)
  end=$(date +%s%N)
  echo $((end - start))
}

bare_times=() run_times=()
for ((i = 0; i < repetitions; i++)); do
  bare_times+=("$(time_ns "$bare")")
  run_times+=("$(time_ns "$board")")
done
[ -s "$board/CALLS.BBS" ] || { echo "no bulletin was written" >&2; exit 1; }
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')
run_ms=$(printf '%s\n' "${run_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')

echo "board:                 ${records} records, ${repetitions} repetitions"
echo "bare start (median):   ${bare_ms} ms"
echo "run (median):          ${run_ms} ms"
awk -v r="$run_ms" -v b="$bare_ms" 'BEGIN {printf "ratio:                 %.2f (target 2)\n", r / b}'
