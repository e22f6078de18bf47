#!/usr/bin/env bash
# shellcheck disable=SC2317  # functions run through until_ok, the part through "$part"
# The whole program headless, driven by its scripts: orvex-scenes --game
# against one local game service on per-run loopback addresses.
#
#   tools/scenes/full_run_scripted.sh BUILD_DIR alone|pair|pair-short|quit-council|tutorial
#
# alone: full_practice.txt on the frames' own clock (test1): the deck
# editor, a practice battle ended by the general retreat, the quit.
# pair: full_versus_a.txt and full_versus_b.txt as two programs on the
# machine's clock (test1 as A, test2 as B), matched into a versus battle
# that B forfeits, through the result, the fame change and the card draw
# to the quit. pair-short: the same two programs through the matching
# animation into the battle, until both take input; then SIGTERM ends
# each (exit 0, one Close). quit-council: quit_in_council.txt alone up to
# the practice battle's war council, where SIGTERM ends it (exit 0, one
# Close, no sanitizer report). tutorial: full_tutorial.txt alone (test1),
# はい to the tutorial question: the tutorial battle's council, its first
# lessons, the retreat through the mini-map's 中断 button and the closing
# advice, back in the online mode, where SIGTERM ends it. The scripts wait
# on the UI trace's lines (the animation's, the council's end, the
# battle's ready and advices, B on A's order reaching it before it
# forfeits, and on its forfeit question opening and being answered), so
# the runs pass however slow the machine is. The runs of one program
# (alone, quit-council, tutorial) take 48 ms frames of their own clock
# (--frame-ms): their checks read the traces, the log and the service, and
# the frames between the scripts' steps are a third as many.
#
# One PASS or FAIL line per check; the shots, logs, traces and the
# service's files stay in BUILD_DIR/evidence/fe2-scripted/<part>/. Exit
# status: 0 every check passed, 1 one failed, 2 wrong arguments.
set -uo pipefail

usage() {
  sed -n '3,/^set -uo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'
}
case "${1:-}" in
  --help | -h)
    usage
    exit 0
    ;;
esac
if (($# != 2)) || [[ ! -d $1 ]] || [[ $2 != alone && $2 != pair && $2 != pair-short && $2 != quit-council && $2 != tutorial ]]; then
  usage >&2
  exit 2
fi
build=$(cd "$1" && pwd)
part=$2
here=$(cd "$(dirname "$0")" && pwd)
scenes="$build/tools/scenes/orvex-scenes"
mkdata="$build/tools/mkdata/mkdata"
hosts_tool="$build/tests/support/orvex-loopback-hosts"
run_sh="$here/../run/run.sh"
scripts="$here/scripts"
python3=$(command -v /usr/bin/python3 || command -v python3)
# shellcheck source=tools/smoke/lib/replays.sh
source "$here/../smoke/lib/replays.sh"

out="$build/evidence/fe2-scripted/$part"
rm -rf "$out"
mkdir -p "$out"
failures=0
pids=()
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
}
trap cleanup EXIT
for f in "$scenes" "$mkdata" "$hosts_tool"; do
  [[ -x $f ]] || { echo "FAIL: $f is not built"; exit 1; }
done
[[ -f $build/sample/install/resfiles_00.bin && -d $build/sample/service ]] ||
  { echo "FAIL: no sample tree in $build/sample (build sample_data)"; exit 1; }
export LANG=C
export LSAN_OPTIONS="suppressions=$here/../smoke/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
unset ORVEX_PRESENTER ORVEX_UI_TRACE ORVEX_MSGBOX_ANSWER
# Loopback addresses have no gateway to ask for a port mapping.
export ORVEX_UPNP=off

now_ms() { echo $((${EPOCHREALTIME/[.,]/} / 1000)); }
# Runs CMD every 0.1 s until it succeeds or SECONDS have passed.
until_ok() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@"; do
    (($(now_ms) < deadline)) || return 1
    sleep 0.1
  done
}

