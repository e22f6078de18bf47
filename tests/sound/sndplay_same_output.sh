#!/usr/bin/env bash
# sndplay --out renders on the script's own clock, and the sound library's
# threads run in turn on it, so the file is a function of the script and
# the sound tree only: RUNS renders of one script started together (so the
# machine schedules them differently) must give one file.
#
#   tests/sound/sndplay_same_output.sh SNDPLAY SCRIPT INSTALL_DIR OUT_DIR RUNS
#
# Exit status: 0 one file, 1 files differ or a render failed, 77 no sample
# sound tree (the TSan tree builds none).
set -uo pipefail
if (($# != 5)); then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
sndplay="$1"; script="$2"; install="$3"; out="$4"; runs="$5"
[ -d "$install/SND" ] || { echo "same-output: no sound tree in $install"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
pids=()
for ((i = 0; i < runs; ++i)); do
  ORVEX_INSTALL_DIR="$install" SDL_VIDEODRIVER=dummy \
    "$sndplay" --script "$script" --out "$out/run$i.wav" > "$out/run$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < runs; ++i)); do
  if ! wait "${pids[$i]}"; then
    echo "FAIL: run $i ended with an error:"
    cat "$out/run$i.log"
    status=1
  fi
done
((status == 0)) || exit 1
sha256sum "$out"/run*.wav
sums="$(sha256sum "$out"/run*.wav | cut -d' ' -f1 | sort -u | wc -l)"
if ((sums != 1)); then
  echo "FAIL: $runs renders of $(basename "$script") gave $sums different files"
  exit 1
fi
echo "PASS: $runs renders started together gave one file"
