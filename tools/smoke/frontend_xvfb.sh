#!/usr/bin/env bash
# shellcheck disable=SC2317  # the groups run by name (group_$g)
# The front end on a virtual X display: the program started through
# tools/run/run.sh over a tree of the run's own, driven with xdotool through
# the UI trace from the logos to the quit question.
#
#   tools/smoke/frontend_xvfb.sh BUILD_DIR [--short]
#
# One PASS or FAIL line per check; PNGs, logs and the trace stay in
# BUILD_DIR/smoke-frontend/. The checks come in groups (the functions
# group_*), run in the order of $groups on one program run; a group starts
# where the previous one left the program (the start menu) and leaves it
# there, so a new group is one function and one name in the list
# (DEBUG_GROUPS="logos title chooser" runs only those, for working on one).
# Then, on the same display, the movie window's group runs the battle's
# movie tool (DEBUG_GROUPS="movie" runs it alone).
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Starts BUILD_DIR/app/orvex through tools/run/run.sh over a tree of its own
(mkdata presets, windowed 1280x720, the sample install of BUILD_DIR) on a
virtual X display (Xvfb 1920x1080 with openbox) with the UI trace on, and
drives it with xdotool: logos, title, start menu (hover), option menu, book
page (the link's opener), settings (tabs, a slider drag, Cancel keeps
sdata.ovx), the screen-mode chooser (Cancel, then 1024x576 windowed), the
quit question (No, then Yes: exit 0 and one Close), and a second run
ended by SIGTERM at the start menu (exit 0 within 5 s, one Close, no
sanitizer report). Without --short also the inputs that must change
nothing, the way back to 1280x720, the local service on per-run loopback
addresses, going online (the login typed, the home page, Cancel back to
the start menu; the service's request log holds the login chain in
order), and a third run ended by SIGTERM at the title. Then the
battle's movie window (orvex-movie-window --window, plan 12): the band,
the movie playing with rising frame codes, a click ending a skippable
sequence; without --short a click that does not end an unskippable one
and the stills with movies off. PNGs, logs and the trace stay in
BUILD_DIR/smoke-frontend/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"
# shellcheck source=tools/smoke/lib/ui.sh
source "$here/lib/ui.sh"
# shellcheck source=tools/smoke/lib/loopback.sh
source "$here/lib/loopback.sh"
# shellcheck source=tools/smoke/lib/regions.sh
source "$here/lib/regions.sh"

smoke_short_args frontend_xvfb.sh "$@"
orvex="$build/app/orvex"
mkdata="$build/tools/mkdata/mkdata"
hosts_tool="$build/tests/support/orvex-loopback-hosts"
run_sh="$here/../run/run.sh"
smoke_need_tools xdotool xwininfo import compare convert curl
smoke_need_built "$orvex" "$mkdata" "$hosts_tool" "$build/tools/movies/orvex-movie-window" "$build/tools/mkmovie/mkmovie" \
  "$build/tools/pixdiff/orvex-pixdiff"
[[ -f $build/sample/install/resfiles_00.bin && -d $build/sample/service && -d $build/sample/install/movie ]] || { echo "FAIL: no sample tree in $build/sample (build sample_data)"; exit 1; }

smoke_begin "$build/smoke-frontend"
unset LC_ALL ORVEX_MSGBOX_ANSWER ORVEX_PORTABLE_KERNELS SDL_VIDEODRIVER ORVEX_PRESENTER
export SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
smoke_start_display

# --- the tree and the program ------------------------------------------------
# A run's tree $1: presets and user folders from mkdata; the install
# folder is the build's (laying one out anew takes a minute in a sanitizer
# build). Sets $tree, and $log and $sdata in it.
lay_out_tree() {
  tree=$1
  log="$tree/documents/Hollowick/OrvexVS/LOG/Orvex.log"
  sdata="$tree/documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx"
  "$mkdata" --out "$tree" --only user-folders --screen windowed >"$out/mkdata-$(basename "$tree").log" 2>&1 &&
    rm -rf "$tree/install" && cp -a "$build/sample/install" "$tree/install" &&
    cp -a "$build/sample/service" "$tree/service"
}
if ! lay_out_tree "$out/tree"; then
  echo "FAIL: the run's tree could not be laid out (see $out/mkdata-tree.log)"
  exit 1
fi
trace="$out/trace.txt"
# The book page's opener: records its arguments, one a line.
opener="$out/opener.sh"
cat >"$opener" <<OPENER
#!/bin/sh
printf '%s\n' "\$@" >>"$out/opener.txt"
OPENER
chmod +x "$opener"

texts() { cut -f2- "$log" 2>/dev/null; }
run_pid=""
# Starts a run (run.sh's arguments after the tree); sets $run_pid, and
# $win once the window is up. The short set needs no service.
start_program() {
  local name=$1
  shift
  rm -f "$log" "$trace"
  ORVEX_UI_TRACE=$trace ORVEX_UI_TRACE_FRAMES=1 ORVEX_URL_OPENER=$opener "$run_sh" "$build" "$tree" "$@" \
    >"$out/$name.stdout" 2>"$out/$name.stderr" &
  run_pid=$!
  pids+=("$run_pid")
  win=""
  smoke_until 60 window_up || return 1
  ui_begin "$trace" "$win"
}
window_up() {
  texts | grep -qx "begin openning" || return 1
  win=$(xdotool search --onlyvisible --classname HV_VENDARIKOSQX_FRAMEWINDOW 2>/dev/null | head -n1)
  [[ -n $win ]]
}
# The window again after a display-mode change (it may be a new one).
find_window() {
  smoke_until 10 window_up || return 1
  ui_window=$win
}
# Moves the pointer where no control is (the title's top-left).
park() { hover_at 4 4; }

