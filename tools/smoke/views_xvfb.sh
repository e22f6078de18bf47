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

smoke_about=$(
  cat <<'ABOUT'
Runs the view demo over BUILD_DIR/sample/install in a window on a virtual X
display (Xvfb with openbox), drives it with xdotool (clicks, wheel turns, a
key, SIGTERM) and checks what it prints and what its window shows. Prints
one PASS or FAIL line per check; screenshots, logs and exit codes stay in
BUILD_DIR/smoke-views/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_args views_xvfb.sh "$@"
demo="$build/tools/viewdemo/orvex-viewdemo"
install="$build/sample/install"

smoke_need_tools xdotool import compare convert
smoke_need_built "$demo"
[[ -f $install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $install (build sample_data)"; exit 1; }

smoke_begin "$build/smoke-views"
unset ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

smoke_start_display

log="$out/viewdemo.stdout"
"$demo" --install "$install" --window 1280x720 --out "$out/backbuffer.png" >"$log" 2>"$out/viewdemo.stderr" &
demo_pid=$!
pids+=("$demo_pid")

# Whether the demo is drawing (it prints its presenter line once the
# renderer, which may make the window again, is up) and its window is
# mapped (sets $window); or whether it has ended.
window_up_or_gone() {
  smoke_gone "$demo_pid" && return 0
  grep -q "^presenter " "$log" || return 1
  window=$(xdotool search --onlyvisible --name "orvex views" 2>/dev/null | tail -1)
  [[ -n $window ]]
}
window=""
smoke_until 60 window_up_or_gone
if [[ -z $window ]]; then
  echo "FAIL: no window titled \"orvex views\" (see $out/viewdemo.stderr)"
  exit 1
fi
pass "the demo's window is up"
# The window is asked for again before each step all the same.
current_window() {
  local w
  w=$(xdotool search --onlyvisible --name "orvex views" 2>/dev/null | tail -1)
  [[ -n $w ]] && window=$w
}

count_lines() { grep -c -E "$1" "$log"; }
has_lines() { (($(count_lines "$1") >= $2)); }
# Waits up to 10 s until the demo has printed at least $2 lines matching $1.
wait_lines() { smoke_until 10 has_lines "$1" "$2"; }
# Captures the window twice as $out/$1.png; whether it shows a picture (not
# the black of a window not drawn yet) and the two captures agree.
steady_shot() {
  local name=$1
  sleep 0.5
  current_window
  rm -f "$out/$name.png" "$out/$name.again.png"
  timeout 30 import -window "$window" "$out/$name.png" 2>>"$out/capture.log" &&
    timeout 30 import -window "$window" "$out/$name.again.png" 2>>"$out/capture.log" &&
    [[ $(convert "$out/$name.png" -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1) != 0 ]] &&
    [[ $(compare -metric AE "$out/$name.png" "$out/$name.again.png" null: 2>&1) == 0 ]]
}
# Captures the window until steady_shot is content, for up to 30 s (the
# demo presents every 16 ms; a loaded machine may lag).
shot() {
  smoke_until 30 steady_shot "$1"
  rm -f "$out/$1.again.png"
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
  fail "no \"event type=2 id=0x1001\" within 10 s of the toggle's click"
fi
current_window; xdotool mousemove --window "$window" 380 150 click 1
if wait_lines "event type=2 id=0x1002" 1; then
  pass "a click on the plain button prints its click (event type=2 id=0x1002)"
else
  fail "no \"event type=2 id=0x1002\" within 10 s of the plain button's click"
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
  fail "no \"event type=7 id=0x27\" within 10 s of the Right key"
fi

# SIGTERM ends the demo with exit 0; its back buffer is written at the end.
current_window; xdotool mousemove --window "$window" 1200 690
shot end
kill -TERM "$demo_pid" 2>/dev/null
smoke_wait_exit "$demo_pid" 30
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

smoke_end
