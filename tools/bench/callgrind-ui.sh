#!/usr/bin/env bash
# callgrind-ui.sh BUILD_DIR [CASE...]: instructions per frame of the widget
# gallery's scenes (bench/ui/ui_callgrind under callgrind, 10 frames per
# case; the counts repeat exactly from run to run): buttons-frame,
# painters-frame, balloons-frame, dialog-frame (its darkening at its end and
# a narration shown), message-frame (held on its first page), demo-frame,
# help-frame, certify-frame (both fields filled, the caret in the
# password), notice-frame (a full page and the scroll bar), listbox-frame,
# selection-list-frame (the list scene's tactics list, the highlight on row
# 5), officer-fan-frame, deck-strip-frame, card-details-frame, and last
# busy-frame (the graphics benchmarks' busy frame), to quote beside them.
# Only the named cases when any are given. ORVEX_PORTABLE_KERNELS=1 counts
# the portable kernels. A later scene's case is one line in the binary's
# table (bench/ui/ui_callgrind.cpp) and is printed here as it is dumped.
#
#   tools/bench/callgrind-ui.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
usage() {
  sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'
}
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  usage
  exit 0
fi
if (($# < 1)) || [[ ! -x $1/bench/ui/ui_callgrind ]]; then
  usage >&2
  echo "callgrind-ui.sh: needs BUILD_DIR/bench/ui/ui_callgrind (cmake --build BUILD_DIR --target ui_callgrind)" >&2
  exit 2
fi
build="$1"
shift
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
status=0
SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file="$out/cg" \
  "$build/bench/ui/ui_callgrind" "$@" >"$out/log" 2>&1 || status=$?
if ((status != 0)); then
  cat "$out/log" >&2
  # The binary's own refusal of a case name is a wrong argument.
  grep -q '^ui_callgrind: no case ' "$out/log" && exit 2
  exit 1
fi
runs="$(sed -n 's/^\([0-9]*\) runs per case.*$/\1/p' "$out/log")"
sed -n 's/^[0-9]* runs per case, //p' "$out/log"
printf "%-20s %14s\n" "case" "Ir/frame"
# The dumps in the order they were written (cg.1, cg.2, ...).
for ((n = 1; ; n++)); do
  f="$out/cg.$n"
  [[ -f $f ]] || break
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-20s %14d\n" "$name" "$((total / runs))"
done