# --- what a capture shows --------------------------------------------------------
# Regions are taken from the trace (where the program says its controls
# are) or from the capture's own size, never from fixed pictures: the
# sample's pictures may change, what a screen is for does not.
# "X Y W H" of control ID's NTH ctl line of the innermost running loop.
ctl_rect() {
  awk -v id="$1" -v nth="${2:-1}" '
    $1 == "modal" { depth = $2; n[depth] = 0; r[depth] = "" }
    $1 == "ctl" && $2 == id { if (++n[depth] == nth) r[depth] = $3 " " $4 " " $5 " " $6 }
    $1 == "end" { depth = $2 - 1 }
    END { print r[depth] }' "$ui_trace"
}
# The visible controls of the innermost running loop as crop geometries
# WxH+X+Y, one a line (the last ctl line of each id).
ctl_visible() {
  awk '
    $1 == "modal" { depth = $2; m[depth] = "" }
    $1 == "ctl" && $7 == "vis=1" && $5 > 0 && $6 > 0 { m[depth] = m[depth] $2 " " $5 "x" $6 "+" $3 "+" $4 "\n" }
    $1 == "end" { depth = $2 - 1 }
    END { printf "%s", m[depth] }' "$ui_trace" | awk '{ g[$1] = $2; if (!($1 in o)) o[$1] = ++k } END { for (i in o) print o[i], g[i] }' |
    sort -n | cut -d' ' -f2
}
# The number of colours in region GEOM of capture NAME.
colours() { "$build/tools/pixdiff/orvex-pixdiff" colours "$out/$1.png" "$2" 2>>"$out/pixdiff.log"; }
# Whether region GEOM_A of capture A equals region GEOM_B (GEOM_A) of B.
same_region() {
  if [[ -z ${4:-} || $4 == "$3" ]]; then
    ui_same "$1" "$2" "$3"
    return
  fi
  [[ $("$build/tools/pixdiff/orvex-pixdiff" ae "$out/$1.png" "$out/$2.png" "$3" "$4" 2>>"$out/pixdiff.log") == 0 ]]
}
# Whether every visible control of the running loop is drawn on capture
# NAME (more than one colour in its rectangle) and unlike the same
# rectangle of capture UNDER (the screen it was opened over); "ctls" is set
# to the number of controls checked.
controls_drawn_over() {
  local name=$1 under=$2 g n
  ctls=0
  while read -r g; do
    n=$(colours "$name" "$g")
    if [[ -z $n ]] || ((n <= 1)) || same_region "$name" "$under" "$g"; then
      echo "note: $name: the control at $g is plain or as on $under.png"
      return 1
    fi
    ctls=$((ctls + 1))
  done < <(ctl_visible)
  ((ctls > 0))
}
# A picture in the middle of a plain ground: capture NAME's four 32x32
# corners are one colour, the same in each, and the middle quarter holds
# more than one.
picture_on_plain() {
  local w h c g middle
  IFS=x read -r w h < <(identify -format '%wx%h' "$out/$1.png" 2>/dev/null)
  [[ -n $w && -n $h ]] || return 1
  for g in 32x32+0+0 32x32+$((w - 32))+0 32x32+0+$((h - 32)) 32x32+$((w - 32))+$((h - 32)); do
    c=$(colours "$1" "$g")
    [[ $c == 1 ]] && same_region "$1" "$1" 32x32+0+0 "$g" || return 1
  done
  middle=$((w / 2))x$((h / 2))+$((w / 4))+$((h / 4))
  c=$(colours "$1" "$middle")
  [[ -n $c ]] && ((c > 1))
}
# Waits for the start menu's loop and its fade.
at_start_menu() {
  wait_modal CStartupVSOnlineDialog "${1:-30}" || return 1
  sleep 1.5
}
# From the start menu into the option menu, and back.
open_options() {
  ui_mark
  click 8197 && wait_modal CStartupOptionDialog
}
back_to_start() {
  ui_mark
  click 131073 && at_start_menu
}

# --- groups --------------------------------------------------------------------
group_logos() {
  # The first of the six timed steps fades its picture in once the program
  # has loaded what it shows, which a loaded machine holds back past the
  # window's coming up (a capture half a second after it was still black):
  # captures are taken until one shows the picture on its plain ground, or
  # the title's loop begins (the logos are over). A capture of one colour
  # (the window before the logos) is passed over at once: the full look
  # takes a dozen picture tools, seconds on a loaded machine, and the
  # logos last six seconds.
  local deadline=$((SECONDS + 60)) n
  while ((SECONDS < deadline)); do
    shot 01-logos
    n=$(identify -format '%k' "$out/01-logos.png" 2>/dev/null)
    [[ $n =~ ^[0-9]+$ ]] && ((n > 1)) && picture_on_plain 01-logos && break
    ui_modal_seen CStartupTitleDialog && break
  done
  if ((!short)); then
    # A click during the logos is not the title's: the title still waits.
    click_at 640 360
  fi
  if picture_on_plain 01-logos; then
    pass "logos: a picture on a plain ground (01-logos.png: its corners one colour, its middle not)"
  else
    fail "logos: 01-logos.png is no picture on a plain ground (its corners not one colour, or its middle plain)"
  fi
  if wait_modal CStartupTitleDialog 60; then
    pass "logos: then the title's loop"
  else
    fail "logos: no title loop within 60 s of the window"
    return 1
  fi
  if ((!short)); then
    sleep 1
    if ui_ended_since_mark; then fail "logos: a click during the logos accepted the title"; else
      pass "logos: a click during the logos is not taken by the title"
    fi
  fi
}

