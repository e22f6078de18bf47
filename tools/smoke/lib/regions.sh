# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034  # $out is xvfb_common.sh's (smoke_begin); $near_note the caller's
# Regions of the smoke runs' captures ($out/NAME.png) against each other
# and against the headless tests' golden frames (tests/…/goldens/*.png),
# through lib/regions.py. Sourced after xvfb_common.sh.
#
#   near_golden NAME GEOM GOLDEN GOLDEN_GEOM
#                         whether region GEOM (WxH+X+Y) of capture NAME holds
#                         region GOLDEN_GEOM of golden GOLDEN (a path under
#                         tests/), each channel equal or one unit below:
#                         the run's blitter takes its SSE2 kernels, whose
#                         blend leaves an opaque pixel one unit below its
#                         colour where the frame under it was darker, and
#                         the goldens are made with the portable ones; sets
#                         $near_note (the pixels checked, those off)
#   changed_box A B       the bounding box (WxH+X+Y) of the pixels that
#                         differ between captures A and B, or "none"
#   box_inside A B        whether box A (WxH+X+Y) lies inside box B
#   mixed_rows NAME GEOM  the number of rows of region GEOM of capture NAME
#                         that hold more than one colour
#   alike_pairs NAME GEOM...  the number of pairs of the regions of capture
#                         NAME that are nearly alike (a tenth of their
#                         pixels or fewer differ)

regions_py="$(dirname "${BASH_SOURCE[0]}")/regions.py"
regions_goldens="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../../tests" && pwd)"

near_golden() {
  near_note=$(/usr/bin/python3 "$regions_py" near "$out/$1.png" "$2" "$regions_goldens/$3" "$4" 2>&1)
}
changed_box() { /usr/bin/python3 "$regions_py" changed "$out/$1.png" "$out/$2.png" 2>/dev/null; }
box_inside() {
  local aw ah ax ay bw bh bx by
  IFS='x+' read -r aw ah ax ay <<<"$1"
  IFS='x+' read -r bw bh bx by <<<"$2"
  [[ -n $aw && -n $bw ]] && ((ax >= bx && ay >= by && ax + aw <= bx + bw && ay + ah <= by + bh))
}
mixed_rows() { /usr/bin/python3 "$regions_py" mixed-rows "$out/$1.png" "$2" 2>&1; }
alike_pairs() {
  local name=$1
  shift
  /usr/bin/python3 "$regions_py" alike-pairs "$out/$name.png" "$@" 2>&1
}
