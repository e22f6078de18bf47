#!/usr/bin/env bash
# The CTest tests that cmake/OrvexSuites.cmake writes for a GoogleTest
# binary, run by ctest on a fake binary: a suite whose every test skipped is
# reported as skipped, a suite with a skip beside a passing test passes, a
# suite with a skip beside a failure fails; the skip summary then names the
# skips with their reasons. Beside them two scripts registered as the Xvfb
# runs are (tools/smoke/xvfb_common.sh): one that skipped with its SKIP line
# shows as skipped and is named in the summary with the line's reason, one
# that failed after other output stays a failure.
#
#   tests/tools/suite_skips_test.sh SUITES_CMAKE SKIP_SUMMARY
set -uo pipefail
suites_cmake=${1:?usage: suite_skips_test.sh SUITES_CMAKE SKIP_SUMMARY}
summary=${2:?usage: suite_skips_test.sh SUITES_CMAKE SKIP_SUMMARY}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cat >"$dir/fake_tests" <<'FAKE'
#!/bin/sh
if [ "$1" = --gtest_list_tests ]; then
  printf 'Probe.\n  NeedsRoot\n  NeedsTcpdump\nMixed.\n  Skips\n  Runs\nBad.\n  Skips\n  Fails\n'
  exit 0
fi
case "$1" in
  --gtest_filter=Probe.*)
    printf '[ RUN      ] Probe.NeedsRoot\np.cpp:9: Skipped\nneeds a raw socket\n\n[  SKIPPED ] Probe.NeedsRoot (0 ms)\n'
    printf '[ RUN      ] Probe.NeedsTcpdump\np.cpp:19: Skipped\nneeds tcpdump\n\n[  SKIPPED ] Probe.NeedsTcpdump (0 ms)\n'
    printf '[  PASSED  ] 0 tests.\n[  SKIPPED ] 2 tests, listed below:\n' ;;
  --gtest_filter=Mixed.*)
    printf '[ RUN      ] Mixed.Skips\nm.cpp:3: Skipped\nsox is not installed\n[  SKIPPED ] Mixed.Skips (0 ms)\n'
    printf '[ RUN      ] Mixed.Runs\n[       OK ] Mixed.Runs (0 ms)\n[  PASSED  ] 1 test.\n[  SKIPPED ] 1 test, listed below:\n' ;;
  --gtest_filter=Bad.*)
    printf '[ RUN      ] Bad.Skips\nb.cpp:3: Skipped\nno reason\n[  SKIPPED ] Bad.Skips (0 ms)\n'
    printf '[ RUN      ] Bad.Fails\n[  FAILED  ] Bad.Fails (0 ms)\n[  PASSED  ] 0 tests.\n[  SKIPPED ] 1 test, listed below:\n'
    printf '[  FAILED  ] 1 test, listed below:\n'
    exit 1 ;;
esac
FAKE
chmod +x "$dir/fake_tests"
mkdir "$dir/tree"
cat >"$dir/write.cmake" <<'CMAKE'
include("${SUITES}")
orvex_write_suites("${BIN}" "${OUT}" fake 60)
CMAKE
cmake -DSUITES="$suites_cmake" -DBIN="$dir/fake_tests" -DOUT="$dir/tree/fake_suites.cmake" -P "$dir/write.cmake" ||
  exit 1
cat >"$dir/tree/CTestTestfile.cmake" <<CTEST
include("fake_suites.cmake")
add_test(no_display_smoke "/bin/sh" "-c" "echo 'SKIP: Xvfb is not installed (make deps installs xvfb)'")
set_tests_properties(no_display_smoke PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP: Xvfb is not installed")
add_test(broken_smoke "/bin/sh" "-c" "echo 'SKIP: compare is not installed'; echo 'FAIL: no window'; exit 1")
set_tests_properties(broken_smoke PROPERTIES SKIP_REGULAR_EXPRESSION "SKIP: Xvfb is not installed")
CTEST
out=$(ctest --test-dir "$dir/tree" 2>&1)
echo "$out"
report=$("$summary" "$dir/tree")
echo "$report"

failures=0
check() {  # check CONDITION WHAT
  if eval "$1"; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}
check 'grep -q "Probe .*Skipped" <<<"$out"' "a suite whose every test skipped is skipped"
check 'grep -q "Mixed .*Passed" <<<"$out"' "a suite with a skip and a pass passes"
check 'grep -q "Bad .*Failed" <<<"$out"' "a suite with a skip and a failure fails"
check 'grep -q "no_display_smoke .*Skipped" <<<"$out"' "a script that printed the Xvfb SKIP line is skipped"
check 'grep -q "broken_smoke .*Failed" <<<"$out"' "a script that failed beside another SKIP line fails"
check 'grep -q "4 test(s) skipped; 2 CTest test(s) skipped as a whole" <<<"$report"' "the summary counts both"
check 'grep -qx "  skipped no_display_smoke: Xvfb is not installed (make deps installs xvfb)" <<<"$report"' \
  "the summary names a skipped script with its reason"
check 'grep -qx "  skipped Probe.NeedsTcpdump: needs tcpdump" <<<"$report"' "the summary gives a reason"
check 'grep -qx "  skipped Mixed.Skips: sox is not installed" <<<"$report"' "a skip in a passing suite is listed"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