group_title() {
  sleep 1
  shot 02-title
  # The title's picture, not the logos' ground: its middle quarter holds
  # more than one colour and differs from the logos'.
  local w h middle n
  IFS=x read -r w h < <(identify -format '%wx%h' "$out/02-title.png" 2>/dev/null)
  middle=$((w / 2))x$((h / 2))+$((w / 4))+$((h / 4))
  n=$(colours 02-title "$middle")
  if [[ -n $n ]] && ((n > 1)) && ui_differ 02-title 01-logos "$middle"; then
    pass "title: its picture shows (02-title.png: $n colours in the middle, unlike 01-logos.png's)"
  else
    fail "title: 02-title.png's middle is plain or as the logos' (see 02-title.png, 01-logos.png)"
  fi
  # The title's own picture, against the headless golden of the title on
  # the small design (1280 x 800), which a window 1280 wide and less high
  # shows centred: the window's row y is the golden's row y + (800 - H) / 2.
  # The picture stands alone left and right of the middle column taken by
  # the bottom line (664 wide; the logo, 652, and the prompt, 436, are
  # narrower), from the top of the window to its bottom.
  local shift=$(((800 - h) / 2)) side=$(((w - 664) / 2))
  local left="${side}x${h}+0+0" right="${side}x${h}+$((w - side))+0" notes=""
  if ((w == 1280 && h <= 800)) &&
    near_golden 02-title "$left" frontend/goldens/Title1280x800.png "${side}x${h}+0+$shift" && notes=$near_note &&
    near_golden 02-title "$right" frontend/goldens/Title1280x800.png "${side}x${h}+$((w - side))+$shift"; then
    pass "title: its picture left and right of the logo's column ($left, $right of 02-title.png) is the headless golden's (Title1280x800.png $shift rows down; $notes; $near_note)"
  else
    fail "title: 02-title.png (${w}x$h) is not the headless golden Title1280x800.png $shift rows down left and right of the logo's column (${near_note:-no golden at this size})"
  fi
  # The prompt blinks while the rest holds still: captures, each two
  # presented frames after the last (the prompt's fade steps 8 a frame),
  # until one differs from 02-title.png; every pixel that differs lies in
  # the prompt's place, 436 x 36 and centred, 45 % of the way down from
  # the logo (360 high, its top at 39 % of the height it leaves) to the
  # bottom line (40 high, its top at 95 % of the height it leaves) less
  # the prompt's height.
  local logo_bottom=$(((h - 360) * 39 / 100 + 360)) line_y=$(((h - 40) * 95 / 100))
  local prompt="436x36+$(((w - 436) / 2))+$((logo_bottom + (line_y - 36 - logo_bottom) * 45 / 100))"
  local box="" i
  for ((i = 0; i < 10; i++)); do
    drawn_shot 02-title-blink 0.1
    box=$(changed_box 02-title 02-title-blink)
    [[ $box == none ]] || break
  done
  if [[ -n $box && $box != none ]] && box_inside "$box" "$prompt"; then
    pass "title: the prompt blinks while the rest holds still (02-title-blink.png differs from 02-title.png only in $box, inside the prompt's $prompt)"
  else
    fail "title: the prompt does not blink alone (02-title-blink.png against 02-title.png: '${box:-?}' differs, the prompt's place $prompt)"
  fi
  ui_mark
  click_at 640 360
  ((short)) || { sleep 0.3; click_at 640 360; }
  if at_start_menu 30; then
    pass "title: a click slides it away into the start menu"
  else
    fail "title: no start menu within 30 s of the click"
    return 1
  fi
  if ((!short)); then
    local ends
    ends=$(grep -c '^end 1 ' "$trace")
    if ((ends == 1)); then pass "title: a second click during the slide gives no second end"; else
      fail "title: $ends end lines for one title"
    fi
  fi
}

group_start() {
  park
  sleep 0.5
  shot 03-start
  hover 8197
  sleep 0.5
  shot 04-hover
  if ui_differ 03-start 04-hover; then
    pass "start menu: the highlight (03-start.png) moves to options on hover (04-hover.png)"
  else
    fail "start menu: hovering options changed nothing"
  fi
  if ((!short)); then
    # The top-left corner of the options picture is transparent.
    local x y
    read -r x y < <(awk '$1 == "ctl" && $2 == 8197 { print $3 + 3, $4 + 3 }' "$trace" | tail -n1)
    ui_mark
    click_at "$x" "$y"
    sleep 1
    if ui_ended_since_mark; then fail "start menu: a press on a transparent corner chose a button"; else
      pass "start menu: a press on a button's transparent corner selects nothing"
    fi
  fi
  park
}

group_option() {
  if ! open_options; then
    fail "option menu: did not open"
    return 1
  fi
  park
  sleep 1
  shot 05-option
  if controls_drawn_over 05-option 03-start; then
    pass "option menu: its $ctls visible controls are drawn where the trace puts them (05-option.png: each unlike 03-start.png there)"
  else
    fail "option menu: a control of the menu is not drawn over the start menu (05-option.png against 03-start.png)"
  fi
  # The settings button lights under the pointer, the book button beside it
  # stays as it was.
  local settings book
  settings=$(ctl_rect 69637 | awk '{ print $3 "x" $4 "+" $1 "+" $2 }')
  book=$(ctl_rect 69636 | awk '{ print $3 "x" $4 "+" $1 "+" $2 }')
  hover 69637
  drawn_shot 05-option-hover
  if [[ -n $settings && -n $book ]] && ui_differ 05-option 05-option-hover "$settings" &&
    same_region 05-option 05-option-hover "$book"; then
    pass "option menu: the settings button lights under the pointer (05-option-hover.png at $settings), the book button beside it does not"
  else
    fail "option menu: the settings button does not light under the pointer, or the book button changes too (05-option-hover.png against 05-option.png)"
  fi
  park
  if back_to_start; then
    park
    sleep 0.5
    shot 05-back
    if ui_same 03-start 05-back; then
      pass "option menu: Cancel returns to the start menu as it was (05-back.png = 03-start.png)"
    else
      fail "option menu: the start menu after Cancel (05-back.png) differs from 03-start.png"
    fi
  else
    fail "option menu: Cancel did not return to the start menu"
    return 1
  fi
}

group_book() {
  open_options || { fail "book page: no option menu"; return 1; }
  sleep 0.5
  ui_mark
  click 69636
  if ! wait_modal CStartupQuillmarchDialog 10; then
    fail "book page: did not open"
    return 1
  fi
  sleep 1
  shot 06-book
  if controls_drawn_over 06-book 05-option; then
    pass "book page: its $ctls visible controls are drawn where the trace puts them (06-book.png: each unlike 05-option.png there)"
  else
    fail "book page: a control of the page is not drawn over the option menu (06-book.png against 05-option.png)"
  fi
  # The book's picture (part 1319, 976 x 298), against the headless golden
  # of the page, whose dialog a W x H window shows centred as the 1920 x
  # 1080 golden does: the picture stands at 472,350 there.
  local w h picture
  IFS=x read -r w h < <(ui_size)
  picture="976x298+$((472 - (1920 - w) / 2))+$((350 - (1080 - h) / 2))"
  if near_golden 06-book "$picture" frontend/goldens/BookPage.png 976x298+472+350; then
    pass "book page: the book's picture is the headless golden's (06-book.png at $picture against BookPage.png at 472,350: $near_note)"
  else
    fail "book page: the book's picture is not drawn as in the headless golden (06-book.png at $picture against BookPage.png at 472,350: $near_note)"
  fi
  rm -f "$out/opener.txt"
  click 131076
  smoke_until 10 test -s "$out/opener.txt"
  local want="file://$tree/install/book/index.html"
  if [[ $(cat "$out/opener.txt" 2>/dev/null) == "$want" ]]; then
    pass "book page: the link gives the opener exactly $want"
  else
    fail "book page: the opener got '$(tr '\n' '|' <"$out/opener.txt" 2>/dev/null)', not $want"
  fi
  if ((!short)); then
    ui_mark
    click_at 400 250
    sleep 1
    if ui_ended_since_mark; then fail "book page: a click on the picture ended the page"; else
      pass "book page: a click on the picture does nothing"
    fi
  fi
  ui_mark
  if click 131073 && wait_modal CStartupOptionDialog 10 && back_to_start; then
    pass "book page: Cancel returns to the option menu"
  else
    fail "book page: Cancel did not return"
    return 1
  fi
}

