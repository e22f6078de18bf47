#!/usr/bin/env bash
# callgrind-messages.sh BUILD_DIR: instructions per GetMessageText of the
# five benchmark messages (bench/messages_callgrind under callgrind, 100
# runs per case; the counts repeat exactly from run to run).
#
#   tools/bench/callgrind-messages.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/messages_callgrind ]]; then
  sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-messages.sh: needs BUILD_DIR/bench/messages_callgrind (cmake --build BUILD_DIR --target messages_callgrind)" >&2
  exit 2
fi
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$build/bench/messages_callgrind" > "$out/log" 2>&1 || { cat "$out/log"; exit 1; }
runs="$(sed -n 's/^\([0-9]*\) runs per case$/\1/p' "$out/log")"
printf "%-12s %14s\n" "message" "Ir/message"
for f in "$out"/cg.*; do
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-12s %14d\n" "$name" "$((total / runs))"
done
