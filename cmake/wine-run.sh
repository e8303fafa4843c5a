#!/bin/sh
# Runs a Windows program under Wine in the given prefix: wine-run.sh PREFIX PROGRAM ARGS...
# The prefix is made on first use (once, under a lock, as tests may start together), and a
# wineserver is kept running between the programs so each does not pay Wine's start-up.
set -eu
WINEPREFIX=$1
shift
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
# The display of the test run (cmake/wine-session.sh) while it is there; never the machine's.
unset DISPLAY
if [ -s "$WINEPREFIX.display" ] && read -r number pid <"$WINEPREFIX.display" &&
  kill -0 "$pid" 2>/dev/null; then
  DISPLAY=:$number
  export DISPLAY
fi
mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/.orbendale-ready" ]; then
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.orbendale-ready" ]; then
      wineboot -i >/dev/null 2>&1 </dev/null || true
      wineserver -w
      touch "$WINEPREFIX/.orbendale-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
# One wineserver for all the programs: it lingers 60 seconds after the last one, then ends by
# itself; a second start while one runs ends at once.
# A trivial program first waits for the server, so that no server is ever started by the
# program itself, holding its output open.
wineserver -p60 >/dev/null 2>&1 </dev/null &
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
exec wine "$@"
