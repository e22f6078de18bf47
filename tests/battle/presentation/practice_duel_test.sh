#!/bin/bash
# A practice battle with a player commander watched through its screens by
# orvex-battle-demo (headless, fixed clock): the war council shown and
# confirmed, then a challenge between two units fighting each other in
# melee accepted and the duel played on the duel screen (automatic, the
# commander's duel duty delegated; its opening messages clicked away by the
# script's ui lines) to a winner. The council's and the duel's frames are
# written and unlike each other.
# usage: practice_duel_test.sh DEMO INSTALL SCRIPT WORK
set -u
. "$(dirname "$0")/frame_shots.sh"
demo=$1 install=$2 script=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
fail=0
log="$work/demo.log"
# A duel that waited for a click the script does not give would never end
# offline: the run is bounded here so that the test says so.
timeout 240 "$demo" --install "$install" --headless --clock fixed --script "$script" \
  --shots "$work/shots" --at "f2,f790,f830" >"$log" 2>"$work/demo.err"
rc=$?
[ $rc -eq 0 ] || { echo "the demo exits $rc"; tail -40 "$log"; cat "$work/demo.err"; fail=1; }
grep -q "not played" "$log" && { echo "a ui line was not played"; grep "not played" "$log"; fail=1; }
grep -q '^council end 1 ' "$log" || { echo "no confirmed council"; fail=1; }
grep -q '^duel units 4 17$' "$log" || { echo "no duel of units 4 and 17"; fail=1; }
[ "$(grep -c '^duel units ' "$log")" -eq 1 ] || { echo "duels played: $(grep -c '^duel units ' "$log")"; fail=1; }
grep -q '^duel end -1 winner 4 loser 17 margin [1-9][0-9]*$' "$log" ||
  { echo "no finished duel with a winner"; grep '^duel end' "$log"; fail=1; }
check_frame_shots "$work" 0002 0790 0830
exit $fail
