#!/usr/bin/env bash
# Every test of a build tree labelled xvfb or xvfb_slow takes the smoke
# runs' line "SKIP: Xvfb is not installed" (tools/smoke/xvfb_common.sh) as
# a skip, so that a machine without Xvfb shows them skipped, not passed.
#
#   tests/tools/xvfb_skips_test.sh BUILD_TREE
set -uo pipefail
tree=${1:?usage: xvfb_skips_test.sh BUILD_TREE}
# ctest writes Testing/Temporary/LastTest.log into the tree it lists, even
# for --show-only: listed in the tree itself while the suite runs there, it
# took the place of the suite's log, and the skip summary that make test
# prints after the run read an empty one. The listing reads a copy of the
# tree's test files instead.
copy=$(mktemp -d) || exit 1
trap 'rm -rf "$copy"' EXIT
(cd "$tree" && find . -name CTestTestfile.cmake -exec cp --parents {} "$copy" \;) || {
  echo "FAILED: cannot copy the test files of $tree"
  exit 1
}
listing=$(ctest --test-dir "$copy" --show-only=json-v1 -L '^xvfb(_slow)?$') || {
  echo "FAILED: ctest cannot list the tests of $tree"
  exit 1
}
jq -r '.tests[] | [.name, ((.properties // [])[] | select(.name == "SKIP_REGULAR_EXPRESSION") | .value | join("|"))]
  | @tsv' <<<"$listing" | awk -F '\t' '
  { tests++ }
  $2 == "SKIP: Xvfb is not installed" { print "ok: " $1; next }
  { print "FAILED: " $1 " takes no Xvfb skip (its skip expression: \"" $2 "\")"; bad++ }
  END {
    if (tests == 0) { print "FAILED: no test labelled xvfb or xvfb_slow"; exit 1 }
    exit bad > 0
  }'
