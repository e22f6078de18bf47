// The LW2 container format (all fields big-endian):
//
//   0     16 bytes not interpreted
//   16    256-byte alphabet: literal code V (0..255) stands for alphabet[V]
//   272   12-byte entry records {stored size S, unpacked size U, data
//         offset O (a value with bit 31 set counts as 0)}
//   ...   entry data
//
// The entry count is (O of the first record - 272) / 12. An entry with
// S == U is stored plainly; any other is packed with the LW2 bit code: a
// stream read most significant bit first of numbers written as m - 1
// one-bits, a zero, then m bits Q, meaning 2^m - 2 + Q. A number V < 256 is
// the literal alphabet[V]; V >= 256 is a back-reference of a second number
// L + 3 bytes from V - 256 bytes back, copied forward.
//
// Everything here is pure: no allocation, no reads outside the given bytes,
// no writes past the given output size.
#pragma once

#include <cstddef>
#include <cstdint>

struct Lw2Header {
  uint8_t not_interpreted[16];
  uint8_t alphabet[256];
};
static_assert(sizeof(Lw2Header) == 272);

struct Lw2EntryRecord {
  uint32_t stored_size;
  uint32_t unpacked_size;
  uint32_t data_offset;  // 0 when bit 31 is set in the file
};
static_assert(sizeof(Lw2EntryRecord) == 12);

inline constexpr size_t kLw2HeaderSize = sizeof(Lw2Header);
inline constexpr size_t kLw2EntryRecordSize = sizeof(Lw2EntryRecord);
// A number with this many one-bits before its zero (a prefix longer than 32
// bits) means a corrupt stream.
inline constexpr int kLw2MaxPrefixBits = 32;

// Reads record `index` of an image of at least 272 + 12 * (index + 1) bytes.
Lw2EntryRecord ReadLw2EntryRecord(const uint8_t* image, size_t index);

// The number of entries of an image: (O0 - 272) / 12 when O0 >= 284, capped
// at the records that fit in the image; 0 for an image without a record.
size_t Lw2EntryCount(const uint8_t* image, size_t size);

enum class Lw2Status {
  kOk,
  kTruncated,    // the packed bytes ended first
  kBadCode,      // a number with more than 32 prefix bits
  kBadDistance,  // distance 0 or before the start of the output
  kOverrun,      // a back-reference past the unpacked size
};

struct Lw2Result {
  Lw2Status status;
  size_t produced;
};

// Decodes `packed_size` packed bytes into out until `unpacked_size` bytes
// are produced. Decoding stops at the first fault; out[produced..] holds no
// decoded data then (a copy may have written a few bytes past its end, never
// at or past out + unpacked_size), so a caller that keeps a short result
// clears it.
Lw2Result Lw2Unpack(const uint8_t* packed, size_t packed_size, const uint8_t* alphabet, uint8_t* out,
                    size_t unpacked_size);
