// Card faces on the coded atlas with the fixture card, and the player record
// panel with a fake online image source and a fake player-record source.
#include "graphics/skin/card_faces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/portrait_cache.h"
#include "graphics/surface/sse2.h"
#include "platform/sj.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/fake_online_images.h"
#include "tests/support/player_record.h"
#include "tests/support/test_allocator.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui_harness.h"
#include "tools/gamedata/record_builders.h"

namespace orvex::test {
namespace {

namespace gd = gamedata;
namespace gt = gamedata_tools;

// The record index of the fixture card. The fixture sets the count to kCard + 1, which makes kCard
// + 1 the first missing record.
constexpr int kCard = 7;
constexpr uint32_t kUntouched = 0xFF123456;

// The ASSERT returns from Store alone, so after a failed build the record keeps its old bytes and
// the caller carries on.
template <class B>
void Store(uint8_t* at, const B& b) {
  ASSERT_TRUE(b.ok()) << b.error();
  std::memcpy(at, b.bytes().data(), b.size());
}

// Rows are m_pitch words apart, which may be more than the width.
uint32_t At(const COrvexSurface* s, int x, int y) { return s->m_pixels[y * s->m_pitch + x]; }
int PartAt(const COrvexSurface* s, int x, int y) { return CodedPart(At(s, x, y)); }

// The card master with every field set, owned cards at several experience
// values and level thresholds 100, 200, ... 800.
void WriteCardFixture(int rarity, int cost, int tactic_value) {
  gt::NetCardBuilder card;
  card.FaceId(5).FamilyName("甲乙"_sj + std::string("A")).GivenName("丁戊己庚辛"_sj).Troops(4321).Cost(cost);
  card.Leadership(50).War(60).Intelligence(70).Heika(2).Tactic(4).Rarity(rarity);
  card.Skill(0, 12).Skill(1, 0).Skill(2, 15).Skill(3, 9).Skill(4, 19);
  Store(g_game_data.m_net_card.Record(kCard), card);
  g_game_data.m_net_card.set_count(kCard + 1);
  // A level is 1 plus the thresholds reached: 0 gives level 1, 450 passes four for level 5, and
  // 5000 passes all eight for level 9.
  const int experiences[] = {0, 450, 5000};
  for (int i = 0; i < 3; ++i)
    Store(g_game_data.m_net_user_card.Record(i),
          gt::NetUserCardBuilder().MasterIndex(kCard).Experience(experiences[i]));
  g_game_data.m_net_user_card.set_count(3);
  gt::TacticBuilder tactic;
  tactic.Id(4).Name("突撃"_sj);
  Store(g_game_data.m_tactics.Record(4), tactic);
  // The 9-bit signed value at byte 80.
  uint32_t word = 0;
  // Done after Store, which would overwrite it. Only the low 9 bits change and the rest of the
  // word is kept; -15 is stored as 0x1F1.
  std::memcpy(&word, g_game_data.m_tactics.Record(4) + 80, 4);
  word = (word & ~0x1FFu) | (static_cast<uint32_t>(tactic_value) & 0x1FFu);
  std::memcpy(g_game_data.m_tactics.Record(4) + 80, &word, 4);
  g_game_data.m_tactics.set_count(5);
  gt::NetConfigBuilder config;
  for (int i = 0; i < 8; ++i) config.Threshold(i, 100 * (i + 1));
  Store(g_game_data.m_net_config.data(), config);
}

// Runs the drawing code on an atlas whose pixels encode their part id, so a test can read one
// pixel and tell which part was drawn there. The game data is global: SetUp resets and relinks it
// before a test writes records, and TearDown does so again for the next test.
class CardFacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here skips the test body, but TearDown still runs.
    ASSERT_NE(UiHarness::Shared(&error), nullptr) << error;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    std::vector<CodedPartSpec> body;
    // Nine parts 651..659 in a 3 x 3 grid: the middle column is 16 wide and the middle row 16
    // high, the others 8. Part 652 is 16 x 8 and 655 is 16 x 16.
    for (int k = 0; k < 9; ++k) body.push_back({651 + k, k % 3 == 1 ? 16 : 8, k / 3 == 1 ? 16 : 8});
    const std::pair<int, int> frame_sizes[4] = {{90, 128}, {144, 200}, {144, 220}, {256, 360}};
    // One line per size class, matching frame_sizes. The tests expect the first entry for a rarity
    // that counts as 0 and the last for rarity 3.
    const int frames[4][4] = {
        {1695, 1698, 1696, 1697}, {1686, 1692, 1688, 1690}, {1687, 1693, 1689, 1691}, {1682, 1685, 1683, 1684}};
    std::vector<CodedPartSpec> big;
    for (int c = 0; c < 4; ++c) {
      for (int part : frames[c]) big.push_back({part, frame_sizes[c].first, frame_sizes[c].second});
    }
    // Odd ids are 36 pixels square and even ones 28; the large face is checked for 1699 and the
    // size-2 face for 1700.
    for (int p = 1699; p <= 1704; ++p) big.push_back({p, p % 2 == 1 ? 36 : 28, p % 2 == 1 ? 36 : 28});
    for (int p = 1705; p <= 1714; ++p) big.push_back({p, 32, 24});
    std::vector<CodedPartSpec> large_digits;
    for (int p = 1774; p <= 1783; ++p) large_digits.push_back({p, 16, 20});
    std::vector<CodedPartSpec> digits;
    for (int p = 1820; p <= 1829; ++p) digits.push_back({p, 6, 12});
    digits.push_back({1830, 12, 12});
    ASSERT_TRUE(atlas_.Load(53, body, false, &error)) << error;
    ASSERT_TRUE(atlas_.Load(109, big, true, &error)) << error;
    ASSERT_TRUE(atlas_.Load(110, large_digits, false, &error)) << error;
    ASSERT_TRUE(atlas_.Load(119, digits, false, &error)) << error;
  }
  void TearDown() override {
    FlushPortraitCache(GetPortraitCache());
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  COrvexSurface* Surface(int w, int h) {
    auto* s = new COrvexSurface();
    // Owned from here to the end of the fixture, so tests may pass the raw pointer around and
    // never delete it.
    owned_.emplace_back(s);
    EXPECT_EQ(s->Create(w, h, &allocator_), 1);
    s->FillRect({0, 0, w, h}, kUntouched);
    return s;
  }
  bool Untouched(const COrvexSurface* s) const {
    for (int y = 0; y < s->m_height; ++y) {
      for (int x = 0; x < s->m_width; ++x) {
        if (At(s, x, y) != kUntouched) return false;
      }
    }
    return true;
  }

  ScopedSse2Flag portable_{0};
  // Members are destroyed in reverse order, so the surfaces in owned_ go first, while the
  // allocator they were created with still exists. Keep allocator_ declared above owned_.
  TestAllocator allocator_;
  CodedAtlas atlas_;
  std::vector<std::unique_ptr<COrvexSurface>> owned_;
};

using CardFaces = CardFacesTest;

// Rarity 3 must give its own frame in each class tried, and 7 the same frame as 0.
TEST_F(CardFaces, RarityFramePerClassAndRarityOutsideTheRangeCountsAsZero) {
  struct Row {
    int rarity;
    int size_class;
    int part;
  };
  const Row rows[] = {{3, 0, 1697}, {3, 1, 1690}, {3, 3, 1684}, {7, 0, 1695}, {7, 1, 1686}, {7, 3, 1682}};
  for (const Row& r : rows) {
    WriteCardFixture(r.rarity, 3, 25);
    const IntSize size = GetNetCardPanelSize(r.size_class);
    COrvexSurface* s = Surface(size.w, size.h);
    DrawNetCard(&allocator_, kCard, 0, r.size_class, s, 0);
    EXPECT_EQ(PartAt(s, 0, 0), r.part) << r.rarity << " class " << r.size_class;
  }
  // The panel is 8 larger than the class-0 frame each way: 90 + 8 wide and 128 + 8 high. Class 9
  // does not exist and still gives that height.
  EXPECT_EQ(GetNetCardPanelSize(0).w, 98);
  EXPECT_EQ(GetNetCardPanelSize(9).h, 136);
}

TEST_F(CardFaces, LargeFaceShowsBranchSkillsLevelCostStatsAndTactic) {
  WriteCardFixture(3, 3, 25);
  TextRecorder texts;
  COrvexSurface* s = Surface(256, 360);
  DrawNetCard(&allocator_, kCard, 450, 3, s, 0);  // level 5
  EXPECT_EQ(PartAt(s, 6, 8), 1699);               // branch 2
  // Skills 12, 0, 15, 9, 19: icons for 12, 15 and 19 only, side by side.
  EXPECT_EQ(PartAt(s, 92, 330), 1707);
  EXPECT_EQ(PartAt(s, 124, 330), 1710);
  EXPECT_EQ(PartAt(s, 156, 330), 1714);
  EXPECT_NE(PartAt(s, 188, 330), 1714);
  EXPECT_EQ(PartAt(s, 15, 294), 1774 + 5);   // level
  EXPECT_EQ(PartAt(s, 224, 294), 1774 + 3);  // one-digit cost
  // Stats plus level - 1: 54, 64, 74, right-aligned in three places.
  EXPECT_EQ(PartAt(s, 5 + 6, 343), 1825);
  EXPECT_EQ(PartAt(s, 5 + 12, 343), 1824);
  EXPECT_EQ(PartAt(s, 34 + 6, 343), 1826);
  EXPECT_EQ(PartAt(s, 63 + 12, 343), 1824);
  EXPECT_EQ(PartAt(s, 167, 301), 1830);  // tactic mark
  EXPECT_NE(texts.Find("突撃"_sj), nullptr);
  ASSERT_NE(texts.Find("4321"), nullptr);
  EXPECT_EQ(texts.Find("4321")->clip.x, 198);
  // The name joins both fields, filled to their last bytes.
  EXPECT_NE(texts.Find("甲乙"_sj + std::string("A") + "丁戊己庚辛"_sj), nullptr);
  // The tactic value 25 / 10 = 2 in two centred places.
  bool tactic_digit = false;
  // Looks for the digit 2, part 1822, in any column of the two 6-pixel places, so the test does
  // not depend on the exact centring.
  for (int x = 175; x < 187; ++x) tactic_digit = tactic_digit || PartAt(s, x, 301) == 1822;
  EXPECT_TRUE(tactic_digit);
}

TEST_F(CardFaces, TwoDigitCostAndNegativeTacticValue) {
  WriteCardFixture(3, 12, -15);
  COrvexSurface* s = Surface(256, 360);
  DrawNetCard(&allocator_, kCard, 0, 3, s, 0);
  EXPECT_EQ(PartAt(s, 15, 294), 1774 + 1);  // level 1 at experience 0
  // Two-digit costs start at 218 and 230, either side of the 224 that a single digit uses. The
  // digits are 16 wide but only 12 apart, so each is read at its left edge.
  EXPECT_EQ(PartAt(s, 218, 294), 1774 + 1);
  EXPECT_EQ(PartAt(s, 230, 294), 1774 + 2);
  for (int x = 175; x < 187; ++x) {
    const int part = PartAt(s, x, 301);
    EXPECT_FALSE(part >= 1820 && part <= 1829) << x;  // -15 / 10 draws no digits
  }
}

// A card name is centred in its clip; one wider than the clip starts at the
// clip's left edge, so the clip cuts its end and never its first characters.
TEST_F(CardFaces, NamesWiderThanTheirClipStartAtItsLeftEdge) {
  WriteCardFixture(3, 3, 25);
  gt::NetCardBuilder short_card;
  short_card.FaceId(5).FamilyName("甲"_sj).GivenName("乙"_sj).Rarity(1);
  Store(g_game_data.m_net_card.Record(kCard + 1), short_card);
  gt::NetCardBuilder fitting;  // 8 cells of 10 pixels: exactly the clip
  fitting.FaceId(5).FamilyName("甲乙"_sj).GivenName("丙丁"_sj).Rarity(1);
  Store(g_game_data.m_net_card.Record(kCard + 2), fitting);
  // Records kCard + 1 and kCard + 2 exist only once the count covers them.
  g_game_data.m_net_card.set_count(kCard + 3);
  const std::string long_name = "甲乙"_sj + std::string("A") + "丁戊己庚辛"_sj;  // 15 cells
  // The clip is 80 pixels from x 13. The 4-cell name is 40 wide and starts at 13 + 20 = 33; the
  // 15-cell name is 150 wide, and plain centring would start it at -22, outside the clip.
  const struct {
    int card;
    std::string name;
    int x;
  } rows[] = {{kCard, long_name, 13}, {kCard + 1, "甲乙"_sj, 13 + (80 - 40) / 2}, {kCard + 2, "甲乙丙丁"_sj, 13}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.card);
    // A new recorder for each card, so Find sees only the texts of this draw.
    TextRecorder texts;
    DrawNetCardSize2(r.card, Surface(144, 220), &allocator_);
    const DrawnText* name = texts.Find(r.name);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->cursor.x, r.x);
    EXPECT_EQ(name->clip.x, 13);
  }
  // The large face's name clip: 96 pixels from x 57.
  TextRecorder texts;
  // Centring 150 pixels in 96 would put the start at 30; it must stay at the clip's edge.
  DrawNetCard(&allocator_, kCard, 0, 3, Surface(256, 360), 0);
  ASSERT_NE(texts.Find(long_name), nullptr);
  EXPECT_EQ(texts.Find(long_name)->cursor.x, 57);
}

