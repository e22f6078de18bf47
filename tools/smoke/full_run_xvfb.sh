#!/usr/bin/env bash
# shellcheck disable=SC2317,SC2154  # functions run through smoke_until; the *_display variables are set by smoke_start_display_as
# The whole program on virtual X displays, as a player meets it: the tree's
# own orvex started through tools/run/run.sh against the local game service
# on per-run loopback addresses, driven with xdotool through the UI trace.
#
#   tools/smoke/full_run_xvfb.sh BUILD_DIR [--short]
#
# One PASS or FAIL line per check; PNGs, logs, traces and the service's
# files stay in BUILD_DIR/smoke-full-run/. The run has two parts (the
# functions alone and pair; the short set runs alone only).
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Starts the local game service (tools/run/run.sh --service-only) on a
per-run loopback address, lays out a tree of settings presets for each
player (mkdata, windowed 1280x720, the sample install of BUILD_DIR) and
starts BUILD_DIR/app/orvex through tools/run/run.sh --no-service on a
virtual X display of its own (Xvfb 1920x1080 with openbox) with the UI
trace on, driving it with xdotool. Alone (test1): logos, title, start
menu, going online, the login dialog (id and password typed), the
first-visit guide, the home page, the tutorial question (いいえ), the
match menu, practice, the war council and the battle, where a unit is
selected and ordered (the battle's trace line for the move command it
took); then SIGTERM in the battle ends the program cleanly (exit 0, one
Close, no sanitizer report). Without --short the deck editor comes
before the match menu (slot 2's card swapped, OK, はい), and after the
order the mini-map's general retreat (はい) ends it in defeat, and the run goes
back through the online mode, the home page and the dark fade to the
start menu and quits through the quit question (はい), the log holding
one "battle end: mode 5" line with the computer's side the winner and
at least the commands of the player's clicks, and the service the new
deck; then test2 alone answers はい to the tutorial
question and meets the tutorial battle's council and first lessons (the
advisor's messages, traced by id), selects the first unit as the last
lesson asks, starts the secret plan with Return, whose movie plays
through the program's movie player and decoder (the capture shows a
frame of it: the frame code of the sample's movie, read in the movie's
place, lies between the positions traced before and after the capture),
retreats through the mini-map's 中断 button (はい), sees the closing
advice and is back in the online mode, where SIGTERM ends it; and then
two programs (test1 as A, test2 as B, each on its own display and bind
address) go online, are matched into a versus battle through the local
match server, pass the war council into the battle, each select and order
their army, and B forfeits through the mini-map's skip button (はい to
the question); both pass the result view, the fame change and the card
draw back to the home page and quit. Checks: one equal "battle end:" line
in both logs with one winner and commands from each side, no abnormal end,
refused packet or step mismatch, the two replays equal in their delayed
command rings, write indexes and final step, both matches' and both end
calls at the service, test1's fame up and test2's down. PNGs, logs and
traces stay in BUILD_DIR/smoke-full-run/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"
# shellcheck source=tools/smoke/lib/ui.sh
source "$here/lib/ui.sh"
# shellcheck source=tools/smoke/lib/loopback.sh
source "$here/lib/loopback.sh"
# shellcheck source=tools/smoke/lib/replays.sh
source "$here/lib/replays.sh"
# shellcheck source=tools/smoke/lib/regions.sh
source "$here/lib/regions.sh"

smoke_short_args full_run_xvfb.sh "$@"
orvex="$build/app/orvex"
mkdata="$build/tools/mkdata/mkdata"
hosts_tool="$build/tests/support/orvex-loopback-hosts"
mkmovie_tool="$build/tools/mkmovie/mkmovie"
run_sh="$here/../run/run.sh"
# The places of the secret-plan movie in the 1280x720 window (crop
# geometries): the band window, 1920 wide, centred on the screen, holds
# the movie at 448,52 (1024x576, 748 high) or, on a low-end machine, at
# 544,56 (832x468, 664 high).
movie_places=(1024x576+128+38 832x468+224+84)
smoke_need_tools xdotool xwininfo import convert curl
smoke_need_built "$orvex" "$mkdata" "$hosts_tool" "$mkmovie_tool" "$build/tools/pixdiff/orvex-pixdiff"
[[ -f $build/sample/install/resfiles_00.bin && -d $build/sample/service ]] || { echo "FAIL: no sample tree in $build/sample (build sample_data)"; exit 1; }

smoke_begin "$build/smoke-full-run"
unset LC_ALL ORVEX_MSGBOX_ANSWER ORVEX_PORTABLE_KERNELS SDL_VIDEODRIVER ORVEX_PRESENTER ORVEX_UI_TRACE
export SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
# Loopback addresses have no gateway to ask for a port mapping: without
# this the search for one holds each side's peer-to-peer start for seconds.
export ORVEX_UPNP=off

# --- the service -----------------------------------------------------------------
# Three loopback addresses of this run: the service's and one bind address
# for each player.
smoke_loopback_hosts "$hosts_tool" 3
svc_tree="$out/service"
mkdir -p "$svc_tree"
ln -s "$build/sample/install" "$svc_tree/install"
cp -a "$build/sample/service" "$svc_tree/service"
"$run_sh" "$build" "$svc_tree" --service-host "${hosts[0]}" --service-port 0 --service-only \
  >"$out/service.stdout" 2>"$out/service.stderr" &
svc_pid=$!
pids+=("$svc_pid")
svc_up() { grep -q "the local game service is up" "$out/service.stdout"; }
if ! smoke_until 60 svc_up; then
  echo "FAIL: the local game service did not start (see $out/service.stderr)"
  exit 1
fi
http_port=$(sed -n 's/.*"http": *\([0-9]*\).*/\1/p' "$svc_tree/runtime/service.ready")
match_port=$(sed -n 's/.*"match": *\([0-9]*\).*/\1/p' "$svc_tree/runtime/service.ready")
pass "service: up on ${hosts[0]}, http $http_port, match $match_port"
# A control call of the service (accepted from 127.0.0.1 only).
control() { curl -s --interface 127.0.0.1 -X POST --data "$1" "http://${hosts[0]}:$http_port/control"; }
# The methods the service was called with, in order, one a line.
service_methods() {
  control '{"op":"log"}' | /usr/bin/python3 -c '
import json, sys
for e in json.load(sys.stdin)["requests"]:
    print(e.get("method") or e.get("path") or "")'
}

