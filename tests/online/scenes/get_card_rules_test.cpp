// The card draw screen's offers per reward kind over imported item masters,
// the drawn card, and the reveal's timeline.
#include "online/scenes/get_card_rules.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/card_tables.h"

namespace {

using online::GetCardOffers;

class GetCardRules : public orvex::test::CardTablesTest {
 protected:
  // Items 0..count-1, item i with id 100 + i, price 10 × i, picture i mod 3.
  static void ImportItems(int count) {
    std::vector<gamedata_tools::NetItemBuilder> items;
    // Item 9, for example, gets id 109, the name "Item9", price 90 and picture 0. The tests below
    // rely on these values.
    for (int i = 0; i < count; ++i) {
      gamedata_tools::NetItemBuilder b;
      b.ItemId(100 + i).Name("Item" + std::to_string(i)).Description("一行目\n二行目\n三行目"_sj);
      b.Price(10 * i).Picture(i % 3);
      items.push_back(b);
    }
    const std::string blob = orvex::test::BuilderBlob(items);
    // On failure this leaves only the helper, and the calling test goes on with whatever the table
    // holds.
    ASSERT_TRUE(ImportNetItems(&g_game_data.m_net_item, blob.data(), blob.size(), count));
  }
  struct Seen {
    int item;
    int x;
    bool drawable;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  // Keeps slot order and drops unused slots, so a left-out offer shows up as a shorter list.
  static std::vector<Seen> Used(const GetCardOffers& offers) {
    std::vector<Seen> out;
    for (const online::GetCardOffer& o : offers) {
      if (o.used) out.push_back({online::GetItemId(o.item), o.place.x, o.drawable});
    }
    return out;
  }
};

TEST_F(GetCardRules, OffersPerRewardKind) {
  ImportItems(12);
  // Kind 0 shows items 8 and 9, but the second can only be looked at. Kind 1 has the same places
  // with both drawable.
  EXPECT_EQ(Used(online::GetCardOffersForMode(0)), (std::vector<Seen>{{108, 162, true}, {109, 558, false}}));
  EXPECT_EQ(Used(online::GetCardOffersForMode(1)), (std::vector<Seen>{{108, 162, true}, {109, 558, true}}));
  // A lone offer stands at 360, midway between the outer places 162 and 558.
  EXPECT_EQ(Used(online::GetCardOffersForMode(2)), (std::vector<Seen>{{111, 360, true}}));
  // Slot order is not left to right here: the first slot is the middle panel, the second the left
  // one and the third the right one.
  EXPECT_EQ(Used(online::GetCardOffersForMode(7)),
            (std::vector<Seen>{{108, 360, true}, {109, 162, true}, {100, 558, true}}));
  for (const online::GetCardOffer& o : online::GetCardOffersForMode(7)) EXPECT_EQ(o.place.y, 32);
  // The offers are a temporary that ends with this statement, while the item pointer is used after
  // it. The item must therefore not live inside the offers.
  const CNetItem* nine = online::GetCardOffersForMode(1)[1].item;
  EXPECT_EQ(online::GetItemPrice(nine), 90);
  EXPECT_EQ(online::GetItemPicture(nine), 0);
  EXPECT_STREQ(online::GetItemName(nine), "Item9");
}

TEST_F(GetCardRules, MissingItemsLeaveTheirSlotsOut) {
  ImportItems(9);  // items 9 and 11 missing
  // Item 8 keeps its place at 162. The remaining offer is not moved to the middle.
  EXPECT_EQ(Used(online::GetCardOffersForMode(1)), (std::vector<Seen>{{108, 162, true}}));
  EXPECT_EQ(online::CountUsedOffers(online::GetCardOffersForMode(2)), 0) << "only the frame's help is left";
  // A new import replaces the earlier items, so an empty one leaves no offers for any of the kinds
  // tried.
  ImportItems(0);
  for (int mode : {0, 1, 2, 7}) EXPECT_EQ(online::CountUsedOffers(online::GetCardOffersForMode(mode)), 0) << mode;
  EXPECT_EQ(online::GetItemId(nullptr), -1);
  EXPECT_STREQ(online::GetItemName(nullptr), "");
}

TEST_F(GetCardRules, DrawnCardMustNameALoadedMaster) {
  // Two masters are loaded, so id 1 is the last valid one and 2 the first past the end. The ids
  // are positions, not the 10 and 11 in the rows.
  ImportMasters({{10, "かき"_sj, 5, 60, 70, 0, 0, 1}, {11, "があ"_sj, 5, 60, 70, 1, 3, 2}});
  online::OnlineUserRecord record{};
  const int32_t ids[] = {1, 1200, -1, 2, 999};
  const bool revealable[] = {true, false, false, false, false};
  for (size_t k = 0; k < std::size(ids); ++k) {
    // The record holds the id as four bytes, lowest first: 1200 is stored as B0 04 00 00. The cast
    // to unsigned lets -1 be split the same way into four FF bytes.
    for (int b = 0; b < 4; ++b) record.item_result[b] = static_cast<uint8_t>(static_cast<uint32_t>(ids[k]) >> (8 * b));
    EXPECT_EQ(online::GetDrawnCardId(record), ids[k]);
    EXPECT_EQ(online::IsRevealableCard(online::GetDrawnCardId(record)), revealable[k]) << ids[k];
  }
}

TEST_F(GetCardRules, RevealTimeline) {
  // 2833 * 30 / 1000 is 84.99 and rounds down to 84. One millisecond later it is 85.02, so the
  // frame changes between these two times.
  EXPECT_EQ(online::RevealFrame(2833), 84);
  EXPECT_EQ(online::RevealFrame(2834), 85);
  EXPECT_EQ(online::RevealFrame(7833), 234);
  // The product does not fit in 32 bits, so the frame must be computed in 64 bits or it would wrap
  // to a wrong value.
  EXPECT_EQ(online::RevealFrame(0xFFFFFFFFu), static_cast<int>(uint64_t{0xFFFFFFFFu} * 30 / 1000));

  const IntPoint origin{832, 360};
  // Frame 20: the banner at 150 %, half opaque, around its fixed centre.
  EXPECT_EQ(online::RevealBannerScale(20), 150);
  EXPECT_EQ(online::RevealBannerRect(origin, 20), (IntRect{origin.x + 8 - 60, origin.y + 119 - 30, 360, 180}));
  EXPECT_EQ(online::RevealOpacity(2, 20), 127);
  // The banner starts at twice its resting size, so 120 and 60 come off the corner. By frame 200
  // it stands at 240 x 120 with no offset.
  EXPECT_EQ(online::RevealBannerRect(origin, 0), (IntRect{origin.x + 8 - 120, origin.y + 119 - 60, 480, 240}));
  EXPECT_EQ(online::RevealBannerRect(origin, 200), (IntRect{origin.x + 8, origin.y + 119, 240, 120}));
  EXPECT_EQ(online::RevealOpacity(0, 14), 255);
  EXPECT_EQ(online::RevealOpacity(1, 55), 0);
  EXPECT_EQ(online::RevealOpacity(3, 31), 255);

  // Sparkles at their a, b and c points, and fully lit at frame 12.
  struct Path {
    // Points are offsets from the reveal's origin. Each sparkle is at a in frame 5, at b in frame
    // 12 and at c in frame 34.
    int sprite;
    IntPoint a, b, c;
  };
  // From b to c each sparkle drifts 50 pixels along one axis: sprite 4 right, 5 down, 6 left and 7
  // up.
  const Path paths[] = {{4, {-175, 2}, {205, -41}, {255, -41}},
                        {5, {250, -65}, {207, 315}, {207, 365}},
                        {6, {421, 362}, {-45, 319}, {-95, 319}},
                        {7, {-4, 429}, {-47, -37}, {-47, -87}}};
  auto at = [&](IntPoint p) { return IntPoint{origin.x + p.x, origin.y + p.y}; };
  for (const Path& p : paths) {
    EXPECT_EQ(online::RevealSparklePlace(origin, p.sprite, 5), at(p.a)) << p.sprite;
    EXPECT_EQ(online::RevealSparklePlace(origin, p.sprite, 12), at(p.b)) << p.sprite;
    EXPECT_EQ(online::RevealSparklePlace(origin, p.sprite, 34), at(p.c)) << p.sprite;
    EXPECT_EQ(online::RevealOpacity(p.sprite, 12), 255);
    EXPECT_EQ(online::RevealOpacity(p.sprite, 34), 0);
    // The resting rectangle is relative to the origin, so it is compared with c itself and not
    // with at(c).
    const IntRect rest = online::RevealSpriteRect(p.sprite);
    EXPECT_EQ((IntPoint{rest.x, rest.y}), p.c);
  }
}

}  // namespace
