#!/usr/bin/env bash
# callgrind-battle.sh BUILD_DIR: instructions per frame of the battle's
# busy frame (the sample siege on map 46 at step 400, 1920 x 1080: the
# scene's work, the drawing and the present; bench/battle/
# presentation_callgrind under callgrind, 10 frames per case), and of the
# opening's frame at 950 ms and the capture's at 1500 ms over it, with the
# portable kernels and with the SSE2 ones. The counts repeat exactly from
# run to run. The binary reads the build tree's sample tree.
#
#   tools/bench/callgrind-battle.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/battle/presentation_callgrind ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-battle.sh: needs BUILD_DIR/bench/battle/presentation_callgrind" \
    "(cmake --build BUILD_DIR --target presentation_callgrind)" >&2
  exit 2
fi
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$build/bench/battle/presentation_callgrind" >"$out/log" 2>&1 || { cat "$out/log"; exit 1; }
runs="$(sed -n 's/^\([0-9]*\) runs per case.*$/\1/p' "$out/log")"
sed -n 's/^[0-9]* runs per case, //p' "$out/log"
printf "%-24s %14s\n" "case" "Ir/frame"
for f in "$out"/cg.*; do
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-24s %14d\n" "$name" "$((total / runs))"
done
