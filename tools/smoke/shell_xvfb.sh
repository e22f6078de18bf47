#!/usr/bin/env bash
# Smoke run of the program on a virtual X display with a window manager.
#
#   tools/smoke/shell_xvfb.sh BUILD_DIR
#
# (--help explains it.) Uses BUILD_DIR/app/orvex and BUILD_DIR/tools/mkdata/mkdata, lays out its
# own sample trees under BUILD_DIR/smoke/, and prints one PASS line per
# check; logs, screenshots and exit codes stay in BUILD_DIR/smoke/. Exits 0
# when every check passed, and also (after a SKIP line) when Xvfb is not
# installed at all.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Starts BUILD_DIR/app/orvex on a virtual X display (Xvfb with openbox) over
sample trees made by BUILD_DIR/tools/mkdata/mkdata, and checks the window,
the start-up log, the single instance, the quit question (screenshot) and
both ways of ending. Prints one PASS or FAIL line per check; logs, exit codes
and screenshots stay in BUILD_DIR/smoke/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_args shell_xvfb.sh "$@"
orvex="$build/app/orvex"
mkdata="$build/tools/mkdata/mkdata"
datafile="$build/tools/datafiles/datafile"

smoke_need_tools wmctrl xdotool xwininfo import python3
smoke_need_built "$orvex" "$mkdata" "$datafile"

smoke_begin "$build/smoke"
# The start-up log's temp folder line is checked against the system's
# default: this run's programs start no update, so they keep no folder of
# their own.
unset LC_ALL TMPDIR ORVEX_MSGBOX_ANSWER ORVEX_PORTABLE_KERNELS SDL_VIDEODRIVER SDL_AUDIODRIVER
export SDL_AUDIODRIVER=dummy
# SDL's software renderer: the GL one runs Mesa's worker threads under Xvfb,
# and LeakSanitizer's exit-time scan of them crashes on a busy machine
# ("Tracer caught signal 11"), which turns an orderly exit into exit 1.
export SDL_RENDER_DRIVER=software

smoke_start_display

# Lays out a sample tree with the given screen preset.
make_tree() {
  local tree=$1 screen=$2
  "$mkdata" --out "$tree" --screen "$screen" >"$tree.mkdata.log" 2>&1 || return 1
  mkdir -p -m 700 "$tree/runtime"
}
# Lays out a second tree with another screen preset: only the presets are
# made anew (laying out a whole tree takes long in a sanitizer build), the
# rest is the first tree's before any run.
copy_tree() {
  local from=$1 tree=$2 screen=$3
  "$mkdata" --out "$tree" --preset-only --screen "$screen" >"$tree.mkdata.log" 2>&1 || return 1
  cp -a "$from/install" "$from/documents" "$tree/" || return 1
  mkdir -p -m 700 "$tree/runtime"
}

# Starts the program on a tree in the background; sets $pid.
start() {
  local tree=$1 name=$2
  shift 2
  env ORVEX_INSTALL_DIR="$tree/install" ORVEX_DOCUMENTS_DIR="$tree/documents" XDG_CONFIG_HOME="$tree/config" \
    XDG_RUNTIME_DIR="$tree/runtime" "$@" "$orvex" >"$out/$name.stdout" 2>"$out/$name.stderr" &
  pid=$!
  pids+=("$pid")
}

# Waits for a process and records its exit code in $rc (and a file); 124
# after the timeout.
wait_exit() {
  smoke_wait_exit "$1" "$3"
  echo "$rc" >"$out/$2.exit"
}

log_of() { echo "$1/documents/Hollowick/OrvexVS/LOG/Orvex.log"; }
texts_of() { cut -f2- "$(log_of "$1")" 2>/dev/null; }

# Waits until the log shows the flow's first line and the window is mapped;
# sets $win. A sanitizer build on a loaded machine can take a while.
start_wait=30
started() {
  texts_of "$1" | grep -qx "begin openning" || return 1
  win=$(xdotool search --onlyvisible --classname HV_VENDARIKOSQX_FRAMEWINDOW 2>/dev/null | head -n1)
  [[ -n $win ]]
}
wait_started() {
  win=""
  smoke_until "$2" started "$1"
}

