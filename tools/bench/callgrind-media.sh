#!/usr/bin/env bash
# callgrind-media.sh BUILD_DIR: instructions per frame of the battle's
# secret-plan movie window (the band, the caption "北軍 秘策発動" and the
# movie composited over the darkened placeholder battle at 1920 x 1080),
# presented headless 10 times under callgrind by bench/media/
# media_callgrind; the counts repeat exactly from run to run.
# ORVEX_PORTABLE_KERNELS=1 counts the portable kernels.
#
#   tools/bench/callgrind-media.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/media/media_callgrind ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-media.sh: needs BUILD_DIR/bench/media/media_callgrind (cmake --build BUILD_DIR --target media_callgrind)" >&2
  exit 2
fi
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$build/bench/media/media_callgrind" > "$out/log" 2>&1 || { cat "$out/log"; exit 1; }
runs="$(sed -n 's/^\([0-9]*\) runs per case.*$/\1/p' "$out/log")"
sed -n 's/^[0-9]* runs per case, //p' "$out/log"
printf "%-20s %14s\n" "case" "Ir/run"
for f in "$out"/cg.*; do
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-20s %14d\n" "$name" "$((total / runs))"
done
