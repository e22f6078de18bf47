#include "foundation/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace {

// Each row: four bytes as they lie in a file and what each reading of them
// gives. The rows put the high bit and the zero byte at every position, so a
// reading that depends on the machine's own order or sign-extends a byte
// gets a row wrong.
struct OrderRow {
  std::array<uint8_t, 4> bytes;
  uint32_t le32;
  uint32_t be32;
  uint16_t le16;
  uint16_t be16;
};

constexpr OrderRow kRows[] = {
    {{0x01, 0x02, 0x03, 0x04}, 0x04030201u, 0x01020304u, 0x0201, 0x0102},
    {{0xFF, 0x00, 0x00, 0x00}, 0x000000FFu, 0xFF000000u, 0x00FF, 0xFF00},
    {{0x00, 0x00, 0x00, 0x80}, 0x80000000u, 0x00000080u, 0x0000, 0x0000},
    {{0x80, 0x7F, 0xFE, 0x01}, 0x01FE7F80u, 0x807FFE01u, 0x7F80, 0x807F},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 0xFFFF},
    {{0x00, 0x00, 0x00, 0x00}, 0u, 0u, 0, 0},
};

TEST(ByteOrder, LoadsReadTheStatedOrderWhateverTheMachine) {
  for (const OrderRow& row : kRows) {
    SCOPED_TRACE(row.le32);
    const uint8_t* p = row.bytes.data();
    EXPECT_EQ(byte_order::LoadLe32(p), row.le32);
    EXPECT_EQ(byte_order::LoadBe32(p), row.be32);
    EXPECT_EQ(byte_order::LoadLe16(p), row.le16);
    EXPECT_EQ(byte_order::LoadBe16(p), row.be16);
    EXPECT_EQ(byte_order::LoadLeI32(p), static_cast<int32_t>(row.le32));
    EXPECT_EQ(byte_order::LoadLeI16(p), static_cast<int16_t>(row.le16));
  }
}

TEST(ByteOrder, StoresWriteTheBytesTheLoadsRead) {
  for (const OrderRow& row : kRows) {
    SCOPED_TRACE(row.le32);
    std::array<uint8_t, 6> out{};
    out.fill(0xA5);
    byte_order::StoreLe32(out.data() + 1, row.le32);
    EXPECT_EQ((std::array<uint8_t, 6>{0xA5, row.bytes[0], row.bytes[1], row.bytes[2], row.bytes[3], 0xA5}), out);
    out.fill(0xA5);
    byte_order::StoreBe32(out.data() + 1, row.be32);
    EXPECT_EQ((std::array<uint8_t, 6>{0xA5, row.bytes[0], row.bytes[1], row.bytes[2], row.bytes[3], 0xA5}), out);
    out.fill(0xA5);
    byte_order::StoreLe16(out.data() + 1, row.le16);
    EXPECT_EQ((std::array<uint8_t, 6>{0xA5, row.bytes[0], row.bytes[1], 0xA5, 0xA5, 0xA5}), out);
    out.fill(0xA5);
    byte_order::StoreBe16(out.data() + 1, row.be16);
    EXPECT_EQ((std::array<uint8_t, 6>{0xA5, row.bytes[0], row.bytes[1], 0xA5, 0xA5, 0xA5}), out);
  }
}

// Fields of a record need no alignment, and the loads work in constant
// expressions (record layouts are checked at compile time).
TEST(ByteOrder, LoadsNeedNoAlignment) {
  static constexpr std::array<uint8_t, 8> kBytes = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87};
  static_assert(byte_order::LoadLe32(kBytes.data() + 1) == 0x54433221u);
  EXPECT_EQ(byte_order::LoadLe32(kBytes.data() + 3), 0x76655443u);
  EXPECT_EQ(byte_order::LoadBe32(kBytes.data() + 3), 0x43546576u);
  EXPECT_EQ(byte_order::LoadLeI16(kBytes.data() + 6), static_cast<int16_t>(0x8776));
}

}  // namespace
