#!/usr/bin/env bash
# callgrind-battle.sh BUILD_DIR: instructions per frame of the battle's
# busy frame (the sample siege on map 46 at step 400, 1920 x 1080: the
# scene's work, the drawing and the present; bench/battle/
# presentation_callgrind under callgrind, 10 frames per case), of that
# frame with the whole HUD shown and its follow-up, of the duel screen's and the council's frames over it, and of the
# opening's frame at 950 ms and the capture's at 1500 ms over it, with the
# portable kernels and with the SSE2 ones. The counts repeat exactly from
# run to run. The binary reads the build tree's sample tree.
#
#   tools/bench/callgrind-battle.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/battle/presentation_callgrind ]]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-battle.sh: needs BUILD_DIR/bench/battle/presentation_callgrind" \
    "(cmake --build BUILD_DIR --target presentation_callgrind)" >&2
  exit 2
fi
# shellcheck source=tools/bench/lib/callgrind_cases.sh
. "$(dirname "$0")/lib/callgrind_cases.sh"
callgrind_cases "$1/bench/battle/presentation_callgrind" Ir/frame 24
