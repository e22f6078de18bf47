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
The message scene's second run ends its first page by Return under a held
button and checks, from the demo's UI trace, that the release lets the
window go on. --short: only each scene's open, main interaction and cancel
(and that held page). One PASS or
FAIL line per check; captures, logs and exit codes stay in
BUILD_DIR/smoke-widgets/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_widget_demo_begin widgets_xvfb.sh smoke-widgets "$@"

smoke_start_display

# ---- the headless frames ----
# Every headless frame and scripted reference the windows' checks compare
# with, drawn in the order the checks want them by one worker beside the
# windows' work (wd_queue); each check waits for its own (wd_queued).

# Where the dialog scene puts things at 1280 x 720 (tools/widget_demo/scenes/):
# the dialog at (128, 72), its list at (228, 132), 540 x 432, rows of 36 (twelve
# in view, 40 in all), its bar the right 16 pixels with the arrows at the
# ends and a 400-pixel track between; OK at (602, 669), 76 x 56; the
# narration bar at (702, 677), 484 x 40.
d_away="20 700"              # beside the panel, nothing there
d_row="400 300"              # on a row of the list
d_up="760 140"               # the list's up arrow
d_down="760 556"             # its down arrow
d_below="760 640"            # under the list, on the panel
d_ok="640 697"
d_list=540x432+228+132
d_narration=484x40+702+677
d_thumb_y() { echo $((148 + 10 * $1 + 60)); } # the thumb's middle at position N (page 12 of 40)

# The headless frame of the dialog scene at the same point as the window's
# capture: the darkening done, N wheel notches on a row (none for 0), then
# the cursor at X Y: NAME N X Y.
d_reference() {
  local steps=()
  (($2 > 0)) && steps+=("move $d_row" "wait 50" "wheel -$2" "wait 50")
  wd_reference dialog "$1" "${steps[@]}" "move $3 $4"
}

# Where the help scene puts things at 1280 x 720 (ui/help/help_dialog.cpp):
# the browser's content pane at (128, 172); above it the index, back and
# forward buttons at (134, 134), (264, 134) and (334, 134), 36 high; the
# index rows at (159, 204), 220 x 32; the page at (464, 232), lines of 24,
# topic 40's second line holding the link at h_link; the title at (471, 197).
h_away="20 700"
h_index="199 152"
h_back="299 152"
h_forward="369 152"
h_link="624 268"
h_rows="270 300"
h_page=540x284+464+232
h_title=200x20+471+197
h_rows_crop=220x320+159+204

# Where the demo scene puts things at 1280 x 720 (the dialog's content pane
# at (128, 72); tools/widget_demo/scenes/scene_parts.h).
dm_away="1240 40"                   # outside the dialog
dm_row7="268 366"                   # list row 7
dm_thumb="808 150"                  # the slider's thumb at 50
dm_three_quarters="839 150"         # the thumb's place at 75
dm_name="708 230"                   # the name field
dm_ok="605 697"                     # OK
dm_background="1000 560"            # the dialog's empty content pane
dm_name_crop=200x36+608+212
dm_password_crop=200x36+608+272
dm_slider_crop=400x36+608+132

# The page cursor loops through four frames, 200 ms each, while a page
# waits, and one capture takes longer than that: the headless run writes the
# first page at each of the four (its clock steps 16 ms a frame), and a
# capture of the window must equal one of them.
m_cursor_frames=(3 16 29 41)

# The sprites scene at 1600 x 900 on a clock standing at 2000 ms.
s_args=(--size 1600x900 --clock 2000)

wd_queue buttons-headless wd_headless buttons buttons-headless
wd_queue painters-headless wd_headless painters painters-headless
wd_queue balloons-headless wd_headless balloons balloons-headless
wd_queue listbox-headless wd_headless listbox listbox-headless
# The dialog's references in one scripted run, each shot at the point the
# window's capture is taken: the darkening done, the cursor away; one wheel
# notch on a row; the list at its end (40 notches in all), the cursor under
# it; OK hovered.
wd_queue dialog-refs wd_reference dialog dialog-ref-narration \
  "move $d_away" "wait 50" "shot $out/dialog-headless.png" \
  "move $d_row" "wait 50" "wheel -1" "wait 50" "move $d_row" "wait 50" "shot $out/dialog-ref-wheel.png" \
  "wait 50" "wheel -39" "wait 50" "move $d_below" "wait 50" "shot $out/dialog-ref-end.png" \
  "move $d_ok"