# --- the service: three loopback addresses, the service's and one bind
# address a player.
mapfile -t hosts < <("$hosts_tool" 3 2>"$out/hosts.log")
((${#hosts[@]} == 3)) || { echo "FAIL: no loopback addresses (see $out/hosts.log)"; exit 1; }
svc_tree="$out/service"
mkdir -p "$svc_tree"
ln -s "$build/sample/install" "$svc_tree/install"
cp -a "$build/sample/service" "$svc_tree/service"
"$run_sh" "$build" "$svc_tree" --service-host "${hosts[0]}" --service-port 0 --service-only \
  >"$out/service.stdout" 2>"$out/service.stderr" &
svc_pid=$!
pids+=("$svc_pid")
svc_up() { grep -q "the local game service is up" "$out/service.stdout"; }
until_ok 60 svc_up || { echo "FAIL: the local game service did not start (see $out/service.stderr)"; exit 1; }
http_port=$(sed -n 's/.*"http": *\([0-9]*\).*/\1/p' "$svc_tree/runtime/service.ready")
match_port=$(sed -n 's/.*"match": *\([0-9]*\).*/\1/p' "$svc_tree/runtime/service.ready")
pass "service: up on ${hosts[0]}, http $http_port, match $match_port"
control() { curl -s --interface 127.0.0.1 -X POST --data "$1" "http://${hosts[0]}:$http_port/control"; }
service_methods() {
  control '{"op":"log"}' | "$python3" -c '
import json, sys
for e in json.load(sys.stdin)["requests"]:
    print(e.get("method") or e.get("path") or "")'
}
user_field() {
  control "{\"op\":\"state\",\"user\":\"$1\"}" | "$python3" -c "import json,sys; print(json.load(sys.stdin)$2)"
}

# --- a player: its folders preset for this run's service, its script, its
# bind address; its stdout, trace and shots under $out.
declare -A p_pid p_conf
start_player() {
  local name=$1 script=$2 bind=$3
  shift 3
  local conf="$out/conf-$name"
  p_conf[$name]=$conf
  mkdir -p "$conf/documents/Hollowick/OrvexVS/LOG"
  "$mkdata" --out "$conf" --preset-only --screen full --service-host "${hosts[0]}" --service-port "$http_port" \
    --match-port "$match_port" >>"$out/mkdata.log" 2>&1 || { fail "$name: mkdata could not preset $conf"; return 1; }
  ORVEX_UI_TRACE="$out/trace-$name.txt" "$scenes" --game --install "$build/sample/install" \
    --service "${hosts[0]}:$http_port" --config "$conf" --bind "$bind" --script "$scripts/$script" \
    --out "$out/shots" "$@" >"$out/$name.stdout" 2>"$out/$name.stderr" &
  p_pid[$name]=$!
  pids+=("${p_pid[$name]}")
}
log_texts() { cut -f2- "${p_conf[$1]}/documents/Hollowick/OrvexVS/LOG/Orvex.log" 2>/dev/null; }
# Waits for player NAME's end within SECONDS; its exit status in $rc.
wait_player() {
  local name=$1 seconds=$2 pid=${p_pid[$1]}
  gone() { ! kill -0 "$pid" 2>/dev/null; }
  if until_ok "$seconds" gone; then
    wait "$pid"
    rc=$?
  else
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    rc=124
  fi
}
# The run's end: exit 0, "script done", "game quit", one Close, no
# sanitizer report, the script's shots.
check_end() {
  local name=$1 script=$2 closes report missing="" s
  closes=$(log_texts "$name" | grep -cx Close)
  report=$(grep -m1 -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$out/$name.stderr")
  while read -r s; do
    [[ -s $out/shots/$s ]] || missing+=" $s"
  done < <(sed -n 's/^shot //p' "$scripts/$script")
  if [[ $rc == 0 && $closes == 1 && -z $report ]] && grep -qx "script done" "$out/$name.stdout" &&
    grep -qx "game quit" "$out/$name.stdout" && [[ -z $missing ]]; then
    pass "$name: $script ran to its end: exit 0, one Close, every shot in $out/shots"
  else
    fail "$name: $script: exit $rc, $closes Close lines, $(grep -m1 '^script' "$out/$name.stdout")${missing:+, missing shots:$missing}${report:+, $report}"
  fi
}

alone() {
  local deck_before deck_after
  deck_before=$(user_field test1 '["deck"]')
  start_player alone full_practice.txt "${hosts[1]}" --frame-ms 48
  wait_player alone 560
  check_end alone full_practice.txt
  local ends line
  ends=$(log_texts alone | grep -c '^battle end: ')
  line=$(log_texts alone | grep -m1 '^battle end: ')
  echo "$line" >"$out/battle-end.txt"
  # The player is side 0 in practice; the computer's side wins. The
  # player's side counts every command its clicks left (their trace lines:
  # the selection's stop, the order's move).
  local ordered clicked
  ordered=$(grep -m1 -E '^battle ordered (1|5)$' "$out/trace-alone.txt")
  clicked=$(grep -c '^battle ordered ' "$out/trace-alone.txt")
  if [[ $ends == 1 && $line =~ ^battle\ end:\ mode\ 5\ .*winner\ 0,1\ .*commands\ ([0-9]+),[0-9]+$ ]] &&
    ((clicked >= 1 && BASH_REMATCH[1] >= clicked)); then
    pass "alone: one battle end line, mode 5, the computer's side the winner, the $clicked commands of the player's clicks among its own ($line)"
  else
    fail "alone: $ends battle end lines, '$line' (one, mode 5, winner 0,1 and at least the $clicked commands of the player's clicks expected)"
  fi
  # The selection and the right click: the battle's line for the command
  # the order left, a move (1) or an attack (5).
  if [[ -n $ordered ]]; then
    pass "alone: a unit selected and ordered: the battle took the player's command ($ordered; a13-ordered.png)"
  else
    fail "alone: the selection and the right click left no move or attack command (its lines: $(grep '^battle ordered ' "$out/trace-alone.txt" | tr '\n' ' '))"
  fi
  deck_after=$(user_field test1 '["deck"]')
  local calls
  calls=$(service_methods | tr '\n' ' ')
  echo "service calls: $calls" >"$out/service-calls.txt"
  if [[ $deck_after != "$deck_before" && $calls =~ \.editUserDeck\ .*\.getMatchMenu\ .*\.getUserSecretPlan\ .*\.getMatchMenu\  ]]; then
    pass "alone: the service saved the new deck (editUserDeck) before the practice's calls (the match menu, the council's plans, the match menu again); deck $deck_before -> $deck_after"
  else
    fail "alone: service: deck $deck_before -> $deck_after, calls: $calls"
  fi
}

# The program ended (SIGTERM) while the practice battle's war council
# waits for the player: exit 0, one Close, no sanitizer report.
quit_council() {
  start_player alone quit_in_council.txt "${hosts[1]}" --frame-ms 48
  council_shown() { [[ -s $out/shots/q-council.png ]]; }
  until_ok 400 council_shown || fail "alone: no council within 400 s"
  kill -TERM "${p_pid[alone]}" 2>/dev/null
  wait_player alone 60
  local closes report
  closes=$(log_texts alone | grep -cx Close)
  report=$(grep -m1 -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$out/alone.stderr")
  if [[ $rc == 0 && $closes == 1 && -z $report ]]; then
    pass "alone: SIGTERM during the war council (q-council.png): exit 0, one Close"
  else
    fail "alone: SIGTERM during the war council: exit $rc, $closes Close lines${report:+, $report}"
  fi
}

# The tutorial battle (full_tutorial.txt), answered はい at the home page:
# its first lesson, the retreat through the mini-map's 中断 button and the
# closing advice; back in the online mode SIGTERM ends the program (exit 0,
# one Close, no sanitizer report).
tutorial() {
  start_player alone full_tutorial.txt "${hosts[1]}" --frame-ms 48
  back() { [[ -s $out/shots/t-back.png ]]; }
  until_ok 500 back || fail "alone: not back in the online mode within 500 s"
  kill -TERM "${p_pid[alone]}" 2>/dev/null
  wait_player alone 60
  local trace=$out/trace-alone.txt closes report failed
  closes=$(log_texts alone | grep -cx Close)
  report=$(grep -m1 -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$out/alone.stderr")
  failed=$(grep -m1 '^script failed' "$out/alone.stdout")
  if [[ $rc == 0 && $closes == 1 && -z $report && -z $failed ]]; then
    pass "alone: full_tutorial.txt ran; SIGTERM back in the online mode (t-back.png): exit 0, one Close"
  else
    fail "alone: exit $rc, $closes Close lines${failed:+, $failed}${report:+, $report}"
  fi
  # The lessons: the advisor's messages after the battle took input, the
  # first of them the tutorial's first lesson (advice 0 on the tutorial's
  # map: message 6357).
  local talks lessons first
  talks=$(sed -n '1,/^battle ready$/p' "$trace" | grep -c '^battle advice ')
  lessons=$(sed -n '/^battle ready$/,$p' "$trace" | grep -c '^battle advice ')
  first=$(sed -n '/^battle ready$/,$p' "$trace" | grep -m1 '^battle advice ')
  if [[ $first == "battle advice 6357" ]] && ((talks == 3 && lessons >= 8)); then
    pass "alone: the council's three talks (t-talk.png), the tutorial battle took input and gave its first lesson ($first, t-lesson.png), $lessons advices in the battle"
  else
    fail "alone: the tutorial: $talks talks in the council, first lesson '${first:-none}', $lessons advices after \"battle ready\""
  fi
  # The retreat: its question after the lessons, the closing advice (6353)
  # after it, and one end line of the tutorial battle (mode 4) that the
  # other side won.
  local asked closing ends line
  asked=$(sed -n '/^battle ready$/,$p' "$trace" | grep -c '^modal [0-9]* CYNWindow$')
  closing=$(sed -n '/^modal [0-9]* CYNWindow$/,$p' "$trace" | grep -c '^battle advice 6353$')
  ends=$(log_texts alone | grep -c '^battle end: ')
  line=$(log_texts alone | grep -m1 '^battle end: ')
  echo "$line" >"$out/battle-end.txt"
  if ((asked == 1 && closing == 1 && ends == 1)) && [[ $line =~ ^battle\ end:\ mode\ 4\ .*winner\ 0,1\  ]]; then
    pass "alone: 中断 asked the retreat question (t-retreat.png), はい: the closing advice (t-closing.png) and the battle's end ($line)"
  else
    fail "alone: the tutorial's end: $asked retreat questions, $closing closing advices, $ends end lines ('$line')"
  fi
  local back_modal
  back_modal=$(sed -n '/^battle advice 6353$/,$p' "$trace" | grep -c '^modal 1 online::COnlineMainManager$')
  if ((back_modal >= 1)); then
    pass "alone: back in the online mode after the tutorial (t-back.png)"
  else
    fail "alone: no online mode after the tutorial's end"
  fi
}

# Both players of the versus pair started together on the machine's clock.
# B's script searches once A searches (its wait for A's shot of the search
# notice), so A is always the side that waits for an opponent and B the
# side that finds one.
start_pair() {
  # The forfeit time (462) raised: the skip button offers the forfeit from
  # the first turn; the matching phases wait long enough for two
  # sanitizer builds, and the search (388) for B's start and login.
  control '{"op": "set", "knob": "tuning", "method": null, "value": {"388": 600000, "391": 30000, "395": 30000, "462": 100000000}}' >/dev/null
  start_player a full_versus_a.txt "${hosts[1]}" --clock real
  start_player b full_versus_b.txt "${hosts[2]}" --clock real
}

pair_short() {
  start_pair
  both_ready() { grep -qx "battle ready" "$out/trace-a.txt" 2>/dev/null && grep -qx "battle ready" "$out/trace-b.txt" 2>/dev/null; }
  if until_ok 400 both_ready; then
    pass "pair: matched, the matching animation, the council, both battles take input"
  else
    fail "pair: the battle did not take input on both sides within 400 s"
  fi
  local who closes report shots
  for who in a b; do
    # The shot follows its trace line by the script's next frames.
    until_ok 10 test -s "$out/shots/p-$who-battle.png"
    kill -TERM "${p_pid[$who]}" 2>/dev/null
    wait_player "$who" 30
    closes=$(log_texts "$who" | grep -cx Close)
    report=$(grep -m1 -E 'runtime error:|ERROR: [A-Za-z]+Sanitizer' "$out/$who.stderr")
    shots=$(cd "$out/shots" && ls "p-$who-anime.png" "p-$who-council.png" "p-$who-battle.png" 2>/dev/null | wc -l)
    if [[ $rc == 0 && $closes == 1 && -z $report && $shots == 3 ]] &&
      grep -q '^anime shown ' "$out/trace-$who.txt"; then
      pass "$who: the matching animation (p-$who-anime.png), the council (p-$who-council.png), the battle (p-$who-battle.png); SIGTERM there: exit 0, one Close"
    else
      fail "$who: exit $rc, $closes Close lines, $shots of 3 shots, $(grep -c '^anime shown ' "$out/trace-$who.txt") anime lines${report:+, $report}"
    fi
  done
}

pair() {
  local fame_a0 fame_b0 fame_a fame_b
  fame_a0=$(user_field test1 '["fame"]')
  fame_b0=$(user_field test2 '["fame"]')
  start_pair
  wait_player a 560
  check_end a full_versus_a.txt
  wait_player b 20
  check_end b full_versus_b.txt
  local line_a line_b ends_a ends_b who bad
  line_a=$(log_texts a | grep -m1 '^battle end: ')
  line_b=$(log_texts b | grep -m1 '^battle end: ')
  ends_a=$(log_texts a | grep -c '^battle end: ')
  ends_b=$(log_texts b | grep -c '^battle end: ')
  printf 'A: %s\nB: %s\n' "$line_a" "$line_b" >"$out/battle-end.txt"
  # Which side won is A's: the service's fame below says so.
  if [[ $ends_a == 1 && $ends_b == 1 && $line_a == "$line_b" ]] &&
    [[ $line_a =~ winner\ ([01]),([01]).*commands\ ([0-9]+),([0-9]+)$ ]] &&
    ((BASH_REMATCH[1] + BASH_REMATCH[2] == 1 && BASH_REMATCH[3] >= 1 && BASH_REMATCH[4] >= 1)); then
    pass "pair: one equal battle end line in both logs, one winner, commands from each side ($line_a)"
  else
    fail "pair: battle end lines differ or lack a winner or a side's command (A: '$line_a' x$ends_a, B: '$line_b' x$ends_b)"
  fi
  # Each side's selection and right click: the battle's line for the
  # command the order left, a move (1) or an attack (5).
  local ordered
  for who in a b; do
    ordered=$(grep -m1 -E '^battle ordered (1|5)$' "$out/trace-$who.txt")
    if [[ -n $ordered ]]; then
      pass "$who: its army selected and ordered: the battle took the player's command ($ordered)"
    else
      fail "$who: the selection and the right click left no move or attack command (its lines: $(grep '^battle ordered ' "$out/trace-$who.txt" | tr '\n' ' '))"
    fi
  done
  # B's forfeit question: the battle's own yes/no window, which runs no
  # modal loop, traced as it opened and as it was answered (はい).
  if grep -qx 'battle asked 6198' "$out/trace-b.txt" && grep -qx 'battle answered 1' "$out/trace-b.txt"; then
    pass "b: the forfeit question (6198) opened and was answered はい"
  else
    fail "b: no \"battle asked 6198\" and \"battle answered 1\" lines in its trace"
  fi
  for who in a b; do
    bad=$(log_texts "$who" | grep -m1 "online battle ended abnormally\|peer packet refused\|out of step")
    if [[ -z $bad ]]; then pass "$who: no abnormal end, refused packet or step mismatch"; else fail "$who: $bad"; fi
  done
  local replay_a replay_b
  replay_a=$(find "${p_conf[a]}/documents" -name Replay0.OVX | head -n1)
  replay_b=$(find "${p_conf[b]}/documents" -name Replay0.OVX | head -n1)
  if [[ -n $replay_a && -n $replay_b ]] && replays_agree "$replay_a" "$replay_b"; then
    pass "pair: the two Replay0.OVX agree in the delayed command rings, their write indexes and the final step"
  else
    fail "pair: the replays differ or are missing ('$replay_a', '$replay_b')"
  fi
  local calls makes ends
  calls=$(service_methods | tr '\n' ' ')
  echo "service calls: $calls" >"$out/service-calls.txt"
  fame_a=$(user_field test1 '["fame"]')
  fame_b=$(user_field test2 '["fame"]')
  makes=$(grep -o 'makeUserMatch ' <<<"$calls" | wc -l)
  ends=$(grep -o 'endUserMatch ' <<<"$calls" | wc -l)
  if ((makes >= 2 && ends == 2 && fame_a > fame_a0 && fame_b < fame_b0)); then
    pass "pair: the service took $makes makeUserMatch and both endUserMatch calls; fame test1 $fame_a0 -> $fame_a, test2 $fame_b0 -> $fame_b"
  else
    fail "pair: service: $makes makeUserMatch, $ends endUserMatch, fame test1 $fame_a0 -> $fame_a, test2 $fame_b0 -> $fame_b"
  fi
  # Each player's fame change view counts the change the service made.
  local shown_a shown_b
  shown_a=$(grep -m1 '^fame ' "$out/trace-a.txt")
  shown_b=$(grep -m1 '^fame ' "$out/trace-b.txt")
  if [[ $shown_a == "fame $fame_a0 $fame_a" && $shown_b == "fame $fame_b0 $fame_b" ]]; then
    pass "pair: the fame change views count test1 $fame_a0 -> $fame_a and test2 $fame_b0 -> $fame_b (p-a-fame.png, p-b-fame.png)"
  else
    fail "pair: the fame change views show '${shown_a:-none}' and '${shown_b:-none}', the service $fame_a0 -> $fame_a and $fame_b0 -> $fame_b"
  fi
}

"${part//-/_}"
kill -TERM "$svc_pid" 2>/dev/null
wait "$svc_pid" 2>/dev/null
echo "artifacts in $out"
((failures == 0)) || { echo "$failures check(s) failed"; exit 1; }
exit 0
