#include "data/resources/resource_lz.h"

#include <bit>
#include <cstring>

#include "foundation/byte_order.h"
#include "foundation/overlap_copy.h"

namespace {

// The fast loop runs while every token is sure to fit: a literal run reads
// at most 1 + 64 bytes (copied in 16-byte steps) and writes at most 64; a
// back-reference writes at most 32.
constexpr size_t kFastInput = 66;
constexpr size_t kFastOutput = 64;

// Short-distance copies: after the first four bytes are copied one at a
// time, the next four come from `from + kPatternStep4[d]`; moving the source
// back by kPatternBack8[d] then makes it the source of out + 8, 8 or more
// bytes behind it with the pattern in phase.
constexpr int kPatternStep4[8] = {0, 1, 2, 1, 0, 4, 4, 4};
constexpr int kPatternBack8[8] = {0, 0, 0, -1, -4, 1, 2, 3};

// Eight back-references of 18 bytes from 4 back: a run of one pixel.
constexpr uint8_t kPixelRunTokens[16] = {0xF8, 3, 0xF8, 3, 0xF8, 3, 0xF8, 3, 0xF8, 3, 0xF8, 3, 0xF8, 3, 0xF8, 3};
constexpr size_t kPixelRunOutput = 8 * 18;

// A 4-byte pattern doubled into 8 bytes (in memory order), moved on by
// `advance` bytes of output: the pattern that starts where they end.
inline uint64_t RotatePattern(uint64_t pattern, size_t advance) {
  const int bits = static_cast<int>(advance & 3) * 8;
  if constexpr (std::endian::native == std::endian::little) {
    return std::rotr(pattern, bits);
  } else {
    return std::rotl(pattern, bits);
  }
}

// The longest literal run a token holds.
constexpr unsigned kLongestRun = 63;

// Whether the token at `in` (a longest run) and the three after it are all
// longest runs and all four fit the fast loop's bounds: each reads 64 bytes
// after its token and writes 64 (the last one past its run).
inline bool FourLongestRuns(const uint8_t* in, const uint8_t* in_fast_end, const uint8_t* out,
                            const uint8_t* out_fast_end) {
  constexpr size_t kStep = 1 + kLongestRun;
  return static_cast<size_t>(in_fast_end - in) >= 4 * kStep &&
         static_cast<size_t>(out_fast_end - out) >= 4 * kLongestRun && in[kStep] == kLongestRun &&
         in[2 * kStep] == kLongestRun && in[3 * kStep] == kLongestRun;
}

inline void Copy8(uint8_t* to, const uint8_t* from) {
  uint64_t v;
  std::memcpy(&v, from, 8);
  std::memcpy(to, &v, 8);
}

inline void Copy16(uint8_t* to, const uint8_t* from) {
  uint8_t v[16];
  std::memcpy(v, from, 16);
  std::memcpy(to, v, 16);
}

}  // namespace

uint32_t PackedResourceUnpackedSize(const uint8_t* header) { return byte_order::LoadLe32(header + 8); }