# The help scene's references in one run, each shot after the steps the
# window gets, the cursor away from the dialog (but for the hover).
wd_queue help-refs wd_reference help help-ref-index \
  "move $h_away" "wait 50" "shot $out/help-headless.png" \
  "move $h_link" "wait 50" "shot $out/help-ref-hover.png" \
  "click $h_link" "wait 100" "move $h_away" "wait 50" "shot $out/help-ref-link.png" \
  "click $h_back" "wait 100" "move $h_away" "wait 50" "shot $out/help-ref-back.png" \
  "move $h_rows" "wait 50" "wheel 1" "wait 50" "move $h_away" "wait 50" "shot $out/help-ref-scroll.png" \
  "click $h_index" "wait 100" "move $h_away"
# The demo dialog after its one-second darkening, the cursor away.
wd_queue demo-headless wd_reference demo demo-headless "move $dm_away"
for n in "${m_cursor_frames[@]}"; do
  wd_queue "message-headless-f$n" wd_headless message "message-headless-f$n" --frames "$n"
done
wd_queue sprites-headless wd_headless sprites sprites-headless "${s_args[@]}"
wd_queue loading-headless wd_headless loading loading-headless --clock 1434
wd_queue_start

# ---- buttons ----
# Where the scene puts things at 1280 x 720 (tools/widget_demo/scenes/).
away="1200 690"               # nothing there
corner=200x200+1000+480       # an empty corner
choice=360x40+20+320          # the single-choice group
caption0=130x36+20+250        # the first caption button
caption1=130x36+170+250       # the second caption button
limited=700x40+20+380         # the mode-17 group

wd_queued buttons-headless
wd_start buttons
wd_move $away
wd_shot buttons-open
if [[ -f $out/buttons-headless.png ]] &&
  wd_same "buttons-open" "buttons-headless"; then
  pass "buttons: buttons-open.png equals buttons-headless.png (no pixel differs)"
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

wd_queued painters-headless
wd_start painters
wd_move $painters_away
wd_shot painters-open
if [[ -f $out/painters-headless.png ]] &&
  wd_same "painters-open" "painters-headless"; then
  pass "painters: painters-open.png equals painters-headless.png (no pixel differs)"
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
# The list's Nth opening takes input: its loop's modal line in the trace,
# then two frames (a loop drops what its first frame finds).
b_lists_seen() { (($(grep -c '^modal 2 CPullDownWindow$' "$wd_trace" 2>/dev/null) >= $1)); }
b_list_open() { smoke_until 10 b_lists_seen "$1" && wd_drawn; }

wd_queued balloons-headless
wd_start balloons
wd_move $b_away
wd_shot balloons-open
if [[ -f $out/balloons-headless.png ]] &&
  wd_same "balloons-open" "balloons-headless"; then
  pass "balloons: balloons-open.png equals balloons-headless.png (no pixel differs)"
else
  fail "balloons: the open window differs from the headless frame (see $out/balloons-open.png)"
fi

# Main interaction: hovering the marker shows its skill balloon beside it.
wd_move $b_marker
wd_shot balloon-window
near_ae=$(wd_crop_ae balloons-open balloon-window $b_near)
all_ae=$(wd_ae balloons-open balloon-window)
if wd_more_than "$near_ae" 100 && [[ $near_ae == "$all_ae" ]]; then
  pass "balloons: balloon-window.png shows the skill balloon ($near_ae px changed, all of them beside the marker)"
else
  fail "balloons: balloon crop $near_ae px (wants > 100), whole frame $all_ae (wants the same)"
fi

# The pull-down opens and a click on its third row becomes the caption.
wd_move $b_away
wd_click $b_pull
b_list_open 1
wd_click $(b_row 2)
wd_move $b_away
if wd_wait_lines "^pull-down 2$" 1; then
  pass "balloons: a click on the third row prints \"pull-down 2\""
else
  fail "balloons: no \"pull-down 2\" within 10 s of the click"
