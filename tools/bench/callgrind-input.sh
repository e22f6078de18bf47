#!/usr/bin/env bash
# callgrind-input.sh BUILD_DIR: instructions for routing 1000 recorded
# events through the nested and the flat view tree, and for 1000 finger
# events through the touch translator (bench/graphics/input_callgrind under
# callgrind, 10 runs per case; the counts repeat exactly from run to run).
#
#   tools/bench/callgrind-input.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/graphics/input_callgrind ]]; then
  sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-input.sh: needs BUILD_DIR/bench/graphics/input_callgrind (cmake --build BUILD_DIR --target input_callgrind)" >&2
  exit 2
fi
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$build/bench/graphics/input_callgrind" > "$out/log" 2>&1 || { cat "$out/log"; exit 1; }
runs="$(sed -n 's/^\([0-9]*\) runs of [0-9]* events per case$/\1/p' "$out/log")"
printf "%-14s %16s %12s\n" "case" "Ir/1000 events" "Ir/event"
for f in "$out"/cg.*; do
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-14s %16d %12d\n" "$name" "$((total / runs))" "$((total / runs / 1000))"
done
