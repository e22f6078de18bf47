#!/usr/bin/env bash
# The widget gallery on a virtual X display: each scene of orvex-widget-demo
# opened in a window, driven with real clicks and keys, and compared with
# its headless frame.
#
#   tools/smoke/widgets_xvfb.sh BUILD_DIR [--short]
#
# For every scene: open (the first capture equals the scene's headless PNG),
# the main interaction, cancel, and one bad input; --short makes only each
# scene's open, main interaction and cancel. One PASS or FAIL line per
# check. Captures, logs and exit codes stay in BUILD_DIR/smoke-widgets/.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Runs each scene of the widget demo over BUILD_DIR/sample/install in a window
on a virtual X display (Xvfb with openbox), drives it with xdotool and
compares captures with the scene's headless frame and with each other.
--short: only each scene's open, main interaction and cancel. One PASS or
FAIL line per check; captures, logs and exit codes stay in
BUILD_DIR/smoke-widgets/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

short=0
args=()
for a in "$@"; do
  if [[ $a == --short ]]; then short=1; else args+=("$a"); fi
done
smoke_args widgets_xvfb.sh "${args[@]}"
# shellcheck source=tools/smoke/lib/widget_demo.sh
source "$here/lib/widget_demo.sh"

smoke_need_tools xdotool import compare convert
smoke_need_built "$wd_demo"
[[ -f $wd_install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $wd_install (build sample_data)"; exit 1; }

smoke_begin "$build/smoke-widgets"
unset ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

smoke_start_display

# ---- buttons ----
# Where the scene puts things at 1280 x 720 (tools/widget_demo/scenes/).
away="1200 690"               # nothing there
corner=200x200+1000+480       # an empty corner
choice=360x40+20+320          # the single-choice group
caption0=130x36+20+250        # the first caption button
caption1=130x36+170+250       # the second caption button
limited=700x40+20+380         # the mode-17 group

wd_headless buttons buttons-headless
wd_start buttons
wd_move $away
wd_shot buttons-open
if [[ -f $out/buttons-headless.png ]] &&
  [[ $(compare -metric AE "$out/buttons-open.png" "$out/buttons-headless.png" null: 2>&1) == 0 ]]; then
  pass "buttons: buttons-open.png equals buttons-headless.png (compare -metric AE: 0)"
else
  fail "buttons: the open window differs from the headless frame (see $out/buttons-open.png)"
fi

# Main interaction: the second member of the single-choice group.
wd_click 190 335
wd_move $away
if wd_wait_lines "event type=2 id=0x7401" 1; then
  pass "buttons: a click on the second choice prints its click (event type=2 id=0x7401)"
else
  fail "buttons: no \"event type=2 id=0x7401\" within 10 s of the click"
fi
wd_shot buttons-choice
choice_ae=$(wd_crop_ae buttons-open buttons-choice $choice)
still_ae=$(wd_crop_ae buttons-open buttons-choice $corner)
if wd_more_than "$choice_ae" 100 && [[ $still_ae == 0 ]]; then
  pass "buttons: buttons-choice.png shows the new choice ($choice_ae px changed), the empty corner did not change"
else
  fail "buttons: choice crop $choice_ae px (wants > 100), empty corner $still_ae (wants 0)"
fi

if ((short == 0)); then
  # Hover: only the hovered caption button changes.
  wd_move 85 268
  wd_shot buttons-hover
  hover_ae=$(wd_crop_ae buttons-choice buttons-hover $caption0)
  other_ae=$(wd_crop_ae buttons-choice buttons-hover $caption1)
  if wd_more_than "$hover_ae" 0 && [[ $other_ae == 0 ]]; then
    pass "buttons: buttons-hover.png: the hovered caption button changed ($hover_ae px), its neighbour did not"
  else
    fail "buttons: hover crop $hover_ae px (wants > 0), neighbour $other_ae (wants 0)"
  fi

  # Bad input: a greyed member of the full mode-17 group takes no click.
  wd_move 470 398
  wd_shot buttons-greyed
  clicks_before=$(wd_lines "event type=2 id=0x7503")
  wd_click 470 398
  sleep 1
  wd_shot buttons-greyed-after
  if (($(wd_lines "event type=2 id=0x7503") == clicks_before)) &&
    [[ $(wd_crop_ae buttons-greyed buttons-greyed-after $limited) == 0 ]]; then
    pass "buttons: a click on a greyed member prints nothing and changes nothing"
  else
    fail "buttons: the greyed member took the click (see $out/buttons-greyed-after.png)"
  fi
  wd_move $away
fi

# Cancel: Escape ends the loop with -1 and the demo exits 0.
wd_shot buttons-end
wd_key Escape
wd_wait_exit
echo "$rc" >"$out/buttons.exit"
if grep -q "^result -1$" "$log" && [[ $rc == 0 ]]; then
  pass "buttons: Escape prints \"result -1\" and the demo exits 0"
else
  fail "buttons: after Escape: exit $rc, $(grep -c '^result' "$log") result lines (see $out/buttons.stdout)"
fi

# ---- painters ----
# Where the scene puts things at 1280 x 720 (tools/widget_demo/scenes/).
split=370x36+840+230          # the split-look parameter bar
whole=1280x720+0+0
painters_away="1200 690"

wd_headless painters painters-headless
wd_start painters
wd_move $painters_away
wd_shot painters-open
if [[ -f $out/painters-headless.png ]] &&
  [[ $(compare -metric AE "$out/painters-open.png" "$out/painters-headless.png" null: 2>&1) == 0 ]]; then
  pass "painters: painters-open.png equals painters-headless.png (compare -metric AE: 0)"
else
  fail "painters: the open window differs from the headless frame (see $out/painters-open.png)"
fi

# Main interaction: a click on the split bar steps its value by one.
wd_click 1060 248
wd_move $painters_away
if wd_wait_lines "^value 14$" 1; then
  pass "painters: a click on the split bar prints its new value ($(grep -m1 '^value ' "$log"))"
else
  fail "painters: no \"value 14\" within 10 s of the click on the split bar"
fi
wd_shot painters-stepped
bar_ae=$(wd_crop_ae painters-open painters-stepped $split)
all_ae=$(wd_crop_ae painters-open painters-stepped $whole)
if wd_more_than "$bar_ae" 0 && [[ $bar_ae == "$all_ae" ]]; then
  pass "painters: painters-stepped.png differs from the open shot only inside the split bar ($bar_ae px)"
else
  fail "painters: split bar crop $bar_ae px (wants > 0), whole frame $all_ae px (wants the same)"
fi

if ((short == 0)); then
  # Bad input: a click on a label and on a plain parameter bar changes no
  # pixel and prints no value.
  values_before=$(wd_lines "^value ")
  wd_click 100 30
  wd_click 900 38
  wd_move $painters_away
  sleep 1
  wd_shot painters-ignored
  if (($(wd_lines "^value ") == values_before)) &&
    [[ $(wd_crop_ae painters-stepped painters-ignored $whole) == 0 ]]; then
    pass "painters: clicks on a label and on a plain bar change no pixel and print no value"
  else
    fail "painters: a click off the split bar changed something (see $out/painters-ignored.png)"
  fi
fi

# Cancel: Escape ends the loop with -1 and the demo exits 0.
wd_key Escape
wd_wait_exit
echo "$rc" >"$out/painters.exit"
if grep -q "^result -1$" "$log" && [[ $rc == 0 ]]; then
  pass "painters: Escape prints \"result -1\" and the demo exits 0"
else
  fail "painters: after Escape: exit $rc, $(grep -c '^result' "$log") result lines (see $out/painters.stdout)"
fi

# ---- balloons ----
# Where the scene puts things at 1280 x 720 (tools/widget_demo/scenes/).
b_away="1200 700"                  # nothing there
b_marker="345 254"                 # the first marker, with a skill balloon below
b_near=400x130+150+230             # the marker and its balloon
b_pull="930 538"                   # the pull-down button
b_caption=220x36+820+520           # its caption
b_list=220x190+820+520             # the open list
b_row() { echo "930 $((569 + 30 * $1))"; }

wd_headless balloons balloons-headless
wd_start balloons
wd_move $b_away
wd_shot balloons-open
if [[ -f $out/balloons-headless.png ]] &&
  [[ $(compare -metric AE "$out/balloons-open.png" "$out/balloons-headless.png" null: 2>&1) == 0 ]]; then
  pass "balloons: balloons-open.png equals balloons-headless.png (compare -metric AE: 0)"
else
  fail "balloons: the open window differs from the headless frame (see $out/balloons-open.png)"
fi

# Main interaction: hovering the marker shows its skill balloon beside it.
wd_move $b_marker
wd_shot balloon-window
near_ae=$(wd_crop_ae balloons-open balloon-window $b_near)
all_ae=$(compare -metric AE "$out/balloons-open.png" "$out/balloon-window.png" null: 2>&1 | sed 's/[^0-9.e+].*//')
if wd_more_than "$near_ae" 100 && [[ $near_ae == "$all_ae" ]]; then
  pass "balloons: balloon-window.png shows the skill balloon ($near_ae px changed, all of them beside the marker)"
else
  fail "balloons: balloon crop $near_ae px (wants > 100), whole frame $all_ae (wants the same)"
fi

# The pull-down opens and a click on its third row becomes the caption.
wd_move $b_away
wd_click $b_pull
sleep 1
wd_click $(b_row 2)
wd_move $b_away
if wd_wait_lines "^pull-down 2$" 1; then
  pass "balloons: a click on the third row prints \"pull-down 2\""
else
  fail "balloons: no \"pull-down 2\" within 10 s of the click"
fi
wd_shot pulldown-window
caption_ae=$(wd_crop_ae balloons-open pulldown-window $b_caption)
if wd_more_than "$caption_ae" 50; then
  pass "balloons: pulldown-window.png shows the new caption ($caption_ae px changed)"
else
  fail "balloons: caption crop $caption_ae px (wants > 50)"
fi
# The caption under the mouse, to compare with after the cancel.
wd_move $b_pull
wd_shot pulldown-caption
wd_move $b_away

if ((short == 0)); then
  # Bad input: the disabled fourth row takes no click and the list stays open.
  wd_click $b_pull
  sleep 1
  wd_move $(b_row 3)
  wd_shot pulldown-disabled
  wd_click $(b_row 3)
  sleep 1
  wd_shot pulldown-disabled-after
  if (($(wd_lines "^pull-down") == 1)) &&
    [[ $(wd_crop_ae pulldown-disabled pulldown-disabled-after $b_list) == 0 ]]; then
    pass "balloons: a click on the disabled row prints nothing and the list stays open"
  else
    fail "balloons: the disabled row took the click (see $out/pulldown-disabled-after.png)"
  fi
else
  wd_click $b_pull
  sleep 1
fi

# Cancel: a right click on the open list closes it, the caption unchanged.
xdotool mousemove --window "$window" $(b_row 0) click 3
wd_move $b_pull
if wd_wait_lines "^pull-down -1$" 1; then
  pass "balloons: a right click on the list prints \"pull-down -1\""
else
  fail "balloons: no \"pull-down -1\" within 10 s of the right click"
fi
wd_shot pulldown-cancelled
# Both shots with the mouse over the button, so its look is the hovered one.
if [[ $(wd_crop_ae pulldown-caption pulldown-cancelled $b_caption) == 0 ]]; then
  pass "balloons: the caption did not change on the cancel"
else
  fail "balloons: the caption changed on the cancel (see $out/pulldown-cancelled.png)"
fi
wd_move $b_away
wd_key Escape
wd_wait_exit
echo "$rc" >"$out/balloons.exit"
if grep -q "^result -1$" "$log" && [[ $rc == 0 ]]; then
  pass "balloons: Escape prints \"result -1\" and the demo exits 0"
else
  fail "balloons: after Escape: exit $rc, $(grep -c '^result' "$log") result lines (see $out/balloons.stdout)"
fi

# ---- listbox ----
# Where the scene puts things at 1280 x 720 (tools/widget_demo/scenes/
# listbox_scene.cpp): rows of 32 from (177, 128), the header above them,
# OK and cancel in the button bar. Three wheel notches move the top to row
# 3; two clicks on the number title sort it descending, so visible row k
# is record 96 - k and visible row 6 (record 90) is disabled.
l_away="1250 700"                  # nothing there
l_row() { echo "217 $((128 + 32 * $1 + 16))"; }
l_title="393 112"                  # the number column's title
l_header=1000x32+120+96            # the header strip
l_check6=24x32+175+320             # row 6's check cell
l_ok="640 625"

wd_headless listbox listbox-headless
wd_start listbox
wd_move $l_away
wd_shot listbox-open
if [[ -f $out/listbox-headless.png ]] &&
  [[ $(compare -metric AE "$out/listbox-open.png" "$out/listbox-headless.png" null: 2>&1) == 0 ]]; then
  pass "listbox: listbox-open.png equals listbox-headless.png (compare -metric AE: 0)"
else
  fail "listbox: the open window differs from the headless frame (see $out/listbox-open.png)"
fi

# Main interaction: the wheel, two sorts on one title, a drag over rows
# 2..4 and OK.
wd_move $(l_row 1)
xdotool click --window "$window" --repeat 3 --delay 100 5
wd_move $l_title
xdotool click --window "$window" 1
wd_move $l_away
wd_shot listbox-sorted-once
wd_move $l_title
xdotool click --window "$window" 1
wd_move $l_away
wd_shot listbox-sorted
header_ae=$(wd_crop_ae listbox-sorted-once listbox-sorted $l_header)
if wd_more_than "$header_ae" 0; then
  pass "listbox: the second click on the title flips the sort mark ($header_ae px of the header changed, listbox-sorted.png)"
else
  fail "listbox: the header did not change on the second sort (see $out/listbox-sorted.png)"
fi

if ((short == 0)); then
  # Bad input: a click on the disabled row 6 checks nothing.
  wd_move $(l_row 6)
  wd_shot listbox-disabled
  wd_click $(l_row 6)
  sleep 1
  wd_shot listbox-disabled-after
  if [[ $(wd_crop_ae listbox-disabled listbox-disabled-after $l_check6) == 0 ]]; then
    pass "listbox: a click on the disabled row leaves its check cell unchanged"
  else
    fail "listbox: the disabled row's check cell changed (see $out/listbox-disabled-after.png)"
  fi
fi

wd_move $(l_row 2)
xdotool windowfocus --sync "$window" || true
xdotool mousedown 1
sleep 0.5
for r in 3 4 5; do
  read -r x y < <(l_row "$r")
  wd_move "$x" "$y"
  sleep 0.5
  wd_move "$x" $((y + 1))
  sleep 0.5
done
wd_move 1250 650
xdotool mouseup 1
wd_move $l_away
wd_shot listbox-selected
wd_click $l_ok
wd_wait_exit
echo "$rc" >"$out/listbox.exit"
cp "$log" "$out/listbox-main.stdout"
chosen=$(grep -m1 '^listbox chosen rows' "$log" || true)
if [[ $chosen == "listbox chosen rows 94 93 92" ]] && [[ $rc == 0 ]]; then
  pass "listbox: the drag over rows 2..4 and OK print \"$chosen\" (listbox-selected.png), not the disabled record 90"
else
  fail "listbox: after OK: exit $rc, \"$chosen\" (wants \"listbox chosen rows 94 93 92\"; see $out/listbox-main.stdout)"
fi

# Cancel: a second run's right click ends with -1.
wd_start listbox
wd_move $l_away
wd_shot listbox-cancel-open
xdotool mousemove --window "$window" $(l_row 1) click 3
wd_wait_exit
echo "$rc" >"$out/listbox-cancel.exit"
if grep -q "^result -1$" "$log" && [[ $rc == 0 ]]; then
  pass "listbox: a right click prints \"result -1\" and the demo exits 0"
else
  fail "listbox: after the right click: exit $rc, $(grep -c '^result' "$log") result lines (see $out/listbox.stdout)"
fi

smoke_end
