// The ranking query's bytes for a name and a position, a 129-byte name
// without terminator, the page turns with service figures at their limits,
// and the page and last-update labels.
#include "online/scenes/ranking_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/byte_order.h"
#include "platform/sj.h"

namespace orvex::test {
namespace {

using namespace online;

TEST(RankingQueryBytes, NameAndPosition) {
  RankingQuery q;
  InitRankingQuery(&q);
  ResetRankingQuery(&q);
  SetRankingQueryByName(&q, "ZetaArrowXYZ", 2);  // the input's 12 bytes
  uint8_t out[152];
  WriteRankingQuery(q, out);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out), 12), "ZetaArrowXYZ");
  for (int i = 12; i < 130; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[130], 1);
  EXPECT_EQ(byte_order::LoadLeI32(out + 136), 0);
  EXPECT_EQ(byte_order::LoadLeI32(out + 140), 0);
  EXPECT_EQ(byte_order::LoadLeI32(out + 144), -1);
  EXPECT_EQ(byte_order::LoadLeI32(out + 148), 2);

  InitRankingQuery(&q);
  ResetRankingQuery(&q);
  SetRankingQueryByPosition(&q, 150);
  WriteRankingQuery(q, out);
  for (int i = 0; i < 130; ++i) EXPECT_EQ(out[i], 0) << i;
  EXPECT_EQ(out[130], 1);
  EXPECT_EQ(byte_order::LoadLeI32(out + 136), 150);
  EXPECT_EQ(byte_order::LoadLeI32(out + 144), -1);
  EXPECT_EQ(byte_order::LoadLeI32(out + 148), 0);

  // The default query: nothing named.
  InitRankingQuery(&q);
  WriteRankingQuery(q, out);
  EXPECT_EQ(out[130], 0);
  EXPECT_EQ(byte_order::LoadLeI32(out + 144), -1);
}

// A name of 129 bytes or more fills the field with no terminator; byte 129
// stays 0 and nothing past the field is written.
TEST(RankingQueryBytes, LongNameHasNoTerminator) {
  const std::string name(200, 'N');
  RankingQuery q;
  InitRankingQuery(&q);
  std::memset(&q.match_index, 0x55, sizeof(q.match_index));
  SetRankingQueryByName(&q, name.c_str(), 7);
  uint8_t out[152];
  WriteRankingQuery(q, out);
  for (int i = 0; i < 129; ++i) ASSERT_EQ(out[i], 'N') << i;
  EXPECT_EQ(out[129], 0);
  EXPECT_EQ(out[130], 1);
  EXPECT_EQ(byte_order::LoadLeI32(out + 148), 7);
}

TEST(RankingPages, TurnsAndLabels) {
  const struct {
    int kind;
    int32_t position, total, want;
  } turns[] = {
      {kRankingPrevious, 100, 261, 0},
      {kRankingPrevious, 150, 261, 50},
      {kRankingPrevious, 40, 261, 0},
      {kRankingNext, 100, 261, 200},
      {kRankingNext, 200, 261, 260},  // near the end: the last player
      {kRankingFirst, 200, 261, 0},
      {kRankingLast, 0, 261, 260},
      // Service figures at their limits: no overflow, nothing past the
      // ranked players, 0 when there are none.
      {kRankingNext, 0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFE},
      {kRankingNext, 500, 261, 260},
      {kRankingPrevious, 500, 261, 260},
      {kRankingLast, 0, 0, 0},
      {kRankingNext, 0, 0, 0},
      {kRankingPrevious, -100, 261, 0},
  };
  for (const auto& t : turns) {
    EXPECT_EQ(RankingTurnPosition(t.kind, t.position, t.total), t.want)
        << t.kind << " from " << t.position << " of " << t.total;
  }
  EXPECT_EQ(RankingPageLabel(150, 261), "    2/    3");
  EXPECT_EQ(RankingPageLabel(0, 0), "    0/    0");
  EXPECT_EQ(RankingPageLabel(0x7FFFFFFF, 0x7FFFFFFF), "99999/99999") << "both pages capped at 99998";

  uint8_t block[64] = {};
  std::memcpy(block + 20, "2026-06-01 09:00:00", 19);
  EXPECT_EQ(RankingUpdateLabel(block, sizeof block), "最終更新 06/01 09:00"_sj);
  EXPECT_EQ(RankingUpdateLabel(block, 30), "最終更新 "_sj) << "a short block shows no date";
}

}  // namespace
}  // namespace orvex::test
