#!/usr/bin/env bash
# Says which tests of the last ctest run of a build tree skipped, and why:
# one line with the counts, then one line per skipped test with the reason
# its skip gave. A suite whose every test skipped counts as a skipped CTest
# test (cmake/OrvexSuites.cmake); a suite of which only some tests skipped
# still passes, and shows here. A script test that skipped as a whole with
# a "SKIP: reason" line (the Xvfb runs without Xvfb) shows under its CTest
# name.
#
#   tools/test/skip-summary.sh BUILD_TREE   (make test runs it after ctest)
#
# Prints nothing when nothing skipped. Exit status 0, or 2 for wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)); then
  echo "usage: tools/test/skip-summary.sh BUILD_TREE" >&2
  exit 2
fi
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || exit 0
awk -v tree="$1" '
  # A GoogleTest skip: "file:line: Skipped", the reason lines, then
  # "[  SKIPPED ] Suite.Test (N ms)".
  /^[0-9]+\/[0-9]+ Testing: / { ctest_name = substr($0, index($0, "Testing: ") + 9); script_reason = ""; next }
  /^SKIP: / && script_reason == "" { script_reason = substr($0, 7) }
  /^\[ RUN      \] / { reason = ""; in_reason = 0; next }
  /: Skipped$/ { in_reason = 1; reason = ""; next }
  /^\[  SKIPPED \] [^ ]+ \([0-9]+ ms\)$/ {
    name = $4
    if (!(name in seen)) {
      seen[name] = 1
      order[++tests] = name
      why[name] = reason == "" ? "(no reason given)" : reason
    }
    in_reason = 0
    next
  }
  /^\[       OK \] |^\[  FAILED  \] / { in_reason = 0; next }
  in_reason { if ($0 != "") reason = reason == "" ? $0 : reason " " $0; next }
  # CTest notes a test it counts as skipped (SKIP_REGULAR_EXPRESSION).
  /^Skip regular expression found in output/ {
    suites++
    if (script_reason != "") {
      scripts++
      script_name[scripts] = ctest_name
      script_why[scripts] = script_reason
    }
  }
  END {
    if (tests == 0 && suites == 0) exit 0
    printf "%s: %d test(s) skipped; %d CTest test(s) skipped as a whole\n", tree, tests, suites
    for (i = 1; i <= tests; i++) printf "  skipped %s: %s\n", order[i], why[order[i]]
    for (i = 1; i <= scripts; i++) printf "  skipped %s: %s\n", script_name[i], script_why[i]
  }
' "$log"
