#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR "a,b" SECONDS: runs the named libFuzzer targets
# (all when the list is empty), each from its code-made seed corpus and the
# seed folder the build tree's sample_data step wrote for it, with the
# dictionary tests/fuzz/<name without fuzz_>.dict when there is one. What
# libFuzzer writes of a target's run (an input that crashed, leaked, ran
# out of memory or ran slowly) goes to BUILD_DIR/artifacts/<target>/, not
# into the folder make fuzz was started from (the source tree).
#
#   tools/fuzz/run-fuzzers.sh BUILD_DIR TARGETS SECONDS   (make fuzz runs it)
#
# BUILD_DIR is a tree configured with -DORVEX_FUZZ=ON (build/fuzz), TARGETS
# a comma-separated list of fuzz_* names ("" for all), SECONDS the time each
# target runs. Exit status: 0 no target found a fault, 1 one did, 2 wrong
# arguments (a named target that is not built among them).
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 3)) || [[ ! -d $1 ]]; then
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
build="$1"; targets="$2"; seconds="$3"
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$build/fuzz"
# The targets that read the sample tree (a battle, the card lists) find the
# one the build's sample_data step wrote, as under CTest.
if [ -z "${ORVEX_SAMPLE_DIR:-}" ]; then
  ORVEX_SAMPLE_DIR="$(cd "$build" && pwd)/sample"
  export ORVEX_SAMPLE_DIR
fi
if [ -z "$targets" ]; then
  targets="$(cd "$dir" && ls fuzz_* | tr '\n' ',')"
fi
IFS=',' read -ra list <<< "$targets"
# A name with no built target is a wrong argument, not a fault found.
for t in "${list[@]}"; do
  if [ -n "$t" ] && [ ! -x "$dir/$t" ]; then
    echo "run-fuzzers.sh: no fuzz target $t in $dir (make fuzz FUZZ_TARGETS=$t builds it)" >&2
    exit 2
  fi
done
status=0
for t in "${list[@]}"; do
  [ -n "$t" ] || continue
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  echo "== $t for ${seconds}s"
  # The sample_data step's seed folder for the target, when it writes one.
  seeds=()
  [ -d "$build/fuzz-seeds/$t" ] && seeds=("$build/fuzz-seeds/$t")
  dict=()
  [ -f "$root/tests/fuzz/${t#fuzz_}.dict" ] && dict=(-dict="$root/tests/fuzz/${t#fuzz_}.dict")
  # The input length the target's format needs: a replay is exactly
  # 676,172 bytes; otherwise the largest seed or corpus file, at least 64 KiB.
  max_len=65536
  if [ "$t" = fuzz_replay_reader ]; then
    max_len=676172
  else
    largest="$(find "$corpus" "${seeds[@]}" -type f -printf '%s\n' 2>/dev/null | sort -n | tail -n 1)"
    if [ -n "$largest" ] && ((largest > max_len)); then max_len=$largest; fi
  fi
  if ! ORVEX_FUZZ_WRITE_SEEDS="$corpus" "$dir/$t" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" -rss_limit_mb=2048 -max_len="$max_len" "${dict[@]}" "$corpus" "${seeds[@]}"; then
    status=1
  fi
done
exit $status
