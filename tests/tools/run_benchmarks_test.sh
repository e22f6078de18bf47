#!/usr/bin/env bash
# The benchmark runner on fake benchmark binaries: it pairs each ours row
# with the anchors of the same name measured in the same output, on real
# time when either row was timed by hand or by the wall clock, and on CPU
# time otherwise; a skipped row says why and gets no ratio (a skipped anchor
# beside a measured ours row too); a fixed iteration count (iterations:N)
# stays out of the name; an anchor without an ours row of its name is never
# paired, but the members of a name (Fog/4/sse2/ours) share the name's
# anchors (Fog/4/anchor:memcpy) where they have none; the rows come from the file the runner names with --benchmark_out,
# so lines a benchmark prints on its standard output (a scene's result
# line) spoil nothing; a binary that fails or writes no JSON there is named
# with its error or output, the others still run and the runner exits
# non-zero; each binary's rows stand between the load average before and
# after it.
#
#   tests/tools/run_benchmarks_test.sh RUNNER
set -uo pipefail
runner=${1:?usage: run_benchmarks_test.sh RUNNER}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Rows as Google Benchmark's JSON writes them (the fields the runner reads),
# into the --benchmark_out file when asked for JSON there, with lines of its
# own on standard output before, among and after them.
cat >"$dir/bench_fake" <<'FAKE'
#!/bin/sh
file="" format=""
for a in "$@"; do
  case $a in
    --benchmark_out=*) file=${a#--benchmark_out=} ;;
    --benchmark_out_format=*) format=${a#--benchmark_out_format=} ;;
  esac
done
if [ -z "$file" ] || [ "$format" != json ]; then
  echo "bench_fake: no --benchmark_out=FILE --benchmark_out_format=json" >&2
  exit 2
fi
echo 'result 3'
exec 3>&1 >"$file"
row() {  # row NAME ITERATIONS REAL CPU UNIT
  printf '{"name": "%s", "run_type": "iteration", "iterations": %s, "real_time": %s, "cpu_time": %s, "time_unit": "%s"},\n' "$@"
}
skipped() {  # skipped NAME WHY
  printf '{"name": "%s", "run_type": "iteration", "error_occurred": true, "error_message": "%s"},\n' "$@"
}
echo '{"context": {}, "benchmarks": ['
skipped "Decode/shot/ours" "no screenshot"
skipped "Decode/shot/anchor:lz4" "no screenshot"
row "Decode/image/ours" 100 2000 1000 ns
row "Decode/image/anchor:lz4" 100 2000 500 ns
row "Trip/ours/manual_time" 100 300 10 us
row "Trip/anchor:udp/manual_time" 100 100 10 us
skipped "Trip/anchor:python/manual_time" "no python"
row "Trip/anchor:tcp/manual_time" 100 150 10 us
row "Trip/anchor:child/iterations:2000/manual_time" 2000 600 1 us
row "Wall/4/ours/real_time" 100 90 10 us
row "Wall/4/anchor:libc/real_time" 100 30 20 us
row "Lonely/anchor:libc" 100 30 20 us
row "Fog/4/sse2/ours" 100 40 40 us
row "Fog/4/avx2/ours" 100 30 30 us
row "Fog/4/anchor:memcpy" 100 20 20 us
row "Fog/4/solo/anchor:own" 100 10 10 us
row "Fog/4/solo/ours" 100 50 50 us
# A row with a counter of its own beside rows without it (the CSV writer
# aborts on such a set).
printf '{"name": "Alone/ours", "run_type": "iteration", "iterations": 100, "real_time": 7, "cpu_time": 7, "time_unit": "ns", "Mpix/s": 3}\n'
echo 'list scene: chosen row 5' >&3
echo ']}'
exec 1>&3
echo 'Decode/image/ours  1000 ns  1000 ns  100'
FAKE
# A binary that aborts: the runner names it and its error, runs the others
# and fails at the end.
cat >"$dir/broken_bench" <<'FAKE'
#!/bin/sh
echo 'Check failed: counter named "bytes" was not found' >&2
exit 134
FAKE
# A binary that ignores --benchmark_out and prints CSV on standard output:
# named as failed with the lines it printed, not a parser's traceback.
cat >"$dir/csv_bench" <<'FAKE'
#!/bin/sh
echo 'name,iterations,real_time,cpu_time,time_unit'
echo '"Rpc/ours",10,5.0,5.0,us'
FAKE
chmod +x "$dir/bench_fake" "$dir/broken_bench" "$dir/csv_bench"
status=0
out=$("$runner" "$dir" 2>&1) || status=$?
echo "$out"

failures=0
expect() {  # expect PATTERN WHAT
  if grep -Eq -- "$1" <<<"$out"; then echo "ok: $2"; else echo "FAILED: $2 (no line matches '$1')"; failures=$((failures + 1)); fi
}
refuse() {  # refuse PATTERN WHAT
  if grep -Eq -- "$1" <<<"$out"; then echo "FAILED: $2 (a line matches '$1')"; failures=$((failures + 1)); else echo "ok: $2"; fi
}
expect '^  load average [0-9]+\.[0-9]+ [0-9]+\.[0-9]+ [0-9]+\.[0-9]+ at [0-9]{2}:[0-9]{2}:[0-9]{2} UTC, before$' "the load average before a binary"
expect '^  load average [0-9]+\.[0-9]+ [0-9]+\.[0-9]+ [0-9]+\.[0-9]+ at [0-9]{2}:[0-9]{2}:[0-9]{2} UTC, after$' "the load average after a binary"
if grep -A1 -- '^== bench_fake$' <<<"$out" | grep -q 'load average .*, before$'; then
  echo "ok: the load average stands under the binary's name"
else
  echo "FAILED: no load average under == bench_fake"
  failures=$((failures + 1))
fi
expect '^  Decode/shot +skipped: no screenshot$' "a skipped row says why"
refuse 'Decode/shot .*[0-9]\.[0-9]{2} ' "a skipped row has no ratio"
expect '^  Decode/image .* 2\.00  cpu \(anchor:lz4\)$' "plain rows pair CPU time"
expect '^  Trip .* 3\.00  real \(anchor:udp\)$' "manual-time rows pair real time"
expect '^  Trip .* 2\.00  real \(anchor:tcp\)$' "every anchor of a name is paired, past a skipped one"
expect '^  Trip .* 0\.50  real \(anchor:child\)$' "a fixed iteration count does not split a name"
expect '^  Trip +skipped \(anchor:python\): no python$' "a skipped anchor beside a measured ours row says why"
expect '^  Wall/4 .* 3\.00  real \(anchor:libc\)$' "real-time rows pair real time, arguments kept in the name"
refuse 'Lonely' "an anchor without an ours row is not printed"
expect '^  Fog/4/sse2 .* 2\.00  cpu \(anchor:memcpy\)$' "a member shares its name's anchor"
expect '^  Fog/4/avx2 .* 1\.50  cpu \(anchor:memcpy\)$' "every member of the name shares it"
expect '^  Fog/4/solo .* 5\.00  cpu \(anchor:own\)$' "a member with an anchor of its own keeps it"
refuse '^  Fog/4/solo .*anchor:memcpy' "a member with an anchor of its own takes not the name's"
expect '^  Alone +7\.0ns +- +-$' "an ours row without an anchor has no ratio"
expect '^run-benchmarks.sh: broken_bench failed \(exit 134\)' "a failing binary is named with its exit status"
expect '^  Check failed: counter named "bytes" was not found$' "a failing binary's error is shown"
expect '^run-benchmarks.sh: csv_bench failed \(exit 0\); it wrote no JSON to --benchmark_out' "a binary that writes no JSON is named as failed"
expect '^  "Rpc/ours",10,5.0,5.0,us$' "its first output lines are shown"
refuse 'Traceback' "no parser traceback stands for the error"
refuse 'bench_fake failed' "lines printed beside the JSON file spoil nothing"
refuse 'result 3|list scene' "a benchmark's own output is not shown when it ran well"
expect '^run-benchmarks.sh: 2 benchmark binaries failed: broken_bench csv_bench$' "the failures are summed up at the end"
if [[ $status -ne 0 ]]; then echo "ok: the runner fails when a binary failed"; else echo "FAILED: the runner exited 0 past a failed binary"; failures=$((failures + 1)); fi
exit $((failures > 0))
