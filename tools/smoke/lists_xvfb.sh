#!/usr/bin/env bash
# The list dialogs on a virtual X display: the list scene of
# orvex-widget-demo with its tactics, deck and officer flows (the officers
# with their portrait fan), and its details scene
# (the card details and the two-page dialog) and its strip scene's deck
# row, opened in a window, driven with real clicks, and compared with their
# headless frames.
#
#   tools/smoke/lists_xvfb.sh BUILD_DIR [--short]
#
# Checks: open (the tactics list and the card details equal their headless
# frames), the main interaction (a click on row 3 ends the tactics list; in
# the deck, three cards, a header sort, a tab and OK print the result and
# the cost; in the details, two rows and a right click answer the row
# selected last; Alt+Right, Alt+Left and a tab turn the pages), bad
# input (a card clicked at the deck's maximum checks nothing; Alt+Left on
# the first page changes nothing; a click in a ranking record card's top 74
# pixels neither checks nor hovers it), cancel (a
# right click). --short leaves out the bad input. One PASS or FAIL line per
# check; captures, logs and exit codes stay in BUILD_DIR/smoke-lists/.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Runs the list scene of the widget demo (its tactics and deck flows) and
its details scene (card details, two pages) over
BUILD_DIR/sample/install in a window on a virtual X display (Xvfb with
openbox), drives it with xdotool and compares captures with the scene's
headless frames and with each other. --short: without the bad input. One
PASS or FAIL line per check; captures, logs and exit codes stay in
BUILD_DIR/smoke-lists/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_widget_demo_begin lists_xvfb.sh smoke-lists "$@"
smoke_need_tools xwininfo

# Where the list sits at 1280 x 720 (ui/lists/list_base.cpp's layout): rows
# of 32 from y 165, the header above them, the tabs above the header, the
# cost panel at the top right, OK and cancel in the bar below the rows.
away="1270 710"                  # nothing there
row() { echo "300 $((165 + 32 * $1 + 16))"; }
row_crop() { echo "820x32+290+$((165 + 32 * $1))"; }  # right of the picture strip
title="776 145"                  # a title of the header's first page
tab1="415 108"                   # the second tab
ok="605 660"
cost=180x40+970+85               # the deck's cost panel

# The headless frames the window's captures are compared with run in the
# background beside the display's start and the window's work: each demo
# start takes seconds under the sanitizers. Each check waits for its own.
# The officer fan at 1280 x 720: the centre portrait (135, 271, 144, 200),
# the picture below it (191, 472, 84, 116).
fan_centre="207 370"
fan_side="215 560"
fan_crop=300x620+90+60
{
  echo "wait 300"
  echo "move $fan_centre"
  echo "wait 300"
  echo "wheel -1"
  echo "wait 100"
  echo "wheel -1"
  echo "wait 900"
  echo "shot $out/list-officer-fan-scrolled-headless.png"
  echo "rclick 1270 710"
  echo "wait 200"
  echo "expect-result -1"
} >"$out/list-officer-fan-scrolled.script"
wd_headless_start list list-tactics-headless --flow tactics
wd_headless_start details details-card-headless --details card --card 0
wd_headless_start list list-officer-fan-headless --flow officer
wd_headless_start list list-officer-fan-scrolled-end --flow officer --script "$out/list-officer-fan-scrolled.script"
wd_headless_start strip strip-deck-headless --strip deck
if ((short == 0)); then
  # At the maximum of six cards: the six cards' cost, from the same clicks.
  {
    echo "wait 300"
    for r in 0 1 2 3 4 5; do echo "click $(row $r)"; echo "wait 100"; done
    echo "click $ok"
    echo "wait 300"
    echo "expect-result 5"
  } >"$out/list-deck-six.script"
  wd_headless_start list list-deck-six --flow deck --script "$out/list-deck-six.script"
fi

smoke_start_display

# ---- tactics ----
wd_headless_wait list-tactics-headless
wd_start list --flow tactics
wd_move $away
wd_shot list-tactics-open
if [[ -f $out/list-tactics-headless.png ]] && wd_same list-tactics-open list-tactics-headless; then
  pass "list: list-tactics-open.png equals list-tactics-headless.png (no pixel differs)"
else
  fail "list: the open tactics list differs from the headless frame (see $out/list-tactics-open.png)"
fi

# Main interaction: a click on row 3 ends the kind-0 list with that row.
wd_click $(row 3)
wd_wait_exit
echo "$rc" >"$out/list-tactics-row3.exit"
cp "$log" "$out/list-tactics-row3.stdout"
if grep -qx "result 3" "$log" && grep -qx "Tac3" "$log" && [[ $rc == 0 ]]; then
  pass "list: a click on row 3 prints \"result 3\" and the tactic's name \"Tac3\"; the demo exits 0"
