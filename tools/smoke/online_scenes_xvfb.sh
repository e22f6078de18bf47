#!/usr/bin/env bash
# shellcheck disable=SC2317  # the groups run by name (group_$g)
# The online scenes on a virtual X display: orvex-scenes (the online mode in
# the program's own window, against a local game service it starts itself)
# driven with xdotool through the UI trace.
#
#   tools/smoke/online_scenes_xvfb.sh BUILD_DIR [--short]
#
# One PASS or FAIL line per check; PNGs, logs and traces stay in
# BUILD_DIR/smoke-online-scenes/. The checks come in groups (the functions
# group_*), each on program runs of its own, in the order of $groups
# (DEBUG_GROUPS="home matching" runs only those). The groups share one
# settings tree, so the first-visit guide shows once: the home group runs
# first. Each group starts from the sample's service state.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Starts BUILD_DIR/tools/scenes/orvex-scenes (windowed 1280x720, the sample
install of BUILD_DIR, a local game service on loopback addresses of its
own) on a virtual X display (Xvfb 1920x1080 with openbox) with the UI trace
on, and drives it with xdotool: the login dialog, the first-visit guide,
the home page (the card list from its menu and back), the tutorial question
(No), the match menu (Cancel, then practice: exit code 2), the matching
window against a headless peer (online_driver) up to the matching
animation, and a matching given up through its notice. Without --short
also: the guide's second visit, a disabled menu row, versus without action
points, the question's Yes (exit code 3), a click outside the notice, a
click during the matching animation and a silent match server (time-out).
After a won battle (start mode 1, fame 2500 -> 3200): the result view, the
fame change mid-count, the rank-up picture and its notice, then the card
draw, a click during the counting and a past battle from the history list
and back (these without --short only). Also without --short: the ranking's
page turn, a name typed into its field with the keyboard and searched,
and a name nobody has (notice 6116); the composition's fusion of the
recipe's pair, its question's No (nothing sent) and Yes (the fusion
played, the columns empty after it). PNGs, logs and traces stay in
BUILD_DIR/smoke-online-scenes/. Last, an update at the login: the patch
window half way through its download, a click outside it, the download to
its end (the program ends, exit 1), and in a second run its abort (a
notice, exit code 0); the click outside only without --short.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"
# shellcheck source=tools/smoke/lib/ui.sh
source "$here/lib/ui.sh"
# shellcheck source=tools/smoke/lib/loopback.sh
source "$here/lib/loopback.sh"

smoke_short_args online_scenes_xvfb.sh "$@"
scenes="$build/tools/scenes/orvex-scenes"
mkdata="$build/tools/mkdata/mkdata"
driver="$build/tests/online/support/online_driver"
hosts_tool="$build/tests/support/orvex-loopback-hosts"
smoke_need_tools xdotool xwininfo import
smoke_need_built "$scenes" "$mkdata" "$driver" "$hosts_tool" "$build/tools/pixdiff/orvex-pixdiff"
[[ -f $build/sample/install/resfiles_00.bin && -d $build/sample/service ]] || { echo "FAIL: no sample tree in $build/sample (build sample_data)"; exit 1; }

smoke_begin "$build/smoke-online-scenes"
unset LC_ALL ORVEX_MSGBOX_ANSWER ORVEX_PORTABLE_KERNELS SDL_VIDEODRIVER ORVEX_PRESENTER ORVEX_UI_TRACE
export SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
# Loopback addresses have no gateway to ask for a port mapping: without
# this the search for one holds each side's peer-to-peer start for seconds,
# long enough for the other side's matching to time out.
export ORVEX_UPNP=off
smoke_start_display

# --- the settings trees and the program ----------------------------------------
# A tree of settings presets (windowed 1280x720) for the runs: documents/,
# config/ and runtime/; the install folder is the build's.
new_tree() {
  local tree=$1
  rm -rf "$tree"
  "$mkdata" --out "$tree" --only user-folders --screen windowed >"$out/mkdata.log" 2>&1 && rm -rf "$tree/install"
}
tree="$out/tree"
if ! new_tree "$tree"; then
  echo "FAIL: the settings tree could not be laid out (see $out/mkdata.log)"
  exit 1
fi
smoke_loopback_hosts "$hosts_tool" 2

run_pid="" run_name="" win="" rc=0
stdout_of() { cat "$out/$run_name.stdout" 2>/dev/null; }
said() { stdout_of | grep -qx "$1"; }
said_like() { stdout_of | grep -qE "$1"; }
# Starts a run of orvex-scenes (its arguments after the tree and the
# install); sets $run_pid, and $win once the window shows a modal loop.
start_scenes() {
  run_name=$1
  shift
  local trace="$out/$run_name.trace"
  rm -f "$trace"
  ORVEX_UI_TRACE=$trace ORVEX_UI_TRACE_FRAMES=1 "$scenes" --window --install "$build/sample/install" --config "${run_tree:-$tree}" "$@" \
    >"$out/$run_name.stdout" 2>"$out/$run_name.stderr" &
  run_pid=$!
  pids+=("$run_pid")
  win=""
  ui_begin "$trace" ""
  smoke_until 90 window_up || return 1
  ui_begin "$trace" "$win"
}
# The program's frame window, once its first loop runs. One program runs at
# a time, and the peer has no window: the class finds this run's.
window_up() {
  grep -q '^modal ' "$ui_trace" 2>/dev/null || return 1
  win=$(xdotool search --onlyvisible --classname HV_VENDARIKOSQX_FRAMEWINDOW 2>/dev/null | head -n1)
  [[ -n $win ]]
}
# Ends the run: SIGTERM when it still runs; sets $rc.
end_scenes() {
  [[ -n $run_pid ]] || return 0
  kill -TERM "$run_pid" 2>/dev/null
  smoke_wait_exit "$run_pid" 30
  run_pid=""
  reap_services
}
# Waits for the run to end by itself; sets $rc.
wait_scenes() {
  smoke_wait_exit "$run_pid" "${1:-30}"
  run_pid=""
  reap_services
}
# The services whose state lies in the folder $1 (the runs' settings
# trees by default), by pid.
services_under() { pgrep -f -- "--state ${1:-$out/tree}"; }
own_services() { services_under "$services_of"; }
services_of=$out/tree
no_own_service() { [[ -z $(own_services) ]]; }
# A run's spawned service ends with the run, however the run ended (its
# quit path, the update's hard exit, a kill): one still running 10 s after
# fails the check and is killed.
reap_services() {
  smoke_until 10 no_own_service && return 0
  local left
  left=$(own_services | tr '\n' ' ')
  fail "$run_name: the local game service it started outlived it (pid $left)"
  # shellcheck disable=SC2086  # one pid a word
  kill -KILL $left 2>/dev/null
}
park() { hover_at 4 4; }
# A capture once the page holds still (the pointer out of the way): after
# the pause for its fades, and after two frames presented since the input
# sent so far reached the program (one may have been drawn before the
# input was read, the next draws what it did). A pause alone is outlasted
# by a loaded machine's frames: a click's change, or the end of a
# darkening, was then not yet on the window when it was captured.
steady_shot() {
  park
  ui_sync
  local from
  from=$(ui_frames)
  sleep "${2:-1}"
  wait_frames "$from" 2 || echo "note: $1: fewer than two frames in 30 s"
  shot "$1"
}
at_page() { wait_modal online::COnlineMainManager "${1:-30}"; }
# The last scene line of the trace.
last_scene() { grep '^scene ' "$ui_trace" | tail -n1 | cut -d' ' -f2; }
# The login dialog, filled in by --login: its OK.
log_in() { wait_modal CNetCertifyDialog 60 && ui_mark && click 4097; }