title_utf8=$(printf '\xe3\x83\xb4\xe3\x82\xa7\xe3\x83\xb3\xe3\x83\x80\xe3\x83\xaa\xe3\x82\xb3\xe3\x82\xb9QX \xe5\xaf\xbe\xe6\x88\xa6\xe7\x89\x88')
question_utf8="$title_utf8 $(printf '\xe3\x82\x92\xe7\xb5\x82\xe4\xba\x86\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x99\xe3\x81\x8b\xef\xbc\x9f')"

windowed="$out/windowed-tree"
full="$out/full-tree"
if ! make_tree "$windowed" windowed || ! copy_tree "$windowed" "$full" full; then
  echo "FAIL: mkdata could not lay out the trees (see $out/*.mkdata.log)"
  exit 1
fi

# Reads the window's title, client geometry and frame extents; whether its
# frame is centred on the screen (within a pixel).
centred() {
  name=$(xdotool getwindowname "$win")
  geometry=$(xwininfo -id "$win")
  width=$(awk '/^  Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/^  Height:/ {print $2}' <<<"$geometry")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
  read -r fl fr ft fb < <(xprop -id "$win" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
  fl=${fl:-0} fr=${fr:-0} ft=${ft:-0} fb=${fb:-0}
  frame_x=$((x - fl)) frame_y=$((y - ft))
  want_x=$(((1920 - (width + fl + fr)) / 2)) want_y=$(((1080 - (height + ft + fb)) / 2))
  ((frame_x - want_x <= 1 && want_x - frame_x <= 1 && frame_y - want_y <= 1 && want_y - frame_y <= 1))
}

# --- start, windowed -------------------------------------------------------
started_at=$(date +%s%N)
start "$windowed" first
first=$pid
if wait_started "$windowed" "$start_wait"; then
  elapsed_ms=$((($(date +%s%N) - started_at) / 1000000))
  echo "$elapsed_ms" >"$out/start-ms.txt"
  ps -o rss= -p "$first" >"$out/rss-kib.txt" 2>/dev/null
  # The window is re-placed once the window manager has told it its
  # decoration, which can come a little after the start-up log on a busy
  # machine: look again for up to 5 s before judging the place.
  placed=0
  smoke_until 5 centred && placed=1
  echo "$geometry" >"$out/windowed.xwininfo"
  import -window root "$out/windowed.png" 2>/dev/null
  if [[ $name == "$title_utf8" && $width == 1280 && $height == 720 ]] && ((placed)); then
    pass "start: window \"$name\" with a 1280x720 client, frame at $frame_x,$frame_y centred, within ${elapsed_ms} ms"
  else
    fail "start: window \"$name\" client ${width}x${height} at $x,$y, frame extents $fl $fr $ft $fb (want frame at $want_x,$want_y)"
  fi
else
  fail "start: no log line \"begin openning\" and mapped window within $start_wait s"
fi

# --- start-up log ------------------------------------------------------------
admins=0
[[ $(id -u) == 0 ]] && admins=1
texts_of "$windowed" | grep -v '^not yet present: ' >"$out/windowed.texts"
if python3 - "$out/windowed.texts" "$admins" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="latin-1").read().splitlines()
admins = sys.argv[2] == "1"
want = [r"Opend", r"user default LCID = 1033", r"system default langage ID = 1033",
        r"system default UI langage = 1033", r"autholity level -+"]
if admins:
    want.append(r"ADMINS")
want += [r"USERS", r"-{48}", r"memory status -+"]
want += [n + r" = [0-9a-f]+" for n in ("dwMemoryLoad", "ullTotalPhys", "ullAvailPhys", "ullTotalPageFile",
                                       "ullAvailPageFile", "ullTotalVirtual", "ullAvailVirtual",
                                       "ullAvailExtendedVirtual")]
want += [r"-{48}", r"temp folder path = /tmp/", r"save folder path = .*SAVEDATA.*",
         r"work folder path = .*install.*", r"sound setting = 1", r"movie setting = 1", r"full screen = 0",
         r"monitor device = primaly", r"\[  0\] DEFAULT 1920 x 1080, \(24bpp 0MHz\)", r"OpenMainWindow"]
at = 0
for w in want:
    while at < len(lines) and not re.fullmatch(w, lines[at]):
        at += 1
    if at == len(lines):
        print("missing or out of order: " + w)
        sys.exit(1)
    at += 1
if (not admins) and "ADMINS" in lines:
    print("ADMINS logged for an ordinary user")
    sys.exit(1)
PY
then
  pass "log: start-up lines in order"