# --- the players -------------------------------------------------------------------
# A player's tree: settings presets (windowed 1280x720) for this run's
# service, the build's install folder.
new_tree() {
  local tree=$1
  "$mkdata" --out "$tree" --only user-folders --screen windowed >"$out/mkdata.log" 2>&1 &&
    rm -rf "$tree/install" && ln -s "$build/sample/install" "$tree/install" &&
    "$mkdata" --out "$tree" --preset-only --service-host "${hosts[0]}" --service-port "$http_port" \
      --match-port "$match_port" >>"$out/mkdata.log" 2>&1 &&
    window_size "$tree"
}
# FULL_RUN_WINDOW=WxH (tools/bench/battle-frame-xvfb.sh): the window size
# preset instead of 1280x720; FULL_RUN_FULL_SCREEN=1 presets the full
# screen mode as well.
window_size() {
  [[ -n ${FULL_RUN_WINDOW:-} ]] || return 0
  local ini="$1/config/Hollowick/OrvexVS/registry.ini" x y
  printf -v x %08X "${FULL_RUN_WINDOW%x*}"
  printf -v y %08X "${FULL_RUN_WINDOW#*x}"
  sed -i -e "s/^WindowSizeX=dword:.*/WindowSizeX=dword:$x/" -e "s/^WindowSizeY=dword:.*/WindowSizeY=dword:$y/" \
    -e "s/^ScreenMode=dword:.*/ScreenMode=dword:0000000${FULL_RUN_FULL_SCREEN:-0}/" "$ini"
}

# One player's state: the program's run, its tree, trace, window and
# display. `use NAME` makes NAME's the one ui.sh and xdotool act on.
declare -A p_pid p_tree p_trace p_win p_read p_display
current=""
use() {
  if [[ -n $current ]]; then
    p_read[$current]=$ui_read
    p_win[$current]=$ui_window
  fi
  current=$1
  DISPLAY=${p_display[$1]}
  export DISPLAY
  ui_trace=${p_trace[$1]} ui_window=${p_win[$1]} ui_read=${p_read[$1]:-0}
}
log_of() { echo "${p_tree[$1]}/documents/Hollowick/OrvexVS/LOG/Orvex.log"; }
texts() { cut -f2- "$(log_of "$current")" 2>/dev/null; }
window_up() {
  texts | grep -qx "begin openning" || return 1
  local w
  w=$(xdotool search --onlyvisible --classname HV_VENDARIKOSQX_FRAMEWINDOW 2>/dev/null | head -n1)
  [[ -n $w ]] && ui_window=$w
}
# Starts player NAME (its display already up) with its bind address; 1
# when its window does not come up.
start_player() {
  local name=$1 bind=$2
  p_tree[$name]="$out/tree-$name"
  p_trace[$name]="$out/trace-$name.txt"
  p_win[$name]=""
  p_read[$name]=0
  new_tree "${p_tree[$name]}" || { echo "FAIL: the tree of $name could not be laid out (see $out/mkdata.log)"; return 1; }
  use "$name"
  ORVEX_UI_TRACE=${p_trace[$name]} ORVEX_UI_TRACE_FRAMES=1 "$run_sh" "$build" "${p_tree[$name]}" --no-service --bind "$bind" \
    >"$out/$name.stdout" 2>"$out/$name.stderr" &
  p_pid[$name]=$!
  pids+=("${p_pid[$name]}")
  smoke_until 90 window_up
}
park() { hover_at 4 4; }
steady_shot() {
  park
  sleep "${2:-1}"
  shot "$1"
}
at_page() { wait_modal online::COnlineMainManager "${1:-30}"; }
last_scene() { grep '^scene ' "$ui_trace" | tail -n1 | cut -d' ' -f2; }
at_start_menu() {
  wait_modal CStartupVSOnlineDialog "${1:-30}" || return 1
  sleep 1.5
}

# --- the steps of one player ---------------------------------------------------------
# Each step prints its check and answers 1 when the run cannot go on. $tag
# names the shots (a01-… alone, p-a-…/p-b-… for the pair).
step_logos_title() {
  local tag=$1
  sleep 0.5
  shot "${tag}01-logos"
  if ! wait_modal CStartupTitleDialog 90; then
    fail "$current: no title within 90 s of the window"
    return 1
  fi
  sleep 1
  shot "${tag}02-title"
  ui_mark
  click_at 640 360
  if at_start_menu 60; then
    steady_shot "${tag}03-start" 0.5
    pass "$current: the title dialog's loop ran, a click on it: the start menu's loop"
  else
    fail "$current: no start menu after the title's click"
    return 1
  fi
  # The screens: the logos and the title are pictures (not one colour) and
  # differ from each other in more than a tenth of the window; the start
  # menu's buttons are drawn where the title had none of them.
  local logos_colours title_colours title_diff
  logos_colours=$(shot_colours "${tag}01-logos")
  title_colours=$(shot_colours "${tag}02-title")
  title_diff=$(shot_diff "${tag}01-logos" "${tag}02-title")
  if [[ $logos_colours =~ ^[0-9]+$ && $title_colours =~ ^[0-9]+$ && $title_diff =~ ^[0-9]+$ ]] &&
    ((logos_colours > 1 && title_colours > 1 && title_diff * 10 > 1280 * 720)); then
    pass "$current: the logos (${tag}01-logos.png, $logos_colours colours) and the title (${tag}02-title.png, $title_colours colours) are two pictures ($title_diff pixels differ)"
  else
    fail "$current: the logos and the title are not two pictures (${tag}01-logos.png: ${logos_colours:-?} colours, ${tag}02-title.png: ${title_colours:-?} colours, ${title_diff:-?} pixels differ)"
  fi
  if buttons_drawn "${tag}02-title" "${tag}03-start"; then
    pass "$current: the start menu's buttons are drawn (${tag}03-start.png against ${tag}02-title.png: $drawn_note)"
  else
    fail "$current: the start menu's buttons are not drawn (${tag}03-start.png against ${tag}02-title.png: $drawn_note)"
  fi
}

