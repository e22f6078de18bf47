#!/usr/bin/env bash
# The login's dialogs on a virtual X display: the certify and notice scenes
# of orvex-widget-demo opened in a window, driven with real clicks and keys,
# and compared with their headless frames.
#
#   tools/smoke/login_xvfb.sh BUILD_DIR [--short]
#
# Checks: certify open, typed (and the remembered id on a second start),
# bad input (20 characters typed into the 16-byte id), cancel; notice open,
# scrolled and paged, no cancel, the wheel on a short page. --short leaves
# out the two bad inputs. One PASS or FAIL line per check; captures, logs
# and exit codes stay in BUILD_DIR/smoke-login/.
set -uo pipefail

smoke_about=$(
  cat <<'ABOUT'
Runs the certify and notice scenes of the widget demo over
BUILD_DIR/sample/install in a window on a virtual X display (Xvfb with
openbox), drives them with xdotool and compares captures with the scene's
headless frame and with each other. --short: without the bad inputs. One
PASS or FAIL line per check; captures, logs and exit codes stay in
BUILD_DIR/smoke-login/.
ABOUT
)
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tools/smoke/xvfb_common.sh
source "$here/xvfb_common.sh"

smoke_widget_demo_begin login_xvfb.sh smoke-login "$@"
# A settings record of the run's own, in the folder the program's start-up
# makes.
export ORVEX_DOCUMENTS_DIR="$out/documents"
mkdir -p "$ORVEX_DOCUMENTS_DIR/Hollowick/OrvexVS/SAVEDATA"

smoke_start_display

# Where the dialogs sit at 1280 x 720 (centred).
c_away="1270 710"
c_box="594 354"      # the save-id check box
c_bg="404 96"        # the certify dialog's background
c_fields=230x76+574+260
c_caret=40x36+574+260  # where the id field's caret blinks
n_away="1270 710"
n_page=740x444+270+128  # the notice page
n_bg="240 100"       # the notice dialog's frame

# MASK (WxH+X+Y, optional) covers a blinking caret in both images.
same_as_headless() {
  local shot=$1 headless=$2 mask=${3:-}
  [[ -f $out/$headless.png ]] || return 1
  if [[ -n $mask ]]; then
    # Every differing pixel lies under the mask: the whole count equals
    # the mask's.
    local all masked
    all=$(wd_ae "$shot" "$headless")
    masked=$(wd_ae "$shot" "$headless" "$mask")
    [[ $all =~ ^[0-9]+$ && $masked =~ ^[0-9]+$ ]] && ((all == masked))
  else
    wd_same "$shot" "$headless"
  fi
}

# ---- certify ----
wd_headless certify certify-headless
wd_start certify
wd_move $c_away
wd_shot certify-open
if same_as_headless certify-open certify-headless $c_caret; then
  pass "certify: certify-open.png equals certify-headless.png (no pixel differs but in the caret's cell)"
else
  fail "certify: the open window differs from the headless frame (see $out/certify-open.png)"
fi

# Main interaction: the id, Tab, the password, the check box, Return.
xdotool type --window "$window" --delay 50 test1
wd_key Tab
xdotool type --window "$window" --delay 50 pass1
wd_click $c_box
wd_move $c_away
wd_shot certify-typed
typed_ae=$(wd_crop_ae certify-open certify-typed $c_fields)
wd_key Return
wd_expect_exit certify-typed "result 1 id=test1 password-length=5" "certify: typed test1, Tab, pass1, the box, Return"
mv "$log" "$out/certify-typed.stdout"
if wd_more_than "$typed_ae" 100; then
  pass "certify: certify-typed.png shows the typed fields ($typed_ae px changed)"
else
  fail "certify: the typed fields did not show ($typed_ae px changed; see $out/certify-typed.png)"
fi

