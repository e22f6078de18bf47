#!/usr/bin/env bash
# The battle's secret-plan movie window on a virtual X display:
# orvex-movie-window --window over the sample tree, driven with real clicks.
#
#   tools/smoke/movie_xvfb.sh BUILD_DIR [--short]
#
# Checks: open (m1-band.png: the band and caption over the darkened
# picture), the movie playing (m2-movie.png and m3-movie.png a second apart
# differ inside the band only, and their movie crops read rising frame
# numbers from the plan's segment), cancel (with --skippable a click ends
# the sequence within 2 s, exit 0); without --short also bad input (without
# --skippable, as online, a click changes nothing and the sequence runs to
# its end) and the stills with movies off (m4-still.png). One PASS or FAIL
# line per check; captures, logs and exit codes stay in
# BUILD_DIR/smoke-movie/.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Runs orvex-movie-window --window (plan 12, variant, "北", battle mode 1)
over BUILD_DIR/sample/install on a virtual X display (Xvfb with openbox),
clicks it with xdotool and checks its captures: the band, the movie
playing with rising frame codes from the plan's segment, a click that ends
a skippable sequence; without --short a click that does not end an
unskippable one, and the stills with movies off. One PASS or FAIL line per
check; captures and logs stay in BUILD_DIR/smoke-movie/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_short_args movie_xvfb.sh "$@"
smoke_need_tools xdotool import convert compare
tool=$build/tools/movies/orvex-movie-window
mkmovie=$build/tools/mkmovie/mkmovie
smoke_need_built "$tool" "$mkmovie"
[[ -d $build/sample/install/movie ]] || { echo "FAIL: no sample movies in $build/sample/install"; exit 1; }
smoke_begin "$build/smoke-movie"
smoke_start_display
# The window goes to the virtual display whatever the calling shell chose
# (the test environment's dummy video driver would give no window at all).
export SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy

# Plan 12 of the sample plays movie 6 from its segment at 21150 ms (frame
# 317 at 15 frames a second).
first_code=317
log=""
tool_pid=""

start_tool() {
  local name=$1
  shift
  log=$out/$name.stdout
  "$tool" --window --install "$build/sample/install" --plan 12 --variant --name 北 --battle-mode 1 "$@" \
    >"$log" 2>"$out/$name.stderr" &
  tool_pid=$!
  pids+=("$tool_pid")
  window=""
  smoke_until 60 grep -q "^movie place " "$log" || return 1
  smoke_until 30 movie_window_up || return 1
}
# The tool's window, once it is on the display.
# shellcheck disable=SC2317  # run through smoke_until
movie_window_up() {
  window=$(xdotool search --name "orvex movie window" 2>/dev/null | head -1)
  [[ -n $window ]]
}

# "movie place X,Y WxH band X,Y WxH" as crop geometries WxH+X+Y.
read_places() {
  local line
  line=$(grep -m1 "^movie place " "$log")
  local mx my mw mh by bh
  read -r mx my mw mh _ by _ bh < <(echo "$line" | sed -E 's/movie place ([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+) band ([-0-9]+),([-0-9]+) ([0-9]+)x([0-9]+)/\1 \2 \3 \4 \5 \6 \7 \8/')
  movie_crop=${mw}x${mh}+${mx}+${my}
  band_y=$by
  band_h=$bh
}

shot() { import -window "$window" "$out/$1.png" 2>>"$out/import.log"; }

# AE between two captures with the band blacked out in both.
ae_outside_band() {
  local a=$1 b=$2 y1=$((band_y + band_h - 1))
  convert "$out/$a.png" -fill black -draw "rectangle 0,$band_y 4000,$y1" "$out/outside-a.png"
  convert "$out/$b.png" -fill black -draw "rectangle 0,$band_y 4000,$y1" "$out/outside-b.png"
  compare -metric AE "$out/outside-a.png" "$out/outside-b.png" null: 2>&1
  rm -f "$out/outside-a.png" "$out/outside-b.png"
}

code_of() {
  convert "$out/$1.png" -crop "$movie_crop" +repage "$out/$1-crop.png"
  "$mkmovie" --read-codes "$out/$1-crop.png" | awk '{print $2}'
}

# ---- open and main interaction ----
if ! start_tool open --skippable; then
  fail "open: the tool printed no movie place or has no window (see $out/open.stdout, open.stderr)"
  smoke_end
fi
read_places
# The darkening takes a second and the band half a second; the plan's
# movie then plays for 6.4 s. The captures are taken while it plays, and
# checked once the run has ended.
sleep 1.8
shot m1-band
sleep 0.7
shot m2-movie
sleep 1
shot m3-movie

# Unclicked, the sequence ends by itself.
smoke_wait_exit "$tool_pid" 60
echo "$rc" >"$out/open.exit"

