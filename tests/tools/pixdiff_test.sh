#!/usr/bin/env bash
# orvex-pixdiff, the smoke runs' pixel counter, on small pictures made
# here: the count of differing pixels over the whole pictures and in a
# region (clipped to them), a region of one against a region of the
# other (of one size), the distinct colours of one picture, whether two
# captures agree (equal and not all black), and no count (exit 2) for
# pictures it cannot compare.
#
#   tests/tools/pixdiff_test.sh ORVEX_PIXDIFF
set -uo pipefail
pixdiff=${1:?usage: pixdiff_test.sh ORVEX_PIXDIFF}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The pictures: 8x6, grey 0x40 everywhere unless named otherwise.
#   base     the grey picture (RGB)
#   same     another file of the same pixels, stored as RGBA
#   one      base with the pixel at 5,4 one unit bluer
#   two      base with 1,1 and 6,1 changed
#   black    all black; black2 another all-black file
#   wide     9x6 grey
/usr/bin/python3 - "$dir" <<'PY'
import struct, sys, zlib
def png(path, w, h, pixel, alpha=False):
    rows = b""
    for y in range(h):
        rows += b"\0" + b"".join(bytes(pixel(x, y)) + (b"\xff" if alpha else b"") for x in range(w))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    head = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
d = sys.argv[1]
grey = lambda x, y: (0x40, 0x40, 0x40)
png(d + "/base.png", 8, 6, grey)
png(d + "/same.png", 8, 6, grey, alpha=True)
png(d + "/one.png", 8, 6, lambda x, y: (0x40, 0x40, 0x41) if (x, y) == (5, 4) else grey(x, y))
png(d + "/two.png", 8, 6, lambda x, y: (0, 0x40, 0x40) if (x, y) in ((1, 1), (6, 1)) else grey(x, y))
png(d + "/black.png", 8, 6, lambda x, y: (0, 0, 0))
png(d + "/black2.png", 8, 6, lambda x, y: (0, 0, 0), alpha=True)
png(d + "/wide.png", 9, 6, grey)
PY
echo "not a picture" >"$dir/text.png"

failures=0
# case: the count the program must print, or "none" for exit 2 with
# nothing on standard output; then its arguments.
check_count() {
  local want=$1 got rc
  shift
  got=$("$pixdiff" "$@" 2>"$dir/stderr")
  rc=$?
  if [[ $want == none ]]; then
    [[ $rc == 2 && -z $got && -s $dir/stderr ]] && return
  else
    [[ $rc == 0 && $got == "$want" ]] && return
  fi
  echo "FAILED: $* printed \"$got\", exit $rc (wants $want)"
  failures=$((failures + 1))
}
while read -r want a b region other; do
  check_count "$want" ae "$dir/$a.png" "$dir/$b.png" ${region:+"$region"} ${other:+"$other"}
done <<'CASES'
0 base same
1 base one
1 base one 3x3+5+3
0 base one 5x4+0+0
2 base two
1 base two 2x2+0+0
2 base two 8x1+0+1
1 base two 100x100+4+0
none base two 2x2+8+0
none base two 2x2
none base two 0x2+1+1
none base wide
none base text
none base missing
1 two base 1x1+1+1 1x1+6+1
0 two two 1x1+1+1 1x1+6+1
0 base two 2x2+2+2 2x2+4+2
2 two base 8x1+0+1 8x1+0+0
1 base two 3x1+5+3 3x1+5+1
none base two 2x2+0+0 3x3+0+0
none base two 2x2+7+0 2x2+0+0
none base two 2x2+0+0 2x2+8+0
0 wide base 8x6+1+0 8x6+0+0
1 wide two 2x2+6+0 2x2+5+0
none wide base 9x6+0+0 9x6+0+0
CASES

# colours: the distinct colours of one picture, whole or in a region
# (clipped to it); "none" as above.
while read -r want a region; do
  check_count "$want" colours "$dir/$a.png" ${region:+"$region"}
done <<'CASES'
1 base
1 same
2 one
2 one 8x6+0+0
1 one 1x1+0+0
1 one 1x1+5+4
2 one 100x100+5+4
2 two 2x2+0+0
1 two 8x4+0+2
1 black
none base 2x2+8+0
none text
none missing
CASES

# agree: the status it must end with.
while read -r want a b; do
  "$pixdiff" agree "$dir/$a.png" "$dir/$b.png" 2>/dev/null
  rc=$?
  if [[ $rc != "$want" ]]; then
    echo "FAILED: agree $a $b: exit $rc (wants $want)"
    failures=$((failures + 1))
  fi
done <<'CASES'
0 base same
1 base one
1 black black2
2 base wide
CASES

"$pixdiff" compare "$dir/base.png" "$dir/same.png" >/dev/null 2>&1
[[ $? == 2 ]] || { echo "FAILED: an unknown command is not refused with exit 2"; failures=$((failures + 1)); }

((failures == 0)) && echo "pixdiff: every case passed"
((failures == 0))