TEST_F(CardFaces, MarginMovesTheLargeFaceAndLeavesTheRest) {
  WriteCardFixture(3, 3, 25);
  // Room for a margin of 12 on the left and right and 10 above and below.
  COrvexSurface* s = Surface(256 + 24, 360 + 20);
  DrawNetCard(&allocator_, kCard, 0, 3, s, 1);
  // The frame's own first pixel must land exactly at (12, 10). The four reads after it lie just
  // outside the left, top, right and bottom edges and must still hold the fill colour.
  EXPECT_EQ(At(s, 12, 10), CodedPixel(1684, 0, 0));
  EXPECT_EQ(At(s, 11, 10), kUntouched);
  EXPECT_EQ(At(s, 12, 9), kUntouched);
  EXPECT_EQ(At(s, 12 + 256, 10 + 100), kUntouched);
  EXPECT_EQ(At(s, 12 + 100, 10 + 360), kUntouched);
}

TEST_F(CardFaces, RefusedRequestsDrawNothingAndBalanceTheGroups) {
  WriteCardFixture(3, 3, 25);
  // One surface serves all the refusals to the large face, so every later Untouched check covers
  // the earlier calls again.
  COrvexSurface* s = Surface(256, 360);
  DrawNetCard(&allocator_, kCard, 0, 2, s, 0);  // class 2 through DrawNetCard
  EXPECT_TRUE(Untouched(s));
  DrawNetCard(&allocator_, 1000, 0, 3, s, 0);
  DrawNetCard(&allocator_, kCard + 1, 0, 3, s, 0);  // no such record
  EXPECT_TRUE(Untouched(s));
  // One row more than the 144 x 220 that the size-2 face accepts; the same call on the exact size
  // below does draw.
  COrvexSurface* odd = Surface(144, 221);
  DrawNetCardSize2(kCard, odd, &allocator_);
  EXPECT_TRUE(Untouched(odd));
  COrvexSurface* size2 = Surface(144, 220);
  DrawNetCardSize2(kCard, size2, &allocator_);
  EXPECT_EQ(PartAt(size2, 0, 0), 1691);
  EXPECT_EQ(PartAt(size2, 3, 3), 1700);
  // A failing temporary draws nothing.
  TestAllocator failing;
  failing.FailAfter(0);
  DrawNetCard(&failing, kCard, 0, 3, s, 0);
  DrawNetCard(&failing, kCard, 0, 1, s, 0);
  EXPECT_TRUE(Untouched(s));
  // Every path gave its group references back: one release each frees them.
  for (auto [group, part] : {std::pair{53, 651}, {109, 1682}, {110, 1774}, {119, 1820}}) {
    EXPECT_NE(GetImagePart(part, nullptr), nullptr) << group;
    ReleaseImageGroup(group);
    EXPECT_EQ(GetImagePart(part, nullptr), nullptr) << group;
  }
}