# The settings from the option menu; leaves them open on the battle page.
open_settings() {
  open_options || return 1
  sleep 0.5
  ui_mark
  click 69637 && wait_modal CStartupConfigurationDlg 10
}

# The BGM row of the system page as a crop geometry, from its step-up
# arrow (the first 0xE102 control): the slider to its left, the value to
# its right.
bgm_row() {
  local x y w h
  read -r x y w h < <(ctl_rect 57602 1)
  [[ -n $h ]] || return 1
  echo "$((w + bgm_left + bgm_right))x$h+$((x - bgm_left))+$y"
}
bgm_left=420
bgm_right=160

# Drags the BGM slider's thumb 200 pixels to the left. At volume 100 the
# thumb (20 pixels wide) ends where the step-up arrow (the first 0xE102
# control, the BGM row) begins.
drag_bgm() {
  local x y
  read -r x y < <(ctl_centre 57602 1)
  # From the arrow's centre (32 pixels wide) to the thumb's.
  drag_at $((x - 16 - 10)) "$y" -200
}

group_settings() {
  local before after
  before=$(sha256sum "$sdata" 2>/dev/null | cut -d' ' -f1)
  if ! open_settings; then
    fail "settings: did not open"
    return 1
  fi
  drawn_shot 07-settings-battle 1
  if ((!short)); then
    # Page mode 3 has two tabs: where a third would be, nothing happens.
    local x y
    read -r x y < <(ctl_centre 69636)
    click_at $((x + 198)) "$y"
    drawn_shot 07-hidden-tab
    if ui_same 07-settings-battle 07-hidden-tab; then pass "settings: a click where a hidden tab would be does nothing"; else
      fail "settings: a click where a hidden tab would be changed the page (07-hidden-tab.png)"
    fi
  fi
  click 69636
  drawn_shot 08-settings-system 1
  drag_bgm
  drawn_shot 08-slider
  if ui_differ 07-settings-battle 08-settings-system && ui_differ 08-settings-system 08-slider; then
    pass "settings: the system tab (08-settings-system.png) and a BGM slider drag (08-slider.png) show"
  else
    fail "settings: the tab or the slider drag changed nothing on screen"
  fi
  ui_mark
  click 131073
  wait_end 10
  after=$(sha256sum "$sdata" 2>/dev/null | cut -d' ' -f1)
  if wait_modal CStartupOptionDialog 10 && [[ $before == "$after" ]]; then
    pass "settings: Cancel returns to the option menu with sdata.ovx unchanged (${after:0:12}…)"
  else
    fail "settings: after Cancel sdata.ovx ${before:-none} -> ${after:-none}, or no option menu"
  fi
  back_to_start
}

# Opens the chooser from the system page; 1 when it does not come up.
open_chooser() {
  ui_mark
  click 70401 && wait_modal CScreenResolution 10
}
# Clicks row ROW of the chooser's list scrolled six rows down, so that the
# window sizes show (1024x576 windowed is then row 4, 1280x720 row 6). The
# settings dialog (1024x420) is centred in the client; the list's first row
# is 83 pixels below its top, a row 34.3 pixels high. The pointer waits on
# the row while the wheel turns: the list lights the row under it then, and
# the press takes that row.
# With "lit" also checks that the row under the pointer is lit: the pointer
# moved off the list and back, the list differs only in the row's band
# (a row 34 pixels high about the pointer's line).
choose_row() {
  local i w h x y
  IFS=x read -r w h < <(ui_size)
  x=$((w / 2)) y=$(((h - 420) / 2 + 83 + $1 * 343 / 10))
  hover_at "$x" "$y"
  for ((i = 0; i < 6; i++)); do
    xdotool click 5
    sleep 0.2
  done
  drawn_shot "09-row$1"
  if [[ ${2:-} == lit ]]; then
    park
    drawn_shot "09-row$1-off"
    local box band="${w}x34+0+$((y - 17))"
    box=$(changed_box "09-row$1" "09-row$1-off")
    if [[ -n $box && $box != none ]] && box_inside "$box" "$band"; then
      pass "chooser: the row under the pointer is lit (09-row$1.png against 09-row$1-off.png, the pointer off the list: only $box differs, inside the row's band $band)"
    else
      fail "chooser: the row under the pointer is not lit alone (09-row$1.png against 09-row$1-off.png: '${box:-?}' differs, the row's band $band)"
    fi
    hover_at "$x" "$y"
    ui_drawn
  fi
  ui_mark
  xdotool click 1
}

# Whether two 1280x720 captures of the settings are alike but for the
# narration line (client rows 500-527), which keeps the text of the control
# hovered last: the change button's, hovered before the chooser opened.
same_but_narration() {
  local all line
  all=$(ui_ae "$1" "$2")
  line=$(ui_ae "$1" "$2" 1280x28+0+500)
  [[ $all =~ ^[0-9]+$ && $line =~ ^[0-9]+$ ]] && ((all == line))
}

