#!/bin/bash
# The practice battle played end to end through its screens by
# orvex-battle-demo (headless, fixed clock): the script's ui lines all
# played, the battle ended by the general retreat, exit 0, the replay and
# its facts written, battle_headless replay ending on the demo's digest
# (input changed the battle only through commands: the delegation menu's
# choice among them, which the AI of side 0 then acts on), the drag's drop
# read where the pointer was moved (the mini-map's order moves both cards'
# units, mask 0x3), no "not yet present" line, and the frames of the
# council, the opening, the HUD and the end written and unlike each other.
# usage: practice_hud_test.sh DEMO BATTLE_HEADLESS INSTALL SCRIPT WORK
set -u
. "$(dirname "$0")/frame_shots.sh"
demo=$1 headless=$2 install=$3 script=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
fail=0
log="$work/demo.log"
frames="f2,f60,f160,f500"
"$demo" --install "$install" --headless --clock fixed --script "$script" --shots "$work/shots" --at "$frames" \
  --replay "$work/practice.ovx" >"$log" 2>"$work/demo.err"
rc=$?
[ $rc -eq 0 ] || { echo "the demo exits $rc"; cat "$log" "$work/demo.err"; fail=1; }
grep -q "not played" "$log" && { echo "a ui line was not played"; grep "not played" "$log"; fail=1; }
[ "$(grep -c '^ui ' "$log")" -eq "$(grep -c '^ui ' "$script")" ] || { echo "ui lines played: $(grep -c '^ui ' "$log")"; fail=1; }
grep -q '^council end 1 ' "$log" || { echo "no confirmed council"; fail=1; }
reason=$(sed -n 's/^end step [0-9]* reason \(-\?[0-9]*\) .*/\1/p' "$log")
[ "$reason" = 5 ] || { echo "the battle did not end by the general retreat (reason '${reason}')"; fail=1; }
grep -qi "not yet present" "$log" "$work/demo.err" && { echo "a not yet present line"; fail=1; }
[ -s "$work/practice.ovx" ] && [ -s "$work/practice.ovx.facts" ] || { echo "no replay or facts"; fail=1; }
got=$(sed -n 's/^sim digest \(0x[0-9a-f]*\)$/\1/p' "$log")
"$headless" replay "$work/practice.ovx" --install "$install" --trace "$work/replay.trace" >"$work/replay.log" 2>&1
if ! grep -q "^final digest matches: .* dg $got$" "$work/replay.log" || [ -z "$got" ]; then
  echo "battle_headless replay does not end on the demo's digest $got"
  cat "$work/replay.log"
  fail=1
fi
grep -q '^cmd step [0-9]* side 0 store immediate type 16 tick [0-9]* p 0x0 0 0$' "$work/replay.trace" ||
  { echo "no delegation command of group 0's movement in the replay"; fail=1; }
grep -q '^cmd step [0-9]* side 0 store delayed type 1 tick [0-9]* p 0x3 ' "$work/replay.trace" ||
  { echo "the mini-map's order does not move both cards' units"; grep '^cmd .* type 1 ' "$work/replay.trace"; fail=1; }
check_frame_shots "$work" 0002 0060 0160 0500
exit $fail
