#!/usr/bin/env bash
# The battle on a virtual X display: the sample siege played by
# orvex-battle-demo in a window, scrolled with the arrow keys, closed, and
# its digest compared with battle_headless's.
#
#   tools/smoke/battle_xvfb.sh BUILD_DIR [--short]
#
# Checks: open (the demo's two shots at 1280 x 720, neither uniform, unlike
# each other), main interaction (the arrow keys scroll the view: the window
# captured after the scroll differs from the one before), cancel (the
# window closed: exit 0, no "failed" line, the final digest equal to
# battle_headless run's), bad input (full run only: a missing script exits
# 2 with its message), and the input group: orvex-battle-demo --interactive
# driven with the pointer (a drag-select, an order, a deselecting click;
# full run: the cursor drawn over an enemy unit and over blocked ground, the
# wheel, Page Up, Esc, a right click with nothing selected ordering nothing,
# and the recorded input replayed headless to the same digest), its
# pictures in smoke-battle/input/; the directions group
# (--reel directions: the window at the opening, the advice held until a
# click in the message window, Escape and a click during the capture
# changing nothing, the cut-ins' moments, the window closed), its pictures in
# smoke-battle/directions/; the HUD group (a practice
# battle through its screens: the council by its ui line, then cards, Ctrl,
# the mini-map's order and the general retreat answered いいえ with the
# pointer; full run: the delegation menu and a click on the opponent's card
# changing nothing), its pictures in smoke-battle/hud/; the duel group (--reel duel
# --manual played with the pointer: show of hands, a bout confirmed, a card
# taken back; short run: the window closed mid-duel; full run: an empty
# confirm refused, the result) and the
# council group (--reel council: open, the plan list, Cancel answered
# いいえ, OK; these two on a second display beside the others), pictures
# in smoke-battle/{duel,council}/. One
# PASS or FAIL line per check; captures, logs and
# exit codes stay in BUILD_DIR/smoke-battle/. --short plays the battle to
# step 450 only.
# shellcheck disable=SC2317  # the checks run through smoke_until
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Plays BUILD_DIR/sample/battle/siege46.bscript with orvex-battle-demo over
BUILD_DIR/sample/install in a 1280x720 window on a virtual X display (Xvfb
with openbox), scrolls it with the arrow keys through xdotool, closes it and
compares its final digest with battle_headless run's. --short: the battle
cut at step 450, without the bad input. One PASS or FAIL line per check; captures, logs and exit codes
stay in BUILD_DIR/smoke-battle/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_short_args battle_xvfb.sh "$@"

demo="$build/tools/battle_demo/orvex-battle-demo"
headless="$build/tools/battle_headless/battle_headless"
install="$build/sample/install"
script="$build/sample/battle/siege46.bscript"
title="orvex battle"

smoke_need_tools wmctrl xdotool xwininfo import compare convert identify ffmpeg
smoke_need_built "$demo" "$headless"
[[ -f $install/resfiles_00.bin && -f $script ]] || { echo "FAIL: no sample tree in $build/sample (build sample_data)"; exit 1; }
smoke_begin "$build/smoke-battle"
unset ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
smoke_start_display

# One capture of window $1 into $2. A capture takes well under a second; one
# of a window the toolkit has just replaced can hang instead, so each try
# has five seconds and a hung one is tried again on the window as it is
# then (at most three tries).
grab() {
  local w=$1 file=$2 try
  for try in 1 2 3; do
    timeout 5 import -window "$w" "$file" 2>>"$out/capture.log" && return 0
    echo "capture of window $w into $file: try $try failed" >>"$out/capture.log"
    w=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
    [[ -n $w ]] || return 1
  done
  return 1
}

# The short run ends the battle at step 450 (past the last shot) in a copy
# of the script beside its setup record: its other 4550 steps took most of
# the run's time in the sanitizer tree, and every check holds on the shorter
# battle. The full run plays it to its end.
if ((short == 1)); then
  cp "$(dirname "$script")/siege46.btlsetup" "$out/" &&
    sed 's/^max-steps .*/max-steps 450/' "$script" >"$out/siege46.bscript" || {
    echo "FAIL: cannot write the short script in $out"
    exit 1
  }
  script="$out/siege46.bscript"
fi

# The reference digest, headless, beside the window's run; read at the
# cancel check.
"$headless" run "$script" --install "$install" --out "$out/headless" >"$out/headless.stdout" 2>"$out/headless.stderr" &
headless_pid=$!
pids+=("$headless_pid")

log="$out/demo.stdout"
"$demo" --install "$install" --window 1280x720 --clock fixed --script "$script" --shots "$out" --at 10,400 \
  >"$log" 2>"$out/demo.stderr" &
demo_pid=$!
pids+=("$demo_pid")

window=""
window_up() {
  smoke_gone "$demo_pid" && return 0
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
  [[ -n $window ]]
}
smoke_until 60 window_up
if [[ -z $window ]]; then
  echo "FAIL: no window titled \"$title\" (see $out/demo.stderr)"
  exit 1
fi

# The window as it is now (the toolkit may replace the first one).
current_window() {
  local w
  w=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
  [[ -n $w ]] && window=$w
}
capture() {
  current_window
  grab "$window" "$out/$1.png"
}
# The frames a demo playing by hand or through its screens in a window has
# said in its log $1 ("frame F step S", once the window's input up to it
# is drained; the frames keep to the battle's 100 ms in wall time).
frames_said() { grep -c '^frame ' "$1" 2>/dev/null; }
frames_reached() { smoke_gone "$1" || (($(frames_said "$2") >= $3)); }
# Waits until demo $1's log $2 holds $4 more frame lines than the $3 counted
# before an input was sent: the second line after it has drained the input,
# the third presents what it did. A demo that has gone waits no more.
frames_past() { smoke_until 60 frames_reached "$1" "$2" $(($3 + $4)); }
uniform() { [[ $(convert "$out/$1" -format '%[fx:standard_deviation]' info: 2>/dev/null) == 0 ]]; }
differs() { [[ $(compare -metric AE "$out/$1.png" "$out/$2.png" null: 2>&1 | sed 's/[^0-9.e+].*//') != 0 ]]; }