else
  fail "list: after the click on row 3: exit $rc (wants \"result 3\" and \"Tac3\"; see $out/list-tactics-row3.stdout)"
fi

# Cancel: a second run's right click ends with -1.
wd_start list --flow tactics
wd_move $away
wd_shot list-tactics-cancel-open
xdotool mousemove --window "$window" $(row 1) click 3
wd_end_check list-tactics-cancel -1 "a right click on the list"

# ---- deck ----
# Main interaction: three cards, a sort by a title, the second tab, OK.
wd_start list --flow deck
wd_move $away
wd_shot list-deck-open
for r in 0 1 2; do
  wd_click $(row $r)
  sleep 0.2
done
wd_click $title
sleep 0.3
wd_click $tab1
wd_move $away
wd_shot list-deck-picked
wd_crop_expect list-deck-open list-deck-picked $cost "> 20" "list: the cost panel shows the three cards' cost"
wd_click $ok
wd_wait_exit
echo "$rc" >"$out/list-deck-picked.exit"
cp "$log" "$out/list-deck-picked.stdout"
if grep -qx "result 2" "$log" && grep -qx "cost 9/40" "$log" && [[ $rc == 0 ]]; then
  pass "list: three cards, a sort, a tab and OK print \"result 2\" and \"cost 9/40\" (list-deck-picked.png); the demo exits 0"
else
  fail "list: deck after OK: exit $rc (wants \"result 2\" and \"cost 9/40\"; see $out/list-deck-picked.stdout)"
fi

# ---- details ----
# The card details over the sample cards (the details scene): open equals
# the headless frame; a click on the rows at visible positions 2 and 4 and
# a right click end with the row selected last.
details_row() { echo "208 $((226 + 32 * $1))"; }
wd_headless_wait details-card-headless
wd_start details --details card --card 0
wd_move $away
wd_shot details-card-open
if [[ -f $out/details-card-headless.png ]] && wd_same details-card-open details-card-headless; then
  pass "details: details-card-open.png equals details-card-headless.png (no pixel differs)"
else
  fail "details: the open card details differ from the headless frame (see $out/details-card-open.png)"
fi
wd_click $(details_row 2)
sleep 0.3
wd_click $(details_row 4)
sleep 0.3
wd_move $away
wd_shot details-card-row4
wd_crop_expect details-card-open details-card-row4 "1280x720+0+0" "> 0" "details: the click on row 4 shows its card"
xdotool mousemove --window "$window" 1000 300 click 3
wd_end_check details-card-rclick 4 "rows 2 and 4, then a right click"

# The two-page dialog, with the cursor over it as a player's would be: Alt+Left
# on the first page changes nothing; a real Alt+Right (the arrow let go
# before Alt, so its release is a system key) slides to the second page;
# Alt+Left slides back; a click on the second tab turns to it again; a
# right click ends it.
# The keys go through the X test extension to the window that has the focus
# (the demo's, under openbox), as a keyboard's would.
wd_alt_arrow() {
  xdotool keydown alt keydown "$1"
  sleep 0.1
  xdotool keyup "$1"
  sleep 0.1
  xdotool keyup alt
}
wd_start details --details pages
wd_move 640 400
wd_shot details-pages-open
wd_alt_arrow Left
sleep 0.7
if ! grep -q "^page " "$log"; then
  pass "details: Alt+Left on the first page changes nothing (no \"page\" line)"
else
  fail "details: Alt+Left on the first page printed a page (see $out/details.stdout)"
fi
wd_alt_arrow Right
if wd_wait_lines "^page 1$" 1; then
  pass "details: a real Alt+Right over the dialog slides to the second page (\"page 1\", details-pages-1.png)"
else
  fail "details: no \"page 1\" after Alt+Right (see $out/details.stdout)"
fi
sleep 0.6
wd_shot details-pages-1
wd_crop_expect details-pages-open details-pages-1 "1280x720+0+0" "> 0" "details: the second page is drawn after Alt+Right"
wd_alt_arrow Left
if wd_wait_lines "^page 0$" 1; then
  pass "details: Alt+Left slides back to the first page (\"page 0\")"
else
  fail "details: no \"page 0\" after Alt+Left (see $out/details.stdout)"
fi
sleep 0.6
wd_click 294 160
if wd_wait_lines "^page 1$" 2; then
  pass "details: a click on the second tab turns to the second page (\"page 1\" again)"
else
  fail "details: no second \"page 1\" after a click on the second tab (see $out/details.stdout)"
