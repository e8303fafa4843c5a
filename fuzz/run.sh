#!/usr/bin/env bash
# Runs every fuzz target for the given seconds from its committed seed corpus (copied, so the
# committed seeds stay as they are) and prints the executions and coverage each reached. Any
# sanitizer report or failed check stops its target and makes the script fail. A target's
# own libFuzzer flags, one a line, are in fuzz/<target>.flags.
# Usage: fuzz/run.sh [seconds] [build dir] [extra libFuzzer flags...]
set -euo pipefail
seconds=${1:-60}
build=$(realpath "${2:-build/fuzz}")
shift $(($# < 2 ? $# : 2))
root=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/orbendale-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}halt_on_error=1:abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=${UBSAN_OPTIONS:+$UBSAN_OPTIONS:}halt_on_error=1:abort_on_error=1:print_stacktrace=1
status=0
targets=0
for target in "$build"/*_fuzz; do
  [ -x "$target" ] || continue
  targets=$((targets + 1))
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name" "$work/$name-artifacts"
  [ -d "$root/corpus/$name" ] && cp -r "$root/corpus/$name/." "$work/$name/"
  flags=()
  [ -f "$root/$name.flags" ] && mapfile -t flags < <(grep -v '^#' "$root/$name.flags")
  if (cd "$work" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -print_final_stats=1 "${flags[@]}" "$@" -artifact_prefix="$work/$name-artifacts/" \
      "$work/$name" > "$work/$name.log" 2>&1) &&
      ! grep -q -e 'runtime error:' -e 'ERROR: \(Address\|Leak\|Undefined\)Sanitizer' \
        "$work/$name.log" &&
      [ -z "$(ls -A "$work/$name-artifacts")" ]; then
    # The last status line ("#runs ... cov: N ft: N", also with -fork): executions, edges
    # covered (cov) and features (ft).
    status_line=$(grep -a '^#[0-9]*.*cov: ' "$work/$name.log" | tail -1)
    runs=$(grep -o '^#[0-9]*' <<<"$status_line" | tr -d '#')
    cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' <<<"$status_line")
    echo "$name: ${runs:-no} runs, ${cov:-no coverage}"
  else
    echo "$name: FAILED" >&2
    tail -40 "$work/$name.log" >&2
    ls "$work/$name-artifacts" >&2 || true
    status=1
  fi
done
if [ "$targets" -eq 0 ]; then
  echo "no fuzz targets in $build" >&2
  status=1
fi
exit $status
