// Packed resources: a 16-byte header whose only field in use is the
// unpacked size (u32 little-endian at byte 8), then a byte-oriented LZ
// token stream ended by a zero token byte:
//
//   t = 0x00          end of stream
//   t = 0x01..0x3F    literal run: the next t bytes
//   t = 0x40..0x7F    fill: t, b, f -> byte f, ((t & 0x3F) << 8 | b) + 4 times
//   t = 0x80..0xFF    back-reference: t, b -> ((t >> 3) & 0x0F) + 3 bytes from
//                     ((t & 7) << 8 | b) + 1 bytes back, copied forward
//
// The decoder is pure and bounded: it never reads outside the packed bytes
// and never writes past the header's unpacked size.
#pragma once

#include <cstddef>
#include <cstdint>

struct PackedResourceHeader {
  uint8_t not_interpreted[8];
  uint32_t unpacked_size;
  uint8_t not_interpreted2[4];
};
static_assert(sizeof(PackedResourceHeader) == 16);

inline constexpr size_t kPackedResourceHeaderSize = sizeof(PackedResourceHeader);

enum class LzStatus {
  kOk,
  kHeaderTooShort,  // fewer than 16 bytes
  kOutputTooSmall,  // the unpacked size exceeds the capacity; nothing decoded
  kTruncatedInput,  // a token cut by the end of the input, or no end token
  kBadDistance,     // a back-reference before the start of the output
  kOverrun,         // a token would write past the unpacked size
  kShortOutput,     // the end token came before the unpacked size was reached
};

struct LzResult {
  LzStatus status;
  size_t produced;  // bytes written to the destination
};

// The unpacked size in a header of at least 16 bytes.
uint32_t PackedResourceUnpackedSize(const uint8_t* header);

// Decodes `packed` (header included) into dest, which holds `capacity`
// bytes. Ok only when exactly the unpacked size was produced and the end
// token read; bytes after the end token are ignored.
LzResult DecodeResourceLz(const uint8_t* packed, size_t packed_size, uint8_t* dest, size_t capacity);

const char* LzStatusName(LzStatus status);