fi
wd_move $away
wd_shot details-pages-second
wd_crop_expect details-pages-open details-pages-second "1280x720+0+0" "> 0" "details: the second page is drawn"
xdotool mousemove --window "$window" 1000 300 click 3
wd_wait_exit
echo "$rc" >"$out/details-pages.exit"
if grep -qE "^result -?[0-9]+$" "$log" && [[ $rc == 0 ]]; then
  pass "details: a right click ends the two-page dialog; the demo exits 0"
else
  fail "details: after the right click: exit $rc (see $out/details.stdout)"
fi

if ((short == 0)); then
  # Bad input: at the maximum of six cards every other row is disabled; a
  # click on row 6 checks nothing and the cost stays the six cards'. The
  # six cards' cost comes from the same clicks headless.
  wd_headless_wait list-deck-six
  six=$(grep -m1 '^cost ' "$out/list-deck-six.stdout" || true)
  wd_start list --flow deck
  # Clicks count once the list's own loop runs, which the steady capture
  # waits for.
  wd_move $away
  wd_shot list-deck-max-open
  for r in 0 1 2 3 4 5; do
    wd_click $(row $r)
    sleep 0.2
  done
  wd_move $away
  wd_shot list-deck-max
  wd_click $(row 6)
  wd_move $away
  wd_shot list-deck-refused
  wd_crop_expect list-deck-max list-deck-refused "$(row_crop 6)" "= 0" \
    "list: a click on row 6 at the deck's maximum leaves the row as it was"
  wd_click $ok
  wd_wait_exit
  echo "$rc" >"$out/list-deck-refused.exit"
  cp "$log" "$out/list-deck-refused.stdout"
  if [[ -n $six ]] && grep -qx "$six" "$log" && grep -qx "result 5" "$log" && [[ $rc == 0 ]]; then
    pass "list: after the refused click OK prints the six cards' \"$six\" and \"result 5\""
  else
    fail "list: after the refused click: exit $rc, wants \"$six\" and \"result 5\" (see $out/list-deck-refused.stdout)"
  fi
fi

