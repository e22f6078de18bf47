// The battle result record: literal offsets of every field, little-endian
// bytes, round trips that keep every byte, and refusals of wrong sizes. The
// binary links only the header-only record target.
#include "battle/result_record.h"
#include "foundation/byte_order.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace battle {
namespace {

using Bytes = std::array<uint8_t, kBtlResultBytes>;

uint32_t Le32(const Bytes& b, std::size_t at) { return byte_order::LoadLe32(b.data() + at); }
uint16_t Le16(const Bytes& b, std::size_t at) { return byte_order::LoadLe16(b.data() + at); }

// Fills a record whose values depend on side and unit, so that mixed-up slots show. The last unit,
// j == 5, stands for an empty slot with card index -1 and no starting troops.
BtlResult Sample() {
  BtlResult r{};
  for (int s = 0; s < 2; ++s) {
    BtlResultSide& side = r.m_sides[s];
    for (int j = 0; j < kBtlResultUnits; ++j) {
      BtlResultUnit& u = side.m_units[j];
      // The four bytes of this number differ, so a wrong byte order cannot go unnoticed. Side 1,
      // unit 2 gets 0x01020406.
      u.m_damage_dealt = 0x01020304 + s * 0x100 + j;
      u.m_card_index = static_cast<int16_t>(j == 5 ? -1 : 300 + 10 * s + j);
      u.m_start_troops = static_cast<int16_t>(j == 5 ? 0 : 4000 + j);
      u.m_units_broken = static_cast<uint8_t>(j + 1);
      u.m_officers_taken = static_cast<uint8_t>(j + 2);
      u.m_tactics_used = static_cast<uint8_t>(j + 3);
      // Negative for all but the first unit of side 0, to show that the 32-bit field keeps its
      // sign.
      u.m_end_troops = -(s * 100 + j);
    }
    side.m_user_id = 0x7f000001 + s;
    side.m_hq_start = 4000;
    side.m_hq_end = 1234 + s;
    side.m_hq_damage_dealt = 0x00abcdef;
    side.m_plan_used = static_cast<int16_t>(s == 0 ? -1 : 14);
    side.m_hq_units_broken = 7;
    side.m_hq_officers_taken = 0;
    side.m_object_share_percent = static_cast<uint8_t>(s == 0 ? 40 : 60);
  }
  // The same id as side 1's, since 0x7f000001 + 1 is what the loop gave that side.
  r.m_winner_user_id = 0x7f000002;
  r.m_map = 46;
  r.m_seconds_left = 200;
  return r;
}

TEST(BattleResultRecord, FieldsSitAtTheirOffsetsLittleEndian) {
  Bytes b;
  // A nonzero fill, so that a reserved byte the writer left alone would fail the zero checks
  // below.
  b.fill(0xee);
  WriteBtlResult(Sample(), b.data());
  for (int s = 0; s < 2; ++s) {
    // A side takes 128 bytes: six units of 16, then its own fields from 96 to 116, then reserved
    // bytes.
    const std::size_t base = 128 * static_cast<std::size_t>(s);
    for (int j = 0; j < kBtlResultUnits; ++j) {
      SCOPED_TRACE(testing::Message() << "side " << s << " unit " << j);
      const std::size_t u = base + 16 * static_cast<std::size_t>(j);
      EXPECT_EQ(static_cast<uint32_t>(0x01020304 + s * 0x100 + j), Le32(b, u));
      // The card index is a signed 16-bit field, so -1 is stored as 0xffff.
      EXPECT_EQ(j == 5 ? 0xffffu : static_cast<uint32_t>(300 + 10 * s + j), Le16(b, u + 4));
      EXPECT_EQ(j == 5 ? 0u : static_cast<uint32_t>(4000 + j), Le16(b, u + 6));
      EXPECT_EQ(j + 1, b[u + 8]);
      EXPECT_EQ(j + 2, b[u + 9]);
      EXPECT_EQ(j + 3, b[u + 10]);
      // The byte between the three counters and the end troops is reserved and written as 0.
      EXPECT_EQ(0, b[u + 11]);
      EXPECT_EQ(static_cast<uint32_t>(-(s * 100 + j)), Le32(b, u + 12));
    }
    EXPECT_EQ(static_cast<uint32_t>(0x7f000001 + s), Le32(b, base + 96));
    EXPECT_EQ(4000u, Le32(b, base + 100));
    EXPECT_EQ(static_cast<uint32_t>(1234 + s), Le32(b, base + 104));
    EXPECT_EQ(0x00abcdefu, Le32(b, base + 108));
    EXPECT_EQ(s == 0 ? 0xffffu : 14u, Le16(b, base + 112)) << "an unused plan is -1";
    EXPECT_EQ(7, b[base + 114]);
    EXPECT_EQ(0, b[base + 115]);
    EXPECT_EQ(s == 0 ? 40 : 60, b[base + 116]);
    for (std::size_t i = 117; i < 128; ++i) EXPECT_EQ(0, b[base + i]) << i;
  }
  // The byte order is fixed, not the machine's: the first damage word.
  EXPECT_EQ(0x04, b[0]);
  EXPECT_EQ(0x01, b[3]);
  // After the two sides come the winner at 256, the map at 281 and the seconds at 282. The gaps
  // around them are written as zero.
  EXPECT_EQ(0x7f000002u, Le32(b, 256));
  for (std::size_t i = 260; i < 281; ++i) EXPECT_EQ(0, b[i]) << i;
  EXPECT_EQ(46, b[281]);
  // 200 seconds is 0x00c8, stored low byte first.
  EXPECT_EQ(0xc8, b[282]);
  EXPECT_EQ(0x00, b[283]);
  for (std::size_t i = 284; i < 288; ++i) EXPECT_EQ(0, b[i]) << i;
}

TEST(BattleResultRecord, RoundTripsKeepEveryByte) {
  // From a record, and from arbitrary bytes (reserved ones included): what
  // a peer or the service wrote comes back byte for byte.
  Bytes first{};
  WriteBtlResult(Sample(), first.data());
  BtlResult r;
  ASSERT_TRUE(ReadBtlResult(first.data(), first.size(), &r));
  // Read back as -1 and not 65535, so the reader must extend the sign of the 16-bit fields.
  EXPECT_EQ(-1, r.m_sides[0].m_plan_used);
  EXPECT_EQ(-1, r.m_sides[1].m_units[5].m_card_index);
  EXPECT_EQ(200, r.m_seconds_left);
  Bytes again{};
  WriteBtlResult(r, again.data());
  EXPECT_EQ(first, again);

  Bytes noise;
  // The factor is odd, so the first 256 bytes all differ. The only zero falls at index 145, in a
  // unit's damage, which leaves every reserved byte nonzero and its loss visible.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_TRUE(ReadBtlResult(noise.data(), noise.size(), &r));
  Bytes back{};
  WriteBtlResult(r, back.data());
  EXPECT_EQ(noise, back);
}

TEST(BattleResultRecord, WrongSizesAreRefusedAndLeaveTheRecord) {
  Bytes b{};
  WriteBtlResult(Sample(), b.data());
  const uint8_t longer[kBtlResultBytes + 1] = {};
  struct Row {
    const uint8_t* bytes;
    std::size_t size;
  };
  // One size too short, one empty and one a byte too long; the last row has the right size but no
  // bytes.
  const Row rows[] = {{b.data(), 0}, {b.data(), kBtlResultBytes - 1}, {longer, sizeof(longer)}, {nullptr, 288}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.size);
    BtlResult r = Sample();
    // 99 appears in neither input, whose maps are 46 and 0, so even a partial read of that field
    // would show.
    r.m_map = 99;
    EXPECT_FALSE(ReadBtlResult(row.bytes, row.size, &r));
    EXPECT_EQ(99, r.m_map);
  }
  // Valid bytes with no record to fill are refused as well.
  EXPECT_FALSE(ReadBtlResult(b.data(), b.size(), nullptr));
}

}  // namespace
}  // namespace battle
