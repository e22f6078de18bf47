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

if (($# != 1)) || [[ $1 == -* ]]; then
  echo "usage: tools/smoke/graphics_xvfb.sh BUILD_DIR" >&2
  exit 2
fi
if [[ ! -d $1 ]]; then
  echo "graphics_xvfb.sh: no build folder $1" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
showcase="$build/tools/showcase/orvex-showcase"
install="$build/sample/install"
out="$build/smoke-graphics"

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (make deps installs xvfb openbox xdotool x11-utils imagemagick)"
  exit 0
fi
for tool in openbox xdotool xprop xwininfo import compare convert; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is missing (make deps installs it)"
    exit 1
  fi
done
[[ -x $showcase ]] || { echo "FAIL: $showcase is not built"; exit 1; }
[[ -f $install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $install (build sample_data)"; exit 1; }

rm -rf "$out"
mkdir -p "$out"
export LANG=C
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER ORVEX_PRESENTER ORVEX_PORTABLE_KERNELS
export SDL_AUDIODRIVER=dummy
here=$(cd "$(dirname "$0")" && pwd)
export LSAN_OPTIONS="suppressions=$here/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

failures=0
pass() { echo "PASS: $*"; }
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT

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

# A display of our own: the first free one from :98 up.
display_number=98
while [[ -e /tmp/.X${display_number}-lock ]] && ((display_number < 160)); do
  display_number=$((display_number + 1))
done
export DISPLAY=":$display_number"
Xvfb "$DISPLAY" -screen 0 1920x1080x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  xprop -root >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xprop -root >/dev/null 2>&1; then
  echo "FAIL: Xvfb did not start on $DISPLAY (see $out/xvfb.log)"
  exit 1
fi
openbox >"$out/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Runs the showcase in a window until it is captured; $1 name, then the
# showcase's mode arguments.
capture_window() {
  local name=$1
  shift
  "$showcase" --install "$install" "$@" >"$out/$name.stdout" 2>"$out/$name.stderr" &
  local pid=$!
  pids+=("$pid")
  local window=""
  for _ in $(seq 150); do
    window=$(xdotool search --onlyvisible --name "orvex showcase" 2>/dev/null | head -1)
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [[ -z $window ]]; then
    fail "$name: no window titled \"orvex showcase\" (see $out/$name.stderr)"
    kill "$pid" 2>/dev/null
    return 1
  fi
  sleep 4  # a few presented frames
  # Captures until the picture is there (a loaded machine may take a while
  # to present the first frame), at most 8 times.
  local attempt
  for attempt in 1 2 3 4 5 6 7 8; do
    # The renderer may have made the window again: ask once more.
    window=$(xdotool search --onlyvisible --name "orvex showcase" 2>/dev/null | tail -1)
    # The root window, cut to the client's rectangle (xwininfo's absolute
    # position) unless the whole screen is wanted.
    timeout 30 import -window root "$out/$name.root.png" 2>>"$out/$name.capture.log"
    if [[ $name == fullscreen ]]; then
      cp "$out/$name.root.png" "$out/$name.png"
      [[ $(convert "$out/$name.png" -format "%[fx:maxima.r+maxima.g+maxima.b]" info: 2>&1) != 0 ]] && break
    else
      local info x y w h
      info=$(xwininfo -id "$window" 2>&1)
      x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
      y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
      w=$(sed -n 's/.*Width: *//p' <<<"$info")
      h=$(sed -n 's/.*Height: *//p' <<<"$info")
      echo "attempt $attempt: client ${w}x${h} at ($x, $y)" >>"$out/$name.capture.log"
      convert "$out/$name.root.png" -crop "${w}x${h}+${x}+${y}" +repage "$out/$name.png" 2>>"$out/$name.capture.log"
      [[ $(compare -metric AE "$out/frame.png" "$out/$name.png" null: 2>&1) == 0 ]] && break
    fi
    sleep 2
  done
  kill -TERM "$pid" 2>/dev/null
  local rc=124
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    rc=$?
  else
    kill -KILL "$pid" 2>/dev/null
  fi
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

((failures == 0)) || exit 1
exit 0