// All three owned cards refer to kCard and differ only in experience, so the level digit shows
// which one was read.
TEST_F(CardFaces, OwnedCardsDrawTheirMasterCard) {
  WriteCardFixture(3, 3, 25);
  COrvexSurface* large = Surface(256, 360);
  DrawUserCardLarge(large, 2, &allocator_);  // experience 5000: level 9
  EXPECT_EQ(PartAt(large, 15, 294), 1774 + 9);
  COrvexSurface* size2 = Surface(144, 220);
  DrawUserCardSize2(size2, 1, &allocator_);
  EXPECT_EQ(PartAt(size2, 0, 0), 1691);
  COrvexSurface* none = Surface(256, 360);
  // Index 3 equals the count of owned cards, the first one past the end.
  DrawUserCardLarge(none, 3, &allocator_);
  EXPECT_TRUE(Untouched(none));
}

// ---- record panels ----

std::array<uint8_t, 268> g_records[2];
// Makes the fake source answer null, for a source that is set but has no record. SetUp clears it,
// so a test may leave it true.
bool g_answer_null = false;
const uint8_t* FakeRecords(int index) { return g_answer_null ? nullptr : g_records[index].data(); }

// Adds part records and the fake online images to the card fixture. The base SetUp must come
// first, because it resets the game data that the part records go into. TearDown unsets both
// sources before the base cleans up, so none stays installed for the next test.
class RecordPanelTest : public CardFacesTest {
 protected:
  void SetUp() override {
    CardFacesTest::SetUp();
    g_online_loads.clear();
    g_online_releases = 0;
    // The sheet belongs to owned_ and dies with the fixture, so each test needs a new one.
    g_online_sheet = Surface(224, 312);
    g_answer_null = false;
    // Parts 1..3 of kinds 1..3, part 4 of kind 1 again; image index 100 + part.
    for (int p = 1; p <= 4; ++p) {
      gt::NetPartsBuilder b;
      b.Kind(p == 4 ? 1 : p);
      Store(g_game_data.m_net_parts.Record(p), b);
      const uint16_t image = static_cast<uint16_t>(100 + p);
      // The image index is two bytes at the odd offset 39, hence memcpy and not a uint16_t access.
      // Part 2 gets 102.
      std::memcpy(g_game_data.m_net_parts.Record(p) + 39, &image, 2);
    }
    // Parts 1..4 exist; the preview test uses 9 as a missing one.
    g_game_data.m_net_parts.set_count(5);
  }
  void TearDown() override {
    SetOnlineImageSource(nullptr);
    SetPlayerRecordSource(nullptr);
    CardFacesTest::TearDown();
  }
};