fi
wd_shot pulldown-window
wd_crop_expect balloons-open pulldown-window $b_caption "> 50" "balloons: pulldown-window.png shows the new caption"
# The caption under the mouse, to compare with after the cancel.
wd_move $b_pull
wd_shot pulldown-caption
wd_move $b_away

if ((short == 0)); then
  # Bad input: the disabled fourth row takes no click and the list stays open.
  wd_click $b_pull
  b_list_open 2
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
  b_list_open 2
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
wd_crop_expect pulldown-caption pulldown-cancelled $b_caption "= 0" "balloons: the caption did not change on the cancel"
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

wd_queued listbox-headless
wd_start listbox
wd_move $l_away
wd_shot listbox-open
if [[ -f $out/listbox-headless.png ]] &&
  wd_same "listbox-open" "listbox-headless"; then
  pass "listbox: listbox-open.png equals listbox-headless.png (no pixel differs)"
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

# The drag: pressed on row 2's centre, over the centres of rows 3, 4 and 5,
# off the rows and released there. Each step gets a frame of its own: the
# list reads the held button when it handles a move. The button goes down
# and up through the server (no --window), so that it reads as held.
wd_move $(l_row 2)
xdotool windowfocus --sync "$window" || true
sleep 0.2
xdotool mousedown 1
for r in 3 4 5; do
  sleep 0.2
  wd_move $(l_row "$r")
done
sleep 0.2
wd_move $l_away
sleep 0.2
xdotool mouseup 1
wd_shot listbox-selected
wd_click $l_ok
wd_wait_exit
echo "$rc" >"$out/listbox-main.exit"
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
wd_end_check listbox -1 "a right click"

# ---- dialog ----
wd_queued dialog-refs
wd_start dialog
wd_settled dialog
wd_move $d_away
wd_expect dialog dialog-open dialog-headless "the open window is the scripted headless frame after the darkening"

# Main interaction. One wheel notch on a row: the list one row on, as the
# scripted headless frame shows it.
wd_move $d_row
xdotool click --window "$window" 5
wd_expect dialog dialog-wheel dialog-ref-wheel "a wheel notch moves the list one row"

# The down arrow held for one second: a step at the release and one each
# 120 ms after the first 333 ms, each printed as a click of the arrow. The
# button goes down and up through the server (no --window), so that the
# held button reads as held.
wd_move $d_down
clicks_before=$(wd_lines "event type=2 id=0xE002")
held_from=$(smoke_now_us)
xdotool mousedown 1
sleep 1
xdotool mouseup 1
held_ms=$((($(smoke_now_us) - held_from) / 1000))
sleep 0.5
steps=$(($(wd_lines "event type=2 id=0xE002") - clicks_before))
most=$((held_ms >= 333 ? (held_ms - 333) / 120 + 2 : 1))
d_reference dialog-ref-held $((1 + steps)) $d_down &
held_ref=$!
pids+=("$held_ref")
wd_shot dialog-held
wait "$held_ref"
if ((steps >= 3 && steps <= most)) && wd_same dialog-held dialog-ref-held; then
  pass "dialog: the down arrow held ${held_ms} ms stepped $steps times (at most $most at 333 ms, then 120 ms), the list $steps rows on"
else
  fail "dialog: the down arrow held ${held_ms} ms stepped $steps times (wants 3..$most, and dialog-held.png equal to dialog-ref-held.png)"
fi

# The thumb dragged to the bottom: the last row shows.
thumb_y=$(d_thumb_y $((1 + steps)))
wd_current_window
xdotool mousemove --window "$window" 760 "$thumb_y" mousedown 1
for y in $((thumb_y + 100)) $((thumb_y + 200)) 600 640; do
  sleep 0.1
  xdotool mousemove --window "$window" 760 "$y"
done
sleep 0.1
xdotool mouseup 1
wd_expect dialog dialog-scrolled dialog-ref-end "the thumb dragged to the bottom shows rows 29..40"

# OK hovered: its narration appears; OK clicked: "dialog result 1".
wd_move $d_ok
wd_shot dialog-narration
narration_ae=$(wd_crop_ae dialog-scrolled dialog-narration $d_narration)
if wd_more_than "$narration_ae" 100 && wd_same dialog-narration dialog-ref-narration; then
  pass "dialog: hovering OK shows its narration (dialog-narration.png, $narration_ae px in the bar)"