group_chooser() {
  if ! open_settings; then
    fail "chooser: no settings"
    return 1
  fi
  click 69636
  ui_drawn
  drag_bgm
  park
  drawn_shot 09-before
  local bgm_before
  bgm_before=$(bgm_row)
  if ! open_chooser; then
    fail "chooser: did not open"
    return 1
  fi
  drawn_shot 09-chooser
  if controls_drawn_over 09-chooser 09-before; then
    pass "chooser: its $ctls visible controls are drawn where the trace puts them (09-chooser.png: each unlike 09-before.png there)"
  else
    fail "chooser: a control of the chooser is not drawn over the settings (09-chooser.png against 09-before.png)"
  fi
  ui_mark
  click 131073
  if wait_end 10 && park && drawn_shot 09-cancelled && same_but_narration 09-before 09-cancelled; then
    pass "chooser: Cancel brings the editor and its buttons back as they were (09-cancelled.png = 09-before.png but for the narration line)"
  else
    fail "chooser: Cancel did not bring the editor back as it was (09-cancelled.png against 09-before.png)"
  fi
  open_chooser || { fail "chooser: did not open again"; return 1; }
  choose_row 4 lit
  if wait_modal CStartupConfigurationDlg 15 && find_window && [[ $(ui_size) == 1024x576 ]]; then
    drawn_shot 10-reopened 1
    pass "chooser: 1024x576 windowed makes a 1024x576 window; the settings reopen (10-reopened.png)"
    # On the system page with the dragged value kept: the BGM row (the
    # slider, its value) is the row of 09-before.png, where the trace puts
    # it in the smaller window.
    local bgm_after
    bgm_after=$(bgm_row)
    if [[ -n $bgm_before && -n $bgm_after ]] && same_region 10-reopened 09-before "$bgm_after" "$bgm_before"; then
      pass "chooser: the settings reopen on the system page with the BGM slider as dragged (10-reopened.png's row $bgm_after = 09-before.png's $bgm_before)"
    else
      fail "chooser: the reopened settings' BGM row (10-reopened.png ${bgm_after:-nowhere}) is not 09-before.png's (${bgm_before:-nowhere}): another page, or the slider's value lost"
    fi
  else
    fail "chooser: after choosing 1024x576 the window is $(ui_size) or the settings did not reopen"
  fi
  if ((!short)); then
    open_chooser && choose_row 6
    if wait_modal CStartupConfigurationDlg 15 && find_window && [[ $(ui_size) == 1280x720 ]]; then
      pass "chooser: and back to 1280x720 windowed"
    else
      fail "chooser: the way back to 1280x720 left a $(ui_size) window"
    fi
  fi
  ui_mark
  click 131073
  wait_modal CStartupOptionDialog 10 && back_to_start || return 1
  # The short set stays at 1024x576: the start menu there, its design
  # (1280x800) centred and cut at the edges, its three buttons inside.
  if [[ $(ui_size) == 1024x576 ]]; then
    shot 10-start-1024x576
    local id x y w h inside=0
    for id in 8196 8197 8198; do
      read -r x y w h < <(ui_new_lines | grep "^ctl $id " | tail -n1 | cut -d' ' -f3-6)
      ((x >= 0 && y >= 0 && x + w <= 1024 && y + h <= 576)) && inside=$((inside + 1))
    done
    if ((inside == 3)); then
      pass "chooser: the start menu in the 1024x576 window with its three buttons inside it (10-start-1024x576.png)"
    else
      fail "chooser: in the 1024x576 window $inside of the start menu's three buttons lie inside it"
    fi
  fi
}

# Going online (full set): the login dialog with test1/pass1 typed, the
# first-visit guide, the home page, Cancel: the dark fade back to the start
# menu; the service's request log holds the login chain's calls in order.
group_online() {
  ((short)) && return 0
  ui_mark
  click 8196
  if ! wait_modal CNetCertifyDialog 60; then
    fail "online: going online opened no login dialog"
    return 1
  fi
  sleep 0.5
  xdotool type --window "$ui_window" --delay 50 test1
  xdotool key --window "$ui_window" Tab
  xdotool type --window "$ui_window" --delay 50 pass1
  ui_mark
  xdotool key --window "$ui_window" Return
  if ! wait_end 60 || [[ $ui_result != 1 ]]; then
    fail "online: the login dialog did not end with OK (result '$ui_result')"
    return 1
  fi
  wait_modal CMesWin 60 && sleep 0.5 && click_at 300 650
  if ! wait_modal online::COnlineMainManager 60; then
    fail "online: no home page after the login"
    return 1
  fi
  park
  sleep 1
  shot 11-home
  ui_mark
  click 65537
  if at_start_menu 60; then
    pass "online: test1/pass1 typed into the login dialog, the home page (11-home.png), Cancel: the dark fade back to the start menu"
  else
    fail "online: Cancel on the home page did not come back to the start menu"
    return 1
  fi
  local port
  port=$(sed -n 's/.*"http": *\([0-9]*\).*/\1/p' "$tree/runtime/service.ready")
  if curl -s --interface 127.0.0.1 -X POST --data '{"op":"log"}' "http://${hosts[0]}:$port/control" |
    /usr/bin/python3 -c '
import json, sys
chain = [".negotiation", ".authentication", ".login", "orvex.getInitData", "orvex.getUserDataStatus", "orvex.getUserData"]
calls = [e.get("method") for e in json.load(sys.stdin)["requests"]]
sys.exit(0 if [c for c in calls if c in chain][:len(chain)] == chain else 1)'; then
    pass "online: the service's request log holds the login chain in order (negotiation, authentication, login, getInitData, getUserDataStatus, getUserData)"
  else
    fail "online: the service's request log does not hold the login chain in order"
  fi
}

group_quit() {
  park
  sleep 0.5
  shot 12-start
  ui_mark
  click 8198
  if ! wait_modal CYNWindow 10; then
    fail "quit: no question"
    return 1
  fi
  sleep 0.5
  shot 12-quit
  if controls_drawn_over 12-quit 12-start; then
    pass "quit: the question's $ctls visible controls are drawn where the trace puts them (12-quit.png: each unlike 12-start.png there)"
  else
    fail "quit: a control of the question is not drawn over the start menu (12-quit.png against 12-start.png)"
  fi
  click 512
  if at_start_menu 10; then pass "quit: いいえ keeps the start menu"; else
    fail "quit: いいえ did not keep the start menu"
    return 1
  fi
  ui_mark
  click 8198
  wait_modal CYNWindow 10 && click 256
  smoke_wait_exit "$run_pid" 20
  local closes
  closes=$(texts | grep -cx Close)
  if [[ $rc == 0 && $closes == 1 ]]; then pass "quit: はい ends the program with exit 0 and one Close"; else
    fail "quit: exit $rc, $closes Close lines"
  fi
}

