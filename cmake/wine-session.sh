#!/bin/sh
# The Wine session of a test run: wine-session.sh start|stop PREFIX.
# start: ends any wineserver of the prefix (the one the build's test discovery left has no
#   display), starts a virtual X display (Xvfb) of the run's own, so that Wine's console host
#   gets a window and with it a screen buffer, then a wineserver whose end also ends the
#   display. The display is written to PREFIX.display ("NUMBER PID"); wine-run.sh uses it.
#   Without Xvfb, or when it does not come up, the run goes on without a display and the
#   console buffer test skips.
# stop: ends the wineserver, its programs and the display.
# Every wait is bounded.
set -eu
action=$1
WINEPREFIX=$2
WINEDEBUG=-all
export WINEPREFIX WINEDEBUG
unset DISPLAY
# The server is the prefix's, not one in a TMPDIR of the run's (Wine looks there when set).
unset TMPDIR
session=$WINEPREFIX.display

stop_wine() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
  timeout 30 wineserver -w >/dev/null 2>&1 </dev/null || true
}

# Ends the display if it is still there, waiting at most five seconds for it to go.
stop_display() {
  [ -s "$session" ] || return 0
  read -r _ pid <"$session" || true
  rm -f "$session"
  [ -n "${pid:-}" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
}

case $action in
stop)
  stop_wine
  stop_display
  exit 0
  ;;
start) ;;
*)
  echo "usage: wine-session.sh start|stop PREFIX" >&2
  exit 2
  ;;
esac

# The prefix is made first, by the wrapper, with a server of its own.
if [ ! -f "$WINEPREFIX/.orbendale-ready" ]; then
  "$(dirname "$0")/wine-run.sh" "$WINEPREFIX" cmd /c exit >/dev/null 2>&1 </dev/null || true
fi
stop_wine
stop_display
if ! command -v Xvfb >/dev/null; then
  echo "warning: no Xvfb (Debian package xvfb): Wine's console has no screen buffer and the" \
    "console buffer test skips"
  exit 0
fi

# Xvfb picks a free display and writes its number when it accepts connections.
number=$WINEPREFIX.display-number
rm -f "$number"
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$number" \
  </dev/null >"$WINEPREFIX.xvfb.log" 2>&1 &
pid=$!
for _ in $(seq 100); do
  [ -s "$number" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -s "$number" ]; then
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$number"
  echo "warning: Xvfb did not come up within ten seconds; the console buffer test skips:"
  cat "$WINEPREFIX.xvfb.log"
  exit 0
fi
echo "$(cat "$number") $pid" >"$session"
rm -f "$number"
echo "Xvfb display :$(cut -d' ' -f1 "$session") (process $pid) for $WINEPREFIX"

# The display ends with the wineserver, also when the run is cut short and the server ends
# after its idle minute.
DISPLAY=:$(cut -d' ' -f1 "$session")
export DISPLAY
wineserver -p60 </dev/null >/dev/null 2>&1
(
  timeout 3600 wineserver -w || true
  kill "$pid" 2>/dev/null || true
) </dev/null >/dev/null 2>&1 &