else
  fail "dialog: narration crop $narration_ae px (wants > 100), and dialog-narration.png equal to dialog-ref-narration.png"
fi
wd_click $d_ok
wd_expect_exit dialog-ok "dialog result 1" "dialog: a click on OK"
cp "$log" "$out/dialog-ok.stdout"

# ---- help ----
wd_queued help-refs
wd_start help
wd_settled help
wd_move $h_away
wd_expect help help-open help-headless "the open window at topic 40 is the scripted headless frame"

if ((short == 0)); then
  # Bad input: the forward button is greyed at the newest place; a click on
  # it changes neither the page nor the title.
  wd_click $h_forward
  wd_move $h_away
  wd_shot help-forward
  wd_crop_expect help-open help-forward $h_page "= 0" "help: a click on the greyed forward button leaves the page"
  wd_crop_expect help-open help-forward $h_title "= 0" "help: a click on the greyed forward button leaves the title"
fi

# Main interaction: a link hovered (its own style) and followed, back, a
# wheel notch on the index rows, the index button.
wd_move $h_link
wd_expect help help-hover help-ref-hover "the link under the pointer takes its hover style"
wd_click $h_link
wd_move $h_away
wd_expect help help-link help-ref-link "a click on the link shows its topic's page and title"
wd_crop_expect help-open help-link $h_page "> 0" "help: the link changed the page"
wd_crop_expect help-open help-link $h_title "> 0" "help: the link changed the title"
wd_click $h_back
wd_move $h_away
wd_expect help help-back help-ref-back "back shows the previous place"
wd_crop_expect help-open help-back $h_page "= 0" "help: after back the page is help-open.png's again"
wd_crop_expect help-open help-back $h_title "= 0" "help: after back the title is help-open.png's again"
wd_move $h_rows
xdotool click --window "$window" 4
wd_move $h_away
wd_expect help help-scroll help-ref-scroll "a wheel notch on the index moves its rows one back"
wd_click $h_index
wd_move $h_away
wd_expect help help-index help-ref-index "the index button shows the kana rows"
wd_crop_expect help-scroll help-index $h_rows_crop "> 0" "help: the index button changed the index rows"

# Cancel: a right click closes the browser, and the scene ends.
wd_current_window
xdotool mousemove --window "$window" 640 400 click 3
wd_end_check help -1 "a right click closes the browser"

# ---- dialog: its help button, then cancel ----
# The help button at (1068, 24), 48 x 48: the browser opens at topic 40, the
# help scene's frame; a right click closes it and the dialog shows again.
d_help="1092 48"
wd_start dialog
wd_settled dialog
if ((short == 0)); then
  # Bad input: at the top of the list the up arrow moves no row.
  wd_move $d_away
  wd_shot dialog-top
  wd_click $d_up
  wd_move $d_away
  sleep 1
  wd_shot dialog-top-after
  wd_crop_expect dialog-top dialog-top-after $d_list "= 0" "dialog: a click on the up arrow at the top moves no row"
fi

wd_click $d_help
wd_move $d_away
wd_expect dialog dialog-help help-headless "the help button opens the browser at topic 40"
wd_current_window
xdotool mousemove --window "$window" 640 400 click 3
wd_move $d_away
wd_expect dialog dialog-help-closed dialog-headless "a right click closes the browser and the dialog shows again"

# Cancel: a right click on the panel prints "dialog result 0".
xdotool mousemove --window "$window" 900 300 click 3
wd_expect_exit dialog "dialog result 0" "dialog: a right click on the panel"

# ---- demo ----
wd_queued demo-headless
wd_start demo
wd_settled demo
wd_move $dm_away
wd_shot demo-open
if [[ -f $out/demo-headless.png ]] &&
  wd_same "demo-open" "demo-headless"; then
  pass "demo: demo-open.png equals demo-headless.png (no pixel differs)"
else
  fail "demo: the open window differs from the headless frame (see $out/demo-open.png)"
fi

