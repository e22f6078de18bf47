// The match-menu block's values: the unaligned card count, the notice copy
// bounded by its 513-byte field, and the action-point gauge.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "online/scenes/match_menu_values.h"

namespace online {
namespace {

TEST(MatchMenuValues, ReadByteByByte) {
  uint8_t block[kMatchMenuBytes] = {};
  byte_order::StoreLe16(block, 7);
  byte_order::StoreLe16(block + 2, 10);
  byte_order::StoreLe16(block + 517, 0x1234);  // odd offset
  const MatchMenuValues v = ReadMatchMenuValues(block);
  EXPECT_EQ(v.ap_now, 7);
  EXPECT_EQ(v.ap_max, 10);
  EXPECT_EQ(v.cards_held, 0x1234);
  EXPECT_TRUE(HasEnoughActionPoints(v, 7));
  EXPECT_FALSE(HasEnoughActionPoints(v, 8));
  EXPECT_TRUE(IsCardBoxFull(v, 0x1234));
  EXPECT_FALSE(IsCardBoxFull(v, 0x1235));
}

TEST(MatchMenuValues, NoticeIsBoundedByItsField) {
  uint8_t block[kMatchMenuBytes] = {};
  char out[kMatchNoticeBuffer];
  // A NUL ends it.
  std::memcpy(block + 4, "\x93\xfa\x96\x7b abc", 8);
  EXPECT_EQ(CopyMatchNotice(block, out), 8u);
  EXPECT_EQ(std::string(out), "\x93\xfa\x96\x7b abc");
  // 513 bytes without a NUL: cut at the field's end, the following bytes
  // (the card count) never read as text.
  std::memset(block + 4, 'a', 513);
  block[517] = 'Z';
  EXPECT_EQ(CopyMatchNotice(block, out), 513u);
  EXPECT_EQ(std::string(out), std::string(513, 'a'));
  // A lead byte as the field's last byte is dropped.
  block[4 + 512] = 0x93;
  EXPECT_EQ(CopyMatchNotice(block, out), 512u);
  EXPECT_EQ(out[512], '\0');
  // So is a lead byte right before the NUL.
  std::memset(block + 4, 0, 513);
  block[4] = 'x';
  block[5] = 0x93;
  EXPECT_EQ(CopyMatchNotice(block, out), 1u);
}

TEST(MatchMenuValues, GaugeWidthStaysOnTheGauge) {
  const struct {
    int now, max, width;
  } rows[] = {{10, 10, 276}, {0, 10, 0}, {1, 1, 276}, {7, 10, 193}, {12, 10, 276}, {5, 0, 0}, {-1, 10, 0}};
  for (const auto& r : rows) EXPECT_EQ(ApGaugeWidth(r.now, r.max), r.width) << r.now << "/" << r.max;
  // The home page divides by 1 below a maximum of 2: a maximum of 0 with
  // points left shows a full gauge, not an empty one.
  const struct {
    int now, max, width;
  } home[] = {{10, 10, 276}, {0, 10, 0}, {1, 1, 276}, {12, 10, 276}, {1, 0, 276}, {0, 0, 0}};
  for (const auto& r : home) EXPECT_EQ(HomeGaugeWidth(r.now, r.max), r.width) << r.now << "/" << r.max;
}

}  // namespace
}  // namespace online
