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
# shellcheck source=tools/bench/lib/callgrind_cases.sh
. "$(dirname "$0")/lib/callgrind_cases.sh"
callgrind_cases "$1/bench/media/media_callgrind" Ir/frame 20