if [[ -s $out/m1-band.png ]]; then
  pass "open: m1-band.png (the band $band_h px high at y $band_y, the movie at $movie_crop)"
else
  fail "open: no capture of the band"
fi
c2=$(code_of m2-movie)
c3=$(code_of m3-movie)
outside=$(ae_outside_band m2-movie m3-movie)
inside=$(compare -metric AE "$out/m2-movie-crop.png" "$out/m3-movie-crop.png" null: 2>&1)
if [[ $c2 =~ ^[0-9]+$ && $c3 =~ ^[0-9]+$ ]] && ((c2 >= first_code && c3 > c2)); then
  pass "movie: m2-movie.png reads frame $c2, m3-movie.png frame $c3 (rising, from the segment's $first_code)"
else
  fail "movie: frame codes '$c2' then '$c3' (see $out/m2-movie-crop.png, m3-movie-crop.png)"
fi
if [[ $outside == 0 && $inside =~ ^[0-9]+$ ]] && ((inside > 0)); then
  pass "movie: m2 and m3 differ inside the band only ($inside px in the movie, 0 outside the band)"
else
  fail "movie: m2 and m3 differ by '$outside' px outside the band, '$inside' inside the movie"
fi
if [[ $(cat "$out/open.exit") == 0 ]] && grep -q "^sequence ended" "$log"; then
  pass "open: unclicked, the sequence ends by itself ($(grep -m1 '^sequence ended' "$log")), exit 0"
else
  fail "open: exit $(cat "$out/open.exit") (see $log)"
fi

# ---- cancel: a click inside the window ends the skippable sequence ----
# Unclicked, the sequence runs at least 8900 ms (the darkening, the band,
# the plan's 6400 ms and the undarkening): one that ends sooner was
# clicked away. After the click only the undarkening (1000 ms) is left.
if start_tool cancel --skippable; then
  sleep 2.5
  xdotool mousemove --window "$window" 640 360 click 1
  clicked_us=$(smoke_now_us)
  # The sequence ends (its last line, once the darkening is undone) within
  # 2 s of the click, on the tool's own clock; the process's exit is
  # reported (a sanitizer build checks for leaks on the way out).
  smoke_wait_exit "$tool_pid" 30
  echo "$rc" >"$out/cancel.exit"
  exit_ms=$((($(smoke_now_us) - clicked_us) / 1000))
  ended_ms=$(sed -n 's/^sequence ended after \([0-9]*\) ms$/\1/p' "$log")
  click_ms=$(sed -n 's/^click at \([0-9]*\) ms$/\1/p' "$log" | head -1)
  if [[ $rc == 0 && $ended_ms =~ ^[0-9]+$ && $click_ms =~ ^[0-9]+$ ]] &&
    ((ended_ms < 8900 && ended_ms - click_ms <= 2000)) && grep -q "^wait timer cleared" "$log"; then
    pass "cancel: the click the tool received at $click_ms ms ended the skippable sequence at $ended_ms ms (unclicked: 8900 or more); exit 0 ${exit_ms} ms after xdotool's click"
  else
    fail "cancel: click at '${click_ms}' ms, the sequence ended at '${ended_ms}' ms (limit: 2000 ms after the click); exit $rc (see $log)"
  fi
else
  fail "cancel: the tool did not open (see $out/cancel.stderr)"
fi

if ((short == 0)); then
  # ---- bad input: online (not skippable), a click changes nothing ----
  if start_tool unskippable; then
    sleep 3
    xdotool mousemove --window "$window" 640 360 click 1
    sleep 1.5
    if ! smoke_gone "$tool_pid"; then
      smoke_wait_exit "$tool_pid" 60
      if [[ $rc == 0 ]] && grep -q "^sequence ended" "$log"; then
        pass "bad input: a click leaves the unskippable sequence running; it ends by itself ($(grep -m1 '^sequence ended' "$log"))"
      else
        fail "bad input: the unskippable sequence ended with $rc (see $log)"
      fi
    else
      fail "bad input: a click ended the unskippable sequence (see $log)"
    fi
  else
    fail "bad input: the tool did not open (see $out/unskippable.stderr)"
  fi

  # ---- the stills with movies off ----
  if start_tool stills --movies off; then
    read_places
    sleep 6
    shot m4-still
    smoke_wait_exit "$tool_pid" 30
    if [[ $rc == 0 && -s $out/m4-still.png ]]; then
      code=$(code_of m4-still)
      if [[ $code == -1 ]]; then
        pass "stills: m4-still.png shows the plan picture in the band (no movie frame), exit 0"
      else
        fail "stills: movies off, yet the band reads frame code $code"
      fi
    else
      fail "stills: exit $rc (see $out/stills.stdout)"
    fi
  else
    fail "stills: the tool did not open (see $out/stills.stderr)"
  fi
fi
smoke_end