# --- the movie window ------------------------------------------------------------
# The battle's secret-plan movie window, orvex-movie-window --window over the
# build's sample install (plan 12, variant, "北", battle mode 1), on the same
# display once the program has gone. Every capture and click waits on the
# window's trace (ORVEX_UI_TRACE: "movie band", "movie playing", "movie at
# POS" every 500 ms of the movie, "movie skipped|ended POS", "movie stills",
# "movie still-shown", "movie closed") and on the tool's lines, never on the
# clock. The tool holds the movie by itself where it is to be captured or
# clicked (--hold-at POS: "held at POS" once a frame shows it held), and a
# SIGUSR1 lets it play on: a loaded machine, slow to see a trace step and
# to signal, cannot let the movie run out before the capture, as it could
# when the run itself held it with a signal after a trace step.
# Open (m1-band.png: the band drawn, more than one colour in its rows), the
# movie playing (m2-movie.png and m3-movie.png, held at least one trace step
# apart, differ inside the band only, and their movie crops read rising
# frame numbers from the plan's segment; unclicked, the movie plays out),
# cancel (with --skippable a click on the movie skips it); without --short
# also bad input (without --skippable, as online, a click on the movie
# changes nothing: it plays out) and the stills with movies off
# (m4-still.png, once the plan picture is opaque).
movie_tool=$build/tools/movies/orvex-movie-window
mkmovie=$build/tools/mkmovie/mkmovie
# Plan 12 of the sample plays movie 6 from its segment at 21150 ms (frame
# 317 at 15 frames a second); the sequence closes it at 27550 ms. The tool
# holds it at these positions, more than a trace step after its start and
# a second apart.
movie_first_code=317
movie_hold_at=21800,22800
mlog=""
mtrace=""
mpid=""
mwin=""

movie_start() {
  local name=$1
  shift
  mlog=$out/movie-$name.stdout
  mtrace=$out/movie-$name.trace
  rm -f "$mtrace"
  ORVEX_UI_TRACE=$mtrace "$movie_tool" --window --install "$build/sample/install" --plan 12 --variant --name 北 \
    --battle-mode 1 "$@" >"$mlog" 2>"$out/movie-$name.stderr" &
  mpid=$!
  pids+=("$mpid")
  mwin=""
  smoke_until 60 grep -q "^movie place " "$mlog" || return 1
  smoke_until 30 movie_window_up || return 1
}
movie_window_up() {
  mwin=$(xdotool search --name "orvex movie window" 2>/dev/null | head -1)
  [[ -n $mwin ]]
}
# The trace holds a "movie STATE" line; with a count, more than that many.
movie_state() {
  local n
  n=$(grep -c "^movie $1 " "$mtrace" 2>/dev/null)
  ((${n:-0} > ${2:-0}))
}
# Waits for the state, or for the sequence's end (a limit for a tool that
# hangs: the states come in seconds).
movie_until() { smoke_until 60 movie_until_once "$@" && movie_state "$@"; }
movie_until_once() { movie_state "$@" || movie_state closed || smoke_gone "$mpid"; }
# The position on the trace's last line of this state.
movie_pos() { sed -n "s/^movie $1 \([0-9-]*\)$/\1/p" "$mtrace" | tail -1; }
# "movie place X,Y WxH band X,Y WxH" as crop geometries WxH+X+Y.
movie_places() {
  local line mx my mw mh by bh
  line=$(grep -m1 "^movie place " "$mlog")
  read -r mx my mw mh _ by _ bh < <(echo "$line" | sed -E 's/movie place ([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+) band ([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+)/\1 \2 \3 \4 \5 \6 \7 \8/')
  movie_crop=${mw}x${mh}+${mx}+${my}
  band_y=$by
  band_h=$bh
}
movie_shot() { import -window "$mwin" "$out/$1.png" 2>>"$out/import.log"; }
# The pixels that differ between two captures outside the band's rows (the
# whole count less the band's); nothing when they cannot be compared.
ae_outside_band() {
  local all band
  all=$(ui_ae "$1" "$2")
  band=$(ui_ae "$1" "$2" "4000x$band_h+0+$band_y")
  [[ $all =~ ^[0-9]+$ && $band =~ ^[0-9]+$ ]] && echo $((all - band))
}
code_of() {
  convert "$out/$1.png" -crop "$movie_crop" +repage "$out/$1-crop.png"
  "$mkmovie" --read-codes "$out/$1-crop.png" | awk '{print $2}'
}
# The movie position on the tool's first click line; empty without one.
click_movie_pos() { sed -n 's/^click at [0-9]* ms movie \([0-9-]*\)$/\1/p' "$mlog" | head -1; }
# The tool's stdout holds more than N lines beginning with $1.
tool_said() { (($(grep -c "^$1" "$mlog") > $2)); }
# Waits until a frame shows the movie held by the tool for the Nth time
# (--hold-at); the tool's lines say so, or that the sequence has ended.
movie_hold() {
  smoke_until 60 movie_hold_once "$1" && tool_said "held at " $(($1 - 1)) && ! grep -q "^held at -1" "$mlog"
}
movie_hold_once() { tool_said "held at " $(($1 - 1)) || movie_state closed || smoke_gone "$mpid"; }
movie_release() { kill -USR1 "$mpid" 2>/dev/null; }
# Clicks the middle of the window on the movie the tool holds for the
# first time, waits until the tool has the click, and lets the movie play
# on.
movie_click() {
  movie_hold 1 || return 1
  xdotool mousemove --window "$mwin" 640 360 click 1
  smoke_until 60 grep -q "^click at " "$mlog"
  movie_release
}