# Main interaction: the view once the battle shows, then Left held until
# the captured window changes (the opening direction holds the keys for a
# while).
shown() { capture window-before && ! uniform window-before.png; }
smoke_until 240 shown
current_window
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool windowfocus --sync "$window" 2>/dev/null
# Real key presses (XTEST) to the focused window.
xdotool keydown Left
# The band below the headquarters (map marks no sight circle reaches in
# the first minute) changes only when the picture moves.
band=1280x80+0+480
band_differs() {
  convert "$out/window-before.png" -crop "$band" +repage "$out/band-before.png" &&
    convert "$out/window-after.png" -crop "$band" +repage "$out/band-after.png" && differs band-before band-after
}
scrolled() { capture window-after && band_differs; }
if smoke_until 30 scrolled; then
  pass "scroll: the Left key moved the view (window-after.png's band $band differs from window-before.png's)"
else
  fail "scroll: the view did not move while Left was held (see $out/window-before.png, $out/window-after.png)"
fi
xdotool keyup Left

# Open: the shots at steps 10 and 400, once the battle has ended.
ended() { grep -q '^sim digest ' "$log"; }
smoke_until 600 ended
size_ok() { [[ $(identify -format '%wx%h' "$out/$1" 2>/dev/null) == 1280x720 ]]; }
if [[ -f $out/battle_010.png && -f $out/battle_400.png ]] && size_ok battle_010.png && size_ok battle_400.png &&
  ! uniform battle_010.png && ! uniform battle_400.png && differs battle_010 battle_400; then
  pass "open: battle_010.png and battle_400.png are 1280x720, not uniform, unlike each other"
else
  fail "open: the demo's shots are missing, uniform or alike (see $out/battle_010.png, $out/battle_400.png)"
fi

# Cancel: the window closed (through the window manager) ends the demo.
current_window
wmctrl -i -c "$window"
smoke_wait_exit "$demo_pid" 60
echo "$rc" >"$out/demo.exit"
wait "$headless_pid"
want=$(sed -n 's/^expect end-step [0-9]* dg \(0x[0-9a-f]*\)$/\1/p' "$out/headless/a/Replay0.OVX.facts" 2>/dev/null)
got=$(grep -m1 '^sim digest ' "$log" | awk '{print $NF}')
if [[ $rc == 0 ]] && ! grep -qi failed "$log" "$out/demo.stderr" && [[ -n $got && $got == "$want" ]]; then
  pass "cancel: the window closed, the demo exits 0 with the headless digest $got"
else
  fail "cancel: exit $rc, digest ${got:-none} (headless ${want:-none}; see $log)"
fi

if ((short == 0)); then
  "$demo" --install "$install" --headless --script "$out/no-such.bscript" >"$out/missing.stdout" \
    2>"$out/missing.stderr"
  rc=$?
  if [[ $rc == 2 ]] && grep -q "no script" "$out/missing.stderr"; then
    pass "bad input: a missing script exits 2 with \"$(head -1 "$out/missing.stderr")\""
  else
    fail "bad input: a missing script: exit $rc (see $out/missing.stderr)"
  fi
fi

# The reels' and screens' lines: how many, the last point, a click there.
lines_of() { grep -c -- "$2" "$1" 2>/dev/null; }
more_lines() { (($(lines_of "$1" "$2") > $3)); }
# Waits until FILE holds more than N lines matching PATTERN.
wait_more() { smoke_until "${4:-60}" more_lines "$1" "$2" "$3"; }
# The last "X,Y" of the trace's lines starting with PREFIX.
last_at() { grep -- "^$2 " "$1" | tail -1 | awk '{print $NF}'; }
click_at() {
  local at=$1
  [[ -n $at ]] || return 1
  current_window
  xdotool mousemove --window "$window" "${at%,*}" "${at#*,}" click 1
}
window_capture() { current_window && grab "$window" "$1"; }
# The reel's window, or nothing once the reel PID has gone.
reel_window_up() {
  smoke_gone "$1" && return 0
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
  [[ -n $window ]]
}
png_differs() { [[ $(compare -metric AE "$1" "$2" null: 2>&1 | sed 's/[^0-9.e+].*//') != 0 ]]; }