# A second start: the id remembered, the caret in the password; then the
# cancel: a right click on the background.
wd_start certify
wd_move $c_away
wd_shot certify-remembered
remembered_ae=$(wd_crop_ae certify-open certify-remembered $c_fields)
if wd_more_than "$remembered_ae" 100; then
  pass "certify: certify-remembered.png shows the remembered id ($remembered_ae px unlike the empty fields)"
else
  fail "certify: no remembered id on the second start (see $out/certify-remembered.png)"
fi
xdotool mousemove --window "$window" $c_bg click 3
wd_wait_exit
echo "$rc" >"$out/certify-cancel.exit"
# The dialog's id field held the remembered id: the cancel's line names it.
if grep -q "^result -1 id=test1 " "$log" && [[ $rc == 0 ]]; then
  pass "certify: a right click on the background prints \"$(grep -m1 '^result -1 id=' "$log")\" (the remembered test1) and the demo exits 0"
else
  fail "certify: a right click on the background: exit $rc, no \"result -1 id=test1 ...\" line (see $log)"
fi
mv "$log" "$out/certify-cancel.stdout"

if ((short == 0)); then
  # Bad input: 20 characters into the 16-byte id keep 16.
  rm -rf "$ORVEX_DOCUMENTS_DIR" && mkdir -p "$ORVEX_DOCUMENTS_DIR/Hollowick/OrvexVS/SAVEDATA"
  wd_start certify
  wd_move $c_away
  xdotool type --window "$window" --delay 50 abcdefghijklmnopqrst
  wd_key Tab
  xdotool type --window "$window" --delay 50 pass1
  wd_key Return
  wd_expect_exit certify-long "result 1 id=abcdefghijklmnop password-length=5" "certify: 20 characters typed into the id"
  mv "$log" "$out/certify-long.stdout"
fi

# ---- notice ----
wd_headless notice notice-headless
wd_start notice
wd_move $n_away
wd_shot notice-open
if same_as_headless notice-open notice-headless; then
  pass "notice: notice-open.png equals notice-headless.png (no pixel differs)"
else
  fail "notice: the open window differs from the headless frame (see $out/notice-open.png)"
fi

# Main interaction: three notches down move the text.
xdotool mousemove --window "$window" 640 300 click 5 click 5 click 5
wd_move $n_away
wd_shot notice-scrolled
scrolled_ae=$(wd_crop_ae notice-open notice-scrolled $n_page)
if wd_more_than "$scrolled_ae" 100; then
  pass "notice: notice-scrolled.png: three wheel notches moved the text ($scrolled_ae px changed)"
else
  fail "notice: the wheel did not move the text (see $out/notice-scrolled.png)"
fi
wd_key Return
if wd_wait_lines "^page 1$" 1; then
  pass "notice: Return shows the second page (\"page 1\")"
else
  fail "notice: no \"page 1\" within 10 s of Return"
fi
wd_move $n_away
wd_shot notice-page2

# No cancel: a right click and Escape change nothing.
xdotool mousemove --window "$window" $n_bg click 3
wd_key Escape
wd_move $n_away
wd_shot notice-nocancel
still_ae=$(wd_crop_ae notice-page2 notice-nocancel $n_page)
if [[ $still_ae == 0 ]] && (($(wd_lines "^result") == 0)); then
  pass "notice: a right click and Escape change nothing (no result, the page unchanged)"
else
  fail "notice: the dialog answered a cancel ($still_ae px changed, $(wd_lines '^result') result lines)"
fi

if ((short == 0)); then
  # Bad input: the wheel on the 3-line page changes nothing.
  xdotool mousemove --window "$window" 640 300 click 5 click 5
  wd_move $n_away
  wd_shot notice-wheel-short
  short_ae=$(wd_crop_ae notice-page2 notice-wheel-short $n_page)
  if [[ $short_ae == 0 ]]; then
    pass "notice: the wheel on the 3-line page changes nothing"
  else
    fail "notice: the wheel moved a 3-line page ($short_ae px changed)"
  fi
fi
wd_key Return
wd_end_check notice 1 "Return on the last page ends it"

smoke_end