group_movie() {
  # The movie tool opens a window of its own on the display, whatever
  # video driver the calling shell chose.
  local SDL_VIDEODRIVER=x11
  export SDL_VIDEODRIVER
  if ! movie_start open --skippable --hold-at "$movie_hold_at"; then
    fail "movie open: the tool printed no movie place or has no window (see $out/movie-open.stdout, .stderr)"
    return 1
  fi
  movie_places
  # The band is open with its caption; the movie held by the tool at its
  # two places (its picture is up by then). The band's capture waits for
  # "movie playing", the first line written after a frame was presented
  # with the band at its full height: the "band" line comes before that
  # frame, and a capture on it could show the band still opening.
  movie_until playing && movie_shot m1-band
  if movie_hold 1; then
    movie_shot m2-movie
    movie_release
    if movie_hold 2; then
      movie_shot m3-movie
      movie_release
    fi
  fi
  smoke_wait_exit "$mpid" 60
  local open_rc=$rc
  # The band: its rows (inside the window) hold more than one colour, the
  # band's pictures and caption. The capture follows the first frame of the
  # movie in the band: the frames are checked on m2 and m3.
  local band_n=""
  [[ -s $out/m1-band.png ]] && band_n=$(colours m1-band "1280x$band_h+0+$band_y")
  if [[ -n $band_n ]] && ((band_n > 1)); then
    pass "movie open: the band $band_h px high at y $band_y is drawn (m1-band.png: $band_n colours in its rows)"
  else
    fail "movie open: m1-band.png shows nothing in the band's rows (colours '${band_n}'; trace: $(tr '\n' ' ' <"$mtrace"))"
  fi
  # The band's frame: its edge line and the strip inside it, 16 rows at the
  # band's top and 16 at its bottom, each row one colour across the window
  # (opaque over the darkened screen, whose grid lines cross its rows), the
  # top's outer row the bottom's.
  local top="" bottom="" bottom_y=$((band_y + band_h - 1))
  if [[ -s $out/m1-band.png ]]; then
    top=$(mixed_rows m1-band "1280x16+0+$band_y")
    bottom=$(mixed_rows m1-band "1280x16+0+$((bottom_y - 15))")
  fi
  if [[ $top == 0 && $bottom == 0 ]] && same_region m1-band m1-band "1280x1+0+$band_y" "1280x1+0+$bottom_y"; then
    pass "movie open: the band's frame is drawn (m1-band.png: rows $band_y-$((band_y + 15)) and $((bottom_y - 15))-$bottom_y each one colour across the window, the edges alike)"
  else
    fail "movie open: the band's frame is not drawn (m1-band.png: '$top' of the top 16 rows and '$bottom' of the bottom 16 hold more than one colour, or the edges differ)"
  fi
  local c2="" c3="" outside="" inside=""
  if [[ -s $out/m2-movie.png && -s $out/m3-movie.png ]]; then
    c2=$(code_of m2-movie)
    c3=$(code_of m3-movie)
    outside=$(ae_outside_band m2-movie m3-movie)
    inside=$(ui_ae m2-movie-crop m3-movie-crop)
  fi
  if [[ $c2 =~ ^[0-9]+$ && $c3 =~ ^[0-9]+$ ]] && ((c2 >= movie_first_code && c3 > c2)); then
    pass "movie: m2-movie.png reads frame $c2, m3-movie.png frame $c3 (rising, from the segment's $movie_first_code)"
  else
    fail "movie: frame codes '$c2' then '$c3' (see $out/m2-movie-crop.png, m3-movie-crop.png; trace $mtrace)"
  fi
  if [[ $outside == 0 && $inside =~ ^[0-9]+$ ]] && ((inside > 0)); then
    pass "movie: m2 and m3 differ inside the band only ($inside px in the movie, 0 outside the band)"
  else
    fail "movie: m2 and m3 differ by '$outside' px outside the band, '$inside' inside the movie"
  fi
  if [[ $open_rc == 0 ]] && movie_state ended && ! movie_state skipped && movie_state closed; then
    pass "movie open: unclicked, the movie plays out (movie ended $(movie_pos ended)) and the sequence ends by itself ($(grep -m1 '^sequence ended' "$mlog")), exit 0"
  else
    fail "movie open: exit $open_rc (see $mlog, $mtrace)"
  fi

  # Cancel: a click inside the window during the movie skips it; the
  # darkening is undone and the battle's wait timer cleared.
  if movie_start cancel --skippable --hold-at "${movie_hold_at%%,*}"; then
    local click_pos=""
    movie_click && click_pos=$(click_movie_pos)
    smoke_wait_exit "$mpid" 60
    local skipped_pos
    skipped_pos=$(movie_pos skipped)
    if [[ $rc == 0 && $click_pos =~ ^[0-9]+$ && $skipped_pos =~ ^[0-9]+$ ]] && ! movie_state ended &&
      movie_state closed && grep -q "^wait timer cleared" "$mlog"; then
      pass "movie cancel: the click the tool received with the movie at $click_pos ms skipped it (movie skipped $skipped_pos, not played out); closed, the wait timer cleared, exit 0"
    else
      fail "movie cancel: click with the movie at '$click_pos', skipped at '$skipped_pos'; exit $rc (see $mlog, $mtrace)"
    fi
  else
    fail "movie cancel: the tool did not open (see $out/movie-cancel.stderr)"
  fi
  ((short)) && return 0

  # Bad input: online (not skippable), a click during the movie changes
  # nothing: the movie plays out.
  if movie_start unskippable --hold-at "${movie_hold_at%%,*}"; then
    local click_pos=""
    movie_click && click_pos=$(click_movie_pos)
    smoke_wait_exit "$mpid" 60
    if [[ $rc == 0 && $click_pos =~ ^[0-9]+$ ]] && movie_state ended && ! movie_state skipped &&
      grep -q "^sequence ended" "$mlog"; then
      pass "movie bad input: a click with the movie at $click_pos ms leaves the unskippable movie playing; it plays out (movie ended $(movie_pos ended))"
    else
      fail "movie bad input: click with the movie at '$click_pos'; exit $rc (see $mlog, $mtrace)"
    fi
  else
    fail "movie bad input: the tool did not open (see $out/movie-unskippable.stderr)"
  fi

  # The stills with movies off, captured once the plan picture is opaque.
  if movie_start stills --movies off; then
    movie_places
    movie_until still-shown && movie_shot m4-still
    smoke_wait_exit "$mpid" 30
    if [[ $rc == 0 && -s $out/m4-still.png ]] && movie_state stills; then
      local code
      code=$(code_of m4-still)
      if [[ $code == -1 ]]; then
        pass "movie stills: m4-still.png shows the plan picture in the band (no movie frame), exit 0"
      else
        fail "movie stills: movies off, yet the band reads frame code $code"
      fi
    else
      fail "movie stills: exit $rc (see $out/movie-stills.stdout, $mtrace)"
    fi
  else
    fail "movie stills: the tool did not open (see $out/movie-stills.stderr)"
  fi
}
# The movie window needs nothing of the program's run: it runs on a display
# of its own beside the program's groups, its lines kept in movie.log and
# printed after them.
movie_group_pid=""
if [[ -z ${DEBUG_GROUPS:-} || " $DEBUG_GROUPS " == *" movie "* ]]; then
  movie_display=""
  smoke_start_display_as movie_display
  (
    trap smoke_cleanup EXIT
    pids=()
    failures=0
    DISPLAY=$movie_display
    export DISPLAY
    group_movie
    echo "$failures" >"$out/movie.failures"
  ) >"$out/movie.log" 2>&1 &
  movie_group_pid=$!
  pids+=("$movie_group_pid")
