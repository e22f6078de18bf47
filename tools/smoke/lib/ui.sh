# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # $out is xvfb_common.sh's (smoke_begin); $ui_result the caller's
# Driving a program that writes the UI trace (ORVEX_UI_TRACE, see
# ui/widgets/ui_trace.h) on the virtual display of xvfb_common.sh: wait for
# its modal loops, click its controls where the trace says they are, capture
# its window. Sourced after xvfb_common.sh.
#
#   ui_begin TRACE WINDOW   the trace file and the window to drive (an X id)
#   ui_mark                 remembers how far the trace is read: the waits
#                           below look only at lines written after it
#   wait_modal CLASS [S]    waits up to S seconds (30) for "modal N CLASS"
#                           after the mark, then marks; 1 on time-out
#   wait_end [S]            the same for an "end" line; sets $ui_result
#   ui_ended_since_mark     whether an "end" line came after the mark
#   wait_trace KIND STATE [S]  waits up to S seconds (30) for a line
#                           "KIND STATE ..." ("battle ready") after the
#                           mark, then marks past it; 1 on time-out
#   ui_last_trace KIND STATE  the value (third word) of the last such line
#                           before the mark ("battle answered 1": 1)
#   ctl_centre ID [NTH]     "X Y", the centre of the control's NTH (1) ctl
#                           line of the innermost running loop (client
#                           coordinates)
#   hover ID / click ID [NTH]   moves the pointer onto the control / clicks it
#   click_at X Y / hover_at X Y  the same at client coordinates
#   drag_at X Y DX          presses at X Y, moves DX pixels across in steps,
#                           releases
#   ui_frames               the frame lines in the trace so far (the program
#                           writes one a presented frame with
#                           ORVEX_UI_TRACE_FRAMES=1)
#   ui_sync                 a round trip to the X server, so the input sent
#                           before it has reached the program's queue
#   wait_frames FROM N [S]  waits up to S seconds (30) until the trace holds
#                           N frame lines more than FROM; 1 on time-out
#   shot NAME               a capture of the window as $out/NAME.png
#   ui_drawn [S]            waits until the input sent so far is drawn:
#                           S seconds (0.5, for fades), then up to 30 s for
#                           two frames presented since that input reached
#                           the program (the first may have been drawn
#                           before it was read); needs the frame lines
#   drawn_shot NAME [S]     ui_drawn, then shot NAME
#   ui_same A B [WxH+X+Y]   whether captures A and B (or that region of
#                           both) are equal, pixel for pixel; false when
#                           they cannot be compared (a file missing,
#                           different sizes, a region off the pictures).
#   ui_differ A B [WxH+X+Y] whether they differ in one pixel or more; false
#                           as well when they cannot be compared, so that a
#                           missing capture never passes for a change.
#                           Both count with orvex-pixdiff
#                           (BUILD_DIR/tools/pixdiff), which a script using
#                           them lists in smoke_need_built

ui_trace=""
ui_window=""
ui_read=0
ui_result=""

ui_begin() {
  ui_trace=$1 ui_window=$2 ui_read=0
}

ui_lines() { wc -l <"$ui_trace" 2>/dev/null || echo 0; }
ui_mark() { ui_read=$(ui_lines); }
ui_new_lines() { tail -n +$((ui_read + 1)) "$ui_trace" 2>/dev/null; }

ui_modal_seen() { ui_new_lines | grep -qE "^modal [0-9]+ $1\$"; }
wait_modal() {
  local class=$1 seconds=${2:-30}
  smoke_until "$seconds" ui_modal_seen "$class" || return 1
  # Up to and with the modal line and its ctl lines.
  sleep 0.2
  ui_read=$(grep -nE "^modal [0-9]+ $class\$" "$ui_trace" | tail -n1 | cut -d: -f1)
  while IFS= read -r line; do
    [[ $line == ctl* ]] || break
    ui_read=$((ui_read + 1))
  done < <(tail -n +$((ui_read + 1)) "$ui_trace")
  return 0
}