# ---- Duel and council: orvex-battle-demo --reel duel --manual / --reel council ----
# The reels print their shots, the input root with the centres of its
# clickable views ("root ID X,Y WxH", "view ID X,Y"), the duel's buttons at
# each show of hands ("duel card I X,Y", "duel special J X,Y", "duel confirm
# X,Y") and the selection's changes ("duel selection N"); the checks click
# where the lines say and wait on the lines that follow.
# Duel: open (the window at the first show of hands, duel-hands.png), main
# interaction (two cards and a special clicked, then confirm: the first
# outcome, duel-outcome.png), cancel (a second click on a selected card takes
# it back out). Short run: the window closed while the player chooses ends
# the reel (the computer plays the rest). Full run: confirm with nothing
# selected is refused, and every later bout is played with the first card
# to the result (duel-result.png).
# Council: open (council-open.png), main interaction (the plan button opens
# the plan list, plan-list.png, whose Cancel brings the council back), cancel
# (Cancel, then "いいえ" in the yes/no window: the council stays,
# council-kept.png), OK (the council closes with its plan written).
# Both reels wait on their lines, not on the other groups: they run in a
# subshell on a display of their own (duel_and_council), started once the
# first window battle is over, beside the directions, input and HUD
# groups; their lines go to lane.log, printed after those groups, and
# their failures are added to the run's (a lane that did not finish is a
# failure).
duel_and_council() {
  duel_out="$out/duel"
  mkdir -p "$duel_out"
  dlog="$duel_out/reel.stdout"
  "$demo" --install "$install" --window 1280x720 --reel duel --manual --script "$script" --shots "$duel_out" \
    >"$dlog" 2>"$duel_out/reel.stderr" &
  duel_pid=$!
  pids+=("$duel_pid")
  window=""
  smoke_until 60 reel_window_up "$duel_pid"
  # The officers' two opening messages wait for a click each. A message's
  # root is said where it is made (0,0) and again once placed, and every
  # close says "root none" (one such line comes before the first message):
  # message N is clicked once the trace's last root is a placed 972 x 212
  # one after N "root none" lines, and the next waits for its close. Counting
  # every 972 x 212 root line as a message once clicked the first at 0,0,
  # outside it, on a loaded machine, and left the second waiting for good.
  duel_message_placed() {
    local last
    last=$(grep '^root ' "$dlog" | tail -1)
    (($(lines_of "$dlog" '^root none$') == $1)) && [[ $last =~ ^root\ [0-9]+\ [0-9]+,[0-9]+\ 972x212$ &&
      $last != "root "*" 0,0 972x212" ]]
  }
  for n in 1 2; do
    smoke_until 60 duel_message_placed "$n"
    read -r _ _ pos _ <<<"$(grep '^root ' "$dlog" | tail -1)"
    click_at "$((${pos%,*} + 486)),$((${pos#*,} + 106))"
    wait_more "$dlog" '^root none$' "$n" 10
  done
  if wait_more "$dlog" '^reel duel-hands-1 ' 0 60 && sleep 0.5 && window_capture "$duel_out/duel-hands.png" &&
    ! uniform duel/duel-hands.png; then
    pass "duel open: the show of hands in the window (duel/duel-hands.png)"
  else
    fail "duel open: no show of hands (see $duel_out/)"
  fi
  click_at "$(last_at "$dlog" 'duel card 0')"
  wait_more "$dlog" '^duel selection ' 0 10
  sel=$(lines_of "$dlog" '^duel selection ')
  click_at "$(last_at "$dlog" 'duel card 1')"
  wait_more "$dlog" '^duel selection ' "$sel" 5
  click_at "$(last_at "$dlog" 'duel special 0')"
  sleep 0.3
  click_at "$(last_at "$dlog" 'duel confirm')"
  if wait_more "$dlog" '^duel confirmed 1' 0 10 && wait_more "$dlog" '^reel duel-bout-1 ' 0 60 && sleep 0.5 &&
    window_capture "$duel_out/duel-outcome.png" && png_differs "$duel_out/duel-hands.png" "$duel_out/duel-outcome.png"; then
    pass "duel main: two cards and a special clicked, confirmed: the first outcome (duel/duel-outcome.png)"
  else
    fail "duel main: the first bout was not confirmed or not shown (see $dlog)"
  fi
  # Cancel, on the second show of hands: a card in, the same card out.
  wait_more "$dlog" '^reel duel-hands-2 ' 0 60
  sleep 0.3
  before=$(lines_of "$dlog" '^duel selection ')
  click_at "$(last_at "$dlog" 'duel card 0')"
  wait_more "$dlog" '^duel selection ' "$before" 10
  click_at "$(last_at "$dlog" 'duel card 0')"
  wait_more "$dlog" '^duel selection ' $((before + 1)) 10
  if [[ $(grep '^duel selection ' "$dlog" | tail -2 | awk '{print $3}' | tr '\n' ' ') == "1 0 " ]]; then
    pass "duel cancel: a second click on the selected card took it back out (selection 1, then 0)"
  else
    fail "duel cancel: the selection did not go 1 then 0 (see $dlog)"
  fi
  if ((short == 1)); then
    # Quit: the window closed while the player chooses; the computer plays the
    # rest of the duel and the reel ends by itself.
    current_window
    wmctrl -i -c "$window"
    smoke_wait_exit "$duel_pid" 60
    echo "$rc" >"$duel_out/reel.exit"
    if [[ $rc == 0 ]] && grep -q '^duel end -1 ' "$dlog"; then
      pass "duel quit: the window closed mid-duel, the duel played itself to its end ($(grep '^duel end' "$dlog")), exit 0"
    else
      fail "duel quit: exit $rc after the window closed mid-duel (see $dlog)"
    fi
  else
    click_at "$(last_at "$dlog" 'duel confirm')"
    sleep 1.5
    if ! grep -q '^duel confirmed 2' "$dlog"; then
      pass "duel bad input: confirm with nothing selected is refused"
    else
      fail "duel bad input: an empty selection was confirmed (see $dlog)"
    fi
    # The rest of the duel with the first card, bout by bout, to the result.
    for bout in 2 3 4 5; do
      grep -q '^duel final' "$dlog" && break
      wait_more "$dlog" "^reel duel-hands-$bout " 0 60 || break
      sleep 0.3
      click_at "$(last_at "$dlog" 'duel card 0')"
      sleep 0.5
      click_at "$(last_at "$dlog" 'duel confirm')"
      smoke_until 60 grep -q -e "^reel duel-bout-$bout " -e '^duel final' "$dlog"
    done
    if wait_more "$dlog" '^duel final' 0 60 && sleep 1.5 && window_capture "$duel_out/duel-result.png" &&
      wait_more "$dlog" '^duel end -1 ' 0 60; then
      pass "duel result: the duel played by hand to its result ($(grep '^duel end' "$dlog"); duel/duel-result.png)"
    else
      fail "duel result: no result (see $dlog)"
    fi
    current_window
    wmctrl -i -c "$window"
    smoke_wait_exit "$duel_pid" 60
    echo "$rc" >"$duel_out/reel.exit"
    [[ $rc == 0 ]] || fail "duel: the reel exits $rc (see $duel_out/reel.stderr)"
  fi

  council_out="$out/council"
  mkdir -p "$council_out"
  clog="$council_out/reel.stdout"
  "$demo" --install "$install" --window 1280x720 --reel council --script "$script" --shots "$council_out" \
    >"$clog" 2>"$council_out/reel.stderr" &
  council_pid=$!
  pids+=("$council_pid")
  window=""
  smoke_until 60 reel_window_up "$council_pid"
  if wait_more "$clog" '^reel council-open ' 0 60 && sleep 1 && window_capture "$council_out/council-open.png" &&
    ! uniform council/council-open.png; then
    pass "council open: both armies, the mini-map and the plan (council/council-open.png)"
  else
    fail "council open: no council (see $council_out/)"
  fi
  click_at "$(last_at "$clog" 'view 1027')"
  # The demo holds no owned plans of a user, so the list is empty: its Cancel
  # brings the council back.
  if wait_more "$clog" '^root 4096 ' 0 10 && sleep 0.5 && window_capture "$council_out/plan-list.png" &&
    png_differs "$council_out/council-open.png" "$council_out/plan-list.png"; then
    click_at "$(last_at "$clog" 'view 65537')"
    if wait_more "$clog" '^root 0 0,0 1280x720' 1 10; then
      pass "council main: the plan button opened the plan list (council/plan-list.png), its Cancel brought the council back"
    else
      fail "council main: the plan list's Cancel did not bring the council back (see $clog)"
    fi
  else
    fail "council main: the plan button opened no list (see $clog)"
  fi
  roots=$(lines_of "$clog" '^root ')
  click_at "$(last_at "$clog" 'view 66561')"
  if wait_more "$clog" '^root 768 ' 0 10; then
    sleep 0.5
    click_at "$(last_at "$clog" 'view 512')"
  fi
  if wait_more "$clog" '^root 0 0,0 1280x720' 2 10 && sleep 0.5 && ! grep -q '^council end' "$clog" &&
    window_capture "$council_out/council-kept.png"; then
    pass "council cancel: Cancel, then いいえ: the council stays open (council/council-kept.png)"
  else
    fail "council cancel: the council did not stay after いいえ (see $clog)"
  fi
  click_at "$(last_at "$clog" 'view 66560')"
  if wait_more "$clog" '^council end 1 plan ' 0 10; then
    pass "council OK: the council closed with $(grep '^council end' "$clog" | sed 's/^council end 1 //') written"
  else
    fail "council OK: no end after OK (see $clog)"
  fi
  current_window
  wmctrl -i -c "$window"
  smoke_wait_exit "$council_pid" 60
  echo "$rc" >"$council_out/reel.exit"
  [[ $rc == 0 ]] || fail "council: the reel exits $rc (see $council_out/reel.stderr)"
}
lane_pid=""
start_lane() {
  local lane_display=""
  smoke_start_display_as lane_display
  (
    trap smoke_cleanup EXIT
    pids=()
    failures=0
    DISPLAY=$lane_display
    export DISPLAY
    duel_and_council
    echo "$failures" >"$out/lane.failures"
  ) >"$out/lane.log" 2>&1 &
  lane_pid=$!
  pids+=("$lane_pid")
}