else
  fail "log: start-up lines (see $out/windowed.texts)"
fi

# --- settings file -----------------------------------------------------------
sdata="$windowed/documents/Hollowick/OrvexVS/SAVEDATA/sdata.ovx"
default_sha=979470821cd81ff10e92f3b3c6722f6595b55c411ec2a86bba08b79c0f5a5c29
if [[ -f $sdata && $(stat -c %s "$sdata") == 368 && $(sha256sum "$sdata" | cut -d' ' -f1) == "$default_sha" ]] &&
   "$datafile" settings dump "$sdata" >"$out/settings.dump" 2>&1 && grep -q "music (BGM) volume = 100" "$out/settings.dump"; then
  pass "settings: sdata.ovx is the 368-byte default image (dump in settings.dump)"
else
  fail "settings: sdata.ovx missing or not the default image"
fi

# --- second instance ---------------------------------------------------------
# Whether the first window's WM_STATE is $1; sets $state.
window_state_is() {
  state=$(xprop -id "$win" WM_STATE 2>/dev/null | awk '/window state:/ {print $3}')
  [[ $state == "$1" ]]
}
if [[ -n ${win:-} ]]; then
  xdotool windowminimize "$win" 2>/dev/null
  smoke_until 5 window_state_is Iconic
  log_before=$(sha256sum "$(log_of "$windowed")" | cut -d' ' -f1)
  start "$windowed" second
  # The second start ends by itself once it has handed the first the
  # request: the wait is for that end, and its bound only stops a start
  # that hangs (a sanitizer build's start beside other work took 16 s to
  # its window on a loaded machine, so a few seconds' bound failed a
  # sound start).
  wait_exit "$pid" second 60
  second_rc=$rc
  smoke_until 30 window_state_is Normal
  log_after=$(sha256sum "$(log_of "$windowed")" | cut -d' ' -f1)
  windows=$(xdotool search --classname HV_VENDARIKOSQX_FRAMEWINDOW 2>/dev/null | wc -l)
  window_state_is Normal
  if [[ $second_rc == 0 && $log_before == "$log_after" && $windows == 1 && $state == Normal ]]; then
    pass "second instance: exit 0, no window of its own, first log untouched, first window restored"
  else
    fail "second instance: exit $second_rc, windows $windows, first state $state, log changed: $([[ $log_before != "$log_after" ]] && echo yes || echo no)"
  fi
else
  fail "second instance: the first instance has no window"
fi

# --- orderly end -------------------------------------------------------------
kill -TERM "$first" 2>/dev/null
wait_exit "$first" first 10
closes=$(texts_of "$windowed" | grep -cx Close)
last=$(texts_of "$windowed" | tail -n1)
if [[ $rc == 0 && $closes == 1 && $last == Close ]]; then
  pass "orderly end: SIGTERM gives exit 0 and one closing Close"
else
  fail "orderly end: exit $rc, $closes Close lines, last line \"$last\""
fi

# --- a short settings file survives ---------------------------------------------
head -c 367 "$sdata" >"$out/short.ovx"
cp "$out/short.ovx" "$sdata"
start "$windowed" short
short=$pid
if wait_started "$windowed" "$start_wait"; then
  kill -TERM "$short" 2>/dev/null
  wait_exit "$short" short 10
  # Not usable: logged, and kept as sdata.ovx.bad before any save.
  if cmp -s "$sdata.bad" "$out/short.ovx" && texts_of "$windowed" | grep -q "sdata.ovx is not usable"; then
    pass "settings: a 367-byte sdata.ovx is logged and kept as sdata.ovx.bad by the next run"
  else
    fail "settings: the 367-byte sdata.ovx was not kept as sdata.ovx.bad with a log line"
  fi
else
  fail "settings: the program did not start over a 367-byte sdata.ovx"
  kill -TERM "$short" 2>/dev/null
fi

