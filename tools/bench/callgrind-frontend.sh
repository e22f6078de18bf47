#!/usr/bin/env bash
# callgrind-frontend.sh BUILD_DIR: instructions per frame of the front
# end's busy frames (start menu mid-fade, option menu, book page, settings,
# chooser, title waiting; the title mid-slide at 1920 x 1200), each
# presented headless 10 times under callgrind by bench/frontend/
# frontend_callgrind; the counts repeat exactly from run to run.
# ORVEX_PORTABLE_KERNELS=1 counts the portable kernels.
#
#   tools/bench/callgrind-frontend.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/frontend/frontend_callgrind ]]; then
  sed -n '2,11p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-frontend.sh: needs BUILD_DIR/bench/frontend/frontend_callgrind (cmake --build BUILD_DIR --target frontend_callgrind)" >&2
  exit 2
fi
build="$1"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$build/bench/frontend/frontend_callgrind" > "$out/log" 2>&1 || { cat "$out/log"; exit 1; }
runs="$(sed -n 's/^\([0-9]*\) runs per case.*$/\1/p' "$out/log")"
sed -n 's/^[0-9]* runs per case, //p' "$out/log"
printf "%-20s %14s\n" "case" "Ir/run"
for f in "$out"/cg.*; do
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-20s %14d\n" "$name" "$((total / runs))"
done
