// Field access for the game's packed records.
//
// A record is a byte array in file layout: little-endian 32-bit words with
// bit fields at stated positions, plus a few byte, 16-bit and text fields.
// Bits<Offset, Lo, Hi, Signed> names one bit field (the word at byte Offset,
// bits Lo..Hi); Get sign-extends a signed field, so all bits set read as -1
// (none), and Set stores the low bits of the value, leaving every other bit
// of the word as it was. Records need no alignment: words are assembled byte
// by byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/byte_order.h"

namespace gamedata {

using byte_order::LoadLe16;
using byte_order::LoadLe32;
using byte_order::StoreLe16;
using byte_order::StoreLe32;

// The low `width` bits of `raw`, sign-extended when `is_signed`.
constexpr int32_t ExtendBits(uint32_t raw, int width, bool is_signed) {
  const uint32_t mask = width >= 32 ? 0xFFFFFFFFu : ((1u << width) - 1u);
  raw &= mask;
  if (is_signed && width < 32 && (raw >> (width - 1)) != 0) raw |= ~mask;
  return static_cast<int32_t>(raw);
}

template <int Offset, int Lo, int Hi, bool Signed>
struct Bits {
  static_assert(Offset >= 0 && Lo >= 0 && Lo <= Hi && Hi < 32);
  static constexpr int kOffset = Offset;
  static constexpr int kLo = Lo;
  static constexpr int kWidth = Hi - Lo + 1;
  static constexpr uint32_t kMask = (kWidth >= 32 ? 0xFFFFFFFFu : ((1u << kWidth) - 1u)) << Lo;
  // The smallest and largest values the field holds.
  static constexpr int64_t kMin = Signed ? -(int64_t{1} << (kWidth - 1)) : 0;
  static constexpr int64_t kMax = Signed ? (int64_t{1} << (kWidth - 1)) - 1 : (int64_t{1} << kWidth) - 1;

  static int32_t Get(const uint8_t* record) { return ExtendBits(LoadLe32(record + Offset) >> Lo, kWidth, Signed); }
  static void Set(uint8_t* record, int64_t value) {
    const uint32_t word = LoadLe32(record + Offset);
    const uint32_t bits = (static_cast<uint32_t>(static_cast<uint64_t>(value)) << Lo) & kMask;
    StoreLe32(record + Offset, (word & ~kMask) | bits);
  }
  static bool Fits(int64_t value) { return value >= kMin && value <= kMax; }
};

// Whole-word, 16-bit and byte fields.
template <int Offset>
using S32 = Bits<Offset, 0, 31, true>;

template <int Offset>
struct S16 {
  static constexpr int kOffset = Offset;
  static constexpr int64_t kMin = -32768;
  static constexpr int64_t kMax = 32767;
  static int32_t Get(const uint8_t* record) { return static_cast<int16_t>(LoadLe16(record + Offset)); }
  static void Set(uint8_t* record, int64_t value) { StoreLe16(record + Offset, static_cast<uint16_t>(value)); }
};

template <int Offset>
struct U16 {
  static constexpr int kOffset = Offset;
  static constexpr int64_t kMin = 0;
  static constexpr int64_t kMax = 65535;
  static int32_t Get(const uint8_t* record) { return LoadLe16(record + Offset); }
  static void Set(uint8_t* record, int64_t value) { StoreLe16(record + Offset, static_cast<uint16_t>(value)); }
};

template <int Offset>
struct S8 {
  static constexpr int kOffset = Offset;
  static constexpr int64_t kMin = -128;
  static constexpr int64_t kMax = 127;
  static int32_t Get(const uint8_t* record) { return static_cast<int8_t>(record[Offset]); }
  static void Set(uint8_t* record, int64_t value) { record[Offset] = static_cast<uint8_t>(value); }
};

template <int Offset>
struct U8 {
  static constexpr int kOffset = Offset;
  static constexpr int64_t kMin = 0;
  static constexpr int64_t kMax = 255;
  static int32_t Get(const uint8_t* record) { return record[Offset]; }
  static void Set(uint8_t* record, int64_t value) { record[Offset] = static_cast<uint8_t>(value); }
};

// A text field: the bytes from Offset up to the next field (Room bytes). A
// well-formed text ends with a NUL inside its room; readers never look past
// the room.
template <int Offset, int Room>
struct Text {
  static constexpr int kOffset = Offset;
  static constexpr int kRoom = Room;
};

// The text of a field: the record's own bytes when they hold a NUL within
// `room`, else a copy of the room's bytes (a double-byte character cut by
// the room's end left out) in the next scratch string.
const char* FieldText(const uint8_t* record, int offset, int room);

template <class F>
const char* ReadText(const uint8_t* record) {
  return FieldText(record, F::kOffset, F::kRoom);
}

// True when the field's first byte is not NUL.
template <class F>
bool HasText(const uint8_t* record) {
  return record[F::kOffset] != 0;
}

}  // namespace gamedata
