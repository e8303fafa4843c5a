#!/usr/bin/env bash
# A run of orbendale.exe under Wine against the start of an empty Windows program built by the
# same compiler (its main returns at once), both with a wineserver already running, so that
# the difference is what the run itself costs there: the banner, DORVEX.CFG, the user file
# and the bulletin. Wine's own start of its command shell for scale.
# Medians of several repetitions, and the ratio of the run to the bare start: of the medians,
# and the median of each repetition's own ratio.
# The board is the 1,500-user one; the target is a run within 1.5 times the empty start.
# The empty program is built with $CXX, else x86_64-w64-mingw32-g++-posix.
# Usage: bench/wine_run.sh [path/to/orbendale.exe] [records] [repetitions]
# The Wine prefix is $WINEPREFIX, else the one the windows-test build made.
set -euo pipefail
program=$(realpath "${1:-build/windows-test/orbendale.exe}")
records=${2:-1500}
repetitions=${3:-15}
export WINEPREFIX=${WINEPREFIX:-$(realpath build/windows-test/wineprefix)}
export WINEDEBUG=-all
unset DISPLAY
[ -d "$WINEPREFIX" ] || { echo "no Wine prefix at $WINEPREFIX" >&2; exit 1; }

work=$(mktemp -d /tmp/orbendale-wine-bench-XXXXXX)
bare=$work/bare
board=$work/board
mkdir "$bare" "$board"
# The server stays for the whole bench and ends with it (one already running serves).
wineserver -p >/dev/null 2>&1 </dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

printf 'int main() { return 0; }\n' >"$work/empty.cc"
"${CXX:-x86_64-w64-mingw32-g++-posix}" -O2 -static -o "$bare/empty.exe" "$work/empty.cc"
printf 'bench\r\n\r\nCALLS\r\nend\r\n' >"$board/DORVEX.CFG"
head -c $((records * 1024)) /dev/urandom >"$board/USERS.DAT"

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
# One program started in the directory, bounded: a run that hangs ends the bench.
time_ns() {
  local start end directory=$1
  shift
  start=$(date +%s%N)
  (cd "$directory" && timeout 60 wine "$@" >/dev/null 2>&1 </dev/null)
  end=$(date +%s%N)
  echo $((end - start))
}

wine_times=() bare_times=() run_times=()
for ((i = 0; i < repetitions; i++)); do
  wine_times+=("$(time_ns "$bare" cmd /c exit)")
  bare_times+=("$(time_ns "$bare" "$bare/empty.exe")")
  run_times+=("$(time_ns "$board" "$program")")
done
[ -s "$board/CALLS.BBS" ] || { echo "no bulletin was written" >&2; exit 1; }
wine_ms=$(printf '%s\n' "${wine_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')
bare_ms=$(printf '%s\n' "${bare_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')
run_ms=$(printf '%s\n' "${run_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')

echo "board:                 ${records} records, ${repetitions} repetitions"
echo "Wine's cmd /c exit:    ${wine_ms} ms"
echo "empty start (median):  ${bare_ms} ms"
echo "run (median):          ${run_ms} ms"
awk -v r="$run_ms" -v b="$bare_ms" 'BEGIN {printf "ratio of the medians:  %.2f\n", r / b}'
# Each repetition's run against its own bare start, a moment apart: steadier on a busy host.
ratio=$(for ((i = 0; i < repetitions; i++)); do
  awk -v r="${run_times[i]}" -v b="${bare_times[i]}" 'BEGIN {printf "%.4f\n", r / b}'
done | median)
printf 'ratio (median of each repetition'"'"'s): %.2f (target 1.5)\n' "$ratio"
