# Sourced by the demo's screen tests: every frame shot WORK/shots/frame_F.png
# named is written and differs from the one before it; sets fail=1 when not.
# usage: check_frame_shots WORK F...
check_frame_shots() {
  local work=$1 prev="" f png
  shift
  for f in "$@"; do
    png="$work/shots/frame_$f.png"
    [ -s "$png" ] || { echo "no frame $f"; fail=1; continue; }
    if [ -n "$prev" ] && cmp -s "$prev" "$png"; then echo "frame $f equals the one before"; fail=1; fi
    prev=$png
  done
}
