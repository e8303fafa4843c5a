#!/usr/bin/env bash
# Runs every fuzz target for the given seconds from its committed seed corpus (copied, so the
# committed seeds stay as they are) and prints the executions each reached.
# Usage: fuzz/run.sh [seconds] [build dir]
set -euo pipefail
seconds=${1:-60}
build=$(realpath "${2:-build/fuzz}")
root=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/orbendale-fuzz-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$build"/*_fuzz; do
  name=$(basename "$target" _fuzz)
  mkdir -p "$work/$name" "$work/$name-artifacts"
  [ -d "$root/corpus/$name" ] && cp -r "$root/corpus/$name/." "$work/$name/"
  if (cd "$work" && "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix="$work/$name-artifacts/" "$work/$name" > "$work/$name.log" 2>&1); then
    runs=$(grep -o 'Done [0-9]* runs' "$work/$name.log" | tail -1)
    echo "$name: ${runs:-no count}"
  else
    echo "$name: FAILED" >&2
    tail -40 "$work/$name.log" >&2
    ls "$work/$name-artifacts" >&2 || true
    status=1
  fi
done
exit $status