start_lane

# ---- Directions: orvex-battle-demo --reel directions in a window ----
# The reel says when each direction starts and finishes and when its advice
# waits for a click, and where. With --pause-at-shots its frames run as
# fast as they draw and it holds at each named moment ("hold FILE") until
# FILE.done exists: the checks act at the opening's band and at the
# capture, and let every other hold go at once. Open: the window captured
# at the opening's band. Main interaction: the reel holds at its advice
# (window-advice.png) until a real click in the message window, then plays
# on. Bad input: Escape and a click during the capture change nothing.
# Moments: each named moment written from the presented frame into
# directions/, the window captured once the reel has played past its
# victory, the battle's last frame. Cancel: the window closed ends the demo
# with exit 0, every moment reached.
reel_out="$out/directions"
mkdir -p "$reel_out"
"$demo" --install "$install" --window 1280x720 --reel directions --script "$script" --shots "$reel_out" \
  --pause-at-shots >"$reel_out/reel.stdout" 2>"$reel_out/reel.stderr" &
reel_pid=$!
pids+=("$reel_pid")
# The holds the checks act at; the others are let go as they come.
reel_kept=" opening-band capture "
reel_let_go() {
  local f
  while read -r f; do
    [[ $reel_kept == *" $(basename "$f" .png) "* || -e $f.done ]] || : >"$f.done"
  done < <(sed -n 's/^hold //p' "$reel_out/reel.stdout")
}
reel_release() { : >"$reel_out/$1.png.done"; }
reel_ended() {
  reel_let_go
  smoke_gone "$reel_pid" || grep -q '^sim digest ' "$reel_out/reel.stdout"
}
reel_said() {
  reel_let_go
  smoke_gone "$reel_pid" || grep -q "$1" "$reel_out/reel.stdout"
}
reel_capture() {
  local w
  w=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
  [[ -n $w ]] && grab "$w" "$reel_out/$1.png" && ! uniform "directions/$1.png"
}
# Open: the window at the opening, its band open (held a second into its
# nine).
smoke_until 120 reel_said "^hold $reel_out/opening-band.png\$"
if reel_capture window-opening; then
  pass "directions open: the window captured at the opening (directions/window-opening.png)"
else
  fail "directions open: no capture of the opening (see $reel_out/reel.stdout)"
fi
reel_release opening-band
# Main interaction: the advice waits on its page where the reel says
# ("advice held X,Y WxH"); a click in its middle closes it ("advice closed").
smoke_until 240 reel_said '^advice held '
advice_line=$(grep -m1 '^advice held ' "$reel_out/reel.stdout")
advice_held=0
advice_at=""
if [[ $advice_line =~ ^advice\ held\ (-?[0-9]+),(-?[0-9]+)\ ([0-9]+)x([0-9]+)$ ]]; then
  advice_at="$((BASH_REMATCH[1] + BASH_REMATCH[3] / 2)),$((BASH_REMATCH[2] + BASH_REMATCH[4] / 2))"
  # Held: a second later it still waits.
  sleep 1
  reel_window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
  if [[ -n $reel_window ]] && ! grep -q '^advice closed$' "$reel_out/reel.stdout" && reel_capture window-advice; then
    advice_held=1
  fi
  xdotool mousemove --window "$reel_window" "${advice_at%,*}" "${advice_at#*,}" click 1