# --- groups --------------------------------------------------------------------
group_home() {
  if ! start_scenes home --login test1/pass1 || ! log_in; then
    fail "home: no login dialog (see $out/home.stderr)"
    end_scenes
    return 1
  fi
  # The guide, then the page.
  if wait_modal CMesWin 60; then
    steady_shot guide-open
    click_at 640 600
    pass "home: the first visit shows guide 0 (guide-open.png); a click dismisses it"
  else
    fail "home: no first-visit guide"
  fi
  if at_page 30 && [[ $(last_scene) == 1 ]]; then
    steady_shot home-open
    pass "home: the page opens (home-open.png)"
  else
    fail "home: no home page after the guide"
    end_scenes
    return 1
  fi
  # Main interaction: "カード" (menu 2), its list row.
  ui_mark
  if click 2 && wait_modal CPullDownWindow 10 && ui_mark && click 4100 &&
    wait_modal CNetUserCardListBase 30 && [[ $(last_scene) == 8 ]]; then
    steady_shot home-cards
    pass "home: カード > 一覧 opens the card list (scene 8, home-cards.png)"
  else
    fail "home: the card menu did not open the card list"
  fi
  # Cancel: the list's close button returns to the page as it was.
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    steady_shot home-back
    if ui_same home-open home-back; then pass "home: the list's Cancel returns to the page as it was (home-back.png = home-open.png)"; else
      fail "home: the page after the list (home-back.png) differs from home-open.png"
    fi
  else
    fail "home: the list's Cancel did not return to the page"
  fi
  # The tutorial question: No keeps the page; the next OK opens the match
  # menu.
  ui_mark
  if click 65536 && wait_modal CYNWindow 10; then
    steady_shot question 0.5
    ui_mark
    click 512
    # The question's loop ends; the page's goes on (no new scene, no end).
    if wait_end 10 && sleep 1.5 && ! ui_new_lines | grep -qE '^(scene|end) '; then
      steady_shot question-no
      pass "question: OK asks the tutorial question (question.png); いいえ keeps the page (question-no.png)"
    else
      fail "question: いいえ did not keep the page"
    fi
  else
    fail "question: OK asked nothing"
  fi
  ui_mark
  if click 65536 && at_page 30 && [[ $(last_scene) == 34 ]]; then
    steady_shot match-open
    pass "match menu: the next OK opens it (scene 34, match-open.png)"
  else
    fail "match menu: the next OK did not open it"
    end_scenes
    return 1
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then pass "match menu: Cancel returns to the home page"; else
    fail "match menu: Cancel did not return to the home page"
  fi
  ui_mark
  if click 65536 && at_page 30 && [[ $(last_scene) == 34 ]] && click 101; then
    wait_scenes 30
    if said "exit code 2" && [[ $rc == 0 ]]; then pass "match menu: practice prints \"exit code 2\"; the run ends with exit 0"; else
      fail "match menu: practice: exit $rc, stdout $(stdout_of | tr '\n' '|')"
    fi
  else
    fail "match menu: no practice button after Cancel and OK"
  fi
  end_scenes
}

# The second visit (no guide), a disabled menu row and versus without
# action points, on one run: the history row off (CNetUser byte 232) and
# 0 of 1 action points (CNetUser 248).
group_home_bad() {
  local history_off='{"op":"patch","user":"test1","record":"CNetUser","offset":232,"hex":"00"}'
  local no_ap='{"op":"patch","user":"test1","record":"CNetUser","offset":248,"hex":"00000100"}'
  if ! start_scenes home-bad --login test1/pass1 --control "$history_off" --control "$no_ap" || ! log_in; then
    fail "home (second visit): no login dialog"
    end_scenes
    return 1
  fi
  if at_page 60 && [[ $(last_scene) == 1 ]] && ! grep -q '^modal [0-9]* CMesWin$' "$ui_trace"; then
    pass "home (second visit): the page opens without the guide"
  else
    fail "home (second visit): the guide showed again, or no page"
  fi
  steady_shot home-bad-open
  # 情報 (menu 3): the history row is disabled.
  ui_mark
  if click 3 && wait_modal CPullDownWindow 10; then
    hover 4101
    sleep 1
    shot home-disabled
    ui_mark
    click 4101
    sleep 2
    # The pull-down stays open on a disabled row.
    if ! grep -q '^scene ' <(ui_new_lines); then pass "home: a click on the disabled 対戦履歴 row opens nothing (home-disabled.png: its narration)"; else
      fail "home: the disabled row opened scene $(last_scene)"
    fi
    # A click outside the rows closes the pull-down.
    click_at 4 700
    wait_end 10
  else
    fail "home: the 情報 menu did not open"
  fi
  # The tutorial question again (いいえ is kept with the settings, which a
  # practice run's end does not save): いいえ, then OK once more.
  ui_mark
  click 65536
  if wait_modal CYNWindow 5; then
    click 512
    wait_end 10
    ui_mark
    click 65536
  fi
  if at_page 30 && [[ $(last_scene) == 34 ]]; then
    local versus
    versus=$(awk '$1 == "ctl" && $2 == 100 { v = $9 } END { print v }' "$ui_trace")
    ui_mark
    click 100
    sleep 2
    # The pointer stays on the button: its narration shows.
    shot match-no-ap
    if [[ $versus == click=0 ]] && ! said "exit code 1" && ! ui_ended_since_mark; then
      pass "match menu: with 0 of 1 action points versus is unclickable; a click on it changes nothing and shows its narration (match-no-ap.png)"
    else
      fail "match menu: with 0 action points versus was $versus or ended the menu"
    fi
  else
    fail "match menu: did not open on the second visit"
  fi
  end_scenes
}

# The tutorial question's Yes, on a tree of its own (the question comes
# once).
group_tutorial() {
  local run_tree="$out/tree-tutorial"
  new_tree "$run_tree"
  if ! start_scenes tutorial --login test1/pass1 || ! log_in; then
    fail "question: no login dialog"
    end_scenes
    return 1
  fi
  wait_modal CMesWin 60 && sleep 0.5 && click_at 640 600
  if at_page 30 && ui_mark && click 65536 && wait_modal CYNWindow 10 && sleep 0.5 && click 256; then
    # Guide 1 follows the answer.
    wait_modal CMesWin 20 && sleep 0.5 && click_at 640 600
    wait_scenes 30
    if said "exit code 3" && [[ $rc == 0 ]]; then pass "question: はい prints \"exit code 3\""; else
      fail "question: はい: exit $rc, stdout $(stdout_of | tr '\n' '|')"
    fi
  else
    fail "question: no question on a fresh tree"
  fi
  end_scenes
}

# Waits for the matching window: the versus choice ended the manager, and the
# device is up.
matching_up() { said "exit code 1" && grep -q "net device e" "$1"; }

peer_waits() { awk '/^SetPunchingPhase 1$/ { p = 1 } p && /^net send e$/ { f = 1 } END { exit !f }' "$1" 2>/dev/null; }