# Main interaction: row 7, the thumb dragged, a name, Tab, a password, OK.
wd_click $dm_row7
wd_current_window
# Each step gets a frame of its own: the slider follows a move only while
# the button reads as held when the move is handled.
xdotool mousemove --window "$window" $dm_thumb
sleep 0.1
xdotool mousedown 1
sleep 0.1
xdotool mousemove --window "$window" 820 150
sleep 0.1
xdotool mousemove --window "$window" $dm_three_quarters
sleep 0.1
xdotool mouseup 1
wd_click $dm_name
xdotool type --delay 50 --window "$window" Orvex
wd_key Tab
xdotool type --delay 50 --window "$window" secret
wd_move $dm_away
wd_key Tab  # the caret back to the name field's end: a steady password crop
wd_shot demo-typed
name_ae=$(wd_crop_ae demo-open demo-typed $dm_name_crop)
password_ae=$(wd_crop_ae demo-open demo-typed $dm_password_crop)
slider_ae=$(wd_crop_ae demo-open demo-typed $dm_slider_crop)
if wd_more_than "$name_ae" 50 && wd_more_than "$password_ae" 50 && wd_more_than "$slider_ae" 50; then
  pass "demo: demo-typed.png shows the name ($name_ae px), the password stars ($password_ae px) and the moved thumb ($slider_ae px)"
else
  fail "demo: name crop $name_ae, password crop $password_ae, slider crop $slider_ae px (each wants > 50)"
fi
wd_click $dm_ok
if wd_wait_lines "^result=1 row=7 slider=[0-9]+ choice=0 name=Orvex password-length=6$" 1; then
  pass "demo: OK prints \"$(grep -m1 '^result=' "$log")\""
else
  fail "demo: no \"result=1 row=7 slider=… name=Orvex password-length=6\" within 10 s; printed: $(grep -m1 '^result=' "$log" || echo nothing) (see $out/demo.stdout)"
fi
wd_wait_exit
echo "$rc" >"$out/demo.exit"
cp "$err" "$out/demo-ok.stderr" 2>/dev/null
slider=$(grep -m1 -o 'slider=[0-9]*' "$log" | cut -d= -f2)
if [[ -n $slider ]] && ((slider > 50)) && [[ $rc == 0 ]]; then
  pass "demo: the dragged thumb reported slider=$slider and the demo exits 0"
else
  fail "demo: slider=${slider:-none} (wants > 50), exit $rc (see $out/demo-ok.stderr)"
fi