# --- full screen -------------------------------------------------------------
start "$full" full
fullpid=$pid
# Reads the window's geometry; whether it covers the whole screen.
covers_screen() {
  geometry=$(xwininfo -id "$win")
  width=$(awk '/^  Width:/ {print $2}' <<<"$geometry")
  height=$(awk '/^  Height:/ {print $2}' <<<"$geometry")
  x=$(awk '/Absolute upper-left X:/ {print $4}' <<<"$geometry")
  y=$(awk '/Absolute upper-left Y:/ {print $4}' <<<"$geometry")
  [[ "${width}x${height}+${x}+${y}" == 1920x1080+0+0 ]]
}
if wait_started "$full" "$start_wait"; then
  smoke_until 5 covers_screen
  echo "$geometry" >"$out/fullscreen.xwininfo"
  import -window root "$out/fullscreen.png" 2>/dev/null
  if texts_of "$full" | grep -qx "full screen = 1" && [[ "${width}x${height}+${x}+${y}" == 1920x1080+0+0 ]]; then
    pass "full screen: \"full screen = 1\" and a 1920x1080+0+0 window"
  else
    fail "full screen: window ${width}x${height}+${x}+${y}"
  fi
else
  fail "full screen: the program did not start within $start_wait s"
fi
kill -TERM "$fullpid" 2>/dev/null
wait_exit "$fullpid" full 10

# --- abrupt end --------------------------------------------------------------
rm -f "$(log_of "$windowed")"
start "$windowed" refuse ORVEX_MSGBOX_ANSWER=no
refuse=$pid
if wait_started "$windowed" "$start_wait"; then
  wmctrl -i -c "$win"
  smoke_until 5 grep -qF "$question_utf8" "$out/refuse.stderr"
  sleep 0.5
  if kill -0 "$refuse" 2>/dev/null && grep -qF "$question_utf8" "$out/refuse.stderr"; then
    pass "abrupt end refused: the quit question was asked and answered No; still running"
  else
    fail "abrupt end refused: running $(kill -0 "$refuse" 2>/dev/null && echo yes || echo no), question asked: $(grep -cF "$question_utf8" "$out/refuse.stderr")"
  fi
else
  fail "abrupt end refused: the program did not start within $start_wait s"
fi
kill -TERM "$refuse" 2>/dev/null
wait_exit "$refuse" refuse 10

# --- the quit question as a user sees it -------------------------------------
# Whether a window not in $before has come up; sets $box.
new_window() {
  box=$(wmctrl -l | awk '{print $1}' | grep -vxF "$before" | head -n1)
  [[ -n $box ]]
}
# Shown for real (no ORVEX_MSGBOX_ANSWER) under Debian's default locale; the
# screenshot is quit-question.png. Xlib reports charsets it has no font for,
# which is what garbles the text; Escape answers No.
rm -f "$(log_of "$windowed")"
start "$windowed" question LANG=C.UTF-8
question=$pid
if wait_started "$windowed" "$start_wait"; then
  before=$(wmctrl -l | awk '{print $1}')
  wmctrl -i -c "$win"
  box=""
  if smoke_until 5 new_window; then
    sleep 0.5
    import -window root "$out/quit-question.png" 2>/dev/null
    box_name=$(xdotool getwindowname "$box" 2>/dev/null)
    xdotool key --window "$box" Escape
    sleep 1
    if grep -q "Missing charsets" "$out/question.stderr"; then
      fail "quit question: the box has no font for some of its text: $(grep -m1 "Missing charsets" "$out/question.stderr")"
    elif [[ $box_name != "$title_utf8" ]]; then
      fail "quit question: a window titled '$box_name' came up, not the quit question"
    elif ! kill -0 "$question" 2>/dev/null; then
      fail "quit question: Escape (No) ended the program"
    else
      pass "quit question: shown with every font it needs (quit-question.png); Escape answers No"
    fi
  else
    fail "quit question: no box came up within 5 s of the close"
  fi
else
  fail "quit question: the program did not start within $start_wait s"
fi
kill -TERM "$question" 2>/dev/null
wait_exit "$question" question 10

rm -f "$(log_of "$windowed")"
start "$windowed" quit ORVEX_MSGBOX_ANSWER=yes
quit=$pid
if wait_started "$windowed" "$start_wait"; then
  wmctrl -i -c "$win"
  wait_exit "$quit" quit 10
  closes=$(texts_of "$windowed" | grep -cx Close)
  if [[ $rc == 1 && $closes == 1 ]]; then
    pass "abrupt end: Yes to the quit question gives exit 1 and one Close"
  else
    fail "abrupt end: exit $rc, $closes Close lines"
  fi
else
  fail "abrupt end: the program did not start within $start_wait s"
  kill -TERM "$quit" 2>/dev/null
fi

echo "artifacts in $out"
((failures == 0)) || echo "$failures check(s) failed"
smoke_end
