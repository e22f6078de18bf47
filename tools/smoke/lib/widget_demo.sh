# Driving orvex-widget-demo on the virtual display started by
# xvfb_common.sh (smoke_start_display): start a scene, find its window,
# click, type, capture, compare crops, print PASS or FAIL. Sourced by the
# widget areas' smoke runs after xvfb_common.sh; they set $build and $out
# (smoke_args, smoke_begin).
#
#   wd_begin OUT_DIR         checks the tools, the demo and the sample tree,
#                            then smoke_begin OUT_DIR with the window's
#                            environment (x11, software rendering, no sound)
#   wd_headless SCENE NAME [ARG...]   writes $out/NAME.png headless at the
#                            window's size (ARGs go to the demo, e.g. --frames N)
#   wd_headless_start SCENE NAME [ARG...]  the same in the background, beside
#                            the window's work; wd_headless_wait NAME waits
#                            for it
#   wd_reference SCENE NAME [STEP...]  writes $out/NAME.png headless at the
#                            point a window shows once its dialog's one-second
#                            darkening is done: the script waits 1100 ms,
#                            runs the STEPs (script lines: "move X Y",
#                            "click X Y", "wheel N", "wait MS" ...), waits
#                            50 ms and shoots
#   wd_queue NAME CMD...     queues CMD (e.g. wd_headless ...) for the run's
#                            one background worker, which wd_queue_start
#                            starts: it runs the queued steps in order, so
#                            that the headless frames a window's checks
#                            compare with are drawn beside the window's
#                            work; wd_queued NAME waits for a step (at most
#                            120 s) and fails when it did not succeed
#   wd_start SCENE [ARG...]  starts the scene in a window (ARGs go to the
#                            demo, e.g. --clock MS) and waits until the demo
#                            says its input counts ("input ready"); sets
#                            $demo_pid, $log and $window (FAIL and exit 1
#                            when no window or never ready), and $wd_trace:
#                            the demo's UI trace with a line a frame
#                            ($out/SCENE.trace, or ORVEX_UI_TRACE when the
#                            caller sets it)
#   wd_settled AREA          waits until the window said its screen effects
#                            (a dialog's darkening) reached their ends in a
#                            presented frame; FAIL when not within 10 s
#   wd_drawn                 waits until the input sent so far is drawn: two
#                            frames after a round trip to the X server (the
#                            first may have been drawn before the demo read
#                            it); at most 30 s, less when the demo ends
#   wd_move X Y / wd_click X Y / wd_key KEY   on the window's client area
#   wd_shot NAME             a steady capture of the window as $out/NAME.png:
#                            two captures alike, the first pair taken once
#                            the input sent is drawn (wd_drawn), the next
#                            ones 0.3 s apart
#   wd_ae A B [WxH+X+Y]      differing pixels of two captures (orvex-pixdiff),
#                            of one crop of them when given; nothing when they
#                            cannot be compared
#   wd_crop_ae A B WxH+X+Y   the same for one crop
#   wd_same A B              whether captures A and B are equal, pixel for pixel
#   wd_crop_expect A B WxH+X+Y RULE WHAT  passes when the differing pixels
#                            of one crop of captures A and B meet RULE ("= N"
#                            or "> N"); WHAT names the check
#   wd_expect AREA SHOT REFERENCE WHAT  captures the window as SHOT and
#                            passes when it equals REFERENCE
#   wd_lines REGEX           lines of the demo's output matching REGEX
#   wd_wait_lines REGEX N    waits up to 10 s for N such lines
#   wd_wait_exit             waits for the demo's end; sets $rc
#   wd_expect_exit NAME LINE WHAT  waits for the end, keeps the exit code as
#                            $out/NAME.exit, passes when the demo printed
#                            LINE (a whole line) and exited 0
#   wd_end_check NAME RESULT WHAT   waits for the demo's end, keeps its exit
#                            code in $out/NAME.exit and passes when the
#                            log says "result RESULT" and the exit code is 0

wd_demo="$build/tools/widget_demo/orvex-widget-demo"
# The comparisons: a program of the tree built without its sanitizers, a
# few milliseconds a pair where an ImageMagick run took a third of a second.
wd_pixdiff="$build/tools/pixdiff/orvex-pixdiff"
wd_install="$build/sample/install"
wd_size=1280x720
wd_title="orvex widgets"

