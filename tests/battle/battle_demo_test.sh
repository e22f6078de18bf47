#!/bin/bash
# The battle demo on the fixed clock plays the battle battle_headless plays:
# the same end step and final sim digest for one sample script; its
# directions reel writes each named moment; and every wrong argument or
# missing script ends with exit 2 and a message.
# With STEPS the demo and battle_headless play the script's first STEPS
# steps only (its max-steps line replaced): each step is a drawn frame, and
# the whole siege (5000 frames) takes minutes under the sanitizers.
# usage: battle_demo_test.sh DEMO BATTLE_HEADLESS INSTALL SCRIPT WORK [STEPS]
set -u
demo=$1 headless=$2 install=$3 script=$4 work=$5 steps=${6:-}
rm -rf "$work" && mkdir -p "$work"
fail=0

played=$script
if [ -n "$steps" ]; then
  played=$work/played.bscript
  setup=$(sed -n 's/^setup //p' "$script")
  sed "s/^max-steps .*/max-steps $steps/" "$script" >"$played" && cp "$(dirname "$script")/$setup" "$work/" ||
    { echo "cannot write $played"; exit 1; }
  grep -q "^max-steps $steps$" "$played" || { echo "$script has no max-steps line"; exit 1; }
fi
"$headless" run "$played" --install "$install" --out "$work/headless" >"$work/headless.log" 2>&1 ||
  { echo "battle_headless run failed"; cat "$work/headless.log"; exit 1; }
expected=$(sed -n 's/^expect end-step \([0-9]*\) dg \(0x[0-9a-f]*\)$/\1 \2/p' "$work/headless/a/Replay0.OVX.facts")
"$demo" --install "$install" --headless --clock fixed --script "$played" --shots "$work/shots" --at 10 \
  >"$work/demo.log" 2>&1 || { echo "the demo failed"; cat "$work/demo.log"; exit 1; }
got="$(sed -n 's/^end step \([0-9]*\) .*/\1/p' "$work/demo.log") $(sed -n 's/^sim digest \(0x[0-9a-f]*\)$/\1/p' "$work/demo.log")"
if [ -z "$expected" ] || [ "$got" != "$expected" ]; then
  echo "demo end and digest '$got', battle_headless '$expected'"
  cat "$work/demo.log"
  fail=1
fi
grep -q "^shot step 10 $work/shots/battle_010.png$" "$work/demo.log" && [ -s "$work/shots/battle_010.png" ] ||
  { echo "no shot at step 10"; cat "$work/demo.log"; fail=1; }

# The directions reel: every named moment written as a PNG (the tactic,
# which the sample commander cannot use at the start, may be passed over),
# the cut-ins' pushed screen popped, the advice closed by the reel's own
# click, the draw and the defeat played before the victory and the battle
# ended by the victory. With --pause-at-shots each moment holds until its
# FILE.done exists: all are let go beforehand but the capture's, and the
# capture (3300 ms, held at 1500) must not finish while it holds.
moments="opening-band opening-titles camera-move-and-banner advice capture retreat rout end-reason draw
  defeat-title victory-strokes victory-title"
mkdir -p "$work/reel"
for moment in $moments; do [ "$moment" = capture ] || : >"$work/reel/$moment.png.done"; done
"$demo" --install "$install" --headless --reel directions --script "$script" --shots "$work/reel" --pause-at-shots \
  >"$work/reel.log" 2>&1 &
reel_pid=$!
for _ in $(seq 2000); do
  grep -q "^hold $work/reel/capture.png$" "$work/reel.log" || ! kill -0 $reel_pid 2>/dev/null && break
  sleep 0.1
done
sleep 1
if ! grep -q "^hold $work/reel/capture.png$" "$work/reel.log" || ! kill -0 $reel_pid 2>/dev/null ||
  grep -q "^direction finished 10 " "$work/reel.log"; then
  echo "the reel did not hold at the capture"
  cat "$work/reel.log"
  fail=1
fi
: >"$work/reel/capture.png.done"
wait $reel_pid || { echo "the reel failed"; cat "$work/reel.log"; fail=1; }
for moment in $moments; do
  grep -q "^reel $moment $work/reel/$moment.png$" "$work/reel.log" && [ -s "$work/reel/$moment.png" ] &&
    grep -q "^hold $work/reel/$moment.png$" "$work/reel.log" ||
    { echo "no reel shot $moment, or not held"; cat "$work/reel.log"; fail=1; }
