// The card collection's paging over card counts of 1000, 288, 0 and 1.
#include "online/scenes/collection_pages.h"

#include <gtest/gtest.h>

namespace {

using namespace online;

TEST(CollectionPages, BlocksTabsAndCells) {
  struct Case {
    int cards;
    int last_block;
  };
  for (const Case c : {Case{1000, 6}, Case{288, 1}, Case{289, 2}, Case{0, 0}, Case{1, 0}, Case{144, 0}}) {
    EXPECT_EQ(LastCollectionBlock(c.cards), c.last_block) << c.cards;
  }
  EXPECT_EQ(CollectionCardNumber(6, 7, 17), 6 * 144 + 7 * 18 + 17);
  // The last block of 1000 cards: its last tab reads 991-1008 and only the
  // cells up to card 1000 exist.
  EXPECT_EQ(CollectionTabCaption(6, 7), "991-1008");
  EXPECT_TRUE(IsCollectionTabClickable(6, 7, 1000));
  EXPECT_LT(CollectionCardNumber(6, 7, 9), 1000);
  EXPECT_GE(CollectionCardNumber(6, 7, 10), 1000);
  // A tab whose first card does not exist cannot be clicked.
  EXPECT_FALSE(IsCollectionTabClickable(1, 0, 144));
  EXPECT_TRUE(IsCollectionTabClickable(0, 0, 1));
  EXPECT_FALSE(IsCollectionTabClickable(0, 0, 0));
  EXPECT_EQ(CollectionTabCaption(0, 0), "1-18");
}

TEST(CollectionPages, NavButtonsClamp) {
  EXPECT_FALSE(IsCollectionNavClickable(kNavPrevious, 0, 288));
  EXPECT_FALSE(IsCollectionNavClickable(kNavFirst, 0, 288));
  EXPECT_TRUE(IsCollectionNavClickable(kNavNext, 0, 288));
  EXPECT_FALSE(IsCollectionNavClickable(kNavNext, 1, 288));
  EXPECT_FALSE(IsCollectionNavClickable(kNavLast, 1, 288));
  EXPECT_TRUE(IsCollectionNavClickable(kNavPrevious, 1, 288));
  for (int nav = 0; nav < 4; ++nav) EXPECT_FALSE(IsCollectionNavClickable(nav, 0, 0)) << nav;

  EXPECT_EQ(NavigateCollection(kNavNext, 1, 288), 1) << "next stops at the last block";
  EXPECT_EQ(NavigateCollection(kNavPrevious, 0, 288), 0);
  EXPECT_EQ(NavigateCollection(kNavLast, 0, 1000), 6);
  EXPECT_EQ(NavigateCollection(kNavFirst, 5, 1000), 0);
  EXPECT_EQ(NavigateCollection(kNavNext, 9, 1000), 6) << "a block past the end clamps back";
}

}  // namespace
