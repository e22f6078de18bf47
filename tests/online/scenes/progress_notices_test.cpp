// The after-battle progress and title notices: the values' places, the
// title's join, the title counts with the service's index unchecked, and
// the progress step's sound and message.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/byte_order.h"
#include "online/client/online_user_record.h"
#include "online/scenes/progress_notices.h"
#include "tests/support/doubles/doubles.h"

namespace online {
namespace {

TEST(ProgressNotices, ValuesFromTheEndMatchResult) {
  OnlineUserRecord record{};
  auto* r = reinterpret_cast<uint8_t*>(&record);
  byte_order::StoreLe32(r + 2388, 5);
  byte_order::StoreLe32(r + 2392, 3);
  std::memcpy(r + 2356, "ab", 2);
  byte_order::StoreLe16(r + 2377, static_cast<uint16_t>(-2));
  const ProgressValues v = ReadProgressFromEndMatch(r);
  EXPECT_EQ(v.new_value, 5);
  EXPECT_EQ(v.previous_value, 3);
  EXPECT_EQ(v.title[0], 'a');
  EXPECT_EQ(v.title_index, -2);
}

TEST(ProgressNotices, TitleJoinKeepsDoubleByteCharactersWhole) {
  const struct {
    const char* bytes;  // 15 bytes
    const char* joined;
  } rows[] = {
      {"\x88\xea\x94\xd4\0\x97\x45\x8e\xd2\0\0\0\0\0\0", "\x88\xea\x94\xd4-\x97\x45\x8e\xd2-"},
      // A lead byte as a part's fifth byte is dropped, not split.
      {"ab\x88\xea\x94xyz\0\0pqrst", "ab\x88\xea-xyz-pqrst"},
      {"\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", "--"},
  };
  for (const auto& row : rows) {
    uint8_t title[kProgressTitleBytes];
    std::memcpy(title, row.bytes, sizeof(title));
    EXPECT_EQ(JoinProgressTitle(title), row.joined);
  }
}

TEST(ProgressNotices, TitleCountsOfTheEightTitlesOnly) {
  EXPECT_EQ(ProgressTitleCount(0), 1);
  EXPECT_EQ(ProgressTitleCount(6), 50);
  EXPECT_EQ(ProgressTitleCount(7), 0);
  EXPECT_EQ(ProgressTitleCount(8), 0);
  EXPECT_EQ(ProgressTitleCount(9), 0);
  EXPECT_EQ(ProgressTitleCount(-1), 0);
}

TEST(ProgressNotices, ProgressStepPlaysItsSoundOnlyUpTo50) {
  struct Row {
    int32_t previous, now;
    size_t shown;
  };
  for (const Row& r : {Row{3, 5, 1}, Row{5, 5, 0}, Row{50, 51, 0}, Row{49, 50, 1}}) {
    orvex::test::ResetDoubles();
    ProgressValues v;
    v.previous_value = r.previous;
    v.new_value = r.now;
    ShowProgressNotices(v);
    EXPECT_EQ(orvex::test::DoubleCallsStartingWith({"PlaySoundEffect 14"}).size(), r.shown) << r.now;
    EXPECT_EQ(orvex::test::DoubleCallsStartingWith({"ShowMessageAndWait"}).size(), r.shown) << r.now;
  }
}

}  // namespace
}  // namespace online
