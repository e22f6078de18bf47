#!/usr/bin/env bash
# present-xvfb.sh BUILD_DIR: the presentation rows of present_bench (the
# same picture again, and a busy one that changes whole) on a
# real X server (Xvfb, 24-bit, larger than the 1920x1080 windows), where
# Present1080/sdl-auto joins Present1080/sdl-software; each row is printed
# beside its bare-SDL anchor with the ratios (medians of five, wall clock
# and CPU time of the benchmark process).
#
#   tools/bench/present-xvfb.sh BUILD_DIR   (a release tree: build/release)
#
# Exit status: 0 printed, 1 the run failed, 2 wrong arguments; prints SKIP
# and exits 0 without Xvfb.
set -euo pipefail
if [[ ${1:-} == --help || ${1:-} == -h ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if (($# != 1)) || [[ ! -x $1/bench/graphics/present_bench ]]; then
  sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2
  echo "present-xvfb.sh: needs BUILD_DIR/bench/graphics/present_bench (cmake --build BUILD_DIR --target present_bench)" >&2
  exit 2
fi
if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed (make deps installs it)"
  exit 0
fi
build="$(cd "$1" && pwd)"
out="$(mktemp -d)"
xvfb=""
cleanup() {
  if [[ -n $xvfb ]]; then kill "$xvfb" 2>/dev/null || true; fi
  rm -rf "$out"
}
trap cleanup EXIT
# The first free display from :120 up.
display_number=120
while [[ -e /tmp/.X11-unix/X$display_number || -e /tmp/.X$display_number-lock ]]; do
  display_number=$((display_number + 1))
done
Xvfb ":$display_number" -screen 0 2560x1440x24 -nolisten tcp >"$out/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X$display_number ]] && break
  sleep 0.1
done
if [[ ! -e /tmp/.X11-unix/X$display_number ]]; then
  cat "$out/xvfb.log" >&2
  echo "present-xvfb.sh: Xvfb did not start on :$display_number" >&2
  exit 1
fi
unset SDL_VIDEODRIVER SDL_RENDER_DRIVER ORVEX_PRESENTER
# Medians of five; the ratio is ours over the anchor of the same row name.
DISPLAY=":$display_number" "$build/bench/graphics/present_bench" --benchmark_filter='^Present(Busy)?1080/' \
  --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$out/csv" ||
  { echo "present-xvfb.sh: present_bench failed" >&2; exit 1; }
awk -F, '
  $1 ~ /_median"$/ {
    name = $1; gsub(/"/, "", name); sub(/_median$/, "", name); sub(/\/real_time$/, "", name)
    n = split(name, p, "/"); kind = p[n]; base = p[1]; for (i = 2; i < n; i++) base = base "/" p[i]
    label = $8; gsub(/"/, "", label)
    if (kind == "ours") { ours[base] = $3; ocpu[base] = $4; order[++count] = base; olabel[base] = label }
    else { anchor[base] = $3; acpu[base] = $4; alib[base] = kind; alabel[base] = label }
  }
  END {
    printf "  %-22s %10s %10s %6s %10s %10s %6s  %s\n", "name (us)", "ours", "anchor", "ratio", "ours cpu", "anch cpu", "ratio", "renderers"
    for (i = 1; i <= count; i++) {
      b = order[i]
      printf "  %-22s %10.1f %10.1f %6.2f %10.1f %10.1f %6.2f  %s / %s (%s)\n", b, ours[b], anchor[b], ours[b] / anchor[b], ocpu[b], acpu[b], ocpu[b] / acpu[b], olabel[b], alabel[b], alib[b]
    }
  }' "$out/csv"
