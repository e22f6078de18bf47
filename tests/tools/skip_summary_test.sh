#!/usr/bin/env bash
# The skip summary on a fake ctest log: a skip inside a suite that passed
# is listed with its reason (one line or several), a suite that skipped as a
# whole is counted, and a run without skips prints nothing.
#
#   tests/tools/skip_summary_test.sh SUMMARY
set -uo pipefail
summary=${1:?usage: skip_summary_test.sh SUMMARY}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/tree/Testing/Temporary" "$dir/clean/Testing/Temporary"
cat >"$dir/tree/Testing/Temporary/LastTest.log" <<'LOG'
1/3 Testing: NetPlatform
Output:
----------------------------------------------------------
[ RUN      ] NetPlatform.Namespaces
tests/net/platform_net_test.cpp:79: Skipped
no network namespace can be made here

[  SKIPPED ] NetPlatform.Namespaces (3 ms)
[ RUN      ] NetPlatform.Other
[       OK ] NetPlatform.Other (0 ms)
[  PASSED  ] 1 test.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] NetPlatform.Namespaces
<end of output>
Test Passed.
2/3 Testing: Capture
Output:
----------------------------------------------------------
[ RUN      ] Capture.Lo
tests/net/loopback/two_process_test.cpp:195: Skipped
capturing needs
root and tcpdump
[  SKIPPED ] Capture.Lo (1 ms)
[  PASSED  ] 0 tests.
[  SKIPPED ] 1 test, listed below:
[  SKIPPED ] Capture.Lo
<end of output>
Test time =   0.04 sec
----------------------------------------------------------
Test Pass Reason:
Skip regular expression found in output. Regex=[\[  SKIPPED \] 1 test, listed below]
3/3 Testing: Plain
Output:
[ RUN      ] Plain.Runs
[       OK ] Plain.Runs (0 ms)
Test Passed.
LOG
cat >"$dir/clean/Testing/Temporary/LastTest.log" <<'LOG'
[ RUN      ] Plain.Runs
[       OK ] Plain.Runs (0 ms)
Test Passed.
LOG

failures=0
check() {  # check CONDITION WHAT
  if eval "$1"; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi
}
out=$("$summary" "$dir/tree")
echo "$out"
check '[[ $out == *"2 test(s) skipped; 1 CTest test(s) skipped as a whole"* ]]' "counts both"
check 'grep -qx "  skipped NetPlatform.Namespaces: no network namespace can be made here" <<<"$out"' "a skip in a passing suite with its reason"
check '[[ $out == *"skipped Capture.Lo: capturing needs root and tcpdump"* ]]' "a reason of two lines"
check '[ "$(grep -c "skipped NetPlatform.Namespaces" <<<"$out")" -eq 1 ]' "each skip once"
check '[[ $out != *Plain* ]]' "no passed test listed"
check '[ -z "$("$summary" "$dir/clean")" ]' "quiet without skips"
check '[ -z "$("$summary" "$dir/none")" ]' "quiet without a log"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
