#!/bin/sh
# cmake/wine-run.sh against a stand-in for Wine: a program that Wine fails to start (its start
# error alone on standard error) is started once more and said so; every other failure, and a
# start error that comes with anything else, is the program's and is passed on as it is.
# wine_run_test.sh WINE-RUN-SCRIPT
set -eu
wrapper=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin" "$work/prefix"
touch "$work/prefix/.orbendale-ready"
# The stand-in: each start of a program takes the next step of $PLAN (one word a start) and
# counts itself in $work/starts; Wine's own warm-up call succeeds.
cat >"$work/bin/wine" <<'STANDIN'
#!/bin/sh
[ "$*" = "cmd /c exit" ] && exit 0
echo start >>"$STARTS"
n=$(wc -l <"$STARTS")
step=$(echo "$PLAN" | cut -d' ' -f"$n")
case $step in
ok) cat; exit 0 ;;
starterror)
  echo "0024:err:virtual:virtual_map_user_shared_data failed to map the shared user data: c0000018" >&2
  exit 1 ;;
starterror+out) echo "partial"; echo "failed to map the shared user data: c0000018" >&2; exit 1 ;;
starterror+err) echo "failed to map the shared user data: c0000018" >&2; echo "more" >&2; exit 1 ;;
fails) echo "the program's own failure" >&2; exit 3 ;;
esac
exit 99
STANDIN
printf '#!/bin/sh\nexit 0\n' >"$work/bin/wineserver"
cp "$work/bin/wineserver" "$work/bin/wineboot"
chmod +x "$work/bin/"*

failures=0
# case NAME PLAN STATUS STARTS RETRY-REPORTED(yes|no) STDOUT
check() {
  : >"$work/starts"
  status=0
  printf 'input' | PATH="$work/bin:$PATH" PLAN=$2 STARTS="$work/starts" \
    "$wrapper" "$work/prefix" prog.exe >"$work/out" 2>"$work/err" || status=$?
  starts=$(wc -l <"$work/starts")
  reported=no
  grep -q '^wine-run.sh: Wine failed to start prog.exe (.*c0000018); started once more$' \
    "$work/err" && reported=yes
  if [ "$status" != "$3" ] || [ "$starts" != "$4" ] || [ "$reported" != "$5" ] ||
    [ "$(cat "$work/out")" != "$6" ]; then
    echo "FAIL $1: status $status, $starts start(s), reported $reported, output '$(cat "$work/out")'"
    cat "$work/err"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
check "started at once" "ok" 0 1 no input
check "Wine's start error, then started" "starterror ok" 0 2 yes input
check "Wine's start error twice" "starterror starterror" 1 2 yes ""
check "the program's own failure" "fails ok" 3 1 no ""
check "a start error with output" "starterror+out ok" 1 1 no partial
check "a start error with other errors" "starterror+err ok" 1 1 no ""
[ "$failures" -eq 0 ]
