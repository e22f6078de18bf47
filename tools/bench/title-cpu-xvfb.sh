#!/usr/bin/env bash
# title-cpu-xvfb.sh [--logos] [--display N] BUILD_DIR [SECONDS]: the CPU the
# program's process uses while it waits at the title, on a virtual X
# display (Xvfb, 1920x1080x24, no window manager). Starts the program as
# `make run` does (tools/run/run.sh over BUILD_DIR/sample, the local game
# service beside it), waits for the title's loop (ORVEX_UI_TRACE), lets it
# settle for 2 s, then reads the process's user and system time over
# SECONDS (10) and prints them as a share of one core, with the frames
# presented per second (ORVEX_UI_TRACE_FRAMES) and the load average before
# and after.
# --logos measures the start-up logos instead: from the opening's start
# ("begin openning" in the program's log) over SECONDS (6, the logos' fades
# and holds), without settling.
# --display N takes the first free X display from :N up (140).
# SDL_RENDER_DRIVER passes through (unset: the renderer SDL picks; where it
# draws on the processor, as under Xvfb, the program presents through the
# window surface).
#
#   tools/bench/title-cpu-xvfb.sh BUILD_DIR [SECONDS]   (a release tree: build/release)
#
# Exit status: 0 printed, 1 the run failed, 2 wrong arguments; prints SKIP
# and exits 0 without Xvfb.
set -euo pipefail
usage() { sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//'; }
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  usage
  exit 0
fi
logos=0
display_number=140
while (($# > 0)); do
  case $1 in
    --logos) logos=1 ;;
    --display)
      [[ ${2:-} == +([0-9]) ]] || { usage >&2; exit 2; }
      display_number=$2
      shift
      ;;
    *) break ;;
  esac
  shift
done
default_seconds=$((logos ? 6 : 10))
if (($# < 1 || $# > 2)) || [[ ! -x $1/app/orvex || ! -d $1/sample/install ]] || [[ ${2:-$default_seconds} != +([0-9]) ]]; then
  usage >&2
  echo "title-cpu-xvfb.sh: needs BUILD_DIR/app/orvex and BUILD_DIR/sample (cmake --build BUILD_DIR --target orvex sample_data)" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (make deps installs it)"
  exit 0
fi
build="$(cd "$1" && pwd)"
seconds=${2:-$default_seconds}
here="$(cd "$(dirname "$0")" && pwd)"
out="$(mktemp -d)"
xvfb="" run=""
cleanup() {
  if [[ -n $run ]]; then
    kill -TERM "$run" 2>/dev/null || true
    wait "$run" 2>/dev/null || true
  fi
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT
# The first free display from :140 (or --display) up.
while [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]]; do
  display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display_number ]] && break
  sleep 0.1
done
if [[ ! -e /tmp/.X11-unix/X$display_number ]]; then
  cat "$out/xvfb.log" >&2
  echo "title-cpu-xvfb.sh: Xvfb did not start on :$display_number" >&2
  exit 1
fi
unset SDL_VIDEODRIVER ORVEX_PRESENTER
export SDL_AUDIODRIVER=dummy
trace="$out/trace.txt"
# The program's log, written afresh by each start (the logos' start).
log="$build/sample/documents/Hollowick/OrvexVS/LOG/Orvex.log"
rm -f "$log"
# The service takes free ports (ORVEX_SERVICE_PORT picks one), so the run
# never meets another run's service on the default port.
DISPLAY=":$display_number" ORVEX_UI_TRACE="$trace" ORVEX_UI_TRACE_FRAMES=1 "$here/../run/run.sh" "$build" "$build/sample" \
  --service-port "${ORVEX_SERVICE_PORT:-0}" >"$out/run.log" 2>&1 &
run=$!
# The title's modal loop (or the opening's start), then the program's
# process (run.sh's child).
if ((logos)); then
  what="the logos"
  ready() { grep -qa $'\tbegin openning$' "$log" 2>/dev/null; }
else
  what="the title"
  ready() { grep -qE '^modal [0-9]+ CStartupTitleDialog$' "$trace" 2>/dev/null; }
fi
for _ in $(seq 6000); do
  ready && break
  kill -0 "$run" 2>/dev/null || break
  sleep 0.02
done
if ! ready; then
  tail -n 20 "$out/run.log" >&2
  echo "title-cpu-xvfb.sh: the program did not reach $what within 120 s" >&2
  exit 1
fi
pid=$(pgrep -P "$run" -x orvex | head -n1)
[[ -n $pid ]] || { echo "title-cpu-xvfb.sh: no orvex process under run.sh" >&2; exit 1; }
((logos)) || sleep 2
ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
# The frames presented so far (0 before the first: the trace file is made
# with its first line).
frames() {
  local n
  n=$({ grep -a '^frame ' "$trace" 2>/dev/null || true; } | tail -n1 | cut -d' ' -f2)
  echo "${n:-0}"
}
hz=$(getconf CLK_TCK)
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
t0=$(ticks) f0=$(frames)
start=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks) f1=$(frames)
end=$(date +%s.%N)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)
awk -v w="$( ((logos)) && echo logos || echo title)" -v d=$((t1 - t0)) -v f=$((f1 - f0)) -v hz="$hz" -v s="$start" -v e="$end" -v lb="$load_before" -v la="$load_after" \
  -v r="${SDL_RENDER_DRIVER:-(SDL picks)}" 'BEGIN {
    wall = e - s
    printf "%s, %.1f s: cpu %.2f s = %.1f %% of a core, %.1f frames/s (renderer %s; load average %s before, %s after)\n",
      w, wall, d / hz, 100 * d / hz / wall, f / wall, r, lb, la
  }'