# Online: the login dialog, id and password typed, Return.
step_login() {
  local tag=$1 user=$2 password=$3
  ui_mark
  click 8196
  if ! wait_modal CNetCertifyDialog 60; then
    fail "$current: going online opened no login dialog"
    return 1
  fi
  steady_shot "${tag}04-login-empty" 0.5
  xdotool type --window "$ui_window" --delay 50 "$user"
  xdotool key --window "$ui_window" Tab
  xdotool type --window "$ui_window" --delay 50 "$password"
  steady_shot "${tag}04-login" 0.3
  # The typed id and the password's mask on the screen: each text field's
  # rectangle (its ctl line) differs from the capture before the typing
  # in more pixels than a blinking caret covers.
  local field rect count changed=0 counts=""
  for field in 12288 12289; do
    rect=$(field_geometry "$field")
    [[ -n $rect ]] || continue
    count=$(crop_diff "${tag}04-login-empty" "${tag}04-login" "$rect")
    counts+=" $field:$count"
    [[ $count =~ ^[0-9]+$ ]] && ((count > 100)) && changed=$((changed + 1))
  done
  ui_mark
  xdotool key --window "$ui_window" Return
  if ((changed == 2)); then
    pass "$current: the login dialog's id and password fields show the typing (${tag}04-login.png against ${tag}04-login-empty.png, pixels changed:$counts)"
  else
    fail "$current: the login dialog's fields do not show the typing (${tag}04-login.png against ${tag}04-login-empty.png, pixels changed:${counts:- no text fields traced})"
  fi
  if wait_end 60 && [[ $ui_result == 1 ]]; then
    pass "$current: $user and its password typed, Return: the login dialog ended with OK"
  else
    fail "$current: the login dialog did not end with OK (result '$ui_result')"
    return 1
  fi
}
# The crop geometry (WxH+X+Y) of the text field ID of the running loop,
# from its ctl line.
field_geometry() {
  awk -v id="$1" '
    $1 == "modal" { depth = $2; g[depth] = "" }
    $1 == "ctl" && $2 == id && $NF == "kind=text" { g[depth] = $5 "x" $6 "+" $3 "+" $4 }
    $1 == "end" { depth = $2 - 1 }
    END { print g[depth] }' "$ui_trace"
}
# The pixels that differ between two captures inside a crop geometry.
crop_diff() { ui_ae "$1" "$2" "$3"; }
# The crop geometries (WxH+X+Y) of the visible buttons of the loop whose
# modal line came last: the ctl lines right after it; with "scene", only
# the scene's own (the online frame's buttons, 65536 on, stay the same from
# page to page).
loop_buttons() {
  awk -v scene="${1:-}" '
    $1 == "modal" { n = 0; delete g; open = 1; next }
    open && $1 == "ctl" {
      if ($7 == "vis=1" && $NF == "kind=button" && (scene == "" || $2 < 65536)) g[++n] = $5 "x" $6 "+" $3 "+" $4
      next
    }
    open && $1 == "frame" { next }
    { open = 0 }
    END { for (i = 1; i <= n; i++) print g[i] }' "$ui_trace"
}
# Whether the buttons of the loop whose modal line came last are drawn on
# capture AFTER: each button's rectangle differs from the same rectangle
# of capture BEFORE (a screen without that loop's buttons) in more than a
# tenth of its pixels; with a third argument "scene", only the scene's own
# buttons. Sets $drawn_note ("drawn/buttons").
buttons_drawn() {
  local rect count drawn=0 all=0 w h
  while read -r rect; do
    all=$((all + 1))
    w=${rect%%x*} h=${rect#*x} h=${h%%+*}
    count=$(crop_diff "$1" "$2" "$rect")
    [[ $count =~ ^[0-9]+$ ]] && ((count * 10 > w * h)) && drawn=$((drawn + 1))
  done < <(loop_buttons "${3:-}")
  drawn_note="$drawn/$all"
  ((all > 0 && drawn == all))
}
# The pixels that differ between two whole captures; nothing when they
# cannot be compared.
shot_diff() { ui_ae "$1" "$2"; }
# The number of colours of a capture.
shot_colours() { identify -format %k "$out/$1.png" 2>/dev/null; }

# The first-visit guide, dismissed; the home page; OK asks the tutorial
# question (いいえ); the next OK opens the match menu.
step_home_to_match_menu() {
  local tag=$1
  if wait_modal CMesWin 60; then
    steady_shot "${tag}05-guide" 0.5
    click_at 300 650
  else
    fail "$current: no first-visit guide over the home page"
    return 1
  fi
  if at_page 60 && [[ $(last_scene) == 1 ]]; then
    steady_shot "${tag}06-home"
    # The guide's window is gone from the home page, and the home page's
    # buttons are drawn where the login dialog had none of them.
    local guide_diff
    guide_diff=$(shot_diff "${tag}05-guide" "${tag}06-home")
    if [[ $guide_diff =~ ^[0-9]+$ ]] && ((guide_diff > 5000)) && buttons_drawn "${tag}04-login" "${tag}06-home"; then
      pass "$current: the home page's buttons are drawn (${tag}06-home.png against ${tag}04-login.png: $drawn_note), the guide's window gone ($guide_diff pixels differ from ${tag}05-guide.png)"
    else
      fail "$current: the home page is not on the screen after the guide (${tag}06-home.png: buttons drawn ${drawn_note:-?}, ${guide_diff:-?} pixels differ from ${tag}05-guide.png)"
    fi
  else
    fail "$current: no home page after the guide"
    return 1
  fi
  if [[ ${2:-} == deck ]]; then
    step_deck_editor || return 1
  fi
  ui_mark
  click 65536
  if wait_modal CYNWindow 20; then
    steady_shot "${tag}09-question" 0.5
    if buttons_drawn "${tag}06-home" "${tag}09-question"; then
      pass "$current: the question's はい and いいえ are drawn over the home page (${tag}09-question.png against ${tag}06-home.png: $drawn_note)"
    else
      fail "$current: the question's buttons are not drawn (${tag}09-question.png against ${tag}06-home.png: $drawn_note)"
    fi
    ui_mark
    click 512
    wait_end 20
  else
    fail "$current: OK on the home page asked no tutorial question"
    return 1
  fi
  ui_mark
  sleep 1
  # The time from the OK's click to the match menu's first frame (its
  # modal line), to within the 0.1 s of the polling.
  local ok_at took
  ok_at=$(smoke_now_us)
  click 65536
  smoke_until 60 ui_modal_seen online::COnlineMainManager
  took=$((($(smoke_now_us) - ok_at) / 1000))
  echo "$took" >"$out/${tag}ok-to-match-menu-ms.txt"
  if at_page 60 && [[ $(last_scene) == 34 ]]; then
    steady_shot "${tag}10-match-menu"
    pass "$current: a first-visit guide's window over the home page closed by a click, the home page (scene 1), OK: a yes/no question, いいえ, OK: the match menu (scene 34) $took ms after the click"
    if buttons_drawn "${tag}06-home" "${tag}10-match-menu" scene; then
      pass "$current: the match menu's own buttons are drawn (${tag}10-match-menu.png against ${tag}06-home.png: $drawn_note)"
    else
      fail "$current: the match menu's buttons are not drawn (${tag}10-match-menu.png against ${tag}06-home.png: $drawn_note)"
    fi
  else
    fail "$current: no match menu after いいえ and OK"
    return 1
  fi
}

# The deck editor from the home page: its first-visit guide dismissed
# (a07-deck), slot 2's card swapped for the first card of the picker's
# コスト1 strip, OK and はい to 6192 (the total below the cost limit):
# home again (a08-home-deck).
step_deck_editor() {
  ui_mark
  click 1
  if ! wait_modal CMesWin 60 || [[ $(last_scene) != 7 ]]; then
    fail "$current: the home page's 編制 opened no deck editor with its guide (scene $(last_scene))"
    return 1
  fi
  sleep 0.5
  ui_mark
  click_at 640 600
  wait_end 10 || { fail "$current: the deck editor's guide did not close"; return 1; }
  sleep 1
  hover_at 1000 120
  sleep 0.5
  shot a07-deck
  # The deck's six cards in the editor's slots: its card buttons (its
  # visible 168 x 240 buttons) hold six unlike pictures (each pair differs
  # in more than a tenth of its pixels: six cards' faces differ in a fifth
  # or more, six empty slots' in a few dozen pixels), each unlike the home
  # page (a06-home.png) there in more than a tenth of its pixels.
  local cards=() rect count alike unlike=0
  mapfile -t cards < <(awk '
    $1 == "modal" { n = 0; delete g; next }
    $1 == "ctl" && $5 == 168 && $6 == 240 && $7 == "vis=1" && $NF == "kind=button" { g[++n] = $5 "x" $6 "+" $3 "+" $4 }
    END { for (i = 1; i <= n; i++) print g[i] }' "$ui_trace")
  alike=$(alike_pairs a07-deck "${cards[@]}")
  for rect in "${cards[@]}"; do
    count=$(crop_diff a06-home a07-deck "$rect")
    [[ $count =~ ^[0-9]+$ ]] && ((count * 10 > 168 * 240)) && unlike=$((unlike + 1))
  done
  if ((${#cards[@]} == 6 && unlike == 6)) && [[ $alike == 0 ]]; then
    pass "$current: the deck editor shows six unlike cards in its slots (a07-deck.png at ${cards[*]}), each unlike a06-home.png there"
  else
    fail "$current: the deck editor does not show the deck's six cards (a07-deck.png: ${#cards[@]} card buttons, '$alike' pairs nearly alike, $unlike unlike a06-home.png)"
  fi
  # Slot 2's card (its second ctl line: the first is the slot's small
  # button) opens the picker; the cost pull-down's コスト1 (row 10); the
  # strip's first card goes into slot 2.
  click 262147 2 || { fail "$current: no slot 2 in the deck editor's trace"; return 1; }
  sleep 0.8
  hover_at 480 120
  sleep 0.3
  ui_mark
  click 5242881
  if ! wait_modal CPullDownWindow 20; then
    fail "$current: the picker's cost pull-down did not open"
    return 1
  fi
  sleep 0.3
  ui_mark
  click 5246988
  wait_end 10 || { fail "$current: the pull-down's コスト1 did not close it"; return 1; }
  sleep 0.8
  hover_at 272 376
  sleep 0.3
  click_at 272 376
  sleep 1
  hover_at 1000 120
  sleep 0.3
  ui_mark
  click 65536
  if ! wait_modal CYNWindow 20; then
    fail "$current: OK in the deck editor asked nothing (6192)"
    return 1
  fi
  sleep 0.3
  ui_mark
  click 256
  if at_page 60 && [[ $(last_scene) == 1 ]]; then
    steady_shot a08-home-deck
    pass "$current: the deck editor (scene 7, a07-deck.png): slot 2's card, the pull-down's コスト1, the strip's first card, OK, はい: the home page again (scene 1, a08-home-deck.png)"
    # The home page shows the new deck: a08-home-deck.png differs from
    # a06-home.png, and only in slot 2's card, the third of the page's deck
    # row (cards 90 x 128, 98 apart, the first 130 right of and 162 below
    # the corner of the 編制 tab, the home page's ctl 1).
    local tab_x tab_y slot box
    read -r tab_x tab_y < <(awk '$1 == "ctl" && $2 == 1 { x = $3; y = $4 } END { print x, y }' "$ui_trace")
    slot="90x128+$((tab_x + 130 + 2 * 98))+$((tab_y + 162))"
    box=$(changed_box a06-home a08-home-deck)
    if [[ -n $tab_x && -n $box && $box != none ]] && box_inside "$box" "$slot"; then
      pass "$current: the home page shows the new deck (a08-home-deck.png differs from a06-home.png only in $box, inside slot 2's card $slot)"
    else
      fail "$current: the home page does not show the new deck alone (a08-home-deck.png against a06-home.png: '${box:-?}' differs, slot 2's card at $slot)"
    fi
  else
    fail "$current: no home page after the deck editor's OK and はい"
    return 1
  fi
}

# The war council (its OK) into the battle after its opening.
step_council_to_battle() {
  local tag=$1 council=$2 battle=$3 limit=${4:-90}
  if ! wait_modal battle::CCouncilSceneManager "$limit"; then
    fail "$current: no war council"
    return 1
  fi
  sleep 1
  steady_shot "$council" 0.5
  ui_mark
  click 66560
  if wait_end 30; then
    # The battle's opening plays; the battle itself runs no modal loop, and
    # its trace line says when it takes input.
    wait_trace battle ready 90 || fail "$current: the battle took no input within 90 s of the council's end"
    steady_shot "$battle"
    if ui_same "$council" "$battle"; then
      fail "$current: the screen after the council's OK is still the council ($battle.png)"
      return 1
    fi
    pass "$current: the war council's loop ($council.png), OK: the battle took input (\"battle ready\"; $battle.png is not the council's capture)"
  else
    fail "$current: the council's OK did not end it"
    return 1
  fi
}

# From the home page with the match menu: Cancel, Cancel, the dark fade to
# the start menu (SHOT), quit, はい: exit 0 and one Close.
step_leave_and_quit() {
  local name=$1 shot_name=$2
  use "$name"
  ui_mark
  click 65537
  at_page 30 && ui_mark && click 65537
  if at_start_menu 60; then
    steady_shot "$shot_name"
    pass "$name: Cancel, Cancel: the dark fade back to the start menu ($shot_name.png)"
  else
    fail "$name: no start menu after leaving the online mode"
    return 1
  fi
  ui_mark
  click 8198
  wait_modal CYNWindow 20 && sleep 0.5 && click 256
  smoke_wait_exit "${p_pid[$name]}" 30
  local closes
  closes=$(texts | grep -cx Close)
  if [[ $rc == 0 && $closes == 1 ]]; then pass "$name: quit, はい: exit 0 and one Close"; else
    fail "$name: quit: exit $rc, $closes Close lines"
    return 1
  fi
}

# The battle reads the pointer through the global query, which only plain
# XTest moves update (not xdotool's --window moves): its drags and right
# clicks move the pointer in screen coordinates, from the window's origin.
screen_at() {
  local g
  g=$(xwininfo -id "$ui_window")
  echo "$(($(awk '/Absolute upper-left X/ {print $4}' <<<"$g") + $1)) $(($(awk '/Absolute upper-left Y/ {print $4}' <<<"$g") + $2))"
}
# A box dragged from X0 Y0 to X1 Y1 with the left button (the battle's
# selection), in steps, then a right click at X Y (the order).
select_and_order() {
  local x0=$1 y0=$2 x1=$3 y1=$4 x=$5 y=$6 i steps=8
  # shellcheck disable=SC2046  # "X Y"
  xdotool mousemove $(screen_at "$x0" "$y0") sleep 0.2 mousedown 1
  for ((i = 1; i <= steps; i++)); do
    # shellcheck disable=SC2046
    xdotool mousemove $(screen_at $((x0 + (x1 - x0) * i / steps)) $((y0 + (y1 - y0) * i / steps))) sleep 0.05
  done
  xdotool mouseup 1
  sleep 0.5
  # shellcheck disable=SC2046
  xdotool mousemove $(screen_at "$x" "$y") sleep 0.2 click 3
}
# The player's army ordered in the battle: the first unit's card in the
# lower command window selects it, a box dragged around the army where the
# camera opened, a right click ahead; the order is the battle's own trace
# line for the command it left ("battle ordered 1", a move, or 5, an
# attack), shot as SHOT.
order_army() {
  local shot_name=$1 type
  ui_mark
  # shellcheck disable=SC2046  # "X Y"
  xdotool mousemove $(screen_at 178 580) sleep 0.2 click 1
  sleep 0.5
  select_and_order 440 160 840 500 640 110
  if ! wait_trace battle "ordered (1|5)" 30; then
    shot "$shot_name"
    fail "$current: the selection and the right click left no move or attack command of the player's (its lines: $(grep '^battle ordered ' "$ui_trace" | tr '\n' ' '); $shot_name.png)"
    return 1
  fi
  type=$(ui_last_trace battle "ordered (1|5)")
  steady_shot "$shot_name"
  pass "$current: a unit selected and ordered: the battle took a $([[ $type == 1 ]] && echo move || echo attack) command of the player's (\"battle ordered $type\"; $shot_name.png)"
}

# The secret plan that the war council chose, started with Return in the
# battle: its movie window plays the plan's movie through the program's
# movie player and the real decoder. The capture while it plays (SHOT,
# TAGmovie) must show a frame of it: the code strip of the sample's movies,
# read in the movie's place, names a frame between the positions the
# window traced before and after the capture ("movie playing" or "at", and
# the next "at", "ended" or "skipped").
step_plan_movie() {
  local tag=$1 before after code crop
  ui_mark
  xdotool key --window "$ui_window" Return
  if ! wait_trace movie playing 60; then
    shot "${tag}14-movie"
    fail "$current: Return in the battle played no secret-plan movie within 60 s (movie lines: $(grep '^movie ' "$ui_trace" | tr '\n' ' '); ${tag}14-movie.png)"
    return 1
  fi
  before=$(ui_last_trace movie playing)
  ui_mark
  shot "${tag}14-movie"
  if ! wait_trace movie "(at|ended|skipped)" 60; then
    fail "$current: the plan's movie traced nothing after its first frame"
    return 1
  fi
  after=$(ui_last_trace movie "(at|ended|skipped)")
  # The sample's movies run at 15 frames a second; a frame's code is its
  # number in the file.
  local lo=$((before * 15 / 1000 - 1)) hi=$((after * 15 / 1000 + 1)) place codes="" found=""
  for place in "${movie_places[@]}"; do
    crop="$out/${tag}14-movie-crop-$place.png"
    convert "$out/${tag}14-movie.png" -crop "$place" +repage "$crop"
    code=$("$mkmovie_tool" --read-codes "$crop" | awk '{print $2}')
    codes+=" $place:$code"
    [[ $code =~ ^[0-9]+$ ]] && ((code >= lo && code <= hi)) && found="$code at $place"
  done
  if [[ -n $found ]]; then
    pass "$current: Return in the battle: the secret plan's movie on the screen (${tag}14-movie.png shows its frame $found, between the traced positions $before and $after ms)"
  else
    fail "$current: the capture of the plan's movie (${tag}14-movie.png) reads the frame codes$codes, none of $lo..$hi (positions $before..$after ms)"
  fi
  wait_trace movie closed 60 || fail "$current: the plan's movie window did not close"
}

# After a versus battle, until the home page with the match menu (scene
# 34): notices and guides (CMesWin) are clicked away, the result view (36)
# and the fame change (39) are shot and left with OK, the card draw (37)
# takes the first offer (はい to its question). Shots p-NAME-result,
# -fame, -draw, -back.
modal_after_battle() { ui_new_lines | grep -qE '^modal [0-9]+ (CMesWin|online::COnlineMainManager)$'; }
step_after_battle() {
  local name=$1 deadline=$((SECONDS + ${2:-600})) class scene seen=""
  use "$name"
  while ((SECONDS < deadline)); do
    if ! smoke_until $((deadline - SECONDS)) modal_after_battle; then break; fi
    class=$(ui_new_lines | grep -m1 -oE '^modal [0-9]+ (CMesWin|online::COnlineMainManager)$' | cut -d' ' -f3)
    wait_modal "$class" 5
    if [[ $class == CMesWin ]]; then
      sleep 0.5
      ui_mark
      click_at 640 600
      continue
    fi
    scene=$(last_scene)
    case $scene in
      36)
        steady_shot "p-$name-result" 1
        seen+=" result"
        ui_mark
        click 65536
        ;;
      39)
        # The fame counts up; OK shows when it is done.
        steady_shot "p-$name-fame" 3
        seen+=" fame"
        ui_mark
        click 65536
        ;;
      37)
        # Its first-visit guide, then the offers.
        if wait_modal CMesWin 10; then
          sleep 0.5
          click_at 640 600
        fi
        sleep 2
        ui_mark
        click 16
        if wait_modal CYNWindow 30; then
          sleep 0.5
          ui_mark
          click 256
          sleep 3
          steady_shot "p-$name-draw"
          seen+=" draw"
        else
          fail "$name: the card draw's first offer asked nothing"
          return 1
        fi
        ;;
      34)
        steady_shot "p-$name-back"
        if [[ $seen == *result*fame* ]]; then
          pass "$name: after the battle:$seen (p-$name-result.png, p-$name-fame.png and the draw's p-$name-draw.png when shown), back home with the match menu (p-$name-back.png)"
        else
          fail "$name: back home with the match menu (p-$name-back.png) without the result view and the fame change (seen:$seen)"
        fi
        return 0
        ;;
      *) ui_mark ;;
    esac
  done
  shot "p-$name-stuck"
  fail "$name: no home page with the match menu after the battle (seen:$seen; p-$name-stuck.png)"
  return 1
}

