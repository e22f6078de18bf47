#!/usr/bin/env bash
# callgrind-messages.sh BUILD_DIR: instructions per GetMessageText of the
# five benchmark messages (bench/messages_callgrind under callgrind, 100
# runs per case; the counts repeat exactly from run to run).
set -euo pipefail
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