using RecordPanel = RecordPanelTest;

// The rate is wins * 100 / (wins + losses). A total of 0 gives dashes, also when it comes from 5
// and -5. In the last row both the sum and the product are beyond 32 bits.
TEST(RecordPanelTexts, WinRate) {
  EXPECT_STREQ(WinRateText(0, 0), "勝率---%"_sj);
  EXPECT_STREQ(WinRateText(3, 1), "勝率 75%"_sj);
  EXPECT_STREQ(WinRateText(2, 1), "勝率 66%"_sj);  // truncated
  EXPECT_STREQ(WinRateText(5, -5), "勝率---%"_sj);
  EXPECT_STREQ(WinRateText(2147483647, 1), "勝率 99%"_sj);  // no overflow
}

TEST_F(RecordPanel, TextsAreCutClampedAndPlaced) {
  PlayerRecordFields f;
  f.name = std::string(10, 'N') + "長名前です"_sj;  // 20 bytes
  f.position = 12345678;
  f.battles = 4;
  f.wins = 3;
  f.losses = 1;
  const auto record = WritePlayerRecord(f);
  COrvexSurface* s = Surface(100, 50);  // resized to the panel
  TextRecorder texts;
  DrawNetUserRecordPanel(s, record.data());
  EXPECT_EQ(s->m_width, 224);
  EXPECT_EQ(s->m_height, 312);
  // The 20-byte name keeps 14 bytes, and the two-byte ellipsis brings it to 16 cells. At 10 pixels
  // each that is exactly the 160 of the field, so it starts at x 32.
  const std::string cut = std::string(10, 'N') + "長名"_sj + "…"_sj;  // 14 bytes and the ellipsis
  const DrawnText* name = texts.Find(cut);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->cursor.x, 32 + (160 - 16 * 10) / 2);
  // 12345678 is clamped to seven nines. With the two-cell suffix the text is 9 cells, 90 pixels,
  // and ends at x 106.
  ASSERT_NE(texts.Find("9999999位"_sj), nullptr);
  EXPECT_EQ(texts.Find("9999999位"_sj)->cursor.x, 16 + 90 - 9 * 10);
  ASSERT_NE(texts.Find("4戦 3勝"_sj), nullptr);
  // Seven cells are 70 pixels, centred in 192: 16 + 61 = 77.
  EXPECT_EQ(texts.Find("4戦 3勝"_sj)->cursor.x, 16 + (192 - 7 * 10) / 2);
  ASSERT_NE(texts.Find("勝率 75%"_sj), nullptr);
  EXPECT_EQ(texts.Find("勝率 75%"_sj)->clip.x, 118);
  // Without an online image source: texts and no image.
  EXPECT_TRUE(g_online_loads.empty());
}

