/*
 * Builds a sound bank as two separate blocks, a header that grows record by record and a block of
 * encoded wave data. BuildBank reserves the cue table first, then appends a cue's record and its
 * wave entries, filling in the table slot as it goes. Wave data is encoded at the same time, and
 * the entry notes where it landed in the second block. Overrides replace single header fields
 * without changing the layout or the data.
 */
#include "tools/mkdata/writers/sound/bank_writer.h"

#include <cstring>

#include "tools/mkdata/writers/sound/ima_adpcm_encoder.h"

namespace mkdata {

namespace {

// Grows the block with zero bytes when the value reaches past its end, which is how records are
// appended. The value is copied in the byte order of the machine running the tool, and T sets the
// field's width.
template <typename T>
void Put(std::string* out, size_t at, T value) {
  if (out->size() < at + sizeof value) out->resize(at + sizeof value);
  std::memcpy(out->data() + at, &value, sizeof value);
}

std::string WaveBytes(const BankWave& w) {
  std::string bytes;
  switch (w.kind) {
    case BankWave::Kind::kPcm8:
      // Moves signed samples to unsigned bytes: -32768 becomes 0, 0 becomes 128 and 32767 becomes
      // 255.
      for (int16_t s : w.samples) bytes.push_back(static_cast<char>((s >> 8) + 128));
      break;
    case BankWave::Kind::kPcm16:
      bytes.resize(w.samples.size() * 2);
      if (!w.samples.empty()) std::memcpy(bytes.data(), w.samples.data(), bytes.size());
      break;
    case BankWave::Kind::kAdpcm:
      EncodeImaAdpcm(w.samples, w.channels, w.samplesPerBlock, &bytes);
      break;
  }
  return bytes;
}

}  // namespace

uint32_t BankWaveFrames(const BankWave& wave) {
  if (wave.frames) return *wave.frames;
  // An incomplete last frame is dropped: 5 samples in 2 channels count as 2 frames.
  return wave.channels == 0 ? 0 : static_cast<uint32_t>(wave.samples.size() / wave.channels);
}

BuiltBank BuildBank(const BankSpec& spec) {
  BuiltBank bank;
  std::string& h = bank.header;
  const uint16_t count = spec.cueCount ? *spec.cueCount : static_cast<uint16_t>(spec.cues.size());
  h.assign(16 + 4 * spec.cues.size(), '\0');
  Put<uint8_t>(&h, 0, spec.flags);
  Put<uint8_t>(&h, 1, spec.priority);
  Put<uint16_t>(&h, 2, count);
  for (size_t c = 0; c < spec.cues.size(); ++c) {
    if (!spec.cues[c]) {
      // The table slot keeps its zero, and the entry here keeps cueOffsets aligned with the cue
      // indices.
      bank.cueOffsets.push_back(0);
      continue;
    }
    const BankCue& cue = *spec.cues[c];
    // Taken before the record is written, while the header's end is still the record's start. With
    // three cue slots, the first record is at 16 + 12 = 28.
    const uint32_t at = static_cast<uint32_t>(h.size());
    bank.cueOffsets.push_back(at);
    Put<uint32_t>(&h, 16 + 4 * c, at);
    Put<uint8_t>(&h, at + 0, cue.flags);
    Put<uint8_t>(&h, at + 1, 0);
    Put<uint8_t>(&h, at + 2, cue.priority);
    Put<uint8_t>(&h, at + 3, cue.entryCount ? *cue.entryCount : static_cast<uint8_t>(cue.waves.size()));
    Put<uint8_t>(&h, at + 4, cue.limit);
    Put<uint8_t>(&h, at + 5, cue.group);
    Put<uint8_t>(&h, at + 6, cue.groupLimit);
    Put<uint8_t>(&h, at + 7, cue.variations);
    Put<float>(&h, at + 8, cue.minDistance);
    Put<float>(&h, at + 12, cue.maxDistance);
    const uint16_t times[6] = {cue.stopAfter,   cue.stopAfterExtra, cue.fadeIn,
                               cue.fadeInExtra, cue.fadeOut,        cue.fadeOutExtra};
    for (int i = 0; i < 6; ++i) Put<uint16_t>(&h, at + 16 + 2 * i, times[i]);
    for (size_t i = 0; i < cue.waves.size(); ++i) {
      const BankWave& w = cue.waves[i];
      // Entries follow the 28-byte cue record directly, so a cue with two waves takes 28 + 104 =
      // 132 bytes.
      const uint32_t e = at + 28 + 52 * static_cast<uint32_t>(i);
      const std::string data = WaveBytes(w);
      const uint32_t offset = static_cast<uint32_t>(bank.waves.size());
      bank.waves += data;
      while (bank.waves.size() % 4 != 0) bank.waves.push_back('\0');
      // Rate in the low 27 bits, channels in the next three, kind in the top two; PCM8 leaves
      // those clear. Mono PCM16 at 48000 Hz gives 0x4800BB80.
      uint32_t format = (w.rate & 0x07FFFFFFu) | (w.channels & 7u) << 27;
      if (w.kind == BankWave::Kind::kPcm16) format |= 0x40000000u;
      if (w.kind == BankWave::Kind::kAdpcm) format |= 0x80000000u;
      Put<uint32_t>(&h, e + 0, w.formatWord ? *w.formatWord : format);
      Put<uint16_t>(&h, e + 4, 0);
      Put<uint16_t>(&h, e + 6, static_cast<uint16_t>(w.kind == BankWave::Kind::kAdpcm ? w.samplesPerBlock : 0));
      Put<uint32_t>(&h, e + 8, w.channelMask);
      Put<uint32_t>(&h, e + 12, BankWaveFrames(w));
      Put<uint32_t>(&h, e + 16, w.dataOffset ? *w.dataOffset : offset);
      // The size without padding: 5 bytes of data are stored as 5, though the next wave starts 8
      // bytes on.
      Put<uint32_t>(&h, e + 20, static_cast<uint32_t>(data.size()));
      Put<uint32_t>(&h, e + 24, w.loopStart);
      Put<uint8_t>(&h, e + 28, w.flags);
      Put<uint8_t>(&h, e + 29, w.variation);
      Put<int16_t>(&h, e + 30, w.volume);
      Put<uint16_t>(&h, e + 32, w.pitch);
      Put<int16_t>(&h, e + 34, w.pan);
      Put<uint32_t>(&h, e + 36, 0);
      Put<float>(&h, e + 40, w.volumeVariation);
      Put<float>(&h, e + 44, w.pitchVariation);
      Put<uint16_t>(&h, e + 48, w.delay);
      Put<uint16_t>(&h, e + 50, w.delayExtra);
    }
  }
  // Keeps the wave block from being empty when no cue supplies data.
  if (bank.waves.empty()) bank.waves.assign(4, '\0');
  return bank;
}

uint32_t BankEntryOffset(const BuiltBank& bank, uint32_t cue, uint32_t entry) {
  // An unknown cue throws, but entry is not checked. An empty slot has offset 0, so the result is
  // meaningful just for cues that have a record.
  return bank.cueOffsets.at(cue) + 28 + 52 * entry;
}

}  // namespace mkdata
