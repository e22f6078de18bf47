#!/usr/bin/env bash
# shellcheck disable=SC2317  # the groups run by name (group_$g)
# The smoke runs' group names (smoke_check_groups, tools/smoke/xvfb_common.sh):
# names of groups pass; a name that is no group fails the run (exit 1) with
# a message naming it and the known groups, instead of a "command not
# found" and a run that passes without the group.
#
#   tests/tools/smoke_groups_test.sh
set -uo pipefail
# shellcheck source=tools/smoke/xvfb_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/smoke/xvfb_common.sh"
group_home() { :; }
group_give_up() { :; }
failed=0
check() {
  local what=$1 want_rc=$2 want_text=$3 got rc
  shift 3
  got=$(smoke_check_groups "$@" 2>&1)
  rc=$?
  if [[ $rc == "$want_rc" && $got == "$want_text" ]]; then
    echo "PASS: $what"
  else
    echo "FAIL: $what: exit $rc, '$got' (wanted exit $want_rc, '$want_text')"
    failed=1
  fi
}
check "known groups" 0 "" home give_up
check "no groups" 0 ""
check "an unknown group among known ones" 1 \
  "FAIL: DEBUG_GROUPS names no group: homes (the groups: give_up home)" home homes
check "two unknown groups" 1 "FAIL: DEBUG_GROUPS names no group: x y (the groups: give_up home)" x give_up y
exit "$failed"
