#!/usr/bin/env bash
# battle-frame-xvfb.sh BUILD_DIR [FRAMES]: the real program's battle frame
# beside the BattleFrame benchmark's, in the same minutes. For each window
# size (1280x720, then 1920x1080): the BattleFrame rows of
# BUILD_DIR/bench/battle/presentation_bench (ours and both anchors), then
# the program (BUILD_DIR/app/orvex) taken into its practice battle by
# tools/smoke/full_run_xvfb.sh --short (alone part; Xvfb 1920x1080 with
# openbox, software renderer, the window size preset by FULL_RUN_WINDOW),
# where tools/bench/lib/frame_sampler.py (FULL_RUN_IN_BATTLE) times FRAMES
# (300) presented frames (at most 300 s): wall and main-thread CPU per frame (median, 95th
# percentile), the process's CPU per frame, the load average. 1920x1080
# runs in the full screen mode (FULL_RUN_FULL_SCREEN=1).
# BATTLE_FRAME_SIZES="1920x1080" runs one size only.
#
#   tools/bench/battle-frame-xvfb.sh BUILD_DIR [FRAMES]   (a release tree: build/release)
#
# Needs the targets orvex presentation_bench mkdata mkmovie
# orvex-loopback-hosts sample_data. Exit status: 0 printed, 1 a run
# failed, 2 wrong arguments.
set -uo pipefail
usage() { sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; }
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  usage
  exit 0
fi
if (($# < 1 || $# > 2)) || [[ ! -x $1/app/orvex || ! -x $1/bench/battle/presentation_bench ]] || [[ ${2:-300} != +([0-9]) ]]; then
  usage >&2
  exit 2
fi
build="$(cd "$1" && pwd)"
frames=${2:-300}
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
status=0
# SIZE FULL_SCREEN: a 1920x1080 window does not fit the 1920x1080 display
# with its frame (the program's window never came up), so that size runs
# in the full screen mode.
for run in "1280x720 0" "1920x1080 1"; do
  size=${run% *}
  [[ -z ${BATTLE_FRAME_SIZES:-} || " $BATTLE_FRAME_SIZES " == *" $size "* ]] || continue
  echo "== $size, $(date -u +%H:%M:%S) UTC"
  echo "BattleFrame benchmark (load average $(cut -d' ' -f1-3 /proc/loadavg)):"
  "$build/bench/battle/presentation_bench" --benchmark_filter='^BattleFrame/' 2>/dev/null | grep '^BattleFrame'
  : >"$out/sample.txt"
  FULL_RUN_WINDOW=$size FULL_RUN_FULL_SCREEN=${run#* } FULL_RUN_IN_BATTLE="timeout 300 python3 $here/lib/frame_sampler.py $frames $out/sample.txt" \
    DEBUG_PARTS=alone "$here/../smoke/full_run_xvfb.sh" "$build" --short >"$out/run.txt" 2>&1
  if [[ -s $out/sample.txt ]]; then
    echo "orvex, practice battle at $size ($( ((${run#* })) && echo full screen || echo window)): $(cat "$out/sample.txt")"
  else
    echo "orvex, practice battle in a $size window: no frames timed; the run's output:"
    tail -n 20 "$out/run.txt"
    status=1
  fi
done
exit $status
