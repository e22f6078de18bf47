# shellcheck shell=bash
# The check two peers' replays of one versus battle share (the Xvfb run's
# and the headless scripted run's).
#
#   replays_agree A B   0 when the two Replay0.OVX agree in the delayed
#                       command rings, their write indexes and the final
#                       step (the setup records before them differ in the
#                       opponent's plan entry, which each council writes
#                       as 17)

replays_agree() {
  /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
a, b = (open(p, "rb").read() for p in sys.argv[1:3])
setup_bytes, ring_bytes = 20792, 8192 * 20
delayed = slice(setup_bytes, setup_bytes + 2 * (4 + ring_bytes))
ok = len(a) == len(b) == 676172 and a[delayed] == b[delayed] and a[-4:] == b[-4:]
sys.exit(0 if ok else 1)
PY
}