wd_begin() {
  smoke_need_tools xdotool import compare convert
  smoke_need_built "$wd_demo" "$wd_pixdiff"
  [[ -f $wd_install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $wd_install (build sample_data)"; exit 1; }
  smoke_begin "$1"
  unset ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
  export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy
}

wd_headless() {
  local scene=$1 name=$2
  shift 2
  "$wd_demo" --install "$wd_install" --scene "$scene" --size "$wd_size" --out "$out/$name.png" "$@" \
    >"$out/$name.stdout" 2>"$out/$name.stderr"
}

declare -gA wd_headless_pids=()

wd_headless_start() {
  local scene=$1 name=$2
  shift 2
  "$wd_demo" --install "$wd_install" --scene "$scene" --size "$wd_size" --out "$out/$name.png" "$@" \
    >"$out/$name.stdout" 2>"$out/$name.stderr" &
  wd_headless_pids[$name]=$!
  pids+=("$!")
}

wd_headless_wait() { wait "${wd_headless_pids[$1]}"; }

wd_reference() {
  local scene=$1 name=$2
  shift 2
  {
    echo "wait 1100"
    printf '%s\n' "$@"
    printf 'wait 50\nshot %s\n' "$out/$name.png"
  } >"$out/$name.script"
  "$wd_demo" --install "$wd_install" --scene "$scene" --size "$wd_size" --out "$out/$name.end.png" \
    --script "$out/$name.script" >"$out/$name.stdout" 2>"$out/$name.stderr"
}

# The background queue: steps queued with wd_queue, run in order by one
# worker (wd_queue_start), each marked done (0) or failed (its status) in
# $out/queue/NAME.
wd_queue_steps=()
wd_queue_pid=""
wd_queue() {
  local step
  printf -v step '%q ' "$@"
  wd_queue_steps+=("$step")
}
wd_queue_start() {
  mkdir -p "$out/queue"
  (
    for line in "${wd_queue_steps[@]}"; do
      eval "step=($line)"
      "${step[@]:1}"
      echo $? >"$out/queue/${step[0]}.tmp" && mv "$out/queue/${step[0]}.tmp" "$out/queue/${step[0]}"
    done
  ) &
  wd_queue_pid=$!
  pids+=("$wd_queue_pid")
}
wd_queue_done_or_gone() { [[ -f $out/queue/$1 ]] || smoke_gone "$wd_queue_pid"; }
wd_queued() {
  smoke_until 120 wd_queue_done_or_gone "$1"
  [[ $(cat "$out/queue/$1" 2>/dev/null) == 0 ]]
}

wd_window_up_or_gone() {
  smoke_gone "$demo_pid" && return 0
  grep -q "^scene " "$log" || return 1
  window=$(xdotool search --onlyvisible --name "$wd_title" 2>/dev/null | tail -1)
  [[ -n $window ]]
}

wd_input_ready_or_gone() { smoke_gone "$demo_pid" || grep -qx "input ready" "$log"; }

wd_start() {
  log="$out/$1.stdout"
  err="$out/$1.stderr"
  wd_trace=${ORVEX_UI_TRACE:-$out/$1.trace}
  window=""
  ORVEX_UI_TRACE=$wd_trace ORVEX_UI_TRACE_FRAMES=1 \
    "$wd_demo" --install "$wd_install" --scene "$1" --size "$wd_size" --window "${@:2}" >"$log" 2>"$err" &
  demo_pid=$!
  pids+=("$demo_pid")
  smoke_until 60 wd_window_up_or_gone
  if [[ -z $window ]]; then
    echo "FAIL: no window titled \"$wd_title\" for scene $1 (see $out/$1.stderr)"
    exit 1
  fi
  # A picture on the window is not yet a loop that takes input: the first
  # frame of a modal loop shows it and then drops the clicks it finds.
  if ! smoke_until 60 wd_input_ready_or_gone; then
    echo "FAIL: scene $1 never said \"input ready\" (see $out/$1.stdout)"
    exit 1
  fi
}

wd_settled() {
  wd_wait_lines "^effects settled$" 1 ||
    fail "$1: the window never said its screen effects settled (see $log)"
}

wd_current_window() {
  local w
  w=$(xdotool search --onlyvisible --name "$wd_title" 2>/dev/null | tail -1)
  [[ -n $w ]] && window=$w
}

wd_move() {
  wd_current_window
  xdotool mousemove --window "$window" "$1" "$2"
}

wd_click() {
  wd_current_window
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

wd_key() {
  wd_current_window
  xdotool key --window "$window" "$1"
}

# Whether the captures $1 and $2 in $out are one picture (one size, every
# pixel equal), not all black.
wd_two_captures_agree() { "$wd_pixdiff" agree "$out/$1" "$out/$2" 2>>"$out/pixdiff.log"; }

wd_frames() {
  local n
  n=$(grep -c '^frame ' "$wd_trace" 2>/dev/null)
  echo "${n:-0}"
}
wd_frames_past_or_gone() { (($(wd_frames) >= $1)) || smoke_gone "$demo_pid"; }
wd_drawn() {
  xdotool getmouselocation >/dev/null 2>&1
  local from
  from=$(wd_frames)
  smoke_until 30 wd_frames_past_or_gone $((from + 2))
}

# The first try of a steady capture waits for the input's frames, a later
# one (the window was still changing) 0.3 s.
wd_steady_tries=0
wd_steady_shot() {
  local name=$1
  if ((wd_steady_tries++ == 0)); then wd_drawn; else sleep 0.3; fi
  wd_current_window
  rm -f "$out/$name.png" "$out/$name.again.png"
  timeout 30 import -window "$window" "$out/$name.png" 2>>"$out/capture.log" &&
    timeout 30 import -window "$window" "$out/$name.again.png" 2>>"$out/capture.log" &&
    wd_two_captures_agree "$name.png" "$name.again.png"
}

wd_shot() {
  wd_steady_tries=0
  smoke_until 30 wd_steady_shot "$1"
  rm -f "$out/$1.again.png"
}

wd_ae() { "$wd_pixdiff" ae "$out/$1.png" "$out/$2.png" ${3:+"$3"} 2>>"$out/pixdiff.log"; }
wd_crop_ae() { wd_ae "$1" "$2" "$3"; }

wd_crop_expect() {
  local a=$1 b=$2 crop=$3 rule=$4 what=$5 ae
  ae=$(wd_crop_ae "$a" "$b" "$crop")
  # A missing capture or a failed compare gives no count, and no pass.
  if [[ $ae =~ ^[0-9][0-9.e+]*$ ]] && awk -v ae="$ae" -v op="${rule%% *}" -v n="${rule#* }" \
    'BEGIN { exit !(op == "=" ? ae + 0 == n + 0 : ae + 0 > n + 0) }'; then
    pass "$what ($b.png against $a.png: $ae px in $crop)"
  else
    fail "$what: $b.png against $a.png: $ae px in $crop (wants $rule; see $out/$b.png)"
  fi
}

wd_same() { [[ -f $out/$1.png && -f $out/$2.png && $(wd_ae "$1" "$2") == 0 ]]; }

wd_expect() {
  local area=$1 shot=$2 reference=$3 what=$4
  wd_shot "$shot"
  if wd_same "$shot" "$reference"; then
    pass "$area: $what ($shot.png equals $reference.png, no pixel differs)"
  else
    fail "$area: $what: $shot.png differs from $reference.png (see $out/$shot.png)"
  fi
}

wd_lines() { grep -c -E "$1" "$log"; }
wd_has_lines() { (($(wd_lines "$1") >= $2)); }
wd_wait_lines() { smoke_until 10 wd_has_lines "$1" "$2"; }

wd_wait_exit() {
  smoke_wait_exit "$demo_pid" 30
}

wd_expect_exit() {
  local name=$1 line=$2 what=$3
  wd_wait_exit
  echo "$rc" >"$out/$name.exit"
  # The run's standard error kept under the check's name: a later run of
  # the same scene writes its own.
  [[ $err == "$out/$name.stderr" ]] || cp "$err" "$out/$name.stderr" 2>/dev/null
  if grep -qx -- "$line" "$log" && [[ $rc == 0 ]]; then
    pass "$what prints \"$line\" and the demo exits 0"
  else
    fail "$what: exit $rc, no line \"$line\" (see $log and $out/$name.stderr)"
  fi
}

wd_more_than() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a + 0 > b + 0) }'; }

wd_end_check() {
  local name=$1 result=$2 what=$3
  wd_wait_exit
  echo "$rc" >"$out/$name.exit"
  [[ $err == "$out/$name.stderr" ]] || cp "$err" "$out/$name.stderr" 2>/dev/null
  if grep -q "^result $result\$" "$log" && [[ $rc == 0 ]]; then
    pass "$name: $what; \"result $result\" and the demo exits 0"
  else
    fail "$name: $what: exit $rc, $(grep -c '^result' "$log") result lines (see $log)"
  fi
}
