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
# shellcheck source=tools/bench/lib/callgrind_cases.sh
. "$(dirname "$0")/lib/callgrind_cases.sh"
callgrind_cases "$1/bench/frontend/frontend_callgrind" Ir/frame 20
