/*
 * Turns 16-bit PCM into IMA ADPCM blocks by a search: for each sample it tries all sixteen nibbles
 * and keeps the one that decodes closest. A per-channel state follows the decoder, so the error of
 * one sample feeds into the choice of the next. The wave writer encodes first, then builds the
 * RIFF chunks around the finished blocks, whose size it needs.
 */
#include "tools/mkdata/writers/sound/ima_adpcm_encoder.h"

#include <cstdlib>

#include "sound/hvsl/ima_adpcm.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

namespace {

void PutLe16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}

// What the decoder holds after the last nibble: its output value and its row (0..88) in the step
// table.
struct ChannelState {
  int32_t predictor = 0;
  uint32_t index = 0;
};

// The nibble whose decoded value comes closest to `target`; advances the
// state exactly as the decoder will.
uint8_t EncodeSample(ChannelState* s, int32_t target) {
  const int32_t step = hvsl::kImaStepTable[s->index];
  uint8_t best = 0;
  int32_t best_value = 0;
  int32_t best_error = INT32_MAX;
  for (uint8_t nibble = 0; nibble < 16; ++nibble) {
    const int32_t m = nibble & 7;
    const int32_t diff = hvsl::ImaDifference(step, m);
    int32_t v = (nibble & 8) ? s->predictor - diff : s->predictor + diff;
    // Clamping keeps the predictor in the 16-bit range: 32700 plus a difference of 100 becomes
    // 32767.
    if (v < -32768) v = -32768;
    if (v > 32767) v = 32767;
    const int32_t error = std::abs(v - target);
    // The strict comparison keeps the lowest nibble on a tie.
    if (error < best_error) {
      best_error = error;
      best = nibble;
      best_value = v;
    }
  }
  s->predictor = best_value;
  // Bit 3 is the sign; the next step depends on the magnitude bits alone.
  s->index = hvsl::kImaNextIndex[s->index][best & 7];
  return best;
}

}  // namespace

bool EncodeImaAdpcm(const std::vector<int16_t>& in, uint32_t channels, uint32_t spb, std::string* blocks) {
  // One sample sits in the block header, so an odd count leaves an even number of nibbles, which
  // fill whole bytes: 505 gives 504 nibbles, 252 bytes.
  if (channels < 1 || channels > 7 || (spb & 1) == 0) return false;
  // Channels alternate in four-byte words of eight nibbles, so each needs whole words: 497 gives
  // 62.
  if (channels > 1 && (spb - 1) % 8 != 0) return false;
  const size_t frames = in.size() / channels;
  const uint32_t block_bytes = hvsl::ImaBlockBytes(channels, spb);
  std::vector<ChannelState> state(channels);
  blocks->clear();
  for (size_t first = 0; first < frames; first += spb) {
    std::string block(block_bytes, '\0');
    auto frame = [&](size_t f, uint32_t c) { return static_cast<int32_t>(in[std::min(f, frames - 1) * channels + c]); };
    for (uint32_t c = 0; c < channels; ++c) {
      ChannelState& s = state[c];
      if (first == 0) {
        // The first block's step index: the one that follows its samples
        // most closely (later blocks carry the index on).
        int64_t best_error = INT64_MAX;
        for (uint32_t index = 0; index < 89; ++index) {
          ChannelState trial{frame(0, c), index};
          int64_t error = 0;
          for (uint32_t i = 1; i < spb; ++i) {
            const int32_t target = frame(i, c);
            EncodeSample(&trial, target);
            error += int64_t{trial.predictor - target} * (trial.predictor - target);
          }
          if (error < best_error) {
            best_error = error;
            s.index = index;
          }
        }
      }
      // Each block restarts from the exact sample, which ends any drift; only the step index
      // carries over.
      s.predictor = frame(first, c);
      const uint16_t head = static_cast<uint16_t>(static_cast<int16_t>(s.predictor));
      block[4 * c] = static_cast<char>(head & 0xFF);
      block[4 * c + 1] = static_cast<char>(head >> 8);
      block[4 * c + 2] = static_cast<char>(s.index);
      for (uint32_t i = 1; i < spb; ++i) {
        const uint8_t nibble = EncodeSample(&s, frame(first + i, c));
        // Sample i lies in word (i - 1) / 8, byte ((i - 1) % 8) / 2.
        const uint32_t k = (i - 1) / 8;
        // With two channels, c = 1 and i = 12: k = 1, so the byte is 8 + 4 * 3 + 1 = 21. Sample 11
        // shares it, in the low nibble.
        const uint32_t byte = 4 * channels + 4 * (k * channels + c) + ((i - 1) % 8) / 2;
        auto& b = reinterpret_cast<uint8_t&>(block[byte]);
        b |= (i & 1) ? nibble : static_cast<uint8_t>(nibble << 4);
      }
    }
    *blocks += block;
  }
  return true;
}

bool WriteImaAdpcmWav(const std::vector<int16_t>& in, uint32_t channels, uint32_t rate, uint32_t spb,
                      std::string* wav) {
  std::string blocks;
  if (!EncodeImaAdpcm(in, channels, spb, &blocks)) return false;
  const uint32_t block_bytes = hvsl::ImaBlockBytes(channels, spb);
  wav->clear();
  *wav += "RIFF";
  PutLe32(*wav, 0);  // set below
  *wav += "WAVEfmt ";
  // 16 bytes of basic format fields, the two-byte extension size and the two-byte extension.
  PutLe32(*wav, 20);
  PutLe16(*wav, 0x11);
  PutLe16(*wav, static_cast<uint16_t>(channels));
  PutLe32(*wav, rate);
  PutLe32(*wav, static_cast<uint32_t>(uint64_t{rate} * block_bytes / spb));
  PutLe16(*wav, static_cast<uint16_t>(block_bytes));
  PutLe16(*wav, 4);
  PutLe16(*wav, 2);
  PutLe16(*wav, static_cast<uint16_t>(spb));
  *wav += "fact";
  PutLe32(*wav, 4);
  // The real frame count, without padding: 1000 frames in blocks of 505 fill 1010, but 1000 is
  // stored.
  PutLe32(*wav, static_cast<uint32_t>(in.size() / channels));
  *wav += "data";
  PutLe32(*wav, static_cast<uint32_t>(blocks.size()));
  *wav += blocks;
  SetLe32(*wav, 4, static_cast<uint32_t>(wav->size() - 8));
  return true;
}

}  // namespace mkdata
