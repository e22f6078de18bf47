# shellcheck shell=bash
# shellcheck disable=SC2034,SC2154  # $build, $out and $rc are the caller's, $smoke_about the script's
# What the smoke runs on a virtual X display share (shell_xvfb.sh,
# graphics_xvfb.sh, views_xvfb.sh): sourced by them, not run by itself.
#
# A script sets $smoke_about (what it checks, for --help) and then calls,
# in order:
#   smoke_args NAME "$@"        the BUILD_DIR argument: sets $build; --help
#                               prints the usage (exit 0), wrong arguments
#                               print it to stderr (exit 2)
#   smoke_short_args NAME "$@"  the same, after taking --short out of the
#                               arguments: sets $short to 1 with it, else 0
#   smoke_widget_demo_begin NAME OUT_NAME "$@"
#                               for the widget demo's runs: smoke_short_args,
#                               the demo library (lib/widget_demo.sh) and
#                               wd_begin BUILD_DIR/OUT_NAME, in place of the
#                               three steps below up to smoke_begin
#   smoke_need_tools TOOL...    SKIP (exit 0) when Xvfb is not installed,
#                               FAIL (exit 1) when another tool is missing;
#                               every CTest test of a smoke run takes its
#                               line "SKIP: Xvfb is not installed" as a skip
#                               (SKIP_REGULAR_EXPRESSION), which outweighs
#                               the exit status: no other line says it
#   smoke_need_built FILE...    FAIL (exit 1) when a program is not built
#   smoke_begin OUT             a fresh $out, LANG=C, TMPDIR=$out/tmp, the LeakSanitizer
#                               suppressions, pass/fail and the clean-up
#                               of every pid in $pids at the end
#   smoke_start_display         Xvfb (1920x1080) on a display it picks
#                               itself, and openbox on it; FAIL (exit 1)
#                               when either does not come up in time
#   smoke_start_display_as VAR  one more such display with its own openbox
#                               (for a second program: its own focus and
#                               active window), its ":N" stored in VAR;
#                               DISPLAY is left as it was
#   smoke_end                   the exit status from the failures
# and, on the way:
#   smoke_until SECONDS CMD...  runs CMD every 0.1 s until it succeeds
#                               (status 0) or SECONDS have passed (1)
#   smoke_wait_exit PID SECONDS waits for PID to end and sets $rc to its
#                               exit code; 124, the process killed, when it
#                               is still running after SECONDS
#   smoke_check_groups NAME...  for a script run in groups (functions
#                               group_NAME): FAIL (exit 1) naming the known
#                               groups when a NAME (from DEBUG_GROUPS) is
#                               none of them
#
# Every wait is bounded by the clock, not by a count of tries: on a loaded
# machine each try of a command can itself take long.

# Microseconds since the epoch.
smoke_now_us() { echo "${EPOCHREALTIME/[.,]/}"; }

smoke_until() {
  local seconds=$1
  shift
  local deadline=$(($(smoke_now_us) + seconds * 1000000))
  while :; do
    "$@" && return 0
    (($(smoke_now_us) < deadline)) || return 1
    sleep 0.1
  done
}

# The usage of tools/smoke/$1.
smoke_usage() {
  cat <<USAGE
usage: tools/smoke/$1 BUILD_DIR
       tools/smoke/$1 --help

$smoke_about

Exit status: 0 every check passed (or Xvfb is not installed: SKIP), 1 a check
failed or a tool is missing, 2 wrong arguments.
USAGE
}

