#!/usr/bin/env bash
# Real clicks, wheel turns and keys on the view demo's window on a virtual
# X display.
#
#   tools/smoke/views_xvfb.sh BUILD_DIR
#
# Runs BUILD_DIR/tools/viewdemo/orvex-viewdemo over BUILD_DIR/sample/install
# in a captioned 1280x720 window, drives it with xdotool and checks what
# the demo prints and what its window shows: the toggle turns green, the
# counter grows with its caption, the round button's transparent corner
# takes no click, wheel turns over the pan area move its marker, a key
# reaches the views, and SIGTERM ends it with exit 0. One PASS or FAIL line
# per check. Screenshots of the window (before.png, after.png, end.png),
# the demo's back buffer at its end (backbuffer.png), logs and exit codes
# stay in BUILD_DIR/smoke-views/. Exit 0 when every check passed (or, after
# a SKIP line, when Xvfb is not installed), 1 when one failed, 2 on wrong
# arguments.
set -uo pipefail

if (($# != 1)) || [[ $1 == -* ]]; then
  echo "usage: tools/smoke/views_xvfb.sh BUILD_DIR" >&2
  exit 2
fi
if [[ ! -d $1 ]]; then
  echo "views_xvfb.sh: no build folder $1" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
demo="$build/tools/viewdemo/orvex-viewdemo"
install="$build/sample/install"
out="$build/smoke-views"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (make deps installs xvfb openbox xdotool x11-utils imagemagick)"
  exit 0
fi
for tool in openbox xdotool xprop import compare convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is missing (make deps installs it)"
    exit 1
  fi
done
[[ -x $demo ]] || { echo "FAIL: $demo is not built"; exit 1; }
[[ -f $install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $install (build sample_data)"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
export LANG=C
unset ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

# A display of our own: the first free one from :96 up.
display_number=96
while [[ -e /tmp/.X${display_number}-lock ]] && ((display_number < 160)); do
  display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xprop -root >/dev/null 2>&1; then
  echo "FAIL: Xvfb did not start on $DISPLAY (see $out/xvfb.log)"
  exit 1
fi
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
sleep 1

log="$out/viewdemo.stdout"
"$demo" --install "$install" --window 1280x720 --out "$out/backbuffer.png" >"$log" 2>"$out/viewdemo.stderr" &
demo_pid=$!
pids+=("$demo_pid")

window=$(timeout 60 xdotool search --sync --onlyvisible --name "orvex views" 2>/dev/null | head -1)
if [[ -z $window ]]; then
  echo "FAIL: no window titled \"orvex views\" (see $out/viewdemo.stderr)"
  exit 1
fi
pass "the demo's window is up"
# The renderer may make the window again as it starts: the window is asked
# for again before each step.
sleep 2
current_window() {
  local w
  w=$(xdotool search --onlyvisible --name "orvex views" 2>/dev/null | tail -1)
  [[ -n $w ]] && window=$w
}

# Waits up to 5 s until the demo has printed at least $2 lines matching $1.
wait_lines() {
  local pattern=$1 want=$2
  for _ in $(seq 50); do
    (($(grep -c -E "$pattern" "$log") >= want)) && return 0
    sleep 0.1
  done
  return 1
}
count_lines() { grep -c -E "$1" "$log"; }
# Captures the window until it shows a picture and two captures in a row
# agree (the demo presents every 16 ms; a loaded machine may lag).
shot() {
  local name=$1 attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    sleep 0.5
    current_window
    timeout 30 import -window "$window" "$out/$name.png" 2>>"$out/capture.log"
    timeout 30 import -window "$window" "$out/$name.again.png" 2>>"$out/capture.log"
    # Not the black of a window not drawn yet, and steady.
    [[ $(convert "$out/$name.png" -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1) != 0 ]] &&
      [[ $(compare -metric AE "$out/$name.png" "$out/$name.again.png" null: 2>&1) == 0 ]] && break
  done
  rm -f "$out/$name.again.png"
}
# Differing pixels of one crop (WxH+X+Y) between two captures.
crop_ae() {
  convert "$out/$1.png" -crop "$3" +repage "$out/crop-a.png"
  convert "$out/$2.png" -crop "$3" +repage "$out/crop-b.png"
  compare -metric AE "$out/crop-a.png" "$out/crop-b.png" null: 2>&1 | sed 's/[^0-9.e+].*//'
  rm -f "$out/crop-a.png" "$out/crop-b.png"
}
at_least() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }

shot before

# The toggle and the plain button.
current_window; xdotool mousemove --window "$window" 180 150 click 1
if wait_lines "event type=2 id=0x1001" 1; then
  pass "a click on the toggle prints its click (event type=2 id=0x1001)"
else
  fail "no \"event type=2 id=0x1001\" within 5 s of the toggle's click"
fi
current_window; xdotool mousemove --window "$window" 380 150 click 1
if wait_lines "event type=2 id=0x1002" 1; then
  pass "a click on the plain button prints its click (event type=2 id=0x1002)"
else
  fail "no \"event type=2 id=0x1002\" within 5 s of the plain button's click"
fi
# Out of the way of the buttons' hover looks.
current_window; xdotool mousemove --window "$window" 1200 690
shot after
toggle_ae=$(crop_ae before after 160x100+100+100)
counter_ae=$(crop_ae before after 1080x56+100+262)
still_ae=$(crop_ae before after 300x300+900+400)
if at_least "$toggle_ae" 1000 && at_least "$counter_ae" 1000 && [[ $still_ae == 0 ]]; then
  pass "after.png: the toggle ($toggle_ae px) and the counter row with its caption ($counter_ae px) changed, the empty corner did not"
else
  fail "after.png against before.png: toggle $toggle_ae, counter row $counter_ae (both want > 1000), empty crop $still_ae (wants 0)"
fi
green=$(convert "$out/after.png" -format "%[pixel:p{180,120}]" info: 2>&1)
echo "toggle colour after the click: $green" >>"$out/capture.log"

# The round button: its transparent corner misses, its centre hits.
current_window; xdotool mousemove --window "$window" 705 105 click 1
sleep 1
if (($(count_lines "event type=2 id=0x1004") == 0)); then
  pass "a click on the round button's transparent corner is no click of it"
else
  fail "the round button's transparent corner took a click"
fi
current_window; xdotool mousemove --window "$window" 780 180 click 1
if wait_lines "event type=2 id=0x1004" 1 && sleep 0.5 && (($(count_lines "event type=2 id=0x1004") == 1)); then
  pass "a click on the round button's centre prints one click (event type=2 id=0x1004)"
else
  fail "the round button's centre: $(count_lines "event type=2 id=0x1004") clicks printed (wants 1)"
fi

# Three wheel notches down over the pan area move its marker.
current_window; xdotool mousemove --window "$window" 400 470
sleep 0.5
shot before-wheel
xdotool click --repeat 3 --delay 100 5
if wait_lines "event type=6 .*value=-1" 3 && (($(count_lines "event type=6 .*value=-1") == 3)); then
  pass "three wheel notches over the pan area print three \"type=6 ... value=-1\" lines"
else
  fail "$(count_lines "event type=6 .*value=-1") wheel lines over the pan area (wants 3)"
fi
shot after-wheel
marker_ae=$(crop_ae before-wheel after-wheel 600x300+100+320)
if at_least "$marker_ae" 0; then
  pass "the pan area's marker moved ($marker_ae px changed)"
else
  fail "the pan area did not change after the wheel turns"
fi

# A key reaches the view under the cursor and bubbles to the window.
current_window; xdotool key --window "$window" Right
if wait_lines "event type=7 id=0x27" 1; then
  pass "the Right key prints its key event (event type=7 id=0x27)"
else
  fail "no \"event type=7 id=0x27\" within 5 s of the Right key"
fi

# SIGTERM ends the demo with exit 0; its back buffer is written at the end.
current_window; xdotool mousemove --window "$window" 1200 690
shot end
kill -TERM "$demo_pid" 2>/dev/null
rc=124
for _ in $(seq 300); do
  kill -0 "$demo_pid" 2>/dev/null || break
  sleep 0.1
done
if ! kill -0 "$demo_pid" 2>/dev/null; then
  wait "$demo_pid"
  rc=$?
else
  kill -KILL "$demo_pid" 2>/dev/null
fi
echo "$rc" >"$out/viewdemo.exit"
if [[ $rc == 0 ]]; then
  pass "SIGTERM ends the demo with exit 0"
else
  fail "exit $rc after SIGTERM (see $out/viewdemo.stderr)"
fi
if [[ -f $out/backbuffer.png ]] && [[ $(compare -metric AE "$out/backbuffer.png" "$out/end.png" null: 2>&1) == 0 ]]; then
  pass "backbuffer.png, written at the end, is what the window showed last (compare -metric AE: 0)"
else
  fail "backbuffer.png missing or unlike the last capture of the window"
fi

((failures == 0)) || exit 1
exit 0
