#!/usr/bin/env bash
# callgrind-graphics.sh BUILD_DIR: instructions per run of the benchmark
# text page in style 19 and of the busy frame (bench/graphics/
# graphics_callgrind under callgrind, 10 runs per case; the counts repeat
# exactly from run to run). ORVEX_PORTABLE_KERNELS=1 counts the portable
# kernels.
#
#   tools/bench/callgrind-graphics.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/graphics/graphics_callgrind ]]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "callgrind-graphics.sh: needs BUILD_DIR/bench/graphics/graphics_callgrind (cmake --build BUILD_DIR --target graphics_callgrind)" >&2
  exit 2
fi
# shellcheck source=tools/bench/lib/callgrind_cases.sh
. "$(dirname "$0")/lib/callgrind_cases.sh"
callgrind_cases "$1/bench/graphics/graphics_callgrind" Ir/run 20
