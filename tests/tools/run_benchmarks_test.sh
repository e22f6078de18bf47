#!/usr/bin/env bash
# The benchmark runner on fake benchmark binaries: it pairs each ours row
# with the anchors of the same name measured in the same output, on real
# time when either row was timed by hand or by the wall clock, and on CPU
# time otherwise; a skipped row says why and gets no ratio (a skipped anchor
# beside a measured ours row too); a fixed iteration count (iterations:N)
# stays out of the name; an anchor without an ours row of its name is never
# paired.
#
#   tests/tools/run_benchmarks_test.sh RUNNER
set -uo pipefail
runner=${1:?usage: run_benchmarks_test.sh RUNNER}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cat >"$dir/bench_fake" <<'FAKE'
#!/bin/sh
cat <<'CSV'
name,iterations,real_time,cpu_time,time_unit,bytes_per_second,items_per_second,label,error_occurred,error_message
"Decode/shot/ours",,,,,,,,true,"no screenshot"
"Decode/shot/anchor:lz4",,,,,,,,true,"no screenshot"
"Decode/image/ours",100,2000,1000,ns,,,,,
"Decode/image/anchor:lz4",100,2000,500,ns,,,,,
"Trip/ours/manual_time",100,300,10,us,,,,,
"Trip/anchor:udp/manual_time",100,100,10,us,,,,,
"Trip/anchor:python/manual_time",,,,,,,,true,"no python"
"Trip/anchor:tcp/manual_time",100,150,10,us,,,,,
"Trip/anchor:child/iterations:2000/manual_time",2000,600,1,us,,,,,
"Wall/4/ours/real_time",100,90,10,us,,,,,
"Wall/4/anchor:libc/real_time",100,30,20,us,,,,,
"Lonely/anchor:libc",100,30,20,us,,,,,
"Alone/ours",100,7,7,ns,,,,,
CSV
FAKE
chmod +x "$dir/bench_fake"
out=$("$runner" "$dir")
echo "$out"

failures=0
expect() {  # expect PATTERN WHAT
  if grep -Eq -- "$1" <<<"$out"; then echo "ok: $2"; else echo "FAILED: $2 (no line matches '$1')"; failures=$((failures + 1)); fi
}
refuse() {  # refuse PATTERN WHAT
  if grep -Eq -- "$1" <<<"$out"; then echo "FAILED: $2 (a line matches '$1')"; failures=$((failures + 1)); else echo "ok: $2"; fi
}
expect '^  Decode/shot +skipped: no screenshot$' "a skipped row says why"
refuse 'Decode/shot .*[0-9]\.[0-9]{2} ' "a skipped row has no ratio"
expect '^  Decode/image .* 2\.00  cpu \(anchor:lz4\)$' "plain rows pair CPU time"
expect '^  Trip .* 3\.00  real \(anchor:udp\)$' "manual-time rows pair real time"
expect '^  Trip .* 2\.00  real \(anchor:tcp\)$' "every anchor of a name is paired, past a skipped one"
expect '^  Trip .* 0\.50  real \(anchor:child\)$' "a fixed iteration count does not split a name"
expect '^  Trip +skipped \(anchor:python\): no python$' "a skipped anchor beside a measured ours row says why"
expect '^  Wall/4 .* 3\.00  real \(anchor:libc\)$' "real-time rows pair real time, arguments kept in the name"
refuse 'Lonely' "an anchor without an ours row is not printed"
expect '^  Alone +7\.0ns +- +-$' "an ours row without an anchor has no ratio"
exit $((failures > 0))
