#!/usr/bin/env bash
# evidence.sh: renders a sndplay script on a sample tree into a WAV file,
# draws its spectrogram (when sox is there) and checks with sndtool
# identify that each call of the script is heard where it should be.
#
#   tools/sndplay/evidence.sh [--short] SNDPLAY SNDTOOL INSTALL_DIR OUT_DIR
#
# Without --short it plays tools/sndplay/scripts/evidence.txt into
# OUT_DIR/game.wav (23 s, in real time): BGM02, BGM03, the battle music's
# sections 0 and 3, voice 963, bank sound 12, and bank sound 130 on the
# right only. With --short it plays scripts/short.txt into OUT_DIR/short.wav
# (8 s). A voice is heard some time after its call: its stream fills
# first, which takes tens of ms, and a few hundred under the sanitizers on
# a loaded machine; its window is the 0.7 s from the call. For the release
# tree, from the source root:
#
#   tools/sndplay/evidence.sh build/release/tools/sndplay/sndplay \
#     build/release/tools/sndtool/sndtool build/release/sample/install build/snd
#
# Exit status: 0 every check passed, 1 one failed, 2 wrong arguments,
# 77 no sample sound tree (the TSan tree builds none).
set -euo pipefail
short=0
if [[ ${1:-} == --short ]]; then
  short=1
  shift
fi
if (($# != 4)); then
  sed -n '2,21p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
sndplay="$1"; sndtool="$2"; install="$3"; out="$4"
here="$(cd "$(dirname "$0")" && pwd)"
[ -d "$install/SND" ] || { echo "evidence: no sound tree in $install"; exit 77; }
mkdir -p "$out"
if ((short)); then
  script="$here/scripts/short.txt"; wav="$out/short.wav"
  # time length channel expected [absent]
  checks=(
    "1.0 0.5 both BGM02"
    "4.5 0.5 both BGM03"
    "5.0 0.7 both voice_963"
    "6.03 0.2 both bank_sound_12"
    "6.6 0.3 right bank_sound_130"
    "6.6 0.3 left bank_sound_130 absent"
  )
else
  script="$here/scripts/evidence.txt"; wav="$out/game.wav"
  checks=(
    "2 0.5 both BGM02"
    "7 0.5 both BGM03"
    "11 0.5 both battle_section_0"
    "16 0.5 both battle_section_3"
    "17.0 0.7 both voice_963"
    "18.03 0.2 both bank_sound_12"
    "18.6 0.3 right bank_sound_130"
    "18.6 0.3 left bank_sound_130 absent"
  )
fi
SDL_VIDEODRIVER=dummy ORVEX_INSTALL_DIR="$(cd "$install" && pwd)" "$sndplay" --script "$script" --out "$wav"
if command -v sox >/dev/null; then
  sox "$wav" -n spectrogram -o "${wav%.wav}.png"
  echo "evidence: spectrogram ${wav%.wav}.png"
fi
status=0
for check in "${checks[@]}"; do
  read -r from len channel want absent <<< "$check"
  want="${want//_/ }"
  args=(--from "$from" --len "$len")
  [ "$channel" = both ] || args+=(--channel "$channel")
  heard="$("$sndtool" identify "$wav" "${args[@]}" || true)"
  names="$(cut -f1 <<< "$heard" | paste -sd, -)"
  if grep -qx "$want" <<< "$(cut -f1 <<< "$heard")"; then found=1; else found=0; fi
  if [[ -n ${absent:-} ]]; then
    if ((found)); then echo "FAIL $from s ($channel): $want heard: $names"; status=1
    else echo "ok   $from s ($channel): no $want ($names)"; fi
  else
    if ((found)); then echo "ok   $from s ($channel): $want ($names)"
    else echo "FAIL $from s ($channel): $want not heard: $names"; status=1; fi
  fi
  absent=""
done
exit $status