group_matching() {
  local log="$out/matching.log"
  # Phase 1 holds the wait for the opponent at the service, which covers
  # the peer's login; phase 5 the guest's connect (a sanitized build is
  # slow at both).
  local tuning='{"op": "set", "knob": "tuning", "method": null, "value": {"391": 15000, "395": 15000}}'
  if ! start_scenes matching --login test1/pass1 --start-mode 2 --match --bind "${hosts[0]}" --control "$tuning" ||
    ! at_page 60 || [[ $(last_scene) != 34 ]]; then
    fail "matching: mode 2 did not open the match menu (see $out/matching.stderr)"
    end_scenes
    return 1
  fi
  local service
  service=$(stdout_of | sed -n 's/^service //p')
  mkdir -p "$out/peer-config"
  "$driver" match --service "$service" --bind "${hosts[1]}" --user test2 --password pass2 \
    --config "$out/peer-config" >"$out/peer.stdout" 2>"$out/peer.stderr" &
  local peer=$!
  pids+=("$peer")
  # The peer logs in first and waits at the service; versus then finds it
  # there. The peer's log says when its request for an opponent has gone
  # to the service (the first send of its phase 1).
  smoke_until 60 peer_waits "$out/peer-config/online_driver.log" ||
    fail "matching: the peer never asked the service for an opponent (see $out/peer-config/online_driver.log)"
  ui_mark
  click 100
  local applog="$tree/documents/Hollowick/OrvexVS/LOG/Orvex.log"
  if smoke_until 30 matching_up "$applog"; then
    sleep 1
    shot matching-open
    if ui_new_lines | grep -qx "message 6124"; then
      pass "matching: versus ends the match menu (\"exit code 1\"), starts the network device and shows message 6124 (matching-open.png)"
    else
      fail "matching: the matching window showed no message 6124 (matching-open.png)"
    fi
  else
    fail "matching: no matching window after versus"
  fi
  if smoke_until 60 said "matching animation"; then
    local started
    started=$(smoke_now_us)
    sleep 3
    shot matching-anime
    ((short)) || click_at 640 360
    if smoke_until 40 said_like "^matched side [01] map [0-9]+$"; then
      local took=$((($(smoke_now_us) - started) / 1000))
      pass "matching: matched with the peer: \"$(stdout_of | grep '^matched side')\"; the animation ran (matching-anime.png)"
      if ((!short)); then
        if ((took >= 11000)); then pass "matching: a click during the animation does not shorten it ($took ms)"; else
          fail "matching: the animation ended $took ms after it started, with a click in it"
        fi
      fi
    else
      fail "matching: no \"matched side\" line after the animation"
    fi
  else
    fail "matching: no match with the peer: $(stdout_of | tr '\n' '|')"
  fi
  wait_scenes 30
  # The peer waits up to a minute for a closing message over the battle
  # connection, which only another driver sends; the short set does not
  # wait for its line.
  if ((short)); then
    kill "$peer" 2>/dev/null
    return 0
  fi
  smoke_wait_exit "$peer" 75
  local mine peer_side peer_map
  mine=$(stdout_of | sed -n 's/^matched side \([01]\) map \([0-9]*\)$/\1 \2/p')
  peer_side=$(sed -n 's/.*"side":\([-0-9]*\).*/\1/p' "$out/peer.stdout")
  peer_map=$(sed -n 's/.*"map":\([0-9null]*\).*/\1/p' "$out/peer.stdout")
  if [[ -n $mine && $peer_side == $((1 - ${mine% *})) && $peer_map == "${mine#* }" ]]; then
    pass "matching: the peer has the other side ($peer_side) and the same map ($peer_map)"
  else
    fail "matching: own \"$mine\", the peer's side $peer_side map $peer_map (see $out/peer.stdout)"
  fi
  cp "$applog" "$log" 2>/dev/null
}

# No peer: the notice given up.
group_give_up() {
  if ! start_scenes give-up --login test1/pass1 --start-mode 2 --match --bind "${hosts[0]}" ||
    ! at_page 60 || [[ $(last_scene) != 34 ]]; then
    fail "give up: no match menu"
    end_scenes
    return 1
  fi
  local applog="$tree/documents/Hollowick/OrvexVS/LOG/Orvex.log"
  ui_mark
  click 100
  if ! smoke_until 30 matching_up "$applog"; then
    fail "give up: no matching window"
    end_scenes
    return 1
  fi
  sleep 1
  steady_shot give-up-open
  if ((!short)); then
    # The notice, a popup, moves towards a click outside it; the matching
    # goes on.
    click_at 1000 400
    sleep 2
    steady_shot give-up-outside
    if ! said "match failed" && ! grep -q '^modal [0-9]* CMesWin$' "$ui_trace"; then
      pass "give up: a click outside the notice gives nothing up (give-up-outside.png)"
    else
      fail "give up: a click outside the notice ended the matching"
    fi
  fi
  # The matching's waits run the notice as their loop's window, one loop
  # after the other: the button is clicked in the loop that runs since
  # versus (its modal line came after the mark above), not in the next
  # one, which comes only when this wait's phase is over. A click that
  # falls into the first frame of a new loop is discarded, as every loop
  # discards its first frame's input: then the next loop's button is
  # clicked.
  if { wait_modal CNoticeWindow 30 && click 256 && wait_modal CMesWin 10; } ||
    { ui_mark && wait_modal CNoticeWindow 30 && click 256 && wait_modal CMesWin 20; }; then
    steady_shot matching-gave-up
    click_at 640 600
  fi
  wait_scenes 30
  if said "match failed" && grep -q "^modal [0-9]* CMesWin$" "$ui_trace" && grep -qx "message 6278" "$ui_trace"; then
    pass "give up: the notice's button gives up: message 6278 follows (matching-gave-up.png); \"match failed\""
  else
    fail "give up: stdout $(stdout_of | tr '\n' '|')"
  fi
}

# The match server silent, short phases: both attempts time out; their
# message (6117) comes once and the matching fails.
group_time_out() {
  local silent='{"op": "set", "knob": "rv_silent", "method": null, "value": 1}'
  local tuning='{"op": "set", "knob": "tuning", "method": null, "value": {"390": 3000, "391": 3000, "396": 100}}'
  if ! start_scenes time-out --login test1/pass1 --start-mode 2 --match --bind "${hosts[0]}" \
    --control "$silent" --control "$tuning" || ! at_page 60 || [[ $(last_scene) != 34 ]]; then
    fail "time-out: no match menu"
    end_scenes
    return 1
  fi
  ui_mark
  click 100
  if wait_modal CMesWin 60; then
    steady_shot matching-timed-out
    click_at 640 600
  fi
  wait_scenes 30
  if said "match failed" && (($(grep -c '^modal [0-9]* CMesWin$' "$ui_trace") == 1)) &&
    [[ $(grep -c '^message 6117$' "$ui_trace") == 1 ]]; then
    pass "time-out: a silent match server ends the matching with one message, 6117 (matching-timed-out.png); \"match failed\""
  else
    fail "time-out: stdout $(stdout_of | tr '\n' '|'), $(grep -c '^modal [0-9]* CMesWin$' "$ui_trace") messages, $(grep -c '^message 6117$' "$ui_trace") of them 6117"
  fi
}

