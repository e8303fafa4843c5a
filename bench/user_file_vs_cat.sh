#!/usr/bin/env bash
# The whole run on a large user file against `cat USERS.DAT > /dev/null`, both from a warm
# page cache: medians of several repetitions, their ratio, and the run's peak resident memory.
# Usage: bench/user_file_vs_cat.sh [path/to/orbendale] [size in MiB] [repetitions]
set -euo pipefail
program=$(realpath "${1:-build/release/orbendale}")
# The peak resident memory comes from GNU time, not the shell's built-in.
if [ ! -x /usr/bin/time ]; then
  echo "user_file_vs_cat.sh: needs /usr/bin/time (Debian package: time)" >&2
  exit 1
fi
mib=${2:-512}
repetitions=${3:-9}

work=$(mktemp -d /tmp/orbendale-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
printf 'bench\r\n\r\nCALLS\r\nend\r\n' > DORVEX.CFG
# Random records: every call count from -32768 to 32767 occurs.
head -c $((mib * 1024 * 1024)) /dev/urandom > USERS.DAT
cat USERS.DAT > /dev/null  # warm the page cache

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
time_ns() {
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null < /dev/null
  end=$(date +%s%N)
  echo $((end - start))
}

run_times=() cat_times=()
for ((i = 0; i < repetitions; i++)); do
  cat_times+=("$(time_ns cat USERS.DAT)")
  run_times+=("$(time_ns "$program")")
done
cat_ms=$(printf '%s\n' "${cat_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')
run_ms=$(printf '%s\n' "${run_times[@]}" | median | awk '{printf "%.1f", $1 / 1e6}')
[ -s CALLS.BBS ] || { echo "no bulletin was written" >&2; exit 1; }
rss_kib=$(/usr/bin/time -v "$program" 2>&1 >/dev/null </dev/null | awk -F: '/Maximum resident/ {gsub(/ /, "", $2); print $2}')

echo "user file:        ${mib} MiB, $((mib * 1024)) records"
echo "cat (median):     ${cat_ms} ms"
echo "orbendale (median): ${run_ms} ms"
awk -v r="$run_ms" -v c="$cat_ms" 'BEGIN {printf "ratio:            %.3f (target 1.10)\n", r / c}'
echo "peak resident:    ${rss_kib} KiB (target under 8192)"
