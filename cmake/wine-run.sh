#!/bin/sh
# Runs a Windows program under Wine in the given prefix: wine-run.sh PREFIX PROGRAM ARGS...
# The prefix is made on first use (once, under a lock, as tests may start together), and a
# wineserver is kept running between the programs so each does not pay Wine's start-up.
# A program that Wine itself fails to start (Wine's own start error on standard error and
# nothing else) is started once more, and the wrapper says so on standard error; any other
# failure is the program's and stays one.
set -eu
WINEPREFIX=$1
shift
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
# Wine looks for its server in TMPDIR when it is set: a test run's own TMPDIR would get a
# second server of its own, which does not persist. The server is the prefix's.
unset TMPDIR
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

# Wine's own fault in starting a process: it maps nothing and runs nothing of the program.
wine_start_error='failed to map the shared user data'
scratch=$(mktemp -d)
child=
trap 'rm -rf "$scratch"' EXIT
trap '[ -z "$child" ] || kill "$child" 2>/dev/null; exit 143' INT TERM
# One start of the program, its output kept until it ends; its exit status in $status. The
# wrapper's standard input is the program's (a command run in the background would get
# /dev/null).
exec 3<&0
start() {
  status=0
  wine "$@" <&3 >"$scratch/out" 2>"$scratch/err" &
  child=$!
  wait "$child" || status=$?
  child=
}
# True when the start failed as Wine fails: the start error and nothing else.
wine_failed_to_start() {
  [ "$status" -ne 0 ] && [ ! -s "$scratch/out" ] && [ -s "$scratch/err" ] &&
    ! grep -qvF "$wine_start_error" "$scratch/err"
}
start "$@"
if wine_failed_to_start; then
  echo "wine-run.sh: Wine failed to start $1 ($(head -n 1 "$scratch/err")); started once more" >&2
  start "$@"
fi
cat "$scratch/out"
cat "$scratch/err" >&2
exit "$status"
