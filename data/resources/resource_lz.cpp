#include "data/resources/resource_lz.h"

#include <cstring>

#include "foundation/overlap_copy.h"

namespace {

// The fast loop runs while every token is sure to fit: a literal run reads
// at most 1 + 64 bytes (copied in 16-byte steps) and a back-reference
// writes at most 18 + 7 bytes.
constexpr size_t kFastInput = 66;
constexpr size_t kFastOutput = 64;

}  // namespace

uint32_t PackedResourceUnpackedSize(const uint8_t* header) {
  return uint32_t{header[8]} | uint32_t{header[9]} << 8 | uint32_t{header[10]} << 16 | uint32_t{header[11]} << 24;
}

LzResult DecodeResourceLz(const uint8_t* packed, size_t packed_size, uint8_t* dest, size_t capacity) {
  if (packed == nullptr || packed_size < kPackedResourceHeaderSize) return {LzStatus::kHeaderTooShort, 0};
  const size_t unpacked = PackedResourceUnpackedSize(packed);
  if (unpacked > capacity || (unpacked > 0 && dest == nullptr)) return {LzStatus::kOutputTooSmall, 0};

  const uint8_t* in = packed + kPackedResourceHeaderSize;
  const uint8_t* const in_end = packed + packed_size;
  uint8_t* out = dest;
  uint8_t* const out_end = dest + unpacked;
  auto produced = [&] { return static_cast<size_t>(out - dest); };

  // Fast loop: one bounds test per token.
  while (static_cast<size_t>(in_end - in) >= kFastInput && static_cast<size_t>(out_end - out) >= kFastOutput) {
    const unsigned t = in[0];
    if (t & 0x80) {
      const size_t length = ((t >> 3) & 0x0F) + 3;
      const size_t distance = ((t & 7u) << 8 | in[1]) + 1;
      if (distance > produced()) return {LzStatus::kBadDistance, produced()};
      overlap_copy::CopyMatchWide(out, distance, length);
      out += length;
      in += 2;
    } else if (t & 0x40) {
      const size_t length = ((t & 0x3Fu) << 8 | in[1]) + 4;
      if (length > static_cast<size_t>(out_end - out)) return {LzStatus::kOverrun, produced()};
      std::memset(out, in[2], length);
      out += length;
      in += 3;
    } else if (t != 0) {
      for (size_t i = 0; i < t; i += 16) std::memcpy(out + i, in + 1 + i, 16);
      out += t;
      in += 1 + t;
    } else {
      break;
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
    case LzStatus::kOk: return "ok";
    case LzStatus::kHeaderTooShort: return "header too short";
    case LzStatus::kOutputTooSmall: return "output too small";
    case LzStatus::kTruncatedInput: return "truncated input";
    case LzStatus::kBadDistance: return "bad distance";
    case LzStatus::kOverrun: return "overrun";
    case LzStatus::kShortOutput: return "short output";
  }
  return "?";
}
