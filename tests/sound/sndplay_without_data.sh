#!/usr/bin/env bash
# sndplay without a sound tree: it says so and ends with 1, writing no WAV,
# both without ORVEX_INSTALL_DIR (its own folder holds no SND) and with one
# that names an install folder without SND.
#
#   tests/sound/sndplay_without_data.sh SNDPLAY SCRIPT EMPTY_DIR
set -uo pipefail
sndplay="$1"; script="$2"; empty="$3"
mkdir -p "$empty"
status=0
for install in "" "$empty"; do
  wav="$empty/out.wav"
  rm -f "$wav"
  if [ -z "$install" ]; then
    out="$(env -u ORVEX_INSTALL_DIR SDL_VIDEODRIVER=dummy "$sndplay" --script "$script" --out "$wav" 2>&1)"
  else
    out="$(ORVEX_INSTALL_DIR="$install" SDL_VIDEODRIVER=dummy "$sndplay" --script "$script" --out "$wav" 2>&1)"
  fi
  code=$?
  echo "install '${install:-unset}': exit $code: $out"
  if ((code != 1)) || ! grep -q '^sndplay: no sound data' <<< "$out" || [ -e "$wav" ]; then
    echo "FAIL: expected exit 1, the no-sound-data line and no WAV"
    status=1
  fi
done
exit $status
