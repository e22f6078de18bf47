#!/usr/bin/env bash
# evidence.sh: renders a sndplay script on a sample tree into a WAV file,
# draws its spectrogram (when sox is there) and checks with sndtool
# identify that each call of the script is heard where it should be.
#
#   tools/sndplay/evidence.sh [--short] SNDPLAY SNDTOOL INSTALL_DIR OUT_DIR
#
# Without --short it plays tools/sndplay/scripts/evidence.txt into
# OUT_DIR/game.wav (23 s, rendered on the script's clock): BGM02, BGM03, the battle music's
# sections 0 and 3, voice 963, bank sound 12, and bank sound 130 on the
# right only. With --short it plays scripts/short.txt into OUT_DIR/short.wav
# (8 s). The full script then prints its measured figures (sndtool
# figures): the old track's fade-out and the silent gap at the music
# change, the battle music's cross-fade (its mid-point levels and
# lengths), when the voice sounds, the music's duck under it, and the
# closing fade-out. For the release tree, from the source root:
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
  sed -n '2,22p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
fi
sndplay="$1"; sndtool="$2"; install="$3"; out="$4"
here="$(cd "$(dirname "$0")" && pwd)"
[ -d "$install/SND" ] || { echo "evidence: no sound tree in $install"; exit 77; }
mkdir -p "$out"
# The voice's window after its call (at 5 s in the short script, 17 s in the
# full one): the game-sound issue's, from 0.05 s after the call for 0.15 s.
# sndplay renders the file on the script's clock and waits for the sound
# library's threads at every 10 ms, so the voice starts within a step or
# two of its call however loaded the machine is (it started 300-400 ms
# late at a load of 50 while the file was rendered in real time).
voice_short="5.05 0.15"; voice_full="17.05 0.15"
if ((short)); then
  script="$here/scripts/short.txt"; wav="$out/short.wav"
  # time length channel expected [absent]
  checks=(
    "1.0 0.5 both BGM02"
    "4.5 0.5 both BGM03"
    "$voice_short both voice_963"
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
    "$voice_full both voice_963"
    "18.03 0.2 both bank_sound_12"
    "18.6 0.3 right bank_sound_130"
    "18.6 0.3 left bank_sound_130 absent"
  )
fi
log="${wav%.wav}.log"
SDL_VIDEODRIVER=dummy ORVEX_INSTALL_DIR="$(cd "$install" && pwd)" "$sndplay" --script "$script" --out "$wav" |
  tee "$log"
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
if ((!short)); then
  # The measured figures, each from the time sndplay made its call (its
  # log's first column, in ms).
  at() { awk -v call="$1" '$3 " " $4 == call { printf "%.3f\n", $1 / 1000; exit }' "$log"; }
  "$sndtool" figures "$wav" --change "$(at "PlayBgm 3")" --section "$(at "SetBgmSection 3")" \
    --from-number 40 --to-number 43 --voice "$(at "PlaySoundEffect 963")" --voice-id 963 \
    --fade "$(at "FadeOutBgm 2000")" || status=1
fi
exit $status
