#!/usr/bin/env bash
# callgrind-online-scenes.sh BUILD_DIR: instructions per frame of the online
# scenes' busy frames (HomePageFrame, MatchMenuFrame, AfterBattleFrame,
# DetailRecordFrame, ComposeFrame, RankingFrame, PatchWindowFrame, the deck,
# draw, collection and customisation frames, RevealStep,
# MatchingWindowFrame, MatchingAnimeFrame): their benchmark rows run under
# callgrind with ORVEX_BENCH_ITERATIONS=10, each row's timed loop collected
# alone (bench/online_scenes/callgrind_frames.h); the screens stand still, so
# every frame draws the same. ORVEX_PORTABLE_KERNELS=1 counts the
# portable kernels. The busy frame's own count: callgrind-graphics.sh.
#
#   tools/bench/callgrind-online-scenes.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 valgrind failed, 2 wrong arguments.
set -euo pipefail
usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  usage
  exit 0
fi
bench_dir="${1:-}/bench/online_scenes"
if (($# != 1)) || [[ ! -x $bench_dir/online_pages_bench || ! -x $bench_dir/online_scenes_bench ]]; then
  usage >&2
  echo "callgrind-online-scenes.sh: needs BUILD_DIR/bench/online_scenes/online_pages_bench and online_scenes_bench" \
    "(cmake --build BUILD_DIR --target online_pages_bench online_scenes_bench)" >&2
  exit 2
fi
runs=10
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
for binary in online_pages_bench online_scenes_bench; do
  ORVEX_BENCH_ITERATIONS=$runs SDL_VIDEODRIVER=dummy valgrind --tool=callgrind --collect-atstart=no \
    --callgrind-out-file="$out/$binary.cg" "$bench_dir/$binary" --benchmark_filter='Frame/ours|RevealStep/ours' \
    > "$out/$binary.log" 2>&1 || { cat "$out/$binary.log"; exit 1; }
done
echo "$runs frames per screen, kernels $([[ ${ORVEX_PORTABLE_KERNELS:-0} == 1 ]] && echo portable || echo SSE2)"
printf "%-20s %14s\n" "screen" "Ir/frame"
for f in "$out"/*.cg.*; do
  name="$(sed -n 's/^desc: Trigger: Client Request: //p' "$f")"
  total="$(sed -n 's/^\(summary\|totals\): //p' "$f" | head -1)"
  [ -n "$name" ] && printf "%-20s %14d\n" "$name" "$((total / runs))"
done