TEST_F(RecordPanel, EveryOnlineImageIsGivenBackAndWrongKindsAreSkipped) {
  SetOnlineImageSource(&kFakeOnlineImages);
  PlayerRecordFields f;
  f.name = "P";
  f.part_kind1 = 1;
  f.part_kind2 = 2;
  f.part_kind3 = 1;  // a kind-1 part in the kind-3 slot
  f.rank_points = 7500;
  const auto record = WritePlayerRecord(f);
  COrvexSurface* s = Surface(224, 312);
  DrawNetUserRecordPanel(s, record.data());
  // Two parts, the emblem and the frame. The part in the kind-3 slot is skipped before any load,
  // so it needs no release either. The order matters, as later images cover earlier ones.
  ASSERT_EQ(g_online_loads.size(), 4u);
  EXPECT_EQ(g_online_loads[0].index, 102);  // kind 2 first
  // This kind is the one passed to the image source, not the part's own: the kind-2 part loads as
  // 1 and the kind-1 part as 3.
  EXPECT_EQ(g_online_loads[0].kind, 1);
  EXPECT_EQ(g_online_loads[1].index, 101);  // then the kind-1 part
  EXPECT_EQ(g_online_loads[1].kind, 3);
  EXPECT_EQ(g_online_loads[2].index, 7);  // emblem of rank 7
  EXPECT_EQ(g_online_loads[2].kind, 4);
  EXPECT_EQ(g_online_loads[3].index, 1);  // frame class 1, last
  EXPECT_EQ(g_online_loads[3].kind, 2);
  EXPECT_EQ(g_online_releases, 4);
  EXPECT_EQ(At(s, 0, 0), 0xFF020001u);  // the frame over everything
}

