#!/bin/sh
# Runs orbendale on the sample board: run-sample.sh BOARD BINDIR
#
# A run opens its files by names relative to its directory, and a relative name works only
# where every part of the directory's path has a DOS form. A checkout's path often has none
# (orbendale-2.0.1, orbendale.git), so the board runs in a fresh directory of its own below
# /tmp, whose path has one, and what it writes is copied back into BOARD. A real board's
# directory keeps the rule.
set -eu
board=$1
bin=$2

run=$(mktemp -d /tmp/obXXXXXX)
trap 'rm -rf "$run"' EXIT
echo "Running the sample board in $run (copied from $board)"
cp "$board/DORVEX.CFG" "$run/"
"$bin/orbendale-sample-users" "$run/USERS.DAT"
(cd "$run" && "$bin/orbendale" >/dev/null)
if [ ! -e "$run/CALLS.BBS" ]; then
  echo "orbendale wrote no bulletin; orbendale-check says why:"
  "$bin/orbendale-check" -C "$run" || true
  exit 1
fi
cp "$run/USERS.DAT" "$run/CALLS.BBS" "$board/"
"$bin/orbendale-view" --html -o "$board/CALLS.html" "$board/CALLS.BBS"
"$bin/orbendale-view" "$board/CALLS.BBS"
# The bulletin clears the screen when shown, so where it ran is said again after it.
echo "The sample board ran in $run (removed now), copied from $board"
echo "The bulletin: $board/CALLS.BBS, as a web page: $board/CALLS.html"
echo "To check a board of your own: $bin/orbendale-check -C /path/to/board"