fi
smoke_until 30 reel_said '^advice closed$'
if ((advice_held == 1)) && grep -q '^advice closed$' "$reel_out/reel.stdout"; then
  pass "directions main: the reel held at the advice (directions/window-advice.png), a click at $advice_at closed it"
else
  fail "directions main: the advice was not held or not closed by a click at ${advice_at:-nowhere} (see $reel_out/reel.stdout)"
fi
# Bad input: Escape and a click on the field while the capture plays (held
# halfway; capture-escape.png, after them) end nothing: the capture plays
# its full 3300 ms (its phase table in the battle's 100 ms frames), as
# headless.
smoke_until 60 reel_said "^hold $reel_out/capture.png\$"
reel_window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
xdotool windowactivate --sync "$reel_window" 2>/dev/null
xdotool key --window "$reel_window" Escape
xdotool mousemove --window "$reel_window" 640 300 click 1
sleep 0.3
reel_capture capture-escape
reel_release capture
smoke_until 60 reel_said '^direction finished 10 '
capture_end=$(grep -m1 '^direction finished 10 ' "$reel_out/reel.stdout")
if [[ -s $reel_out/capture-escape.png && $capture_end == "direction finished 10 at 3300 ms "* ]]; then
  pass "directions bad input: Escape and a click during the capture (directions/capture-escape.png): it played its 3300 ms"
else
  fail "directions bad input: the capture after Escape and a click: '${capture_end:-not finished}' (see $reel_out/reel.stdout)"
fi
smoke_until 300 reel_ended
reel_window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
reel_moments="opening-band opening-titles advice capture retreat end-reason draw defeat-title victory-title"
reel_shots_ok=1
for m in $reel_moments; do
  [[ -s $reel_out/$m.png ]] && size_ok "directions/$m.png" && ! uniform "directions/$m.png" || reel_shots_ok=0
done
if [[ -n $reel_window ]] && reel_capture window-after-reel && ((reel_shots_ok == 1)); then
  pass "directions moments: the reel's moments ($reel_moments) written, the window captured after the victory"
else
  fail "directions moments: a moment or the window capture is missing or uniform (see $reel_out/)"
fi
if [[ -n $reel_window ]]; then wmctrl -i -c "$reel_window"; fi
smoke_wait_exit "$reel_pid" 60
echo "$rc" >"$reel_out/reel.exit"
if [[ $rc == 0 ]] && ! grep -q "not reached\|not written" "$reel_out/reel.stdout"; then
  pass "directions cancel: the window closed, the reel exits 0 with every moment reached"
else
  fail "directions cancel: exit $rc (see $reel_out/reel.stdout)"
fi

# ---- Input: orvex-battle-demo --interactive, driven by real pointer input ----
# Open: the interactive battle once its opening is over (input-open.png).
# Main interaction: a drag over side 0's units shows the selection frame
# (select.png: its four edges in one light colour), a right click ahead
# orders them (ordered.png; the order in the recorded input). Full run: the
# cursor over an enemy unit and over blocked ground (below). Cancel: a
# left click on empty ground clears the selection (deselected.png): a right
# click after it orders nothing (bad-rclick.png; the record holds one order
# of side 0). Full run only: the wheel zooms (zoomed.png), Page Up zooms
# back and Esc puts the view on the own headquarters (home.png), and the
# recorded input, played by battle_headless, ends on the demo's final
# digest.
# The demo holds the frame after the opening (f110, --pause-at-shots; the
# frames before it run as fast as they draw) until input-open.png is
# captured; from then on its frames keep to wall time. Closed, the battle
# runs to its last step unshown: the short run's checks end well before
# step 300.
in_out="$out/input"
mkdir -p "$in_out"
in_steps=2000
((short == 1)) && in_steps=300
cp "$(dirname "$script")/siege46.btlsetup" "$in_out/" &&
  sed "s/^max-steps .*/max-steps $in_steps/" "$script" >"$in_out/siege46.bscript"
"$demo" --install "$install" --window 1280x720 --interactive --script "$in_out/siege46.bscript" \
  --shots "$in_out" --at f110 --pause-at-shots \
  --record-input "$in_out/input.bscript" >"$in_out/demo.stdout" 2>"$in_out/demo.stderr" &
