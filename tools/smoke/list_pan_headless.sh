#!/usr/bin/env bash
# The list scene's swipe end to end, headless: tools/widget_demo/scripts/
# list-officer-pan.txt drags one finger over the demo's scripted display,
# the touch translator turns the drag into pan steps with the inertia and end
# flags, and the officer list pages forward. Its shot must equal the frame a
# click on the second tab shows (the same page reached by the other path) and
# differ from the list left still. No display needed.
#
#   tools/smoke/list_pan_headless.sh BUILD_DIR
#
# Keeps the PNGs and logs in BUILD_DIR/smoke-lists-pan/; exit 0 when every
# check passes.
set -u
build=$(cd "${1:?usage: list_pan_headless.sh BUILD_DIR}" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
demo="$build/tools/widget_demo/orvex-widget-demo"
install="$build/sample/install"
out="$build/smoke-lists-pan"
[[ -x $demo ]] || { echo "FAIL: $demo not built"; exit 1; }
[[ -f $install/resfiles_00.bin ]] || { echo "FAIL: no sample tree in $install (build sample_data)"; exit 1; }
rm -rf "$out"
mkdir -p "$out"
failures=0
pass() { echo "PASS: $*"; }
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The same opening and ending as the pan script: the second tab (the
# status page) clicked in place of the drag, or nothing done. The pointer
# then rests where the pan's leaves it, over a row: the officer fan follows
# the row under the pointer and the row is highlighted.
cat >"$out/tab.script" <<'EOF'
wait 300
click 425 108
wait 100
move 700 400
wait 600
shot list-officer-tab.png
rclick 700 400
wait 200
expect-result -1
EOF
cat >"$out/still.script" <<'EOF'
wait 300
move 700 400
wait 600
shot list-officer-still.png
rclick 700 400
wait 200
expect-result -1
EOF

# Runs one script in $out (its shots land there); the demo's exit code.
run() {
  local name=$1 script=$2
  (cd "$out" && "$demo" --install "$install" --scene list --flow officer --size 1280x720 --out "$out/$name-end.png" \
    --script "$script" >"$out/$name.stdout" 2>"$out/$name.stderr")
}

for name in pan tab still; do
  script="$out/$name.script"
  [[ $name == pan ]] && script="$src/tools/widget_demo/scripts/list-officer-pan.txt"
  if run "$name" "$script"; then
    pass "$name: the demo ran its script and printed $(grep -x 'result -*[0-9]*' "$out/$name.stdout")"
  else
    fail "$name: the demo exited $? ($(tr '\n' ' ' <"$out/$name.stderr"))"
  fi
done

panned="$out/list-officer-panned.png"
if [[ -f $panned && -f $out/list-officer-tab.png ]] && cmp -s "$panned" "$out/list-officer-tab.png"; then
  pass "the pan's frame equals the second tab's page (list-officer-panned.png = list-officer-tab.png)"
else
  fail "the pan did not show the second page (see $panned and $out/list-officer-tab.png)"
fi
if [[ -f $panned && -f $out/list-officer-still.png ]] && ! cmp -s "$panned" "$out/list-officer-still.png"; then
  pass "the pan's frame differs from the list left on its first page"
else
  fail "the pan's frame is the first page's (see $panned)"
fi
[[ $failures -eq 0 ]]
