# Sourced by the CI scripts: what they share.

ci_common=$(realpath "${BASH_SOURCE[0]}")

# Root runs the machine's commands itself, anyone else through sudo.
if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

# Each part says when it starts, in seconds since the start of the whole run (.ci/run sets
# it for the scripts it calls), so the log shows how long each part takes.
: "${ORBENDALE_CI_START:=$(date +%s)}"
export ORBENDALE_CI_START
part() { echo "==== $(($(date +%s) - ORBENDALE_CI_START))s: $*"; }

# The kernel's rules for shared directories as .ci/machine set them for the run ("RULE=VALUE"
# words); the tests only read them, and each suite is checked to have left them so.
expect_protected_rules_kept() {
  local entry rule
  for entry in ${ORBENDALE_CI_PROTECTED_SET:-}; do
    rule=${entry%%=*}
    if [ "$(cat "/proc/sys/fs/$rule")" != "${entry#*=}" ]; then
      echo "the tests changed fs.$rule from ${entry#*=} to $(cat "/proc/sys/fs/$rule")"
      exit 1
    fi
  done
}

# Runs parts side by side, for those that share no build directory and no machine state:
# "NAME::COMMAND" words, each command run by bash (with these helpers, stopping at the first
# failure) with its output in a log of its own. Says when each starts and ends, and shows its
# log when it ends; fails when any failed, after all have ended.
side_by_side() {
  local logs chain ended status=0
  local -A names=()
  logs=$(mktemp -d /tmp/orbendale-ci-logs.XXXXXX)
  for chain in "$@"; do
    part "${chain%%::*}: started"
    bash -c "set -euo pipefail; . '$ci_common'; ${chain#*::}" </dev/null \
      >"$logs/${#names[@]}.log" 2>&1 &
    names[$!]="${#names[@]}::${chain%%::*}"
  done
  while ((${#names[@]})); do
    if wait -n -p ended "${!names[@]}"; then
      part "${names[$ended]#*::}: passed"
    else
      part "${names[$ended]#*::}: FAILED"
      status=1
    fi
    cat "$logs/${names[$ended]%%::*}.log"
    unset "names[$ended]"
  done
  rm -rf "$logs"
  return $status
}