fi

end_run() {
  [[ -n $run_pid ]] || return 0
  kill -TERM "$run_pid" 2>/dev/null
  smoke_wait_exit "$run_pid" 20
  # The service too, should run.sh have been killed.
  local svc
  svc=$(sed -n 's/.*"pid": *\([0-9]*\).*/\1/p' "$tree/runtime/service.ready" 2>/dev/null)
  [[ -n $svc ]] && kill -TERM "$svc" 2>/dev/null
  rm -f "$tree/runtime/service.ready"
}

# A run ended by SIGTERM at a place of the flow: the title waiting for its
# click, or the start menu.
sigterm_at() {
  local place=$1 took
  if ! start_program "sigterm-$place" "${run_args[@]}" || ! wait_modal CStartupTitleDialog 60; then
    fail "SIGTERM at the $place: the run did not reach the title"
    end_run
    return
  fi
  if [[ $place == "start menu" ]]; then
    sleep 0.5
    click_at 640 360
    at_start_menu 30 || { fail "SIGTERM at the $place: no start menu"; end_run; return; }
  fi
  kill -TERM "$run_pid"
  local started watcher
  started=$(smoke_now_us)
  # When the log's Close comes (the program has taken the quit and is
  # leaving), beside when the process ends: in a sanitizer build the exit's
  # leak check (a scan of the heap) comes between the two, 3.3 s of the
  # 3.9 s from Close to the end at load average 18 on 8 cores.
  rm -f "$out/close-at"
  (
    until texts | grep -qx Close; do sleep 0.05; done
    smoke_now_us >"$out/close-at"
  ) &
  watcher=$!
  smoke_wait_exit "$run_pid" 20
  took=$((($(smoke_now_us) - started) / 1000))
  sleep 0.1
  kill "$watcher" 2>/dev/null
  wait "$watcher" 2>/dev/null
  local closed=-1 report
  [[ -s $out/close-at ]] && closed=$((($(cat "$out/close-at") - started) / 1000))
  report=$(grep -m1 -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$out/sigterm-$place.stderr")
  # The short set checks the program's part (the quit taken, Close within
  # 5 s, exit 0, no sanitizer report); the full set also the process gone
  # within 5 s.
  local limit=$took
  ((short)) && limit=$closed
  if [[ $rc == 0 && $(texts | grep -cx Close) == 1 && -z $report ]] && ((closed >= 0 && limit <= 5000)); then
    pass "SIGTERM at the $place: Close after $closed ms, exit 0 after $took ms, one Close, no sanitizer report"
  else
    fail "SIGTERM at the $place: Close after $closed ms, exit $rc after $took ms, $(texts | grep -cx Close) Close lines${report:+, $report}"
  fi
  end_run
}
# The short set's run ended by SIGTERM (no service) needs nothing of the
# groups' run: it starts once the first group is done (the logos' captures
# race their six seconds), on a display and in a tree of its own, its
# lines kept in sigterm.log and printed after the groups'.
sigterm_group_pid=""
sigterm_beside() {
  local sigterm_display=""
  smoke_start_display_as sigterm_display
  (
    trap smoke_cleanup EXIT
    pids=()
    failures=0
    DISPLAY=$sigterm_display
    export DISPLAY
    if lay_out_tree "$out/tree-sigterm"; then
      trace="$out/trace-sigterm.txt"
      sigterm_at "start menu"
    else
      fail "SIGTERM: the run's tree could not be laid out (see $out/mkdata-tree-sigterm.log)"
    fi
    echo "$failures" >"$out/sigterm.failures"
  ) >"$out/sigterm.log" 2>&1 &
  sigterm_group_pid=$!
  pids+=("$sigterm_group_pid")
}

# --- the run -------------------------------------------------------------------
groups=(logos title start option book settings chooser online quit)
[[ -n ${DEBUG_GROUPS:-} ]] && read -ra groups <<<"${DEBUG_GROUPS//movie/}"
smoke_check_groups "${groups[@]}"
if ((short)); then
  run_args=(--no-service)
else
  smoke_loopback_hosts "$hosts_tool" 2
  run_args=(--service-host "${hosts[0]}" --bind "${hosts[1]}" --service-port 0)
fi
# DEBUG_GROUPS="movie" alone starts no program.
if ((${#groups[@]} == 0)); then
  :
elif start_program main "${run_args[@]}"; then
  for g in "${groups[@]}"; do
    echo "-- group $g at $SECONDS s"
    "group_$g" || { fail "group $g stopped; the later groups need its end"; break; }
    ((short)) && [[ -z $sigterm_group_pid ]] && sigterm_beside
  done
else
  fail "start: no window and \"begin openning\" within 60 s (see $out/main.stderr)"
fi
((${#groups[@]})) && ((short)) && [[ -z $sigterm_group_pid ]] && sigterm_beside
end_run

# The start menu's in the short set too: a quit taken there once ended the
# run with exit 1 (the menu background freed after its allocator at exit).
# The full set's runs, with the service, come after the groups' run.
if ((${#groups[@]})) && ((!short)); then
  sigterm_at title
  sigterm_at "start menu"
fi
if [[ -n $sigterm_group_pid ]]; then
  wait "$sigterm_group_pid"
  cat "$out/sigterm.log"
  if [[ $(cat "$out/sigterm.failures" 2>/dev/null) =~ ^[0-9]+$ ]]; then
    failures=$((failures + $(cat "$out/sigterm.failures")))
  else
    fail "SIGTERM: the run at the start menu did not finish (see $out/sigterm.log)"
  fi
fi

if [[ -n $movie_group_pid ]]; then
  wait "$movie_group_pid"
  cat "$out/movie.log"
  if [[ $(cat "$out/movie.failures" 2>/dev/null) =~ ^[0-9]+$ ]]; then
    failures=$((failures + $(cat "$out/movie.failures")))
  else
    fail "movie: the movie window's group did not finish (see $out/movie.log)"
  fi
fi

echo "artifacts in $out"
((failures == 0)) || echo "$failures check(s) failed"
smoke_end