# ---- the officer fan ----
# The officer list with its lapped portrait fan left of the rows: at
# 1280 x 720 the fan's centre portrait is (135, 271, 144, 200) and the
# picture below it (191, 472, 84, 116). Open equals the headless frame; two
# wheel notches over the centre move the fan and the row cursor two rows on
# (the frame equals the same steps headless); a click on the centre portrait
# ends the list with that officer. Then a second run: a click on the picture
# below the centre changes nothing (full set only), and a right click
# cancels.
# The pointer moved as a mouse moves it (XTest motion at the window's point
# on the screen), and the wheel turned through XTest too: a warp relative to
# the window, or a wheel event sent to it, is no input to the X input
# extension, so the platform's pointer query, which routes the wheel and
# tells a list whether the pointer rests on its rows, would still answer an
# earlier point (another run's last press).
wd_glide() {
  local at
  wd_current_window
  # The client area's place on the screen; xdotool's window geometry adds
  # the frame's offset again under a reparenting window manager (20 pixels
  # low under openbox).
  at=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF } END { print x, y }')
  xdotool mousemove $((${at% *} + $1)) $((${at#* } + $2))
}
wd_headless_wait list-officer-fan-headless
wd_headless_wait list-officer-fan-scrolled-end
wd_start list --flow officer
# A press off the list: under X the pointer query can still answer another
# run's last press, which may lie on the rows.
wd_click $away
wd_shot list-officer-fan-open
if wd_same list-officer-fan-open list-officer-fan-headless; then
  pass "fan: list-officer-fan-open.png equals list-officer-fan-headless.png (no pixel differs)"
else
  fail "fan: the open officer list differs from the headless frame (see $out/list-officer-fan-open.png)"
fi
wd_glide $fan_centre
sleep 0.3
for _ in 1 2; do
  xdotool click 5
  sleep 0.1
done
wd_shot list-officer-fan-scrolled
if wd_same list-officer-fan-scrolled list-officer-fan-scrolled-headless; then
  pass "fan: two wheel notches move the fan and the row cursor two rows (list-officer-fan-scrolled.png equals the headless steps)"
else
  fail "fan: after two wheel notches list-officer-fan-scrolled.png differs from the headless steps"
fi
wd_crop_expect list-officer-fan-open list-officer-fan-scrolled "$(row_crop 2)" "> 1000" "fan: row 2 is the cursor row"
xdotool click 1
wd_wait_exit
echo "$rc" >"$out/list-officer-fan-centre.exit"
cp "$log" "$out/list-officer-fan-centre.stdout"
if grep -qx "result 2" "$log" && grep -qx "上野翔" "$log" && [[ $rc == 0 ]]; then
  pass "fan: a click on the centre portrait prints \"result 2\" and the officer's name \"上野翔\"; the demo exits 0"
else
  fail "fan: after the centre click: exit $rc (wants \"result 2\" and \"上野翔\"; see $out/list-officer-fan-centre.stdout)"
fi

wd_start list --flow officer
wd_click $away
wd_shot list-officer-fan-again
if ((short == 0)); then
  wd_glide $fan_side
  sleep 0.3
  xdotool click 1
  sleep 0.5
  wd_click $away
  wd_shot list-officer-fan-side
  wd_crop_expect list-officer-fan-again list-officer-fan-side $fan_crop "= 0" \
    "fan: a click on a picture beside the centre leaves the fan as it was"
  if ! grep -q "^result" "$log"; then
    pass "fan: the click beside the centre ends nothing (no \"result\" line)"
  else
    fail "fan: the click beside the centre printed a result (see $log)"
  fi
fi
xdotool mousemove --window "$window" 1000 300 click 3
wd_end_check list-officer-fan-cancel -1 "a right click on the officer list"

# ---- strips ----
# The strip scene's deck row: the plain view centred at 1280 x 720 puts the
# first card at (140, 180), 250 x 342, the next ones 250 to the right. Open
# equals the headless frame. A click on the first card checks it (the card
# under the pointer glows); a click on the second checks that one and
# unchecks the first (the row keeps one); a second click on it unchecks it,
# which leaves the row as it opened. The demo prints the checked entries
# whenever they change. A right click beside the row ends with -1.
deck_card() { echo "$((140 + 250 * $1 + 125)) 351"; }
deck_crop() { echo "250x342+$((140 + 250 * $1))+180"; }
wd_headless_wait strip-deck-headless
wd_start strip --strip deck
wd_move $away
wd_shot strip-deck-open
if wd_same strip-deck-open strip-deck-headless; then
  pass "strip: strip-deck-open.png equals strip-deck-headless.png (no pixel differs)"
else
  fail "strip: the open deck row differs from the headless frame (see $out/strip-deck-open.png)"
fi
wd_click $(deck_card 0)
wd_shot strip-deck-checked
wd_crop_expect strip-deck-open strip-deck-checked "$(deck_crop 0)" "> 1000" "strip: the clicked first card glows"
wd_click $(deck_card 1)
sleep 0.2
wd_click $(deck_card 1)
wd_move $away
wd_shot strip-deck-unchecked
if [[ $(grep '^checked' "$log" | tr '\n' '|') == "checked 0|checked 1|checked|" ]]; then
  pass "strip: the clicks on cards 0, 1 and 1 print \"checked 0\", \"checked 1\" and \"checked\" (one at a time, toggled)"
else
  fail "strip: wants \"checked 0\", \"checked 1\", \"checked\" (see $log)"
fi
if wd_same strip-deck-open strip-deck-unchecked; then
  pass "strip: with nothing checked and the pointer away strip-deck-unchecked.png equals strip-deck-open.png"
else
  fail "strip: strip-deck-unchecked.png differs from strip-deck-open.png"
fi
xdotool mousemove --window "$window" $away click 3
wd_end_check strip-deck-cancel -1 "a right click beside the deck row"

if ((short == 0)); then
  # Bad input in the ranking row: the first record card at (140, 156),
  # 248 x 390, takes no press or hover in its top 74 pixels (its record
  # panel). A click there leaves the card as it opened and prints no
  # "checked" line; a click lower down checks it, the same click's control.
  rank_crop=248x390+140+156
  wd_start strip --strip ranking
  wd_move $away
  wd_shot strip-ranking-open
  wd_click 264 200
  sleep 0.3
  wd_shot strip-ranking-top
  wd_crop_expect strip-ranking-open strip-ranking-top $rank_crop "= 0" \
    "strip: a click in the top 74 pixels of a record card neither checks nor hovers it"
  if ! grep -q "^checked" "$log"; then
    pass "strip: the click in the record panel checks nothing (no \"checked\" line)"
  else
    fail "strip: the click in the record panel printed a \"checked\" line (see $log)"
  fi
  wd_click 264 400
  if wd_wait_lines "^checked 0$" 1; then
    pass "strip: a click lower on the same card checks it (\"checked 0\")"
  else
    fail "strip: no \"checked 0\" after a click lower on the first record card (see $log)"
  fi
  xdotool mousemove --window "$window" $away click 3
  wd_end_check strip-ranking-cancel -1 "a right click beside the ranking row"
fi

smoke_end
