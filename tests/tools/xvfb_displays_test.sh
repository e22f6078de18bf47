#!/usr/bin/env bash
# The smoke runs' displays (tools/smoke/xvfb_common.sh): smoke_start_display
# takes a display and exports it; smoke_start_display_as takes a second one
# of its own, with its own window manager, and stores it in the named
# variable without touching DISPLAY. Both answer at the same time, and the
# clean-up ends both servers.
#
#   tests/tools/xvfb_displays_test.sh OUT_DIR
set -uo pipefail
# shellcheck source=tools/smoke/xvfb_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tools/smoke/xvfb_common.sh"
[[ $# == 1 ]] || { echo "usage: xvfb_displays_test.sh OUT_DIR" >&2; exit 2; }
smoke_need_tools
smoke_begin "$1"
unset DISPLAY
smoke_start_display
first=$DISPLAY
second=""
smoke_start_display_as second
if [[ $DISPLAY == "$first" ]]; then pass "DISPLAY stays $first"; else fail "DISPLAY moved to $DISPLAY"; fi
if [[ $second =~ ^:[0-9]+$ && $second != "$first" ]]; then
  pass "a second display $second"
else
  fail "the second display is '$second' beside $first"
fi
for d in "$first" "$second"; do
  if DISPLAY=$d smoke_wm_up; then pass "$d answers with a window manager"; else fail "$d has no window manager"; fi
done
servers=("${pids[@]}")
smoke_cleanup
trap - EXIT
for p in "${servers[@]}"; do
  smoke_until 10 smoke_gone "$p" || fail "process $p still runs after the clean-up"
done
smoke_end
