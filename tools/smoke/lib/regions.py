#!/usr/bin/env python3
"""Pixel comparisons of the smoke runs' captures (PNGs read through ImageMagick).

  regions.py near GOT GEOM WANT WANT_GEOM
      Whether region GEOM (WxH+X+Y) of picture GOT holds the pixels of
      region WANT_GEOM of picture WANT, each channel equal or one unit
      below: a run on the program's SSE2 kernels, whose blend leaves an
      opaque pixel one unit below its colour where the frame under it was
      darker, against a golden frame made with the portable kernels.
      Prints the pixels checked and those that are off; exit 0 when none
      is, 1 otherwise (a region outside its picture included).
  regions.py changed A B
      The bounding box (WxH+X+Y) of the pixels that differ between two
      pictures of one size, or "none"; exit 1 when the sizes differ.
  regions.py mixed-rows PICTURE GEOM
      The number of rows of region GEOM that hold more than one colour
      (0: each row is one colour across the region).
  regions.py alike-pairs PICTURE GEOM...
      The number of pairs of the regions (each WxH+X+Y, all of one size)
      that are nearly alike: a tenth of their pixels or fewer differ (two
      pictures of one kind of thing in one frame, such as two cards'
      faces, differ in more; two empty slots in a few dozen); exit 1 when
      their sizes differ.
"""
import subprocess
import sys


def rgb(path, geom=None):
    """The picture's (or its region's) width, height and RGB bytes, read as
    one binary PPM (a single ImageMagick run: each costs most of a second
    on a loaded machine)."""
    args = ["convert", path]
    if geom:
        args += ["-crop", geom, "+repage"]
    ppm = subprocess.run(args + ["-depth", "8", "ppm:-"], capture_output=True, check=True).stdout
    fields = []
    at = 0
    while len(fields) < 4:
        while ppm[at:at + 1].isspace():
            at += 1
        start = at
        while not ppm[at:at + 1].isspace():
            at += 1
        fields.append(ppm[start:at])
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError(f"{path}: not an 8-bit PPM")
    w, h = int(fields[1]), int(fields[2])
    return w, h, ppm[at + 1:at + 1 + w * h * 3]


def near(got, geom, want, want_geom):
    gw, gh, g = rgb(got, geom)
    ww, wh, w = rgb(want, want_geom)
    asked = geom.split("+")[0]
    if (gw, gh) != (ww, wh) or f"{gw}x{gh}" != asked:
        print(f"regions {gw}x{gh} and {ww}x{wh}, not both {asked}")
        return 1
    off = 0
    for i in range(0, len(g), 3):
        for c in range(3):
            d = w[i + c] - g[i + c]
            if d < 0 or d > 1:
                off += 1
                break
    print(f"{gw * gh} pixels, {off} off")
    return 0 if off == 0 else 1


def changed(a, b):
    aw, ah, pa = rgb(a)
    bw, bh, pb = rgb(b)
    if (aw, ah) != (bw, bh):
        print(f"sizes {aw}x{ah} and {bw}x{bh}")
        return 1
    x0, y0, x1, y1 = aw, ah, -1, -1
    row = aw * 3
    for y in range(ah):
        ra = pa[y * row:(y + 1) * row]
        rb = pb[y * row:(y + 1) * row]
        if ra == rb:
            continue
        xs = [i // 3 for i in range(0, row, 3) if ra[i:i + 3] != rb[i:i + 3]]
        x0, x1 = min(x0, xs[0]), max(x1, xs[-1])
        y0, y1 = min(y0, y), y
    print("none" if y1 < 0 else f"{x1 - x0 + 1}x{y1 - y0 + 1}+{x0}+{y0}")
    return 0


def mixed_rows(picture, geom):
    w, h, data = rgb(picture, geom)
    row = w * 3
    mixed = 0
    for y in range(h):
        r = data[y * row:(y + 1) * row]
        if r != r[:3] * w:
            mixed += 1
    print(mixed)
    return 0


def alike_pairs(picture, *geoms):
    regions = [rgb(picture, g) for g in geoms]
    if len({(w, h) for w, h, _ in regions}) > 1:
        print("regions of different sizes")
        return 1
    def differing(a, b):
        return sum(1 for k in range(0, len(a), 3) if a[k:k + 3] != b[k:k + 3])

    alike = 0
    for i in range(len(regions)):
        for j in range(i + 1, len(regions)):
            w, h, a = regions[i]
            if differing(a, regions[j][2]) * 10 <= w * h:
                alike += 1
    print(alike)
    return 0


def main(argv):
    if len(argv) == 6 and argv[1] == "near":
        return near(*argv[2:])
    if len(argv) == 4 and argv[1] == "changed":
        return changed(*argv[2:])
    if len(argv) == 4 and argv[1] == "mixed-rows":
        return mixed_rows(*argv[2:])
    if len(argv) >= 4 and argv[1] == "alike-pairs":
        return alike_pairs(*argv[2:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (subprocess.CalledProcessError, ValueError) as e:
        # A capture that is missing or no picture: the check fails saying so.
        print(f"cannot read a picture ({e})")
        sys.exit(1)