if ((short == 0)); then
  # Bad input: 20 letters into the 16-byte name field (8 cells with its
  # full-width limit): the name is a prefix of them, at most 16 bytes.
  wd_start demo
  wd_move $dm_away
  wd_settled demo # the dialog's opening takes no input
  wd_click $dm_name
  typed=abcdefghijklmnopqrst
  xdotool type --delay 50 --window "$window" "$typed"
  wd_move $dm_away
  wd_key Tab
  wd_key Tab
  wd_shot demo-full
  wd_click $dm_ok
  wd_wait_lines "^result=" 1
  name=$(grep -m1 -o 'name=[^ ]*' "$log" | cut -d= -f2)
  wd_wait_exit
  if [[ -n $name && $typed == "$name"* && ${#name} -le 16 && $rc == 0 ]]; then
    pass "demo: 20 letters typed, the name is \"$name\" (${#name} bytes, a prefix); see demo-full.png"
  else
    fail "demo: after 20 letters the name is \"$name\", exit $rc"
  fi
fi

# Cancel: a right click on the dialog prints result=0 and the demo exits 0.
wd_start demo
wd_move $dm_away
wd_settled demo
wd_current_window
xdotool mousemove --window "$window" $dm_background click 3
wd_wait_lines "^result=0 " 1
wd_wait_exit
echo "$rc" >"$out/demo-cancel.exit"
if grep -q "^result=0 " "$log" && [[ $rc == 0 ]]; then
  pass "demo: a right click on the dialog prints \"$(grep -m1 '^result=' "$log")\" and the demo exits 0"
else
  fail "demo: after the right click: exit $rc, $(grep -c '^result=' "$log") result lines (see $out/demo.stdout)"
fi

# ---- message ----
# Where the scene puts things at 1280 x 720 (tools/widget_demo/scenes/,
# ui/widgets/): the panel at (154, 488), event picture 30 at preset 1's place
# + (360, 6), the yes/no window (360 x 88, its last 2 rows off the screen) at
# the panel + (306, 146); a click outside it moves it to the click
# - (179, 43).
m_away="1270 10"                   # nothing there
m_picture=532x400+514+82           # event picture 30
m_question=360x86+460+634          # the yes/no window beside the panel
m_outside="300 200"                # a click outside the yes/no window
m_moved=360x88+121+157             # where that click puts it
# The yes/no window's skin beside its buttons, at its two places.
m_skin="500 678"
m_moved_skin="161 201"

m_open_equals() {
  local n
  wd_current_window
  timeout 30 import -window "$window" "$out/message-open.png" 2>>"$out/capture.log" || return 1
  for n in "${m_cursor_frames[@]}"; do
    if wd_same "message-open" "message-headless-f$n"; then
      m_open_match=message-headless-f$n.png
      return 0
    fi
  done
  return 1
}
# The question is up once the yes/no window's place changed from the open
# shot.
m_question_shot() {
  wd_shot "$1" && wd_more_than "$(wd_crop_ae message-open "$1" $m_question)" 1000
}
# Every pixel outside the two rectangles, of two captures, equal.
m_rest_ae() {
  local a b
  for a in "$1" "$2"; do
    convert "$out/$a.png" -fill black \
      -draw "rectangle 460,634 819,719" -draw "rectangle 121,157 480,244" "$out/rest-$a.png"
  done
  compare -metric AE "$out/rest-$1.png" "$out/rest-$2.png" null: 2>&1 | sed 's/[^0-9.e+].*//'
  rm -f "$out/rest-$1.png" "$out/rest-$2.png"
}
# Whether the demo's trace holds $2 or more loops of class $1.
m_loops_seen() { (($(grep -c -E "^modal [0-9]+ $1\$" "$wd_trace" 2>/dev/null) >= $2)); }
# KEY once the $2nd loop of class $1 takes input: its modal line, then two
# frames (a loop drops what its first frame finds).
m_key_in_loop() {
  smoke_until 20 m_loops_seen "$1" "$2"
  wd_drawn
  wd_key "$3"
}
# Three pages of speech, each ended by Return (from page $1, 1 by default).
m_page_through() {
  local page
  for ((page = ${1:-1}; page <= 3; page++)); do
    m_key_in_loop CMesWin "$page" Return
  done
}
# A page ended by Return while the button is held: the page's loop ends and
# waits for the button to come up between frames, drawing none, then
# returns (its "end" line) and the next page's loop runs. The release must
# reach that wait: a wait that reads a stale pointer state never returns,
# and the window is frozen for good. The button goes down and up through
# the server (no --window), so that it reads as held. The demo's UI trace
# ($m_trace, with frame lines) shows each step: frames go on under the
# press alone (the page still waits), stop after the Return (the loop ended
# and waits for the button), and the end and the next page's modal line
# follow the release.
m_trace_lines() { grep -c -E "$1" "$m_trace" 2>/dev/null; }
m_frames_past() { (($(m_trace_lines '^frame ') >= $1)); }
# No frame presented in the last second.
m_frames_stopped() {
  local n
  n=$(m_trace_lines '^frame ')
  sleep 1
  (($(m_trace_lines '^frame ') == n))
}
# The page's end, then the next page's loop (a modal line after the end).
m_went_on() { awk '/^end 2 1$/ { e = 1 } e && /^modal 2 CMesWin$/ { m = 1 } END { exit !m }' "$m_trace"; }
m_held_page() {
  local from took
  from=$(m_trace_lines '^frame ')
  xdotool mousedown 1
  if ! smoke_until 20 m_frames_past $((from + 2)) || (($(m_trace_lines '^end ') != 0)); then
    fail "message (held button): the press alone stopped the page (see $m_trace)"
    xdotool mouseup 1
    return 1
  fi
  wd_key Return
  if ! smoke_until 20 m_frames_stopped || (($(m_trace_lines '^end ') != 0)); then
    fail "message (held button): Return did not end the page under the held button (frames went on, or it ended before the release; see $m_trace)"
    xdotool mouseup 1
    return 1
  fi
  from=$(smoke_now_us)
  xdotool mouseup 1
  if smoke_until 10 m_went_on; then
    took=$((($(smoke_now_us) - from) / 1000))
    pass "message (held button): Return ended the page under the held button; after the release its end and the next page's loop came in $took ms"
  else
    fail "message (held button): no end of the page and no next page within 10 s of the release: the window froze in the wait for the button (see $m_trace)"
  fi
}

for n in "${m_cursor_frames[@]}"; do wd_queued "message-headless-f$n"; done
wd_start message
wd_move $m_away
if smoke_until 20 m_open_equals; then
  pass "message: message-open.png (first page, dimmed screen, portrait, name plate, cursor) equals $m_open_match (no pixel differs)"
else
  fail "message: the first page differs from the headless frame (see $out/message-open.png)"
fi

# Main interaction: Return pages through the text, the picture fades in and
# the question comes; 'y' answers, Return confirms the notice.
m_page_through
if smoke_until 20 m_question_shot message-picture &&
  wd_more_than "$(wd_crop_ae message-open message-picture $m_picture)" 50000; then
  pass "message: after three Returns message-picture.png shows event picture 30 ($(wd_crop_ae message-open message-picture $m_picture) px changed) and the yes/no window beside the panel"
else
  fail "message: no picture and question after three Returns (see $out/message-picture.png)"
fi
wd_key y
if wd_wait_lines "^answer: 1$" 1; then
  pass "message: 'y' answers yes (the demo prints \"$(grep -m1 '^answer' "$log")\")"
else
  fail "message: no \"answer: 1\" within 10 s of 'y'"
fi
m_key_in_loop CNoticeWindow 1 Return
wd_end_check message 1 "Return confirms the notice"

# The second start: the first page ended under a held button, the same
# question, then the bad input and the cancel.
mv "$log" "$out/message-yes.stdout"
m_trace=$out/message-held.trace
ORVEX_UI_TRACE=$m_trace ORVEX_UI_TRACE_FRAMES=1 wd_start message
wd_move $m_away
m_held_page
m_page_through 2
if smoke_until 20 m_question_shot question &&
  wd_same "question" "message-picture"; then
  pass "message: question.png shows the yes/no window beside the panel, equal to the first run's message-picture.png"
else
  fail "message: the second run's question differs (see $out/question.png and $out/message-picture.png)"
fi

if ((short == 0)); then
  # Bad input: a key other than Y or N changes nothing; a click outside the
  # yes/no window moves it there and changes nothing else.
  wd_key x
  sleep 1
  wd_shot question-x
  wd_click $m_outside
  wd_move $m_away
  sleep 1
  wd_shot question-moved
  x_ae=$(wd_ae question question-x)
  old_ae=$(wd_crop_ae question question-moved $m_question)
  new_ae=$(wd_crop_ae question question-moved $m_moved)
  rest_ae=$(m_rest_ae question question-moved)
  if [[ $x_ae == 0 ]] && (($(wd_lines "^answer") == 0)) && wd_more_than "$old_ae" 1000 &&
    wd_more_than "$new_ae" 1000 && [[ $rest_ae == 0 ]]; then
    pass "message: 'x' changes nothing; question-moved.png: the outside click moved the yes/no window ($old_ae px left, $new_ae px arrived, the rest unchanged)"
  else
    fail "message: 'x' changed $x_ae px; moved window: old place $old_ae px, new place $new_ae px, the rest $rest_ae (see $out/question-moved.png)"
  fi
  m_skin=$m_moved_skin
fi

# Cancel: a right click on the yes/no window answers no; Return confirms
# the notice and the demo exits 0.
xdotool mousemove --window "$window" $m_skin click 3
wd_move $m_away
if wd_wait_lines "^answer: 0$" 1; then
  pass "message: a right click on the yes/no window answers no (the demo prints \"$(grep -m1 '^answer' "$log")\")"
else
  fail "message: no \"answer: 0\" within 10 s of the right click"
fi
m_key_in_loop CNoticeWindow 1 Return
wd_end_check message 0 "after the cancel, Return confirms the notice"
mv "$log" "$out/message-no.stdout"

# ---- sprites ----
# The sprites scene at 1600 x 900 on a clock standing at 2000 ms (the
# window's too): only input changes the picture. Its field at (960, 560),
# under the loading strip from y 736; the field's effects stand in columns
# 110 pixels apart from x 1020; the skins from (40, 40).
s_away="1500 20"              # backdrop, nothing there
s_field="1075 603"            # on the field between two columns of effects
s_skin="100 60"               # on skin 168
s_effect=40x40+1055+583       # around the field point
s_corner=300x120+1150+400     # an empty stretch of backdrop
s_skins=900x280+20+30         # the skins

# Captures the window as SCENE-open and passes when it equals the headless
# SCENE-headless: SCENE WHEN.
s_expect_open() {
  wd_shot "$1-open"
  if [[ -f $out/$1-headless.png ]] &&
    wd_same "$1-open" "$1-headless"; then
    pass "$1: $1-open.png equals the headless frame $2"
  else
    fail "$1: $1-open.png differs from $1-headless.png"
  fi
}

wd_queued sprites-headless
wd_start sprites "${s_args[@]}"
wd_move $s_away
s_expect_open sprites "at the same clock"

# Main interaction: a click on the field plays effect kind 1 there.
wd_click $s_field
wd_move $s_away
wd_shot sprites-effect
effect_ae=$(wd_crop_ae sprites-open sprites-effect $s_effect)
corner_ae=$(wd_crop_ae sprites-open sprites-effect $s_corner)
if wd_more_than "$effect_ae" 20 && [[ $corner_ae == 0 ]]; then
  pass "sprites: a click on the field shows an effect at the click point (sprites-effect.png: $effect_ae px there, the empty corner unchanged)"
else
  fail "sprites: click point crop $effect_ae px (wants > 20), empty corner $corner_ae px (wants 0)"
fi

if ((short == 0)); then
  # Bad input: a click on the skins plays no effect.
  wd_click $s_skin
  wd_move $s_away
  sleep 0.5
  wd_shot sprites-skin-click
  if [[ $(wd_crop_ae sprites-effect sprites-skin-click $s_skins) == 0 ]] &&
    wd_same "sprites-effect" "sprites-skin-click"; then
    pass "sprites: a click on the skins plays no effect (sprites-skin-click.png equals sprites-effect.png)"
  else
    fail "sprites: the click on the skins changed the picture (see $out/sprites-skin-click.png)"
  fi
fi

# Cancel: Escape ends the scene.
wd_key Escape
wd_end_check sprites -1 "Escape"

# ---- loading ----
# The loading scene at 1280 x 720: the strip at (533, 556), 960 x 188 (its
# right part beyond the window), over the darkened backdrop. On a standing
# clock (1434 ms: frame 43) the window equals the headless frame; on the
# machine's clock the sweep moves.
l_strip=747x164+533+556
l_above=1280x556+0+0

wd_queued loading-headless
wd_start loading --clock 1434
wd_move 20 20
s_expect_open loading "at frame 43"
wd_key Escape
wd_end_check loading -1 "Escape on the standing clock"
mv "$log" "$out/loading-clock.stdout"

# Main interaction: on the machine's clock, twelve captures 300 ms apart
# (over one 3.03 s cycle). The sweeps are masks drawn black over a black
# backdrop: they show where they let the flash and the glow through, from
# frame 33 to 60, so at least one pair of neighbouring captures differs in
# the strip; above the strip every capture is black and the same.
wd_start loading
wd_move 20 20
sleep 1
for n in {1..12}; do
  timeout 30 import -window "$window" "$out/loading-$n.png" 2>>"$out/capture.log"
  ((n < 12)) && sleep 0.3
done
moved=""
rest=0
for n in {2..12}; do
  ae=$(wd_crop_ae loading-$((n - 1)) loading-$n $l_strip)
  wd_more_than "$ae" 100 && moved+=" loading-$((n - 1))/$n:$ae"
  rest=$((rest + $(wd_crop_ae loading-1 loading-$n $l_above)))
done
dark=$(convert "$out/loading-12.png" -crop $l_above +repage -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1)
if [[ -n $moved && $rest == 0 && $dark == 0 ]]; then
  pass "loading: the strip animates on the clock (px changed:$moved), above it black and unchanged in loading-1..12.png"
else
  fail "loading: no neighbouring captures differ in the strip ($moved), above it $rest px changed (wants 0), brightness $dark (wants 0)"
fi
wd_key Escape
wd_end_check loading -1 "Escape"

smoke_end
