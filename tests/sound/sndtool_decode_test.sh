#!/usr/bin/env bash
# sndtool decode on the sample set's sound fixtures: the WAV it writes as it
# decodes has a header whose sizes match the samples written (the frames it
# reports times 4 bytes for the stereo fixtures), with no part file left; a
# decode that fails (a file the loader does not take, a stream cut short, an
# output folder that is not there) exits non-zero and leaves neither a WAV
# nor a part file, and an earlier WAV of that name as it was. Skips (77)
# where the tree builds no sample set.
#
#   tests/sound/sndtool_decode_test.sh SNDTOOL FIXTURES_DIR OUT_DIR
set -uo pipefail
sndtool="$1"; fixtures="$2"; out="$3"
[ -f "$fixtures/a.ogg" ] || { echo "no sound fixtures in $fixtures"; exit 77; }
rm -rf "$out"
mkdir -p "$out"
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
le32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }

for name in a.ogg loop.hvs; do
  wav="$out/$name.wav"
  said=$("$sndtool" decode "$fixtures/$name" "$wav") || { fail "$name does not decode"; continue; }
  frames=${said%% frames*}
  size=$(stat -c %s "$wav")
  [ "$(le32 "$wav" 4)" = $((size - 8)) ] || fail "$name: RIFF size $(le32 "$wav" 4), file $size bytes"
  [ "$(le32 "$wav" 40)" = $((size - 44)) ] || fail "$name: data size $(le32 "$wav" 40), file $size bytes"
  [ $((frames * 4)) = $((size - 44)) ] || fail "$name: $frames frames reported, $((size - 44)) data bytes"
  [ ! -e "$wav.part" ] || fail "$name: a part file is left"
  echo "ok: $name, $frames frames, $size bytes"
done

# A file the loader does not take (an Ogg stream's first 200 bytes): the
# decode fails and an earlier WAV of that name stays as it was.
head -c 200 "$fixtures/a.ogg" >"$out/cut.ogg"
echo "earlier" >"$out/cut.wav"
if "$sndtool" decode "$out/cut.ogg" "$out/cut.wav" 2>"$out/cut.err"; then
  fail "200 bytes of a stream decode"
else
  grep -q "sndtool: " "$out/cut.err" || fail "a failed decode says nothing"
  [ "$(cat "$out/cut.wav")" = "earlier" ] || fail "a failed decode changed the earlier WAV"
  [ ! -e "$out/cut.wav.part" ] || fail "a failed decode left its part file"
  echo "ok: not a stream: $(cat "$out/cut.err")"
fi

# A stream cut short decodes to fewer frames without a decoder error: cut
# before its last page (whole pages, none marked the last) or in the middle
# of a page, it is refused all the same, and an earlier WAV stays as it was.
last_page=$(grep -obUa "OggS" "$fixtures/a.ogg" | tail -1 | cut -d: -f1)
for cut in "$last_page" $(($(stat -c %s "$fixtures/a.ogg") / 2)); do
  head -c "$cut" "$fixtures/a.ogg" >"$out/short.ogg"
  echo "earlier" >"$out/short.wav"
  if "$sndtool" decode "$out/short.ogg" "$out/short.wav" 2>"$out/short.err"; then
    fail "a stream cut at $cut bytes decodes"
  else
    grep -q "cut short" "$out/short.err" || fail "a stream cut at $cut bytes fails without saying so"
    [ "$(cat "$out/short.wav")" = "earlier" ] || fail "a cut stream changed the earlier WAV"
    [ ! -e "$out/short.wav.part" ] || fail "a cut stream left its part file"
    echo "ok: cut at $cut bytes: $(cat "$out/short.err")"
  fi
done

# An output folder that is not there.
if "$sndtool" decode "$fixtures/a.ogg" "$out/none/x.wav" 2>"$out/none.err"; then
  fail "a WAV in a missing folder is reported written"
else
  grep -q "cannot write" "$out/none.err" || fail "a missing folder fails without saying so"
  echo "ok: a missing folder: $(cat "$out/none.err")"
fi
exit $((failures > 0))
