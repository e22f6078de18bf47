#!/usr/bin/env bash
# The list scene's three scripted picks, headless, and what their pictures
# show: tools/widget_demo/scripts/list-pick-row3.txt (tactics),
# list-deck-pick3.txt (deck), list-pick-officer.txt (officers with their
# portrait fan) and list-cards-details.txt (a card's details), each run with --out, which a scripted list scene writes as
# its list ends, before it closes. No display needed.
#
#   tools/smoke/list_evidence_headless.sh BUILD_DIR
#
# Checks: the printed result, name and cost; the tactics picture keeps the
# open list's header and tabs, changes only in row 3, drawn checked;
# the deck's cost panel keeps its title and shows the three cards' cost; the
# officer picture has the fan where the tactics list has none, and the log
# has no "list picture strips not installed"; in the card flow a click opens
# the card's details and closing them shows the list again. Keeps PNGs and logs in
# BUILD_DIR/evidence/; exit 0 when every check passes. Without ImageMagick's
# compare it skips ("SKIP: ").
set -u
build=$(cd "${1:?usage: list_evidence_headless.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
demo="$build/tools/widget_demo/orvex-widget-demo"
install="$build/sample/install"
out="$build/evidence"
[[ -x $demo ]] || { echo "FAIL: $demo not built"; exit 1; }
[[ -f $install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $install (build sample_data)"; exit 1; }
command -v compare >/dev/null || { echo "SKIP: ImageMagick's compare is not installed"; exit 0; }
mkdir -p "$out"
failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Differing pixels of one crop of two PNGs in $out.
crop_ae() {
  compare -metric AE "$out/$1[$3]" "$out/$2[$3]" null: 2>&1
}
expect_crop() {
  local a=$1 b=$2 crop=$3 op=$4 n=$5 what=$6 ae
  ae=$(crop_ae "$a" "$b" "$crop")
  # A missing picture or a failed crop is no count, and no pass.
  if [[ $ae =~ ^[0-9]+$ ]] && awk -v ae="$ae" -v op="$op" -v n="$n" 'BEGIN { exit !(op == "=" ? ae == n : ae > n) }'; then
    pass "$what ($b against $a: $ae px in $crop)"
  else
    fail "$what: $b against $a: $ae px in $crop (wants $op $n)"
  fi
}
# Runs the list scene in $out (a script's shots land there); the exit code.
# The pictures of the lists as they open are the scripts' own first shots
# (list-tactics-open.png, deck-open.png), not runs of their own: each demo
# start costs seconds under the sanitizers.
run() {
  local name=$1 flow=$2 script=$3
  (cd "$out" && "$demo" --install "$install" --scene list --flow "$flow" --size 1280x720 --out "$out/$name.png" \
    ${script:+--script "$script"} >"$out/$name.stdout" 2>"$out/$name.stderr")
}
expect_lines() {
  local name=$1 code=$2 what=$3 line
  shift 3
  for line in "$@"; do
    grep -qx -- "$line" "$out/$name.stdout" || {
      fail "$what: no line \"$line\" (exit $code; see $out/$name.stdout)"
      return
    }
  done
  if [[ $code == 0 ]]; then pass "$what: $(printf '"%s" ' "$@")and exit 0"; else fail "$what: exit $code"; fi
}

scripts="$src/tools/widget_demo/scripts"
# At 1280 x 720: rows of 32 from y 165, the header above them, the tabs
# above the header, the deck's cost panel at the top right.
header=1184x38+48+122
tabs=1184x36+48+86
# Row 3 and its highlight's frame, 8 pixels above and 4 below the row.
above_row3=1280x253+0+0
below_row3=1280x423+0+297
row3=820x32+290+261

run tactics tactics "$scripts/list-pick-row3.txt"
expect_lines tactics $? "tactics: a click on row 3" "result 3" "Tac3"
expect_crop list-tactics-open.png tactics.png $header = 0 "tactics: the header as the list opened"
expect_crop list-tactics-open.png tactics.png $tabs = 0 "tactics: the tabs as the list opened"
expect_crop list-tactics-open.png tactics.png $above_row3 = 0 "tactics: everything above row 3 unchanged"
expect_crop list-tactics-open.png tactics.png $below_row3 = 0 "tactics: everything below row 3 unchanged"
expect_crop list-tactics-open.png tactics.png $row3 ">" 5000 "tactics: row 3 drawn checked"

run deck deck "$scripts/list-deck-pick3.txt"
expect_lines deck $? "deck: three cards, a sort, a tab and OK" "result 2" "cost 9/40"
expect_crop deck-open.png deck.png 100x34+975+87 = 0 "deck: the cost panel's title \"総コスト\" as it opened"
expect_crop deck-open.png deck.png 60x34+1085+87 ">" 20 "deck: the cost panel's value moved from 0/40"

run officer officer "$scripts/list-pick-officer.txt"
expect_lines officer $? "officer: a click on row 4" "result 4" "川口五平"
expect_crop list-tactics-open.png officer.png 144x200+135+271 ">" 10000 "officer: the fan's centre portrait left of the rows"
if ! grep -q "list picture strips not installed" "$out/officer.stdout" "$out/officer.stderr"; then
  pass "officer: the log has no \"list picture strips not installed\""
else
  fail "officer: the log says \"list picture strips not installed\""
fi
# The card flow with its details box: the details of the clicked card open
# over the list, and closing them shows the list again.
run cards cards "$scripts/list-cards-details.txt"
expect_lines cards $? "cards: a card's details, closed, then the list cancelled" "result -1"
expect_crop list-cards-open.png list-cards-details.png 1280x720+0+0 ">" 100000 "cards: the clicked card's details open"
expect_crop list-cards-details.png list-cards-back.png 1280x720+0+0 ">" 100000 "cards: the list shows again after the details"
if ! grep -q "card details not installed" "$out/cards.stdout" "$out/cards.stderr"; then
  pass "cards: the log has no \"card details not installed\""
else
  fail "cards: the log says \"card details not installed\""
fi
[[ $failures -eq 0 ]]