# SIGTERM to player NAME's run: exit 0 within LIMIT seconds, one Close and
# no sanitizer report.
sigterm_player() {
  local name=$1 place=$2 limit=${3:-20}
  use "$name"
  local started took report closes
  started=$(smoke_now_us)
  kill -TERM "${p_pid[$name]}"
  smoke_wait_exit "${p_pid[$name]}" "$limit"
  took=$((($(smoke_now_us) - started) / 1000))
  closes=$(texts | grep -cx Close)
  report=$(grep -m1 -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$out/$name.stderr")
  if [[ $rc == 0 && $closes == 1 && -z $report ]]; then
    pass "$name: SIGTERM $place ends the program: exit 0 after $took ms, one Close, no sanitizer report"
  else
    fail "$name: SIGTERM $place: exit $rc after $took ms, $closes Close lines${report:+, $report}"
  fi
}

# --- alone -------------------------------------------------------------------------
alone() {
  smoke_start_display_as alone_display
  p_display[alone]=$alone_display
  if ! start_player alone "${hosts[1]}"; then
    fail "alone: no window and \"begin openning\" within 90 s (see $out/alone.stderr)"
    return 1
  fi
  local deck_before
  deck_before=$(control '{"op":"state","user":"test1"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["deck"])')
  step_logos_title a || return 1
  step_login a test1 pass1 || return 1
  if ((short)); then
    step_home_to_match_menu a || return 1
  else
    step_home_to_match_menu a deck || return 1
  fi
  ui_mark
  click 101
  step_council_to_battle a a11-council a12-battle || return 1
  order_army a13-ordered
  if ((short)); then
    # FULL_RUN_IN_BATTLE=CMD (tools/bench/battle-frame-xvfb.sh): CMD PID
    # TRACE runs here, in the practice battle, with the program's process.
    if [[ -n ${FULL_RUN_IN_BATTLE:-} ]]; then
      $FULL_RUN_IN_BATTLE "$(pgrep -P "${p_pid[alone]}" -x orvex | head -n1)" "$ui_trace"
    fi
    sigterm_player alone "in the practice battle"
    return 0
  fi
  # The mini-map's skip button: in practice the general retreat, whose
  # question (6197) runs a yes/no window in a modal loop of its own.
  ui_mark
  click_at 1184 662
  if ! wait_modal CYNWindow 30; then
    shot a14-retreat
    fail "alone: the mini-map's skip button asked nothing (a14-retreat.png)"
    return 1
  fi
  steady_shot a14-retreat 0.5
  ui_mark
  click 256
  wait_end 10 || fail "alone: はい did not answer the retreat question"
  # The end's cut-ins play before the battle's end line.
  sleep 1.5
  shot a15-defeat
  if at_page 300 && [[ $(last_scene) == 34 ]]; then
    steady_shot a16-back
    pass "alone: the general retreat (a14-retreat.png), はい: the defeat (a15-defeat.png); back in the online mode on the match menu (a16-back.png)"
  else
    fail "alone: no online mode after the general retreat"
    return 1
  fi
  local ends line
  ends=$(texts | grep -c '^battle end: ')
  line=$(texts | grep -m1 '^battle end: ')
  echo "$line" >"$out/alone-battle-end.txt"
  # The player is side 0 in practice; the computer's side wins. The
  # player's side counts every command its clicks left (their trace lines:
  # the selection's stop, the order's move).
  local clicked
  clicked=$(grep -c '^battle ordered ' "$ui_trace")
  if [[ $ends == 1 && $line =~ ^battle\ end:\ mode\ 5\ .*winner\ 0,1\ .*commands\ ([0-9]+),[0-9]+$ ]] &&
    ((clicked >= 1 && BASH_REMATCH[1] >= clicked)); then
    pass "alone: one battle end line, mode 5, the computer's side the winner, the $clicked commands of the player's clicks among its own ($line)"
  else
    fail "alone: $ends battle end lines, '$line' (one, mode 5, winner 0,1 and at least the $clicked commands of the player's clicks expected)"
  fi
  step_leave_and_quit alone a17-start-again || return 1
  local methods deck_after
  methods=$(service_methods | tr '\n' ' ')
  echo "service calls: $methods" >"$out/alone-service-calls.txt"
  deck_after=$(control '{"op":"state","user":"test1"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["deck"])')
  if [[ $deck_after != "$deck_before" && $methods =~ \.editUserDeck\ .*\.getMatchMenu\ .*\.getUserSecretPlan\ .*\.getMatchMenu\  ]]; then
    pass "alone: the service saved the new deck (editUserDeck) before the practice's calls (the match menu, the council's plans, the match menu again); deck $deck_before -> $deck_after"
  else
    fail "alone: service: deck $deck_before -> $deck_after, calls: $methods"
  fi
}

# --- the tutorial ------------------------------------------------------------------
# test2 alone: はい to the tutorial question; the advisor's word, the war
# council's three talks and its OK; the battle's first lessons (the
# advisor's messages, each a "battle advice" trace line, clicked on);
# Return plays the secret plan's movie (step_plan_movie); the mini-map's
# 中断 button and はい to the retreat question, the closing advice; back
# in the online mode SIGTERM ends the program.
# Clicks the advisor's message that the battle traced last (its message
# window running), when it is the one with this id ("" for any).
advice_clicked() {
  local id=$1 shot_name=${2:-}
  wait_trace battle advice 90 || return 1
  [[ -z $id || $(ui_last_trace battle advice) == "$id" ]] || return 1
  wait_modal CMesWin 30 || return 1
  sleep 0.8
  [[ -n $shot_name ]] && shot "$shot_name"
  ui_mark
  click_at 640 600
  wait_end 30
}
tutorial() {
  smoke_start_display_as tutorial_display
  p_display[tutorial]=$tutorial_display
  if ! start_player tutorial "${hosts[1]}"; then
    fail "tutorial: no window and \"begin openning\" within 90 s (see $out/tutorial.stderr)"
    return 1
  fi
  step_logos_title t || return 1
  step_login t test2 pass2 || return 1
  if ! wait_modal CMesWin 60; then
    fail "$current: no first-visit guide over the home page"
    return 1
  fi
  sleep 0.5
  click_at 300 650
  at_page 60 || { fail "$current: no home page after the guide"; return 1; }
  sleep 1
  ui_mark
  click 65536
  if ! wait_modal CYNWindow 20; then
    fail "$current: OK on the home page asked no tutorial question"
    return 1
  fi
  sleep 0.5
  ui_mark
  click 256
  # The advisor's word before the tutorial battle; the council's three
  # talks (advices too), which its first frame starts: their lines may come
  # before the council's own modal line.
  wait_end 20 && wait_modal CMesWin 60 && sleep 1 && ui_mark && click_at 640 600 && wait_end 30
  local talk
  for talk in 1 2 3; do
    if ! advice_clicked ""; then
      fail "$current: the war council's talk $talk did not come"
      return 1
    fi
  done
  council_up() { grep -q '^modal [0-9]* battle::CCouncilSceneManager$' "$ui_trace"; }
  if ! smoke_until 30 council_up; then
    fail "$current: はい to the tutorial question led to no war council"
    return 1
  fi
  sleep 1
  steady_shot t05-council 0.5
  ui_mark
  click 66560
  wait_end 30 || { fail "$current: the council's OK did not end it"; return 1; }
  wait_trace battle ready 90 || { fail "$current: the tutorial battle took no input"; return 1; }
  # The first lessons: the first is advice 0 on the tutorial's map
  # (message 6357), the last of the eight 6411.
  if ! advice_clicked 6357 t06-lesson; then
    shot t06-lesson
    fail "$current: the tutorial battle gave no first lesson (advice 6357; t06-lesson.png)"
    return 1
  fi
  local n
  for n in 2 3 4 5 6 7 8; do
    advice_clicked "" || { fail "$current: lesson $n did not come"; return 1; }
  done
  if [[ $(ui_last_trace battle advice) == 6411 ]]; then
    pass "$current: はい to the tutorial question, the council (t05-council.png), the first lesson (t06-lesson.png) and the seven after it to 6411"
  else
    fail "$current: the eighth lesson is $(ui_last_trace battle advice), not 6411"
  fi
  # The last lesson's pointer stays on the first unit's card until the
  # player selects it; the battle takes no other input until then.
  sleep 1
  # shellcheck disable=SC2046  # "X Y"
  xdotool mousemove $(screen_at 178 580) sleep 0.2 click 1
  sleep 3
  step_plan_movie t
  ui_mark
  click_at 1184 662
  if ! wait_modal CYNWindow 30; then
    shot t15-retreat
    fail "$current: the mini-map's 中断 button asked nothing (t15-retreat.png)"
    return 1
  fi
  steady_shot t15-retreat 0.5
  ui_mark
  click 256
  # Back in the online mode a notice (its message window) comes over the
  # home page first.
  if advice_clicked 6353 t16-closing && wait_modal CMesWin 120 && sleep 0.8 && ui_mark && click_at 640 600 &&
    at_page 60; then
    steady_shot t17-back
    pass "$current: 中断 (t15-retreat.png), はい: the closing advice (t16-closing.png), back in the online mode (t17-back.png)"
  else
    fail "$current: no closing advice (6353) and online mode after はい to the retreat"
    return 1
  fi
  sigterm_player tutorial "after the tutorial"
}

# --- two players -------------------------------------------------------------------
pair() {
  # The matching phases wait for the other side at the service: long
  # enough for two sanitizer builds on a loaded machine.
  # The forfeit time (462, ms of battle time left) is raised so that the
  # mini-map's skip button offers the forfeit from the first turn.
  control '{"op": "set", "knob": "tuning", "method": null, "value": {"391": 30000, "395": 30000, "462": 100000000}}' >/dev/null
  pair_fame_a=$(control '{"op":"state","user":"test1"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["fame"])')
  pair_fame_b=$(control '{"op":"state","user":"test2"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["fame"])')
  smoke_start_display_as a_display
  smoke_start_display_as b_display
  p_display[a]=$a_display
  p_display[b]=$b_display
  start_player a "${hosts[1]}" || { fail "pair: A's window did not come up (see $out/a.stderr)"; return 1; }
  start_player b "${hosts[2]}" || { fail "pair: B's window did not come up (see $out/b.stderr)"; return 1; }
  local who user
  for who in a b; do
    use "$who"
    user=test1
    [[ $who == b ]] && user=test2
    step_logos_title "p-$who-" && step_login "p-$who-" "$user" "pass${user#test}" &&
      step_home_to_match_menu "p-$who-" || return 1
  done
  # Versus on both, A first.
  use a
  ui_mark
  click 100
  sleep 3
  shot p-a-matching
  use b
  ui_mark
  click 100
  # Matched: the matching animation, then the war council on both. The
  # council ends when both sides have given their OK.
  local at_council=1
  for who in a b; do
    use "$who"
    if wait_modal battle::CCouncilSceneManager 180; then
      steady_shot "p-$who-council" 3
    else
      fail "$who: no war council after versus (not matched?)"
      at_council=0
    fi
  done
  ((at_council)) || return 1
  # Each side presses OK until its council ends: the first press sends the
  # confirmation, and the council then waits, polling, for the other
  # side's (a press while it waits does nothing).
  for who in a b; do
    use "$who"
    ui_mark
  done
  local deadline=$((SECONDS + 180)) open_councils=2
  while ((open_councils > 0 && SECONDS < deadline)); do
    open_councils=0
    for who in a b; do
      use "$who"
      ui_ended_since_mark && continue
      open_councils=$((open_councils + 1))
      click 66560
    done
    sleep 2
  done
  for who in a b; do
    use "$who"
    if wait_end 5; then
      wait_trace battle ready 90 || fail "$who: the battle took no input within 90 s of the council's end"
      steady_shot "p-$who-battle"
      if ui_same "p-$who-council" "p-$who-battle"; then
        fail "$who: the screen after both OKs is still the council"
      else
        pass "$who: matched (p-a-matching.png), the war council (p-$who-council.png), both OKs: the versus battle (p-$who-battle.png)"
      fi
    else
      fail "$who: the council did not end within 180 s of pressing its OK (p-$who-council.png)"
    fi
  done
  for who in a b; do
    use "$who"
    grep -q "online battle ended abnormally\|peer packet refused\|out of step" <(texts) &&
      fail "$who: $(texts | grep -m1 "online battle ended abnormally\|peer packet refused\|out of step")"
  done
  # The battle's frames while both peers play: each program's frame lines
  # over the wall time of the orders below.
  local frames_a0 frames_b0 frames_at
  frames_a0=$(use a && ui_frames)
  frames_b0=$(use b && ui_frames)
  frames_at=$(smoke_now_us)
  # Each side orders its army.
  for who in a b; do
    use "$who"
    order_army "p-$who-ordered"
  done
  # B forfeits: the mini-map's skip button (its place at 1280 x 720: the
  # window's lower right corner less the margins), 6198 in the battle's own
  # yes/no window (no modal loop: the battle runs on), はい (its left
  # button, where the popup opens at this size); the battle ends.
  local frames_a1 frames_b1 frames_ms
  frames_a1=$(use a && ui_frames)
  frames_b1=$(use b && ui_frames)
  frames_ms=$((($(smoke_now_us) - frames_at) / 1000))
  if ((frames_a1 > frames_a0 && frames_b1 > frames_b0)); then
    echo "battle frames over $frames_ms ms: A $((frames_a1 - frames_a0)) ($((frames_ms * 10 / (frames_a1 - frames_a0))) tenths of a ms each), B $((frames_b1 - frames_b0)) ($((frames_ms * 10 / (frames_b1 - frames_b0))) tenths of a ms each)" >"$out/pair-battle-frames.txt"
    pass "pair: both battles present frames while both play ($(cat "$out/pair-battle-frames.txt"))"
  else
    fail "pair: a battle presented no frame during the orders (A $frames_a0 -> $frames_a1, B $frames_b0 -> $frames_b1)"
  fi
  use b
  # A's order has reached B (its trace line for a command of the peer's,
  # which may have come before B's own order), so the battle ends with a
  # command from each side.
  peer_command_received() { grep -q '^battle received ' "$ui_trace"; }
  smoke_until 60 peer_command_received || fail "b: A's order did not reach B within 60 s"
  click_at 1184 662
  # The question's window runs no modal loop: its own trace line says it
  # opened.
  if ! wait_trace battle asked 30; then
    shot p-b-forfeit
    fail "b: the mini-map's skip button asked nothing within 30 s (p-b-forfeit.png)"
    return 1
  fi
  steady_shot p-b-forfeit 0.5
  if ui_same p-b-ordered p-b-forfeit; then
    fail "b: the forfeit question is not on the screen (p-b-forfeit.png)"
    return 1
  fi
  click_at 605 668
  if ! wait_trace battle answered 10 || [[ $(ui_last_trace battle answered) != 1 ]]; then
    shot p-b-no-answer
    fail "b: the click on はい did not answer the forfeit question yes (p-b-no-answer.png)"
    return 1
  fi
  # The end's cut-ins play before the battle's end line.
  sleep 1.5
  shot p-b-defeat
  use a
  shot p-a-victory
  use b
  battle_ended() { texts | grep -q '^battle end: '; }
  if smoke_until 90 battle_ended; then
    use a
    smoke_until 60 battle_ended
    pass "b: the mini-map's skip button asks (p-b-forfeit.png), はい: the battle ends, B's defeat (p-b-defeat.png), A's victory (p-a-victory.png)"
  else
    shot p-b-no-end
    fail "b: はい to the forfeit question did not end the battle (p-b-no-end.png)"
    return 1
  fi
  step_after_battle a || return 1
  step_after_battle b || return 1
  # Both programs ended the same battle.
  local line_a line_b
  line_a=$(use a && texts | grep -m1 '^battle end: ')
  line_b=$(use b && texts | grep -m1 '^battle end: ')
  echo "A: $line_a" >"$out/pair-battle-end.txt"
  echo "B: $line_b" >>"$out/pair-battle-end.txt"
  local ends_a ends_b
  ends_a=$(use a && texts | grep -c '^battle end: ')
  ends_b=$(use b && texts | grep -c '^battle end: ')
  if [[ $ends_a == 1 && $ends_b == 1 && $line_a == "$line_b" ]] &&
    [[ $line_a =~ winner\ ([01]),([01]).*commands\ ([0-9]+),([0-9]+)$ ]] &&
    ((BASH_REMATCH[1] + BASH_REMATCH[2] == 1 && BASH_REMATCH[3] >= 1 && BASH_REMATCH[4] >= 1)); then
    pass "pair: one equal battle end line in both logs, one winner, commands from each side ($line_a)"
  else
    fail "pair: battle end lines differ or lack a winner or a side's command (A: '$line_a' x$ends_a, B: '$line_b' x$ends_b)"
  fi
  local who bad
  for who in a b; do
    use "$who"
    bad=$(texts | grep -m1 "online battle ended abnormally\|peer packet refused\|out of step")
    [[ -z $bad ]] || fail "$who: $bad"
  done
  local replay_a replay_b
  replay_a=$(find "${p_tree[a]}/documents" -name Replay0.OVX | head -n1)
  replay_b=$(find "${p_tree[b]}/documents" -name Replay0.OVX | head -n1)
  if [[ -n $replay_a && -n $replay_b ]] && replays_agree "$replay_a" "$replay_b"; then
    pass "pair: the two Replay0.OVX agree in the delayed command rings, their write indexes and the final step"
  else
    fail "pair: the replays differ or are missing ('$replay_a', '$replay_b')"
  fi
  # The service: both matches' calls, both end reports, A's fame up and B's down.
  local calls fame_a fame_b
  calls=$(service_methods | tr '\n' ' ')
  echo "service calls: $calls" >"$out/pair-service-calls.txt"
  fame_a=$(control '{"op":"state","user":"test1"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["fame"])')
  fame_b=$(control '{"op":"state","user":"test2"}' | /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["fame"])')
  echo "fame: test1 $pair_fame_a -> $fame_a, test2 $pair_fame_b -> $fame_b" >"$out/pair-service-state.txt"
  local makes ends
  makes=$(grep -o 'makeUserMatch ' <<<"$calls" | wc -l)
  ends=$(grep -o 'endUserMatch ' <<<"$calls" | wc -l)
  if ((makes >= 2 && ends == 2 && fame_a > pair_fame_a && fame_b < pair_fame_b)); then
    pass "pair: the service took $makes makeUserMatch and both endUserMatch calls; fame test1 $pair_fame_a -> $fame_a, test2 $pair_fame_b -> $fame_b"
  else
    fail "pair: service: $makes makeUserMatch, $ends endUserMatch, fame test1 $pair_fame_a -> $fame_a, test2 $pair_fame_b -> $fame_b"
  fi
  step_leave_and_quit a p-a-start-again
  step_leave_and_quit b p-b-start-again
}

# DEBUG_PARTS="pair" runs only that part (for working on one).
parts=(alone)
((short)) || parts+=(tutorial pair)
[[ -n ${DEBUG_PARTS:-} ]] && read -ra parts <<<"$DEBUG_PARTS"
for part in "${parts[@]}"; do
  echo "-- $part at $SECONDS s"
  "$part" || fail "$part: stopped; its later steps need what failed"
done
kill -TERM "$svc_pid" 2>/dev/null
smoke_wait_exit "$svc_pid" 20

echo "artifacts in $out"
((failures == 0)) || echo "$failures check(s) failed"
smoke_end