LzResult DecodeResourceLz(const uint8_t* packed, size_t packed_size, uint8_t* dest, size_t capacity) {
  if (packed == nullptr || packed_size < kPackedResourceHeaderSize) return {LzStatus::kHeaderTooShort, 0};
  const size_t unpacked = PackedResourceUnpackedSize(packed);
  if (unpacked > capacity || (unpacked > 0 && dest == nullptr)) return {LzStatus::kOutputTooSmall, 0};

  const uint8_t* in = packed + kPackedResourceHeaderSize;
  const uint8_t* const in_end = packed + packed_size;
  uint8_t* out = dest;
  uint8_t* const out_end = dest + unpacked;
  auto produced = [&] { return static_cast<size_t>(out - dest); };

  // Fast loop: one bounds test per token, fixed-size copies that may run
  // past the token's end (later tokens overwrite those bytes).
  if (static_cast<size_t>(in_end - in) >= kFastInput && unpacked >= kFastOutput) {
    const uint8_t* const in_fast_end = in_end - kFastInput;
    uint8_t* const out_fast_end = out_end - kFastOutput;
    while (in <= in_fast_end && out <= out_fast_end) {
      unsigned t = in[0];
      if (!(t & 0x80)) {
        if (t & 0x40) {
          const size_t length = ((t & 0x3Fu) << 8 | in[1]) + 4;
          if (length > static_cast<size_t>(out_end - out)) return {LzStatus::kOverrun, produced()};
          std::memset(out, in[2], length);
          out += length;
          in += 3;
          continue;
        }
        if (t == 0) break;
        if (t > 32) [[unlikely]] {
          // Only runs longer than 32 bytes test for the longest: the
          // short runs of text take no extra branch.
          if (t == kLongestRun && FourLongestRuns(in, in_fast_end, out, out_fast_end)) {
            // Incompressible stretches are rows of the longest literal runs.
            // Four at a time: where the next three tokens lie is known
            // without decoding this one, so their tests do not wait on each
            // other's loads, and the copies run back to back.
            do {
              for (size_t k = 0; k < 4; ++k) {
                const uint8_t* from = in + 1 + k * (1 + kLongestRun);
                uint8_t* to = out + k * kLongestRun;
                Copy16(to, from);
                Copy16(to + 16, from + 16);
                Copy16(to + 32, from + 32);
                Copy16(to + 48, from + 48);
              }
              in += 4 * (1 + kLongestRun);
              out += 4 * kLongestRun;
            } while (in[0] == kLongestRun && FourLongestRuns(in, in_fast_end, out, out_fast_end));
            continue;
          }
          Copy16(out, in + 1);
          Copy16(out + 16, in + 17);
          Copy16(out + 32, in + 33);
          Copy16(out + 48, in + 49);
        } else {
          Copy16(out, in + 1);
          Copy16(out + 16, in + 17);
        }
        out += t;
        in += 1 + t;
        // A literal run is nearly always followed by a back-reference; test
        // for it here, where the guess is easy. A run writes at most 63
        // bytes, so this one still fits if the window allows.
        if (in > in_fast_end || out > out_fast_end) break;
        t = in[0];
        if (!(t & 0x80)) continue;
      }
      const size_t length = ((t >> 3) & 0x0F) + 3;
      const size_t distance = ((t & 7u) << 8 | in[1]) + 1;
      if (distance > static_cast<size_t>(out - dest)) return {LzStatus::kBadDistance, produced()};
      in += 2;
      const uint8_t* from = out - distance;
      if (distance >= 16) [[likely]] {
        Copy16(out, from);
        Copy16(out + 16, from + 16);
      } else if (distance == 4) {
        // One pixel repeated, the commonest short distance in images, and
        // often many such references in a row. The pixel stays in a
        // register from one to the next: reading it back from the bytes
        // the previous reference has just stored would wait for those
        // stores on every token.
        uint32_t pixel;
        std::memcpy(&pixel, from, 4);
        uint64_t pattern = uint64_t{pixel} * 0x100000001ull;
        size_t run = length;
        for (;;) {
          std::memcpy(out, &pattern, 8);
          std::memcpy(out + 8, &pattern, 8);
          std::memcpy(out + 16, &pattern, 8);
          out += run;
          pattern = RotatePattern(pattern, run);
          // Eight full-length repeats in a row: 144 bytes, whole pixels.
          while (in <= in_fast_end && static_cast<size_t>(out_end - out) >= kPixelRunOutput &&
                 std::memcmp(in, kPixelRunTokens, sizeof(kPixelRunTokens)) == 0) {
            for (size_t i = 0; i < kPixelRunOutput; i += 8) std::memcpy(out + i, &pattern, 8);
            out += kPixelRunOutput;
            in += sizeof(kPixelRunTokens);
          }
          if (in > in_fast_end || out > out_fast_end) break;
          t = in[0];
          if ((t & 0x87) != 0x80 || in[1] != 3) break;  // not another distance 4
          run = ((t >> 3) & 0x0F) + 3;
          in += 2;
        }
        continue;
      } else if (distance < 8) {
        // Spread the pattern over the first 8 bytes; from there on it
        // repeats with a period of at least 8.
        out[0] = from[0];
        out[1] = from[1];
        out[2] = from[2];
        out[3] = from[3];
        from += kPatternStep4[distance];
        std::memcpy(out + 4, from, 4);
        from -= kPatternBack8[distance];
        Copy8(out + 8, from);
        Copy8(out + 16, from + 8);
      } else {
        Copy8(out, from);
        Copy8(out + 8, from + 8);
        Copy8(out + 16, from + 16);
      }
      out += length;
    }
  }

  // Careful tail: every token checked against both ends.
  for (;;) {
    if (in == in_end) return {LzStatus::kTruncatedInput, produced()};
    const unsigned t = *in++;
    const size_t room = static_cast<size_t>(out_end - out);
    const size_t left = static_cast<size_t>(in_end - in);
    if (t == 0) {
      return {out == out_end ? LzStatus::kOk : LzStatus::kShortOutput, produced()};
    }
    if (t & 0x80) {
      if (left < 1) return {LzStatus::kTruncatedInput, produced()};
      const size_t length = ((t >> 3) & 0x0F) + 3;
      const size_t distance = ((t & 7u) << 8 | in[0]) + 1;
      if (distance > produced()) return {LzStatus::kBadDistance, produced()};
      if (length > room) return {LzStatus::kOverrun, produced()};
      overlap_copy::CopyMatchBounded(out, distance, length, out_end);
      out += length;
      in += 1;
    } else if (t & 0x40) {
      if (left < 2) return {LzStatus::kTruncatedInput, produced()};
      const size_t length = ((t & 0x3Fu) << 8 | in[0]) + 4;
      if (length > room) return {LzStatus::kOverrun, produced()};
      std::memset(out, in[1], length);
      out += length;
      in += 2;
    } else {
      if (left < t) return {LzStatus::kTruncatedInput, produced()};
      if (t > room) return {LzStatus::kOverrun, produced()};
      std::memcpy(out, in, t);
      out += t;
      in += t;
    }
  }
}

const char* LzStatusName(LzStatus status) {
  switch (status) {
    case LzStatus::kOk:
      return "ok";
    case LzStatus::kHeaderTooShort:
      return "header too short";
    case LzStatus::kOutputTooSmall:
      return "output too small";
    case LzStatus::kTruncatedInput:
      return "truncated input";
    case LzStatus::kBadDistance:
      return "bad distance";
    case LzStatus::kOverrun:
      return "overrun";
    case LzStatus::kShortOutput:
      return "short output";
  }
  return "?";
}