in_pid=$!
pids+=("$in_pid")
window=""
# Waits on this demo's window, not on the first run's (long gone).
in_window_up() {
  smoke_gone "$in_pid" && return 0
  window=$(xdotool search --onlyvisible --name "$title" 2>/dev/null | tail -1)
  [[ -n $window ]]
}
smoke_until 60 in_window_up
in_capture() {
  current_window
  grab "$window" "$in_out/$1.png"
}
# Plain XTest moves at window coordinates: a move sent to the window alone
# leaves the toolkit's global pointer where it was, and the wheel goes to
# the view under that pointer. The client's corner on the screen is
# xwininfo's absolute one: xdotool's window geometry counts the window
# manager's frame offset twice (a 20 px title bar put every point 20 px
# low, off the HUD's smaller buttons).
client_at() {
  local at
  at=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF } END { print x, y }')
  xdotool mousemove $((${at% *} + $1)) $((${at#* } + $2))
}
in_move() { client_at "$1" "$2"; }
in_differs() { [[ $(compare -metric AE "$in_out/$1.png" "$in_out/$2.png" null: 2>&1 | sed 's/[^0-9.e+].*//') != 0 ]]; }
current_window
xdotool windowactivate --sync "$window" 2>/dev/null
# The pointer rests in the middle of the window (away from the scrolling
# edges) while the opening plays.
in_move 640 360
in_held() { smoke_gone "$in_pid" || grep -q "^hold $in_out/frame_0110.png\$" "$in_out/demo.stdout"; }
# Sends input $2... and waits for $1 frames after it.
in_act() {
  local n
  n=$(frames_said "$in_out/demo.stdout")
  "${@:2}"
  frames_past "$in_pid" "$in_out/demo.stdout" "$n" "$1"
}
smoke_until 120 in_held
if in_capture input-open && [[ $(convert "$in_out/input-open.png" -format '%[fx:standard_deviation]' info: 2>/dev/null) != 0 ]]; then
  pass "input open: the interactive battle shows (input-open.png)"
else
  fail "input open: no picture of the interactive battle (see $in_out/)"
fi
: >"$in_out/frame_0110.png.done"
# The HUD's windows lie over the map's edges and corners: the drag, the
# order and the deselecting click stay on the map between them. A click on
# the mini-map where side 0's units march brings them to the middle, where
# they cross y 500 on their way up: the drag reaches down to y 580, past
# the cards' window's top (y 535), so that they lie inside it whenever the
# button comes up (ending at y 500 it caught none of them once, on a
# loaded machine).
in_move 1125 528
in_act 15 xdotool click 1
in_move 300 180
xdotool mousedown 1
for i in 1 2 3 4 5 6 7 8; do
  in_act 1 in_move $((300 + i * 80)) $((180 + i * 50))
done
in_act 2 true
in_capture select
in_act 3 xdotool mouseup 1
in_move 640 150
in_act 3 xdotool click 3
in_capture ordered
# The selection frame: each edge of the dragged rectangle (300,180 to
# 940,580) is one line of one light colour in select.png, and none is after
# the button went up (ordered.png). Of the bottom edge, the part right of
# x 800: the cards' window covers its left end and the units' sight
# circles, drawn over the frame, its middle.
in_edges="640x1+300+180 140x1+800+580 1x350+300+180 1x400+940+180"
# Whether every edge ($2 ...) of capture $1 is one colour brighter than 0.8.
in_framed() {
  local f=$1 e v
  shift
  for e in "$@"; do
    v=$(convert "$in_out/$f.png" -crop "$e" +repage -format '%[fx:minima.intensity > 0.8 && maxima.intensity == minima.intensity]' info: 2>/dev/null)
    [[ $v == 1 ]] || return 1
  done
}
# shellcheck disable=SC2086  # the edges, one geometry a word
if in_framed select $in_edges && ! in_framed ordered $in_edges; then
  pass "input select: the drag drew the selection frame along 300,180 to 940,580 (select.png), gone once released (ordered.png)"
else
  fail "input select: no one-colour frame along the dragged rectangle in select.png, or one left in ordered.png (see $in_out/)"
fi
if ((short == 0)); then
  # The cursor (full run only): the ordered units still selected, the
  # pointer goes over the middle of the map in rows until the demo's
  # cursor lines ("cursor N X,Y") have named a point over an enemy unit
  # (N = 1) and one over ground no unit can enter (N = 5); back at each, once
  # the demo says so again, the window is grabbed with the pointer drawn
  # (cursor-enemy.png, cursor-blocked.png) and without it (…-bare.png). The
  # drawn pointer is the enemy's red sight, the blocked ground's grey sign:
  # the square around the point holds over 100 more pixels of that colour
  # with the pointer than without.
  in_origin=$(xwininfo -id "$window" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF } END { print x "," y }')
  in_cursor_lines() { grep -c '^cursor ' "$in_out/demo.stdout"; }
  # The first point of a cursor line for N after line K.
  in_cursor_at() { tail -n +"$(($2 + 1))" <(grep '^cursor ' "$in_out/demo.stdout") | awk -v n="$1" '$2 == n { print $3; exit }'; }
  in_cursor_now() { [[ $(grep '^cursor ' "$in_out/demo.stdout" | tail -1 | awk '{print $2}') == "$1" ]]; }
  in_sweep() {
    local x y
    for ((y = 200; y <= 460; y += 20)); do
      for ((x = 360; x <= 940; x += 20)); do
        xdotool mousemove $((${in_origin%,*} + x)) $((${in_origin#*,} + y))
        sleep 0.04
      done
      [[ -n $(in_cursor_at 1 "$from") && -n $(in_cursor_at 5 "$from") ]] && return 0
    done
    return 1
  }
  in_grab() {
    timeout 30 ffmpeg -loglevel error -y -f x11grab -draw_mouse "$2" -video_size 1280x720 -i "$DISPLAY+$in_origin" \
      -frames:v 1 "$in_out/$1.png" 2>>"$out/capture.log"
  }
  # Pixels of colour $4 in the 33 x 33 square around client point ($2, $3).
  in_colour() {
    convert "$in_out/$1.png" -crop "33x33+$(($2 - 16))+$(($3 - 16))" +repage -fill black +opaque "$4" \
      -fill white -opaque "$4" -format '%[fx:int(mean*w*h+0.5)]' info: 2>/dev/null
  }
  # Back at the point of cursor N, the grabs; true when the pointer drawn there has colour C.
  in_cursor_shot() {
    local n=$1 name=$2 colour=$3 at x y with without
    at=$(in_cursor_at "$n" "$from")
    [[ -n $at ]] || return 1
    x=${at%,*} y=${at#*,}
    in_move 640 660
    sleep 0.3
    in_move "$x" "$y"
    smoke_until 2 in_cursor_now "$n" || return 1
    in_grab "$name" 1 && in_grab "$name-bare" 0 || return 1
    with=$(in_colour "$name" "$x" "$y" "$colour")
    without=$(in_colour "$name-bare" "$x" "$y" "$colour")
    echo "$name at $x,$y: $with pixels of $colour with the pointer drawn, $without without" >>"$in_out/cursor.txt"
    [[ -n $with && -n $without ]] && ((with > without + 100))
  }
  in_cursor_ok=0
  for try in 1 2 3; do
    from=$(in_cursor_lines)
    in_sweep && in_cursor_shot 1 cursor-enemy '#E02020' && in_cursor_shot 5 cursor-blocked '#909090' && {
      in_cursor_ok=1
      break
    }
  done
  if ((in_cursor_ok == 1)); then
    pass "input cursor: the red sight over an enemy unit (cursor-enemy.png), the grey sign over blocked ground (cursor-blocked.png): $(tr '\n' ';' <"$in_out/cursor.txt")"
  else
    fail "input cursor: no enemy or blocked cursor drawn under the pointer after $try sweeps (see $in_out/cursor.txt, $in_out/demo.stdout)"
  fi
fi
in_move 250 300
in_act 3 xdotool click 1
in_capture deselected
# Bad input: a right click with no unit selected orders nothing
# (bad-rclick.png: no goal flag); both checked on the recorded input below.
in_move 640 300
in_act 3 xdotool click 3
in_capture bad-rclick
if ((short == 0)); then
  in_move 640 360
  xdotool click 5
  sleep 1.5
  in_capture zoomed
  xdotool key Prior
  sleep 1.5
  xdotool key Escape
  sleep 2
  in_capture home
  if in_differs deselected zoomed && in_differs zoomed home; then
    pass "input view: the wheel zoomed (zoomed.png), Page Up and Esc brought the view home (home.png)"
  else
    fail "input view: zoomed.png or home.png unchanged (see $in_out/)"
  fi
fi
current_window
wmctrl -i -c "$window"
smoke_wait_exit "$in_pid" 120
echo "$rc" >"$in_out/demo.exit"
# The order: the right click with units selected is in the recorded input as
# a move or attack of side 0, for a non-empty set of units, at a step where
# the script gives side 0 none of its own (step 1, and step 150, which a
# battle kept open for the cursor's sweeps reaches; a left click records a
# stop, never one of these).
in_player_orders() {
  awk 'NR == FNR { if ($1 == "at" && $3 == 0) script[$2] = 1; next }
       $1 == "at" && !($2 in script) && $3 == 0 && ($5 == "move" || $5 == "attack") && $6 != "0x0" && $6 != "0"' \
    "$in_out/siege46.bscript" "$in_out/input.bscript" 2>/dev/null
}
in_order=$(in_player_orders | head -1)
in_order_count=$(in_player_orders | wc -l)
if [[ -n $in_order ]]; then
  pass "input order: the right click ordered the selected units (recorded: \"$in_order\"; ordered.png)"
else
  fail "input order: no move or attack of side 0 after the opening in the recorded input (see $in_out/input.bscript)"
fi
# The selection cleared: the right click after the click on empty ground
# ordered nothing, so the right click with units selected is the one order.
if ((in_order_count == 1)); then
  pass "input cancel: a click on empty ground cleared the selection (deselected.png): the right click after it ordered nothing (bad-rclick.png; one order of side 0 recorded)"
else
  fail "input cancel: $in_order_count orders of side 0 recorded after the opening, want 1: the right click after the click on empty ground ordered (see $in_out/input.bscript)"
fi
if ((short == 0)); then
  in_got=$(grep -m1 '^sim digest ' "$in_out/demo.stdout" | awk '{print $NF}')
  "$headless" run "$in_out/input.bscript" --install "$install" >"$in_out/replay.stdout" 2>"$in_out/replay.stderr"
  in_want=$(sed -n 's/^battle end: .* dg \(0x[0-9a-f]*\) .*/\1/p' "$in_out/replay.stdout")
  if [[ $rc == 0 && -n $in_got && $in_got == "$in_want" ]]; then
    pass "input replay: the recorded input played headless ends on the demo's digest $in_got"
  else
    fail "input replay: exit $rc, demo ${in_got:-none}, headless ${in_want:-none} (see $in_out/)"
  fi
  # Side 0's orders: the script's, and the one right click made with units
  # selected; the right click with none selected added none.
  in_orders() { grep -cE '^at [0-9]+ 0 [a-z]+ (move|attack) ' "$1"; }
  in_script=$(in_orders "$in_out/siege46.bscript")
  in_recorded=$(in_orders "$in_out/input.bscript")
  if [[ -n $in_recorded && $in_recorded == $((in_script + 1)) ]]; then
    pass "input bad: a right click with nothing selected ordered nothing ($in_recorded orders of side 0, bad-rclick.png)"
  else
    fail "input bad: side 0's orders ${in_recorded:-none}, want $((in_script + 1)) (see $in_out/input.bscript)"
  fi
fi

# ---- HUD: the practice battle through its screens, driven by real input ----
# orvex-battle-demo --window plays the sample practice battle practice46-hud
# with only its council line scripted (ui 5 click @council-ok); it
# holds the frame after the opening (--pause-at-shots) until the check has
# captured it, and everything after is clicked with the pointer. Points are
# the HUD's at 1280x720 (where the demo's ui lines resolve @card 0 0,
# @card 0 1, @minimap, @button 258 for the delegation toggle, @button 20480
# for "自動" and @button 131074 for the skip button). Open: the HUD (command
# windows, mini-map, totals; hud-open.png). Main interaction: a click on
# the first card selects it (its frame changes: hud-card.png), a
# Ctrl+click on the second adds it (hud-cards.png), a right click on the
# mini-map orders them (route markers in the mini-map: hud-ordered.png).
# Full run only: the delegation toggle opens the menu and "自動" is chosen
# (hud-delegation.png), and the bad input, a click on a card of the
# opponent's window, changes nothing there (hud-bad-before.png,
# hud-bad.png). Cancel: the skip button's general retreat asked
# (hud-question.png) and answered いいえ with the pointer: the battle goes
# on (hud-kept.png).
hud_out="$out/hud"
mkdir -p "$hud_out"
# The sample's practice46-hud script with only its council line: the rest
# is real input.
sample_dir="$build/sample/battle"
# Closed, the battle runs to its last step unshown: the short run's checks
# end well before step 300.
hud_steps=900
((short == 1)) && hud_steps=300
cp "$sample_dir/practice46-hud.btlsetup" "$hud_out/" &&
  { grep -v '^ui ' "$sample_dir/practice46-hud.bscript" | sed "s/^max-steps .*/max-steps $hud_steps/" &&
    grep '@council-ok' "$sample_dir/practice46-hud.bscript"; } >"$hud_out/practice.bscript"
hlog="$hud_out/demo.stdout"
"$demo" --install "$install" --window 1280x720 --clock fixed --script "$hud_out/practice.bscript" \
  --shots "$hud_out" --at f110 --pause-at-shots >"$hlog" 2>"$hud_out/demo.stderr" &
hud_pid=$!
pids+=("$hud_pid")
window=""
smoke_until 60 reel_window_up "$hud_pid"
hud_capture() { current_window && grab "$window" "$hud_out/$1.png"; }
# The region W x H + X + Y of two captures differs (or, with "same", not).
hud_region_differs() {
  convert "$hud_out/$1.png" -crop "$3" +repage "$hud_out/crop-a.png" &&
    convert "$hud_out/$2.png" -crop "$3" +repage "$hud_out/crop-b.png" &&
    png_differs "$hud_out/crop-a.png" "$hud_out/crop-b.png"
}
hud_at() { client_at "$1" "$2"; }
hud_click() {
  hud_at "$1" "$2"
  sleep 0.5
  xdotool click 1
}
# Sends input $2... and waits for $1 frames of the battle after it.
hud_act() {
  local n
  n=$(frames_said "$hlog")
  "${@:2}"
  frames_past "$hud_pid" "$hlog" "$n" "$1"
}
if wait_more "$hlog" '^hold ' 0 240 && hud_capture hud-open && ! uniform hud/hud-open.png; then
  pass "hud open: the HUD after the opening (hud/hud-open.png)"
else
  fail "hud open: no held frame after the opening (see $hud_out/)"
fi
current_window
xdotool windowactivate --sync "$window" 2>/dev/null
hud_at 640 300
hud_act 3 touch "$(grep -m1 '^hold ' "$hlog" | cut -d' ' -f2-).done"
hud_act 3 hud_at 178 591
hud_capture hud-before-card
hud_act 3 xdotool click 1
hud_capture hud-card
hud_at 236 591
hud_act 3 xdotool keydown ctrl click 1 keyup ctrl
hud_capture hud-cards
hud_at 1128 511
hud_act 10 xdotool click 3
hud_capture hud-ordered
if hud_region_differs hud-before-card hud-card 56x72+150+555 && hud_region_differs hud-card hud-cards 56x72+208+555 &&
  hud_region_differs hud-cards hud-ordered 192x192+1032+451; then
  pass "hud main: the first card's frame changed on its click (hud-card.png), the second's with Ctrl (hud-cards.png), the mini-map after its right click (hud-ordered.png)"
else
  fail "hud main: a card or the mini-map did not change (see $hud_out/hud-card.png, hud-cards.png, hud-ordered.png)"
fi
if ((short == 0)); then
  # The delegation toggle, then "自動" in the menu it opened.
  hud_capture hud-before-delegation
  hud_click 532 602
  sleep 1
  hud_click 723 472
  sleep 1
  if hud_capture hud-delegation && hud_region_differs hud-before-delegation hud-delegation 340x240+560+330; then
    pass "hud delegation: a click on the toggle opened the menu and a click chose 自動 (hud/hud-delegation.png)"
  else
    fail "hud delegation: no menu after the toggle's click (see $hud_out/hud-delegation.png)"
  fi
  hud_at 848 58
  sleep 1
  hud_capture hud-bad-before
  xdotool click 1
  sleep 1
  hud_capture hud-bad
  if ! hud_region_differs hud-bad-before hud-bad 56x72+820+22; then
    pass "hud bad input: a click on the opponent's card changed nothing there (hud/hud-bad-before.png, hud/hud-bad.png)"
  else
    fail "hud bad input: the opponent's card changed (see $hud_out/hud-bad.png)"
  fi
fi
# The skip button: the general retreat's question, answered いいえ.
hud_click 1184 662
if wait_more "$hlog" '^root 768 ' 0 60 && sleep 0.5 && hud_capture hud-question; then
  no_at=$(last_at "$hlog" 'view 512')
  hud_act 3 hud_click "${no_at%,*}" "${no_at#*,}"
  if hud_capture hud-kept && ! grep -q '^end step' "$hlog" && png_differs "$hud_out/hud-question.png" "$hud_out/hud-kept.png"; then
    pass "hud cancel: a click on the skip button asked the general retreat (hud/hud-question.png), いいえ kept the battle going (hud/hud-kept.png)"
  else
    fail "hud cancel: the battle did not go on after いいえ (see $hlog)"
  fi
else
  fail "hud cancel: a click on the skip button asked no question (see $hlog)"
fi
current_window
wmctrl -i -c "$window"
smoke_wait_exit "$hud_pid" 120
echo "$rc" >"$hud_out/demo.exit"
[[ $rc == 0 ]] || fail "hud: the demo exits $rc (see $hud_out/demo.stderr)"

if [[ -n $lane_pid ]]; then
  wait "$lane_pid"
  cat "$out/lane.log"
  if [[ $(cat "$out/lane.failures" 2>/dev/null) =~ ^[0-9]+$ ]]; then
    failures=$((failures + $(cat "$out/lane.failures")))
  else
    fail "duel and council: their groups did not finish (see $out/lane.log)"
  fi
fi

smoke_end