smoke_args() {
  local name=$1
  shift
  case "${1:-}" in
    --help | -h)
      smoke_usage "$name"
      exit 0
      ;;
    "" | -*)
      smoke_usage "$name" >&2
      exit 2
      ;;
  esac
  if (($# != 1)); then
    smoke_usage "$name" >&2
    exit 2
  fi
  if [[ ! -d $1 ]]; then
    echo "$name: no build folder $1 (configure and build one first, e.g. make asan)" >&2
    exit 2
  fi
  build=$(cd "$1" && pwd)
}

smoke_short_args() {
  local name=$1 a
  shift
  local rest=()
  short=0
  for a in "$@"; do
    if [[ $a == --short ]]; then short=1; else rest+=("$a"); fi
  done
  smoke_args "$name" "${rest[@]}"
}

smoke_widget_demo_begin() {
  local name=$1 out_name=$2
  shift 2
  smoke_short_args "$name" "$@"
  # shellcheck source=tools/smoke/lib/widget_demo.sh
  source "$(dirname "${BASH_SOURCE[0]}")/lib/widget_demo.sh"
  wd_begin "$build/$out_name"
}

smoke_need_tools() {
  if ! command -v Xvfb >/dev/null 2>&1; then
    echo "SKIP: Xvfb is not installed (make deps installs xvfb openbox wmctrl xdotool x11-utils imagemagick)"
    exit 0
  fi
  local tool
  for tool in openbox xprop "$@"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
      echo "FAIL: $tool is missing (make deps installs it)"
      exit 1
    fi
  done
}

smoke_need_built() {
  local f
  for f in "$@"; do
    [[ -x $f ]] || { echo "FAIL: $f is not built (build the tree first, e.g. cmake --build $build)"; exit 1; }
  done
}

smoke_begin() {
  out=$1
  rm -rf "$out"
  mkdir -p "$out"
  export LANG=C
  # The programs' temporary folder is the run's own: an update script
  # clears it when it starts and downloads into it, and a run beside this
  # one on the machine (another tree's, another user's shell) would
  # otherwise remove or replace a download half way.
  mkdir -p "$out/tmp"
  export TMPDIR="$out/tmp"
  # Sanitizer builds: what the display system's own libraries leave behind
  # is not reported.
  local here
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  export LSAN_OPTIONS="suppressions=$here/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  # The GL driver a window loads keeps thread-local data in blocks that the
  # C library allocates with malloc. The sanitizer runtime takes a block
  # whose address ends in 0x010 for the older layout with a header in front,
  # reads a start and size out of its own allocator's chunk header there,
  # and its leak check at exit then scans that range and dies ("Tracer
  # caught signal 11" in ScanRangeForPointers, exit 1 after a run that
  # passed). Such blocks are left unscanned; everything else is checked.
  export ASAN_OPTIONS="intercept_tls_get_addr=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
  failures=0
  pids=()
  trap smoke_cleanup EXIT
}

pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

smoke_check_groups() {
  local g unknown=()
  for g in "$@"; do declare -F "group_$g" >/dev/null || unknown+=("$g"); done
  ((${#unknown[@]} == 0)) && return 0
  local known
  known=$(declare -F | awk '$3 ~ /^group_/ { sub(/^group_/, "", $3); print $3 }' | tr '\n' ' ')
  echo "FAIL: DEBUG_GROUPS names no group: ${unknown[*]} (the groups: ${known% })"
  exit 1
}

smoke_cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}

smoke_wait_exit() {
  local pid=$1 seconds=$2
  if smoke_until "$seconds" smoke_gone "$pid"; then
    wait "$pid"
    rc=$?
  else
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rc=124
  fi
}

smoke_gone() { ! kill -0 "$1" 2>/dev/null; }
# Whether the display answers; whether a window manager has taken it.
smoke_display_up() { xprop -root >/dev/null 2>&1; }
smoke_wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
# Whether Xvfb has written the display it took (a number and a newline)
# to $1.
smoke_display_chosen() {
  local s
  s=$(
    cat "$1" 2>/dev/null
    echo .
  )
  [[ $s =~ ^[0-9]+$'\n'\.$ ]]
}
smoke_xvfb_settled() { smoke_display_chosen "$2" || smoke_gone "$1"; }

# Xvfb and openbox on a display Xvfb picks, their files in $out named from
# $1 ($1.display and $1.log for Xvfb, $2 for openbox's log); the display
# (":N") in $smoke_started.
smoke_start_xvfb() {
  local files=$1 wm_log=$2
  # Xvfb picks a free display itself and writes its number to fd 3, so two
  # runs at the same time (other trees, other users) never share one.
  # -noreset: by default the server starts over when its last client leaves,
  # and the readiness probe below is such a client, so the window manager
  # started right after it could meet a server in the middle of its reset
  # and fail to open the display.
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$out/$files.display" >"$out/$files.log" 2>&1 &
  local xvfb=$!
  pids+=("$xvfb")
  if ! smoke_until 30 smoke_xvfb_settled "$xvfb" "$out/$files.display" || ! smoke_display_chosen "$out/$files.display"; then
    echo "FAIL: Xvfb did not start within 30 s (see $out/$files.log)"
    exit 1
  fi
  smoke_started=":$(tr -d '\n' <"$out/$files.display")"
  if ! DISPLAY=$smoke_started smoke_until 30 smoke_display_up; then
    echo "FAIL: Xvfb does not answer on $smoke_started (see $out/$files.log)"
    exit 1
  fi
  DISPLAY=$smoke_started openbox >"$out/$wm_log" 2>&1 &
  pids+=($!)
  if ! DISPLAY=$smoke_started smoke_until 30 smoke_wm_up; then
    echo "FAIL: openbox did not take $smoke_started within 30 s (see $out/$wm_log)"
    exit 1
  fi
}

smoke_start_display() {
  smoke_start_xvfb xvfb openbox.log
  DISPLAY=$smoke_started
  export DISPLAY
}

smoke_start_display_as() {
  local var=$1
  smoke_start_xvfb "xvfb-$var" "openbox-$var.log"
  printf -v "$var" '%s' "$smoke_started"
}

smoke_end() {
  ((failures == 0)) || exit 1
  exit 0
}
