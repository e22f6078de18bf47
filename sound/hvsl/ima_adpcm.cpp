/*
 * Expands IMA ADPCM blocks into interleaved 16-bit samples. DecodeImaAdpcm checks the layout and
 * walks the blocks, decoding one channel at a time; each block restarts from its own headers, so
 * no state passes between blocks.
 */
#include "sound/hvsl/ima_adpcm.h"

#include "foundation/byte_order.h"

namespace hvsl {

void DecodeImaAdpcmChannel(uint32_t channel, uint32_t channels, uint32_t count, const uint8_t* block, int16_t* output) {
  const uint8_t* header = block + 4 * channel;
  int32_t predictor = byte_order::LoadLeI16(header);
  uint32_t index = header[2];
  // The step table has 89 entries, so a larger index from the data would read past it.
  if (index > 88) index = 0;
  output[0] = static_cast<int16_t>(predictor);
  const uint8_t* word = block + 4 * channels + 4 * channel;
  const uint8_t* p = word;
  for (uint32_t i = 1; i < count; ++i) {
    uint32_t nibble;
    if (i & 1) {
      nibble = *p & 0x0F;
    } else {
      nibble = *p >> 4;
      // Sample 0 comes from the header, so sample 8 uses the last nibble of a 4-byte word. The
      // next word of this channel lies past those of the others: with two channels, channel 0
      // reads at bytes 8, 16, 24.
      if (i % 8 == 0) {
        word += 4 * channels;
        p = word;
      } else {
        ++p;
      }
    }
    const int32_t m = static_cast<int32_t>(nibble & 7);
    // Step 7 with magnitude 3 gives 7 * 7 >> 3 = 6; bit 3 of the nibble is the sign.
    const int32_t diff = ImaDifference(kImaStepTable[index], m);
    if (nibble & 8) {
      predictor -= diff;
      if (predictor < -32768) predictor = -32768;
    } else {
      predictor += diff;
      if (predictor > 32767) predictor = 32767;
    }
    index = kImaNextIndex[index][m];
    output[static_cast<size_t>(i) * channels] = static_cast<int16_t>(predictor);
  }
}

int32_t DecodeImaAdpcm(uint32_t channels, uint32_t sample_count, uint32_t samples_per_block, const uint8_t* blocks,
                       int16_t* output) {
  if (sample_count == 0 || (samples_per_block & 1) == 0 || blocks == nullptr || output == nullptr) return 0;
  // A channel's data words must fit its block: with several channels the
  // words of one block hold exactly samples_per_block - 1 samples, or the
  // walk reads past the block.
  if (channels < 1 || channels > 7 || (channels > 1 && (samples_per_block - 1) % 8 != 0)) return 0;
  uint32_t remaining = sample_count;
  for (;;) {
    // The last block may be used in part: 1000 frames at 505 per block decode as 505 and 495.
    const uint32_t n = samples_per_block < remaining ? samples_per_block : remaining;
    for (uint32_t c = 0; c < channels; ++c) DecodeImaAdpcmChannel(c, channels, n, blocks, output + c);
    if (n == remaining) return 1;
    remaining -= n;
    blocks += ImaBlockBytes(channels, samples_per_block);
    output += static_cast<size_t>(channels) * n;
  }
}

}  // namespace hvsl