done
grep -q "not reached" "$work/reel.log" && { echo "a reel moment was not reached"; cat "$work/reel.log"; fail=1; }
# The reel reads the message table as start-up does: without it the advice
# and every message show an empty window.
grep -q "no message table" "$work/reel.log" && { echo "the reel read no message table"; cat "$work/reel.log"; fail=1; }
# The advice waits on its page in the message window, where the reel says,
# for a click, which the headless reel gives it.
grep -q "^advice held [0-9]*,[0-9]* 972x212$" "$work/reel.log" && grep -q "^advice clicked$" "$work/reel.log" &&
  grep -q "^advice closed$" "$work/reel.log" || { echo "the advice was not held, clicked and closed"; cat "$work/reel.log"; fail=1; }
# Each direction says when it starts and finishes: the shown kinds in the
# order the reel asks for them, every one but the victory finished (it
# plays until the battle loop leaves), the capture after its 3300 ms.
started=$(sed -n 's/^direction started \([0-9]*\) camera .*/\1/p' "$work/reel.log" | tr '\n' ' ')
finished=$(sed -n 's/^direction finished \([0-9]*\) at [0-9]* ms camera .*/\1/p' "$work/reel.log" | tr '\n' ' ')
if [ "$started" != "0 12 17 2 10 3 9 4 8 7 6 5 " ] || [ "$finished" != "0 12 17 2 10 3 9 4 8 7 6 " ]; then
  echo "directions started '$started', finished '$finished'"
  cat "$work/reel.log"
  fail=1
fi
grep -q "^direction finished 10 at 3300 ms " "$work/reel.log" || { echo "the capture did not play 3300 ms"; fail=1; }

# Wrong arguments: exit 2, a message naming the fault, nothing played.
check_usage() {
  local want=$1
  shift
  "$demo" "$@" >"$work/bad.out" 2>"$work/bad.err"
  local rc=$?
  if [ $rc -ne 2 ] || ! grep -q -- "$want" "$work/bad.err" || grep -q "^end step" "$work/bad.out"; then
    echo "'$*': exit $rc, expected 2 with '$want'"
    cat "$work/bad.err"
    fail=1
  fi
}
check_usage "no script $work/none.bscript" --install "$install" --headless --script "$work/none.bscript"
check_usage "no --script" --install "$install" --headless
check_usage "unknown option --frames" --headless --frames 3 --script "$script"
check_usage "--clock takes fixed" --headless --clock real --script "$script"
check_usage "--window takes WxH" --window 1280 --script "$script"
check_usage "exclude each other" --headless --window 640x480 --script "$script"
check_usage "--at takes steps" --headless --script "$script" --shots "$work/s" --at 10,,400
check_usage "--at takes steps" --headless --script "$script" --shots "$work/s" --at -1
check_usage "go together" --headless --script "$script" --at 10
check_usage "needs a value" --headless --script
check_usage "--reel takes directions" --headless --reel openings
check_usage "--reel takes no --at" --headless --reel directions --shots "$work/s" --at 10
check_usage "--at takes steps" --headless --script "$script" --shots "$work/s" --at f-1
check_usage "--pause-at-shots goes with" --headless --script "$script" --pause-at-shots
check_usage "--pause-at-shots goes with" --headless --reel directions --pause-at-shots
check_usage "--pause-at-shots goes with" --headless --reel council --shots "$work/s" --pause-at-shots

# A ui line whose anchor shows nothing is not played: named, exit 1.
sed -e 's/^max-steps .*/max-steps 5/' -e 's/^commander .*/commander none/' -e '/^at /d' "$script" >"$work/ui.bscript"
echo "ui 3 click @yes" >>"$work/ui.bscript"
cp "$(dirname "$script")"/siege46.btlsetup "$work/"
"$demo" --install "$install" --headless --script "$work/ui.bscript" >"$work/ui.log" 2>&1
rc=$?
if [ $rc -ne 1 ] || ! grep -q "^ui 3 click not played: no yes/no window shown$" "$work/ui.log"; then
  echo "an unplayable ui line: exit $rc"
  cat "$work/ui.log"
  fail=1
fi
exit $fail