TEST_F(RecordPanel, PlayerRecordSourcePicksTheRecord) {
  g_records[0] = WritePlayerRecord({.name = "FIRST"});
  g_records[1] = WritePlayerRecord({.name = "SECOND"});
  COrvexSurface* s = Surface(224, 312);
  TextRecorder texts;
  DrawNetPlayerRecordPanel(s, 0);  // no source
  EXPECT_TRUE(texts.texts().empty());
  SetPlayerRecordSource(FakeRecords);
  // The panel's argument is the reverse of the source's index: 0 shows g_records[1] and 1 shows
  // g_records[0].
  DrawNetPlayerRecordPanel(s, 0);
  EXPECT_NE(texts.Find("SECOND"), nullptr);
  EXPECT_EQ(texts.Find("FIRST"), nullptr);
  texts.Clear();
  DrawNetPlayerRecordPanel(s, 1);
  EXPECT_NE(texts.Find("FIRST"), nullptr);
  texts.Clear();
  g_answer_null = true;
  DrawNetPlayerRecordPanel(s, 1);
  EXPECT_TRUE(texts.texts().empty());
}

TEST_F(RecordPanel, PartsPreviewLayersOverTheBase) {
  SetOnlineImageSource(&kFakeOnlineImages);
  COrvexSurface* s = Surface(10, 10);
  struct Row {
    int part;
    std::vector<int> indexes;
  };
  // The last argument, part 2, is the base and loads first. Part 3 or 1 is layered over it, part 2
  // itself loads only once, and the missing part 9 loads nothing, not even the base.
  const Row rows[] = {{2, {102}}, {3, {102, 103}}, {1, {102, 101}}, {9, {}}};
  for (const Row& r : rows) {
    g_online_loads.clear();
    DrawNetPartsPreview(s, r.part, 2);
    std::vector<int> got;
    for (const OnlineImageLoad& l : g_online_loads) got.push_back(l.index);
    EXPECT_EQ(got, r.indexes) << r.part;
    // The surface began as 10 x 10, so the first row shows that the preview resizes it.
    EXPECT_EQ(s->m_width, 156);
    EXPECT_EQ(s->m_height, 218);
  }
  // A part of another kind than asked is skipped.
  g_online_loads.clear();
  // Part 1 is of kind 1, so the kind-3 call must not load it.
  DrawNetPartKind3(1, s, 1);
  EXPECT_TRUE(g_online_loads.empty());
}

}  // namespace
}  // namespace orvex::test