# --- the run -------------------------------------------------------------------
# --- the collection (名鑑) -------------------------------------------------------
# From the home page: カード > 名鑑 opens the collection (scene 18); a click on
# an obtained card opens its details, a click on a card back opens nothing;
# the frame's Cancel returns to the home page.
group_collection() {
  if ! start_scenes collection --login test1/pass1 || ! log_in; then
    fail "collection: no login dialog (see $out/collection.stderr)"
    end_scenes
    return 1
  fi
  if wait_modal CMesWin 10; then click_at 640 600; fi
  if at_page 60 && ui_mark && click 2 && wait_modal CPullDownWindow 10 && ui_mark && click 4101 && at_page 30 &&
    [[ $(last_scene) == 18 ]]; then
    if wait_modal CMesWin 5; then click_at 640 600 && at_page 10; fi
    steady_shot collection-open
    pass "collection: カード > 名鑑 opens it (scene 18, collection-open.png)"
  else
    fail "collection: the card menu did not open the collection"
    end_scenes
    return 1
  fi
  local c opened=-1 back=-1
  # Bad input first (the full set): a card back (a cell the trace lists
  # unclickable) opens nothing.
  ((short)) || back=$(awk '$1 == "modal" { r = "" } $1 == "ctl" && $2 >= 4096 && $2 < 4114 && $9 == "click=0" && r == "" { r = $2 }
    END { print r }' "$ui_trace")
  if ((short)); then
    :
  elif [[ -n $back ]]; then
    ui_mark
    deck_click "$back"
    sleep 2
    if ! ui_new_lines | grep -qE '^(modal|scene|end) '; then
      pass "collection: a click on the card back of cell $((back - 4096)) opens nothing"
    else
      fail "collection: a click on the card back of cell $((back - 4096)) opened $(ui_new_lines | grep -m1 -E '^(modal|scene|end) ')"
    fi
  else
    fail "collection: no card back on the first page"
  fi
  back=-1
  for ((c = 0; c < 18 && opened < 0; c++)); do
    ui_mark
    click $((4096 + c)) || continue
    if smoke_until 3 ui_new_lines_match '^modal '; then
      opened=$c
    elif ((back < 0)); then
      back=$c
    fi
  done
  if ((opened >= 0)); then
    sleep 1
    shot collection-details
    pass "collection: a click on obtained card $opened opens its details (collection-details.png)"
    # The details' close button.
    ui_mark
    if ! { click 131073 && wait_end 10; }; then fail "collection: the details' close button did not close them"; fi
  else
    fail "collection: no card opened its details"
  fi
  if ((back >= 0 && !short)); then pass "collection: a click on the card back of cell $back opened nothing"; fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    steady_shot collection-back
    pass "collection: Cancel returns to the home page (collection-back.png)"
  else
    fail "collection: Cancel did not return to the home page"
  fi
  end_scenes
}
ui_new_lines_match() { ui_new_lines | grep -qE "$1"; }

# --- the customisation (勢力カード) ------------------------------------------------
# From the home page: カード > 勢力カード opens it (scene 4) with the plate
# preview; another colour button is chosen; (the full set) a background is
# chosen, Cancel puts the worn parts back, a disabled avatar kind row
# changes nothing; Cancel returns to the home page.
# A stretch of the record panel preview's background left of the avatar's
# figure, in a shot of the customisation.
preview_grid=30x100+148+270
group_customize() {
  if ! start_scenes customize --login test1/pass1 || ! log_in; then
    fail "customize: no login dialog (see $out/customize.stderr)"
    end_scenes
    return 1
  fi
  if wait_modal CMesWin 10; then click_at 640 600; fi
  # Its first visit shows guide 7 before the screen's loop.
  if at_page 60 && ui_mark && click 2 && wait_modal CPullDownWindow 10 && ui_mark && click 4102 &&
    { ! wait_modal CMesWin 10 || click_at 640 600; } && at_page 30 && [[ $(last_scene) == 4 ]]; then
    steady_shot customize-open
    pass "customize: カード > 勢力カード opens it (scene 4, customize-open.png)"
  else
    fail "customize: the card menu did not open the customisation"
    end_scenes
    return 1
  fi
  # The second colour button (ids 14.. of the view's controls; the first is
  # the chosen one): it shows pressed and the first no longer does.
  if click 15; then
    steady_shot customize-colour
    if ui_differ customize-open customize-colour; then pass "customize: another colour button is chosen (customize-colour.png)"; else
      fail "customize: the colour button changed nothing on screen"
    fi
  else
    fail "customize: no colour button in the trace"
  fi
  if ((!short)); then
    # Main: colour 0 again, then the strip's second background (its
    # second card, 0x19841007): its card shows checked and the profile
    # takes it on the next tick (customize-preview.png). The sample's two
    # backgrounds have pictures of their own, so the preview's grid beside
    # the figure (preview_grid) changes with it.
    if click 14 && steady_shot customize-colour0 && click $((0x19841007)) && steady_shot customize-preview &&
      ui_differ customize-colour0 customize-preview; then
      pass "customize: the second background is chosen (customize-preview.png)"
      if ui_differ customize-colour0 customize-preview "$preview_grid"; then
        pass "customize: the preview shows the new background (customize-preview.png, $preview_grid)"
      else
        fail "customize: the preview kept its background (customize-preview.png, $preview_grid)"
      fi
    else
      fail "customize: the strip's second background was not chosen"
    fi
    # Cancel: the worn parts return. Home, then the customisation again:
    # it opens on the worn background as the first time did.
    ui_mark
    if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]] && ui_mark && click 2 &&
      wait_modal CPullDownWindow 10 && ui_mark && click 4102 && at_page 30 && [[ $(last_scene) == 4 ]]; then
      steady_shot customize-reopen
      if ui_same customize-open customize-reopen; then
        pass "customize: Cancel puts the worn parts back (customize-reopen.png = customize-open.png)"
      else
        fail "customize: after Cancel the customisation opened otherwise (customize-reopen.png)"
      fi
    else
      fail "customize: Cancel and the card menu did not reopen the customisation"
    fi
  fi
  # Bad input (the full set): the avatar tab's kind pull-down (39); a click
  # on a kind the player owns no avatar of changes nothing and keeps the
  # pull-down open.
  ui_mark
  if ((short)); then
    :
  elif click 4 && sleep 1 && steady_shot customize-avatars && ui_mark && deck_click 39 && wait_modal CPullDownWindow 10; then
    local row
    row=$(awk '$1 == "modal" { r = "" } $1 == "ctl" && $9 == "click=0" && r == "" { r = $2 } END { print r }' "$ui_trace")
    if [[ -n $row ]]; then
      ui_mark
      deck_click "$row"
      sleep 1.5
      if ! ui_ended_since_mark; then
        click_at 4 700
        wait_end 10
        sleep 1
        steady_shot customize-avatars-after
        if ui_same customize-avatars customize-avatars-after; then
          pass "customize: a click on a disabled avatar kind row ($row) changes nothing (customize-avatars-after.png)"
        else
          fail "customize: the avatar tab changed after a click on a disabled kind row"
        fi
      else
        fail "customize: a click on the disabled kind row $row closed the pull-down"
      fi
    else
      fail "customize: no disabled kind row in the pull-down"
      click_at 4 700
      wait_end 10
    fi
  else
    fail "customize: no avatar kind pull-down"
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    pass "customize: Cancel returns to the home page"
  else
    fail "customize: Cancel did not return to the home page"
  fi
  end_scenes
}

# --- the deck editor (編制) -------------------------------------------------------
# From the home page: 編制 opens the deck editor (scene 7) with the six
# slots; a click on slot 2's card opens the picker over them; Cancel closes
# only the picker; a strip card goes into slot 2; Cancel returns to the
# home page without saving. The person views
# have ids 0x40000 + slot, their card buttons the view's id + 1 and their
# remove buttons + 2, so in the trace slot s's card (s >= 1) is the second
# control of its id (the first is slot s - 1's remove button).
# A click through plain XTest moves: a move relative to the window does not
# update the pointer position the program's button clicks test against.
# Positions are the client area's (xwininfo's absolute corner), not the
# frame's.
client_origin() { xwininfo -id "$win" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print x, y }'; }
click_abs() {
  local X Y
  read -r X Y <<<"$(client_origin)"
  xdotool mousemove $((X + $1)) $((Y + $2))
  sleep 0.2
  xdotool click 1
}
deck_click() {
  local at
  at=$(ctl_centre "$@")
  [[ -n $at ]] || return 1
  # shellcheck disable=SC2086  # "X Y"
  click_abs $at
}
# The deck and composition groups compare a page with itself after another
# window came and went over it: their programs draw with the portable
# kernels (below), as the headless deck scenes do. Nothing clears the back
# buffer between frames, and the SSE2 blend draws an opaque pixel as
# R - (D < R ? 1 : 0): a part drawn again keeps one unit of whatever lay
# under it before (the picker, the fusion's cards), on the slots' edges;
# the portable kernels draw opaque pixels exactly. The program then finds
# no SSE2 and says so at start-up in a message box, which would hold the
# start for good: ORVEX_MSGBOX_ANSWER answers it (its text goes to the
# run's stderr).
group_deck() {
  local -x ORVEX_PORTABLE_KERNELS=1 ORVEX_MSGBOX_ANSWER=yes
  if ! start_scenes deck --login test1/pass1 || ! log_in; then
    fail "deck: no login dialog (see $out/deck.stderr)"
    end_scenes
    return 1
  fi
  if wait_modal CMesWin 10; then click_at 640 600; fi
  if at_page 60 && ui_mark && click 1 && { ! wait_modal CMesWin 10 || click_at 640 600; } && at_page 30 &&
    [[ $(last_scene) == 7 ]]; then
    steady_shot deck-open
    pass "deck: 編制 opens the deck editor (scene 7, deck-open.png)"
  else
    fail "deck: 編制 did not open the deck editor"
    end_scenes
    return 1
  fi
  ui_mark
  if deck_click $((0x40003)) 2; then
    steady_shot deck-picker
    if ui_differ deck-open deck-picker && ! ui_new_lines | grep -qE '^(scene|end) '; then
      pass "deck: a click on slot 2's card opens the picker in the editor (deck-picker.png)"
    else
      fail "deck: slot 2's card opened no picker"
    fi
  else
    fail "deck: no card button of slot 2 in the trace"
  fi
  ui_mark
  if click 65537 && sleep 1 && ! ui_new_lines | grep -qE '^(scene|end) '; then
    steady_shot deck-picker-closed
    # The narration band below the page may still be fading out: the page
    # above it is compared.
    if ui_same deck-open deck-picker-closed 1280x580+0+0; then pass "deck: Cancel closes only the picker (deck-picker-closed.png: the page as deck-open.png)"; else
      fail "deck: after the picker's Cancel the editor (deck-picker-closed.png) differs from deck-open.png"
    fi
  else
    fail "deck: Cancel in the picker left the editor"
  fi
  # Main: the picker again; a click on the strip's first card takes it into
  # slot 2 and closes the picker. The strip's cards are not in the trace
  # (the picker runs no loop of its own): its first card lies 13 pixels
  # right of slot 0's card, at the same top.
  local slot0 x y
  slot0=$(ctl_centre $((0x40001)))
  ui_mark
  if [[ -n $slot0 ]] && deck_click $((0x40003)) 2 && sleep 1; then
    read -r x y <<<"$slot0"
    click_abs $((x - 84 + 13 + 110)) "$y"
    steady_shot deck-picked
    if ui_differ deck-open deck-picked 1280x580+0+0 && ui_differ deck-picker deck-picked &&
      ! ui_new_lines | grep -qE '^(scene|end) '; then
      pass "deck: a strip card taken into slot 2 closes the picker (deck-picked.png)"
    else
      fail "deck: the strip click took no card (deck-picked.png)"
    fi
  else
    fail "deck: the picker did not open a second time"
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    steady_shot deck-back
    pass "deck: Cancel again returns to the home page (deck-back.png)"
  else
    fail "deck: the second Cancel did not return to the home page"
  fi
  end_scenes
}