ui_ended_since_mark() { ui_new_lines | grep -q '^end '; }
wait_end() {
  smoke_until "${1:-30}" ui_ended_since_mark || return 1
  ui_result=$(ui_new_lines | grep -m1 '^end ' | cut -d' ' -f3)
  ui_read=$(($(ui_new_lines | grep -n -m1 '^end ' | cut -d: -f1) + ui_read))
}

ui_trace_seen() { ui_new_lines | grep -qE "^$1 $2( |\$)"; }
wait_trace() {
  local kind=$1 state=$2 seconds=${3:-30}
  smoke_until "$seconds" ui_trace_seen "$kind" "$state" || return 1
  ui_read=$(($(ui_new_lines | grep -nE -m1 "^$kind $state( |\$)" | cut -d: -f1) + ui_read))
}
ui_last_trace() { head -n "$ui_read" "$ui_trace" 2>/dev/null | grep -E "^$1 $2( |\$)" | tail -n1 | cut -d' ' -f3; }

ctl_centre() {
  local id=$1 nth=${2:-1}
  # The ctl lines of the innermost loop still running: an end line goes
  # back to the block of the loop below it.
  awk -v id="$id" -v nth="$nth" '
    $1 == "modal" { depth = $2; n[depth] = 0; p[depth] = "" }
    $1 == "ctl" && $2 == id { if (++n[depth] == nth) p[depth] = ($3 + int($5 / 2)) " " ($4 + int($6 / 2)) }
    $1 == "end" { depth = $2 - 1 }
    END { print p[depth] }' "$ui_trace"
}

hover_at() { xdotool mousemove --window "$ui_window" "$1" "$2"; }
# One xdotool run for the move, the pause and the click (each run costs
# a process start, which takes most of a second on a loaded machine).
click_at() { xdotool mousemove --window "$ui_window" "$1" "$2" sleep 0.1 click 1; }
hover() {
  local at
  at=$(ctl_centre "$@")
  [[ -n $at ]] || return 1
  # shellcheck disable=SC2086  # "X Y"
  hover_at $at
}
click() {
  local at
  at=$(ctl_centre "$@")
  [[ -n $at ]] || return 1
  # shellcheck disable=SC2086  # "X Y"
  click_at $at
}
drag_at() {
  local x=$1 y=$2 dx=$3 i steps=10
  hover_at "$x" "$y"
  sleep 0.1
  xdotool mousedown 1
  for ((i = 1; i <= steps; i++)); do
    hover_at $((x + dx * i / steps)) "$y"
    sleep 0.05
  done
  xdotool mouseup 1
}

ui_frames() { grep -c '^frame ' "$ui_trace" 2>/dev/null || true; }
ui_sync() { xdotool getmouselocation >/dev/null 2>&1; }
ui_frames_past() { (($(ui_frames) >= $1)); }
wait_frames() { smoke_until "${3:-30}" ui_frames_past $(($1 + $2)); }

# Bounded, as every capture of the smoke scripts: a capture that does not
# come back fails its check instead of holding the whole run.
shot() { timeout 30 import -window "$ui_window" "$out/$1.png" 2>>"$out/capture.log"; }
# A pause alone is outlasted by a loaded machine's frames: a click's or a
# drag's change was then not yet on the window when it was captured.
ui_drawn() {
  ui_sync
  local from
  from=$(ui_frames)
  sleep "${1:-0.5}"
  wait_frames "$from" 2
}
drawn_shot() {
  ui_drawn "${2:-0.5}" || echo "note: $1: fewer than two frames in 30 s"
  shot "$1"
}
ui_ae() { "$build/tools/pixdiff/orvex-pixdiff" ae "$out/$1.png" "$out/$2.png" ${3:+"$3"} 2>>"$out/pixdiff.log"; }
ui_same() { [[ $(ui_ae "$@") == 0 ]]; }
ui_differ() {
  local ae
  ae=$(ui_ae "$@")
  [[ $ae =~ ^[0-9]+$ ]] && ((ae > 0))
}
ui_size() {
  local g
  g=$(xwininfo -id "$ui_window")
  echo "$(awk '/^  Width:/ {print $2}' <<<"$g")x$(awk '/^  Height:/ {print $2}' <<<"$g")"
}
