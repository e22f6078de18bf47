#!/usr/bin/env bash
# The showcase frame in a real window on a virtual X display.
#
#   tools/smoke/graphics_xvfb.sh BUILD_DIR
#
# Writes the headless frame of BUILD_DIR/tools/showcase/orvex-showcase over
# BUILD_DIR/sample/install as frame.png, then shows the same frame in a
# captioned 1280x720 window (with the renderer SDL picks and with the
# software renderer) and full screen over a 1280x1024 client, and compares
# the captures. One PASS or FAIL line per check; PNGs, logs and exit codes
# stay in BUILD_DIR/smoke-graphics/. Exit 0 when every check passed (or,
# after a SKIP line, when Xvfb is not installed), 1 when one failed, 2 on
# wrong arguments.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Writes the showcase's headless frame over BUILD_DIR/sample/install, shows
the same frame in a window on a virtual X display (Xvfb with openbox; SDL's
renderer and the software one) and full screen, and compares the captures.
Prints one PASS or FAIL line per check; PNGs, logs and exit codes stay in
BUILD_DIR/smoke-graphics/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_args graphics_xvfb.sh "$@"
showcase="$build/tools/showcase/orvex-showcase"
install="$build/sample/install"

smoke_need_tools xdotool xwininfo import compare convert
smoke_need_built "$showcase"
[[ -f $install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $install (build sample_data)"; exit 1; }

smoke_begin "$build/smoke-graphics"
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
export SDL_AUDIODRIVER=dummy

# 1. The headless frame.
ORVEX_PRESENTER=headless SDL_VIDEODRIVER=dummy "$showcase" --install "$install" --out "$out/frame.png" \
  >"$out/headless.stdout" 2>"$out/headless.stderr"
echo $? >"$out/headless.exit"
if [[ $(cat "$out/headless.exit") == 0 ]] && grep -q "wrote $out/frame.png 1280x720" "$out/headless.stdout"; then
  pass "headless frame written (frame.png 1280x720)"
else
  fail "headless frame (see $out/headless.stderr)"
  exit 1
fi

smoke_start_display

# Whether the showcase's window is up (sets $window) or its process $1 has
# ended.
window_up_or_gone() {
  window=$(xdotool search --onlyvisible --name "orvex showcase" 2>/dev/null | head -1)
  [[ -n $window ]] || smoke_gone "$1"
}

# Captures the showcase's picture as $out/$1.png once; whether it is there:
# the headless frame exactly in a window; full screen, a window over the
# whole screen showing anything but black.
capture_once() {
  local name=$1
  attempt=$((attempt + 1))
  # The renderer may have made the window again: ask once more. (Without a
  # window xwininfo would wait for a click on one.)
  window=$(xdotool search --onlyvisible --name "orvex showcase" 2>/dev/null | tail -1)
  if [[ -z $window ]]; then
    sleep 1
    return 1
  fi
  # The root window, cut to the client's rectangle (xwininfo's absolute
  # position) unless the whole screen is wanted.
  timeout 30 import -window root "$out/$name.root.png" 2>>"$out/$name.capture.log"
  local info x y w h
  info=$(xwininfo -id "$window" 2>&1)
  x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  w=$(sed -n 's/.*Width: *//p' <<<"$info")
  h=$(sed -n 's/.*Height: *//p' <<<"$info")
  echo "attempt $attempt: client ${w}x${h} at ($x, $y)" >>"$out/$name.capture.log"
  if [[ $name == fullscreen ]]; then
    cp "$out/$name.root.png" "$out/$name.png"
    [[ ${w}x${h}+${x}+${y} == 1920x1080+0+0 &&
      $(convert "$out/$name.png" -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1) != 0 ]] && return 0
  else
    convert "$out/$name.root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png" 2>>"$out/$name.capture.log"
    [[ $(compare -metric AE "$out/frame.png" "$out/$name.png" null: 2>&1) == 0 ]] && return 0
  fi
  sleep 1  # a capture is costly: not again at once
  return 1
}

# Runs the showcase in a window until it is captured; $1 name, then the
# showcase's mode arguments.
capture_window() {
  local name=$1
  shift
  "$showcase" --install "$install" "$@" >"$out/$name.stdout" 2>"$out/$name.stderr" &
  local pid=$!
  pids+=("$pid")
  local window=""
  smoke_until 30 window_up_or_gone "$pid"
  if [[ -z $window ]]; then
    fail "$name: no window titled \"orvex showcase\" (see $out/$name.stderr)"
    kill "$pid" 2>/dev/null
    return 1
  fi
  sleep 1  # a few presented frames
  # Captures until the picture is there (a loaded machine may take a while
  # to present the first frame, and full screen to take the screen), for
  # up to 40 s.
  local attempt=0
  smoke_until 40 capture_once "$name"
  kill -TERM "$pid" 2>/dev/null
  local rc
  smoke_wait_exit "$pid" 10
  echo "$rc" >"$out/$name.exit"
  return 0
}

# 2. The same frame in a captioned window, with the renderer SDL picks and
#    with the software renderer.
for variant in window window-software; do
  if [[ $variant == window-software ]]; then export SDL_RENDER_DRIVER=software; fi
  if capture_window "$variant" --window; then
    diff_pixels=$(compare -metric AE "$out/frame.png" "$out/$variant.png" null: 2>&1)
    if [[ $diff_pixels == 0 ]]; then
      pass "$variant: the window shows the headless frame exactly (compare -metric AE: 0)"
    else
      fail "$variant: $diff_pixels pixels differ from the headless frame"
    fi
    if [[ $(cat "$out/$variant.exit") == 0 ]]; then
      pass "$variant: SIGTERM ends the showcase with exit 0"
    else
      fail "$variant: exit $(cat "$out/$variant.exit") after SIGTERM"
    fi
  fi
  unset SDL_RENDER_DRIVER
done

# 3. Full screen over a 1280x1024 client: scaled to 1350x1080 at x = 285
#    between black bars.
if capture_window fullscreen --fullscreen --client 1280x1024; then
  bars_ok=1
  for crop in 285x1080+0+0 285x1080+1635+0; do
    mean=$(convert "$out/fullscreen.png" -crop "$crop" +repage -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1)
    [[ $mean == 0 ]] || bars_ok=0
  done
  inner=$(convert "$out/fullscreen.png" -crop 1350x1080+285+0 +repage -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1)
  if ((bars_ok)) && [[ $inner != 0 ]]; then
    pass "fullscreen: the frame fills 1350x1080 at x = 285 and both 285-pixel bars are black"
  else
    fail "fullscreen: bars or picture not where expected (inner $inner)"
  fi
fi

smoke_end