# Bad input: every owned card in the deck. The service's deck-for-edit
# answer is cut to its first five cards (the first five slots'); slot 5's
# index then lies past the list and the slot shows empty, with no spare card
# to put in it. Its card button is unclickable: a click on it opens no
# picker and leaves the page as it was.
group_deck_bad() {
  local knob='{"op":"set","knob":"size","method":"orvex.getUserDeckforEdit","value":{"ls":120,"sz":5},"count":null}'
  if ! start_scenes deck-bad --login test1/pass1 --control "$knob" || ! log_in; then
    fail "deck bad input: no login dialog (see $out/deck-bad.stderr)"
    end_scenes
    return 1
  fi
  if wait_modal CMesWin 10; then click_at 640 600; fi
  if ! { at_page 60 && ui_mark && click 1 && { ! wait_modal CMesWin 10 || click_at 640 600; } && at_page 30 &&
    [[ $(last_scene) == 7 ]]; }; then
    fail "deck bad input: 編制 did not open the deck editor"
    end_scenes
    return 1
  fi
  # Slot 5's card button is the second control of id 0x40006 (the first is
  # slot 4's remove button).
  local line
  line=$(awk -v id=$((0x40006)) '$1 == "modal" { n = 0; l = "" } $1 == "ctl" && $2 == id && ++n == 2 { l = $0 }
    END { print l }' "$ui_trace")
  # The kind follows the click field on a ctl line.
  if [[ $line != *" click=0 "* ]]; then
    fail "deck bad input: slot 5's card button is not listed unclickable (${line:-no such control})"
    end_scenes
    return 1
  fi
  steady_shot deck-full-open
  ui_mark
  deck_click $((0x40006)) 2
  sleep 1.5
  steady_shot deck-full-after
  if ! ui_new_lines | grep -qE '^(modal|scene|end) ' && ui_same deck-full-open deck-full-after 1280x580+0+0; then
    pass "deck: a click on the unclickable empty slot 5 with every owned card in the deck changes nothing (deck-full-after.png)"
  else
    fail "deck: a click on the empty slot 5 with no spare card changed the editor (deck-full-after.png)"
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    pass "deck bad input: Cancel returns to the home page"
  else
    fail "deck bad input: Cancel did not return to the home page"
  fi
  end_scenes
}

# --- the ranking (ランキング) --------------------------------------------------------
# From the home page: ランキング > 勢力 opens the ranking (scene 25) at the
# player's page (the last one); the previous-page button turns the page;
# Cancel returns to the
# home page. The five 40 x 36 buttons are search, previous, next, first and
# last, in id order; the name field is control 1 (kind=text). Each page is
# one service step, whose trace line ("call RunGetUserRanking 1") the
# checks wait for. The main interaction types "Zeta" into the field with
# the keyboard (a click gives it the focus) and searches: the page of the
# first player so named, the name in the field (ranking-search.png). The
# full set adds a search with no match: notice 6116, and the list as it
# was once it is confirmed.
# Starts run $1, logs in past the first-visit guide and opens a scene from
# home menu button $2's pull-down row $3 (past that scene's own first-visit
# guide): 0 when scene $4 is then on top.
open_from_menu() {
  local name=$1 menu=$2 row=$3 scene=$4
  start_scenes "$name" --login test1/pass1 && log_in || return 1
  if wait_modal CMesWin 10; then click_at 640 600; fi
  at_page 60 && ui_mark && click "$menu" && wait_modal CPullDownWindow 10 && ui_mark && click "$row" &&
    { ! wait_modal CMesWin 10 || click_at 640 600; } && at_page 30 && [[ $(last_scene) == "$scene" ]]
}
ranking_step() { wait_trace call RunGetUserRanking "${1:-30}"; }
# The list's cards (the scroll bar below them aside) and the name field's
# first text cells, regions of a capture.
ranking_cards=1184x385+48+128
ranking_name=27x20+175+550
group_ranking() {
  # The detailed record first: 情報 > 戦績 (scene 3), its Cancel home.
  if open_from_menu ranking 3 4100 3; then
    steady_shot record-open
    pass "record: 情報 > 戦績 opens the detailed record (scene 3, record-open.png)"
  else
    fail "record: the 情報 menu did not open the detailed record (see $out/ranking.stderr)"
    end_scenes
    return 1
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]] && ui_mark && click 4 && wait_modal CPullDownWindow 10 &&
    ui_mark && click 4101 && at_page 30 && [[ $(last_scene) == 25 ]]; then
    steady_shot ranking-open
    pass "ranking: the record's Cancel returns home; ランキング > 勢力 opens the ranking (scene 25, ranking-open.png)"
  else
    fail "ranking: the ranking menu did not open the ranking (see $out/ranking.stderr)"
    end_scenes
    return 1
  fi
  local -a buttons
  mapfile -t buttons < <(awk '$1 == "modal" { n = 0; delete a }
    $1 == "ctl" && $5 == 40 && $6 == 36 { a[n++] = $2 }
    END { for (i = 0; i < n; i++) print a[i] }' "$ui_trace" | sort -n)
  ui_mark
  if ((${#buttons[@]} == 5)) && deck_click "${buttons[1]}" && ranking_step; then
    steady_shot ranking-previous
    if ui_differ ranking-open ranking-previous && ! ui_new_lines | grep -qE '^(scene|end) '; then
      pass "ranking: the previous-page button turns the page (ranking-previous.png)"
    else
      fail "ranking: the previous-page button changed nothing (ranking-previous.png)"
    fi
  else
    fail "ranking: ${#buttons[@]} page buttons in the trace, not 5, or no page came"
  fi
  # Cancel: a player's page from page 2 (the page's first card), its
  # Cancel back to page 2 as it was, the scroll bar with it.
  ui_mark
  if click_at 252 323 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    steady_shot ranking-player
    ui_mark
    if click 65537 && at_page 30 && [[ $(last_scene) == 25 ]]; then
      steady_shot ranking-back
      if ui_same ranking-previous ranking-back; then
        pass "ranking: a player's page from page 2 (ranking-player.png); its Cancel returns to page 2 as it was (ranking-back.png = ranking-previous.png)"
      else
        fail "ranking: back from the player's page, page 2 (ranking-back.png) differs from ranking-previous.png"
      fi
    else
      fail "ranking: the player's page's Cancel did not return to the ranking"
    fi
  else
    fail "ranking: the page's first card opened no player's page"
  fi
  # Main: "Zeta" typed into the name field, then the search.
  if deck_click 1 && sleep 0.5 && xdotool type --delay 120 Zeta && sleep 1; then
    steady_shot ranking-typed
    ui_mark
    if ui_differ ranking-previous ranking-typed "$ranking_name" && deck_click "${buttons[0]}" && ranking_step; then
      steady_shot ranking-search
      if ui_differ ranking-previous ranking-search "$ranking_cards" && ui_same ranking-typed ranking-search "$ranking_name" &&
        ! ui_new_lines | grep -qE '^(scene|end) '; then
        pass "ranking: \"Zeta\" typed into the name field shows in it (ranking-typed.png); the search turns to the first match's page (ranking-search.png)"
      else
        fail "ranking: the search for \"Zeta\" showed no other page (ranking-search.png)"
      fi
    else
      fail "ranking: the typed name did not show in the field (ranking-typed.png), or no search ran"
    fi
  else
    fail "ranking: no name field in the trace"
  fi
  # Bad input (the full set): a name nobody has; notice 6116, and the list
  # as it was.
  if ((!short)); then
    deck_click 1 && sleep 0.3 && xdotool key --delay 80 BackSpace BackSpace BackSpace BackSpace && xdotool type --delay 120 Qx
    sleep 0.5
    ui_mark
    local searched_at=$ui_read no_match_message=0
    if deck_click "${buttons[0]}" && wait_modal CNoticeWindow 30; then
      steady_shot ranking-no-match 0.5
      tail -n +$((searched_at + 1)) "$ui_trace" | grep -qx "message 6116" && no_match_message=1
      ui_mark
      click 256
      wait_end 10
      sleep 1
      steady_shot ranking-no-match-after
      if ((no_match_message == 0)); then
        fail "ranking: the notice after a search with no match is not message 6116 (ranking-no-match.png)"
      elif ui_same ranking-search ranking-no-match-after "$ranking_cards"; then
        pass "ranking: a name nobody has shows notice 6116 (ranking-no-match.png) and keeps the list (ranking-no-match-after.png)"
      else
        fail "ranking: after a search with no match the list changed (ranking-no-match-after.png)"
      fi
    else
      fail "ranking: a search with no match showed no notice"
    fi
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    pass "ranking: Cancel returns to the home page"
  else
    fail "ranking: Cancel did not return to the home page"
  fi
  end_scenes
}

# --- the composition (合成) ------------------------------------------------------
# From the home page: カード > 合成 opens the composition (scene 13) with
# its two empty columns (after its first-visit guide). The main
# interaction is a fusion, as tools/scenes/scripts/compose.txt makes one:
# the base button (240) opens the owned cards, whose last row once
# scrolled to the end is officer 0's card (level 1); the material button
# (241) lists its recipe partner, officer 10's card, first; OK. The action
# button (65281) asks 6193: いいえ sends nothing (no composeUserCard in the
# service's log); はい, then はい to 6195 (the material's experience) sends
# it and plays the fusion (compose-fusion.png: its reveal of the result
# card; compose-fused.png: both columns empty once it has ended).
# Cancel returns to the home page.
compose_sent() { service_log | grep -o composeUserCard | wc -l; }
group_compose() {
  # Drawn with the portable kernels, as the deck group (see there).
  local -x ORVEX_PORTABLE_KERNELS=1 ORVEX_MSGBOX_ANSWER=yes
  if open_from_menu compose 2 4099 13; then
    steady_shot compose-open
    pass "compose: カード > 合成 opens it (scene 13, compose-open.png)"
  else
    fail "compose: the card menu did not open the composition (see $out/compose.stderr)"
    end_scenes
    return 1
  fi
  local X Y
  ui_mark
  if deck_click 240 && wait_modal CNetUserCardListBase 30; then
    read -r X Y <<<"$(client_origin)"
    xdotool mousemove $((X + 640)) $((Y + 150))
    xdotool click --repeat 30 --delay 40 5
    sleep 1
    shot compose-base-list
    ui_mark
    click_abs 300 590
    wait_end 10
    sleep 1
    steady_shot compose-base
    ui_mark
    if deck_click 241 && wait_modal CNetUserCardListBase 30; then
      sleep 0.5
      ui_mark
      click_abs 300 181
      # The row click can come soon enough after the button's to count as
      # a double click, which takes the row and ends the list; else OK.
      if ! wait_end 3; then
        shot compose-material-list
        ui_mark
        deck_click 65536
        wait_end 10
      fi
    fi
    sleep 1
    steady_shot compose-offer
  fi
  ui_mark
  if ui_differ compose-open compose-offer && deck_click 65281 && wait_modal CYNWindow 10; then
    steady_shot compose-question 0.5
    ui_mark
    click 512
    wait_end 10
    sleep 1
    if [[ $(compose_sent) == 0 ]]; then
      pass "compose: the fusion's question (compose-question.png); いいえ sends nothing (no composeUserCard in the service's log)"
    else
      fail "compose: いいえ to the fusion's question sent the composition"
    fi
  else
    fail "compose: no fusion offered for officers 0 and 10 (compose-offer.png)"
    end_scenes
    return 1
  fi
  ui_mark
  if deck_click 65281 && wait_modal CYNWindow 10 && sleep 0.5 && ui_mark && click 256 && wait_end 10 &&
    wait_modal CYNWindow 10 && sleep 0.5 && ui_mark && click 256 && wait_trace call RunComposeUserCard 30; then
    sleep 1.5
    shot compose-fusion
    if [[ $(compose_sent) == 1 ]] && ui_differ compose-offer compose-fusion; then
      pass "compose: はい to both questions sends one composition and plays the fusion (compose-fusion.png)"
    else
      fail "compose: the fusion sent $(compose_sent) compositions or showed nothing (compose-fusion.png)"
    fi
    # The reveal holds the result card for 7.8 s; then both columns are
    # empty, as the scene opened.
    sleep 9
    steady_shot compose-fused
    # The base's column and the material's.
    if ui_same compose-open compose-fused 346x300+100+204 && ui_same compose-open compose-fused 346x300+784+204; then
      pass "compose: after the fusion both columns are empty again (compose-fused.png)"
    else
      fail "compose: after the fusion a column still shows a card (compose-fused.png)"
    fi
  else
    fail "compose: はい to the fusion's questions sent nothing"
  fi
  ui_mark
  if click 65537 && at_page 30 && [[ $(last_scene) == 1 ]]; then
    pass "compose: Cancel returns to the home page"
  else
    fail "compose: Cancel did not return to the home page"
  fi
  end_scenes
}

# --- the card draw (after a won battle) --------------------------------------------
# Start mode 1 with the checked-in won battle: the progress notice, the
# battle's figures (36), the fame change (39), the card draw (37) after its
# first-visit guide. The first offer asks 6187: いいえ spends nothing (the
# service's log has no spendItem); はい spends the item and the reveal runs
# with the card the draw_card knob fixes (draw-reveal.png), then home with
# the match menu (34). The full set clicks during the reveal's first 2.8 s:
# the reveal still runs its whole time.
service_log() { curl -s -X POST --data '{"op":"log"}' "http://$(stdout_of | sed -n 's/^service //p')/control"; }
group_draw() {
  local fixtures="$here/../scenes/fixtures" knob='{"op":"set","knob":"draw_card","method":null,"value":12,"count":null}'
  if ! start_scenes draw --login test1/pass1 --start-mode 1 --battle-result "$fixtures/win.btl" \
    --end-result "$fixtures/win.end" --control "$knob"; then
    fail "draw: no window (see $out/draw.stderr)"
    end_scenes
    return 1
  fi
  # The progress notice, the figures, the fame change (OK once counted up),
  # the card draw's notice and its guide.
  wait_modal CMesWin 60 && sleep 0.3 && click_at 640 600
  at_page 30 && sleep 0.5 && ui_mark && click 65536
  at_page 30 && sleep 3 && ui_mark && click 65536
  wait_modal CMesWin 30 && sleep 0.3 && click_at 640 600
  if wait_modal CMesWin 30 && [[ $(last_scene) == 37 ]]; then
    sleep 0.3
    click_at 640 600
    sleep 1.5
    steady_shot draw-open
    pass "draw: after the won battle the card draw opens with its offers (scene 37, draw-open.png)"
  else
    fail "draw: no card draw after the won battle (last scene $(last_scene))"
    end_scenes
    return 1
  fi
  # Cancel: 6187's いいえ.
  ui_mark
  if deck_click 16 && wait_modal CYNWindow 10; then
    steady_shot draw-question 0.5
    ui_mark
    click 512
    sleep 1
    if wait_end 5 && ! service_log | grep -q spendItem; then
      pass "draw: the offer asks a yes/no question (draw-question.png); いいえ spends nothing (no spendItem in the service's log)"
    else
      fail "draw: いいえ spent the item or kept the question"
    fi
  else
    fail "draw: the first offer asked nothing"
  fi
  # Main: はい, the reveal.
  ui_mark
  if deck_click 16 && wait_modal CYNWindow 10; then
    sleep 0.5
    ui_mark
    click 256
    local started
    started=$(smoke_now_us)
    sleep 0.8
    shot draw-reveal
    ((short)) || {
      sleep 0.2
      click_at 640 360
    }
    if smoke_until 30 grep -q '^scene 34 ' "$ui_trace"; then
      local took=$((($(smoke_now_us) - started) / 1000))
      if service_log | grep -q spendItem; then
        pass "draw: はい spends the item and the reveal shows the drawn card (draw-reveal.png), then the match menu"
      else
        fail "draw: the reveal ran without a spendItem call"
      fi
      if ((!short)); then
        if ((took >= 7000)); then pass "draw: a click in the reveal's first 2.8 s does not end it ($took ms)"; else
          fail "draw: the reveal ended $took ms after はい, with a click in its first 2.8 s"
        fi
      fi
    else
      fail "draw: no match menu after the reveal"
    fi
  else
    fail "draw: the first offer asked nothing the second time"
  fi
  end_scenes
}

# --- the deck kept by the service ----------------------------------------------------
# One local service that outlives the runs (--service HOST:PORT): the first
# run builds a deck (the picker's first cost-1 card into slot 2, OK, and yes
# to 6192 when the total is below the limit), then leaves the online mode
# (SIGTERM); a second run finds the same deck in the editor.
kept_open_deck() {
  log_in || return 1
  if wait_modal CMesWin 10; then click_at 640 600; fi
  at_page 60 && ui_mark && click 1 && { ! wait_modal CMesWin 10 || click_at 640 600; } && at_page 30 &&
    [[ $(last_scene) == 7 ]]
}
group_deck_kept() {
  local svc_tree="$out/kept-service"
  rm -rf "$svc_tree"
  mkdir -p "$svc_tree"
  ln -s "$build/sample/install" "$svc_tree/install"
  cp -a "$build/sample/service" "$svc_tree/service"
  "$here/../run/run.sh" "$build" "$svc_tree" --service-host "${hosts[1]}" --service-port 0 --service-only \
    >"$out/kept-service.stdout" 2>"$out/kept-service.stderr" &
  local svc_pid=$!
  pids+=("$svc_pid")
  if ! smoke_until 60 grep -q "the local game service is up" "$out/kept-service.stdout"; then
    fail "deck kept: the local game service did not start (see $out/kept-service.stderr)"
    return 1
  fi
  local service
  service="${hosts[1]}:$(sed -n 's/.*"http": *\([0-9]*\).*/\1/p' "$svc_tree/runtime/service.ready")"
  if ! start_scenes deck-kept-1 --service "$service" --login test1/pass1 || ! kept_open_deck; then
    fail "deck kept: the first run did not open the deck editor (see $out/deck-kept-1.stderr)"
    end_scenes
    kill -TERM "$svc_pid" 2>/dev/null
    return 1
  fi
  local slot0 x y
  slot0=$(ctl_centre $((0x40001)))
  read -r x y <<<"$slot0"
  steady_shot deck-kept-open
  # The picker over slot 2, filtered to cost 1 (the cost pull-down 0x500001,
  # its last row) so that the deck stays within the limit.
  ui_mark
  deck_click $((0x40003)) 2
  sleep 1
  deck_click $((0x500001)) && wait_modal CPullDownWindow 10 && deck_click $((0x500001 + 4096 + 11))
  sleep 1
  click_abs $((x - 84 + 13 + 110)) "$y"
  sleep 1
  steady_shot deck-kept-built
  ui_mark
  click 65536
  if wait_modal CYNWindow 5; then
    sleep 0.3
    click 256
  fi
  if at_page 30 && [[ $(last_scene) == 1 ]]; then
    end_scenes
  else
    fail "deck kept: OK did not save the deck and return home"
    end_scenes
    kill -TERM "$svc_pid" 2>/dev/null
    return 1
  fi
  if start_scenes deck-kept-2 --service "$service" --login test1/pass1 && kept_open_deck; then
    steady_shot deck-kept-again
    # The slots.
    local slots=1010x240+130+205
    if ui_same deck-kept-open deck-kept-built "$slots"; then
      fail "deck kept: the first run changed no slot (deck-kept-built.png = deck-kept-open.png)"
    elif ui_same deck-kept-built deck-kept-again "$slots"; then
      pass "deck kept: a second run on the same service finds the deck built in the first (deck-kept-again.png = deck-kept-built.png)"
    else
      fail "deck kept: the second run's deck (deck-kept-again.png) differs from the one built (deck-kept-built.png)"
    fi
  else
    fail "deck kept: the second run did not open the deck editor"
  fi
  end_scenes
  kill -TERM "$svc_pid" 2>/dev/null
  smoke_wait_exit "$svc_pid" 30
  run_name=kept-service services_of=$svc_tree reap_services
}

# --- after a battle: the result and the fame change ---------------------------------
# Start mode 1 over the checked-in fixtures: test1 won, fame 2500 -> 3200
# (rankup.end). The progress notice, the battle's figures (scene 36), OK:
# the fame change (39) counting to the next rank's line at 3000, the
# rank-up picture, the notice of the new place, then OK to the card draw
# (37). The full set adds a click during the counting (nothing changes:
# no loop ends, the count goes on) and, in a run of its own, a past
# battle from 情報 > 対戦履歴 whose Cancel returns to the history list.
scene_is() { [[ $(last_scene) == "$1" ]]; }
group_after_battle() {
  local fixtures="$here/../scenes/fixtures"
  if ! start_scenes after_battle --login test1/pass1 --start-mode 1 --battle-result "$fixtures/win.btl" \
    --end-result "$fixtures/rankup.end"; then
    fail "after-battle: the program did not start (see $out/after_battle.stderr)"
    end_scenes
    return 1
  fi
  if wait_modal CMesWin 60 && click_at 640 600 && at_page 30 && scene_is 36; then
    steady_shot result-open 0.5
    pass "after-battle: the progress notice, then the battle's figures (scene 36, result-open.png)"
  else
    fail "after-battle: no result view after the progress notice"
    end_scenes
    return 1
  fi
  # The count reaches the rank line a second after the page opens and the
  # rank-up picture holds for over three: the shots follow the scene line
  # at once, not the page's loop.
  ui_mark
  if click 65536 && smoke_until 30 scene_is 39; then
    if ((!short)); then
      click_at 640 420
      sleep 0.2
    fi
    shot fame-count
    pass "after-battle: OK opens the fame change (scene 39, fame-count.png)"
  else
    fail "after-battle: OK did not open the fame change"
    end_scenes
    return 1
  fi
  sleep 1.5
  shot fame-rankup
  if ui_differ fame-count fame-rankup && wait_modal CMesWin 20; then
    sleep 0.3
    shot fame-notice
    pass "after-battle: the rank-up picture (fame-rankup.png), then the new place's notice (fame-notice.png)"
  else
    fail "after-battle: no rank-up picture or no notice after it"
    end_scenes
    return 1
  fi
  # Nothing ended between the page's loop and the notice: a click during
  # the counting changes nothing.
  if ((!short)); then
    if ! sed -n '/^scene 39 /,/^modal 2 CMesWin$/p' "$ui_trace" | grep -q '^end '; then
      pass "after-battle: a click during the counting changes nothing"
    else
      fail "after-battle: a click during the counting ended the fame change"
    fi
  fi
  # The notice closed, the count goes on to 3200 in the same loop; its OK.
  ui_mark
  click_at 640 600
  if sleep 2 && click 65536 && { ! wait_modal CMesWin 10 || click_at 640 600; } &&
    smoke_until 30 scene_is 37; then
    pass "after-battle: OK after the count opens the card draw (scene 37)"
  else
    fail "after-battle: the card draw did not follow the fame change"
  fi
  end_scenes
}
group_history() {
  if start_scenes history --login test1/pass1 && log_in && { ! wait_modal CMesWin 10 || click_at 640 600; } &&
    at_page 60 && ui_mark && click 3 && wait_modal CPullDownWindow 10 && ui_mark && click 4101 &&
    wait_modal CListBase 30; then
    steady_shot history-open
    pass "history: 情報 > 対戦履歴 opens the list (history-open.png)"
  else
    fail "history: no history list (see $out/history.stderr)"
    end_scenes
    return 1
  fi
  ui_mark
  if click_at 300 181 && at_page 30 && scene_is 31; then
    steady_shot history-battle
    ui_mark
    if click 65537 && wait_modal CListBase 30; then
      pass "history: a past battle (scene 31, history-battle.png); its Cancel returns to the list"
    else
      fail "history: the past battle's Cancel did not return to the list"
    fi
  else
    fail "history: the first row opened no past battle"
  fi
  end_scenes
}

# --- the update download's window ---------------------------------------------
# A login whose registration answers an update script (the service's update
# knob, mode register303): one HTTPGET of a 300 KiB file that the run's
# service serves from a folder of this run, held half way by the service's
# stall knob, then VERSION at the installed level. The update runs at the
# login, before the login dialog, without a modal loop of its own: the
# trace's patch lines say when the window opens (the abort button's ctl
# line after it) and how far the download is. Open (patch-open.png at half
# way), a click outside the window (nothing changes), and the download to
# its end (the program ends as the update flow says: "Close" as the log's
# last line, exit 1, no exit code line); in a second run, abort (a
# notice, the login fails and the online mode ends: exit code 0).
patch_dir="$out/patch-files"
patch_get=""
# The file and the script's HTTPGET line ({service} is the run's service).
make_patch_file() {
  mkdir -p "$patch_dir"
  patch_get=$(python3 - "$patch_dir/patch1.bin" <<'PY'
import sys, zlib
data = bytes((i * 7) % 251 for i in range(300 * 1024))
open(sys.argv[1], "wb").write(data)
print("HTTPGET /{service}/files/patch1.bin %d %08X" % (len(data), zlib.crc32(data) & 0xFFFFFFFF))
PY
  )
  [[ -n $patch_get ]]
}
# Starts run $1 with the update whose download holds $2 ms at half way;
# sets $win once the patch window is open.
start_patch() {
  run_name=$1
  local hold=$2 trace="$out/$1.trace"
  local update='{"op": "set", "knob": "update", "method": null, "value": {"level": 2, "mode": "register303", "script": "'"$patch_get"'\nVERSION 1"}}'
  local stall='{"op": "set", "knob": "stall", "method": "files", "count": 1, "value": {"after": 153600, "ms": '"$hold"'}}'
  rm -f "$trace"
  ORVEX_UI_TRACE=$trace ORVEX_UI_TRACE_FRAMES=1 "$scenes" --window --install "$build/sample/install" --config "$tree" \
    --login test1/pass1 --files "$patch_dir" --control "$update" --control "$stall" \
    >"$out/$run_name.stdout" 2>"$out/$run_name.stderr" &
  run_pid=$!
  pids+=("$run_pid")
  win=""
  ui_begin "$trace" ""
  wait_trace patch open 90 || return 1
  smoke_until 30 patch_window_up || return 1
  ui_begin "$trace" "$win"
}
patch_window_up() {
  win=$(xdotool search --onlyvisible --classname HV_VENDARIKOSQX_FRAMEWINDOW 2>/dev/null | head -n1)
  [[ -n $win ]]
}
# The bytes of the last progress line.
patch_bytes() { grep '^patch progress ' "$ui_trace" | tail -n1 | cut -d' ' -f3; }
patch_at_half() { [[ $(patch_bytes) == 153600 ]]; }
patch_at_end() { [[ $(patch_bytes) == 307200 ]]; }
# The window (460 x 208, centred in the 1280 x 720 client area), a region
# of a capture.
patch_box=460x208+410+256
group_patch() {
  local applog="$tree/documents/Hollowick/OrvexVS/LOG/Orvex.log"
  if ! make_patch_file; then
    fail "patch: the update's file could not be made"
    return 1
  fi
  # The full set's click outside needs the download still held half way
  # after two steady captures, which a loaded machine stretches past 8 s
  # (the download then went on and the check failed on an unchanged
  # window): it holds 30 s, as the abort's run does.
  local hold=8000
  ((short)) || hold=30000
  if ! start_patch patch "$hold" || ! smoke_until 60 patch_at_half; then
    fail "patch: no patch window half way through the download (see $out/patch.stderr)"
    end_scenes
    return 1
  fi
  steady_shot patch-open 0.5
  pass "patch: the update at the login opens the patch window, shown half way (patch-open.png: 153600 of 307200 bytes)"
  if ((!short)); then
    # Bad input: a click beside the window while the download is held.
    ui_mark
    click_at 100 100
    steady_shot patch-outside 0.5
    if patch_at_half && ! ui_new_lines | grep -qE '^(patch closed|modal|end) ' && ui_same patch-open patch-outside "$patch_box"; then
      pass "patch: a click outside the window changes nothing (patch-outside.png)"
    else
      fail "patch: a click outside the window changed it (patch-outside.png)"
    fi
  fi
  # Main: the download goes on to its end; the update flow ends the program.
  if smoke_until 60 patch_at_end; then
    wait_scenes 60
    if [[ $rc == 1 ]] && ! said_like '^exit code' && [[ $(tail -n1 "$applog" 2>/dev/null | tr -d '\r') == *Close ]]; then
      pass "patch: the download runs to its end (307200 bytes); the program ends as the update says (\"Close\" last in the log, exit 1)"
    else
      fail "patch: after the download: exit $rc, stdout $(stdout_of | tr '\n' '|'), log's last line $(tail -n1 "$applog" 2>/dev/null)"
    fi
  else
    fail "patch: the download did not reach its end (last report $(patch_bytes))"
  fi
  end_scenes
  # Cancel: abort half way.
  if ! start_patch patch-abort 30000 || ! smoke_until 60 patch_at_half; then
    fail "patch: no patch window in the abort run (see $out/patch-abort.stderr)"
    end_scenes
    return 1
  fi
  ui_mark
  if click 2 && wait_modal CNoticeWindow 30; then
    steady_shot patch-aborted 0.5
    ui_mark
    click 256
    wait_scenes 30
    if said "exit code 0" && [[ $rc == 0 ]] && grep -q '^patch closed ' "$ui_trace" && grep -q '^call Login 0$' "$ui_trace"; then
      pass "patch: 中止 ends the update: a notice (patch-aborted.png), the login fails and the online mode ends (exit code 0)"
    else
      fail "patch: after 中止: exit $rc, stdout $(stdout_of | tr '\n' '|')"
    fi
  else
    fail "patch: 中止 showed no notice"
  fi
  end_scenes
}

if ((short)); then
  groups=(home matching give_up)
else
  groups=(home home_bad tutorial matching give_up time_out)
fi
# The collection and the customisation join the full set.
((short)) || groups+=(collection customize)
# The deck editor, its bad input, the ranking and the composition join the
# full set.
((short)) || groups+=(deck deck_bad ranking compose)
# The card draw and the deck kept by the service join the full set.
((short)) || groups+=(draw deck_kept)
# After a battle: the result and the fame change, and the history's past
# battle, in the full set (the short set with the after-battle group took
# 259 of its 300 s at a load of 21 to 25).
((short)) || groups+=(after_battle history)
# The update download's window.
groups+=(patch)
[[ -n ${DEBUG_GROUPS:-} ]] && read -ra groups <<<"$DEBUG_GROUPS"
smoke_check_groups "${groups[@]}"
for g in "${groups[@]}"; do
  echo "-- group $g at $SECONDS s"
  # Each group starts from the sample's service state: the service a run
  # spawns keeps its state in the settings tree, and what a group sets
  # through --control (home_bad's 0 action points and history row off) or
  # does (a fusion, a deck saved) would otherwise meet the groups after it.
  # The settings themselves (the guides seen) stay.
  rm -rf "$tree/service-state"
  "group_$g"
  end_scenes
done

# None of the services the groups started is left.
run_name=all services_of=$out/ reap_services
echo "artifacts in $out"
((failures == 0)) || echo "$failures check(s) failed"
smoke_end
