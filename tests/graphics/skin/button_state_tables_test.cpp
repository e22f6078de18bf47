// The button style tables: rows by base id, refusals and the census.
#include "graphics/skin/button_state_tables.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using Parts = std::array<int32_t, 6>;

TEST(ButtonStateTables, RowsByBaseId) {
  struct Row {
    ButtonStyleTable table;
    int base;
    Parts parts;
    int per_state;
  };
  // The expected step between ids is not parts_per_state: captions 1223 and 350 both carry 3, yet
  // the first counts up by 1 and the second by 3.
  const Row rows[] = {
      {ButtonStyleTable::kImage, 1223, {1223, 1224, 1225, 1225, 1226, 1226}, -1},
      {ButtonStyleTable::kCaption, 1223, {1223, 1224, 1225, 1225, 1226, 1226}, 3},
      {ButtonStyleTable::kCaption, 350, {350, 353, 356, 356, 359, 359}, 3},
      {ButtonStyleTable::kImage, 957, {957, 958, 959, 960, 957, 957}, -1},
      {ButtonStyleTable::kImage, 825, {825, 826, 827, 827, 825, 825}, -1},
      {ButtonStyleTable::kCaption, 882, {882, 883, 884, 884, 885, 885}, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.base);
    const ButtonStyleRow* found = FindButtonStyle(row.table, row.base);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->parts, row.parts);
    EXPECT_EQ(found->parts_per_state, row.per_state);
  }
  // Both ids occur inside rows above, 827 as a part of 825 and 1224 as a part of 1223, but a
  // lookup answers to base ids only.
  for (int base : {827, 1224}) {
    EXPECT_EQ(FindButtonStyle(ButtonStyleTable::kImage, base), nullptr) << base;
    EXPECT_EQ(FindButtonStyle(ButtonStyleTable::kCaption, base), nullptr) << base;
  }
  EXPECT_EQ(FindButtonStyle(ButtonStyleTable::kImage, 350), nullptr) << "350 is a caption style only";
  // The row counts pin both tables, so adding or removing a style means changing these numbers
  // too.
  EXPECT_EQ(ButtonStyleRows(ButtonStyleTable::kImage).size(), 71u);
  EXPECT_EQ(ButtonStyleRows(ButtonStyleTable::kCaption).size(), 37u);
}

}  // namespace
