// The shared balloon: sizes, placement, caching, the text cut and the content
// of each kind on the coded atlas with a recording text area; the balloon
// button and the missing balloon.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "platform/sj.h"
#include "tests/support/coded_atlas.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/test_allocator.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "tools/gamedata/record_builders.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/balloon_button.h"
#include "ui/widgets/marker_view.h"

namespace orvex::test {
namespace {

namespace gd = gamedata;
namespace gt = gamedata_tools;

// ASSERT_TRUE returns from Store alone, so after a bad builder the record keeps its old bytes, the
// test is marked failed and its body runs on. The copy is as long as the builder's bytes, so the
// record at the target must have room for them.
template <class B>
void Store(uint8_t* at, const B& b) {
  ASSERT_TRUE(b.ok()) << b.error();
  std::memcpy(at, b.bytes().data(), b.size());
}

// Every skill 0..19 named "S<n>" with a description.
void FillSkills() {
  for (int id = 0; id < 20; ++id) {
    gt::SkillBuilder b;
    b.Id(id).Name("S" + std::to_string(id));
    Store(g_game_data.m_skill.Record(id), b);
    // The description field at byte 16 has no builder setter.
    const std::string description = "D" + std::to_string(id);
    // Written after Store, whose copy starts at the record's first byte and could run over this
    // field. The added 1 takes in the terminating zero.
    std::memcpy(g_game_data.m_skill.Record(id) + 16, description.c_str(), description.size() + 1);
  }
}

// The balloon's groups on the coded atlas: every part it draws at the size
// the sample table gives it.
bool LoadBalloonAtlas(CodedAtlas* atlas, std::string* error) {
  // Nine parts numbered row by row: column 1 takes the middle width and row 1 the middle height.
  // nine(774, 12, 16) makes 774 a 12x12 corner, 775 a 16x12 edge, 777 a 12x16 edge and 778 the
  // 16x16 centre.
  auto nine = [](int first, int corner, int middle) {
    std::vector<CodedPartSpec> parts;
    for (int k = 0; k < 9; ++k) {
      const int w = k % 3 == 1 ? middle : corner;
      const int h = k / 3 == 1 ? middle : corner;
      parts.push_back({first + k, w, h});
    }
    return parts;
  };
  // A horizontal strip of one height: two 8-wide ends with a 16-wide part between them.
  auto three = [](int first, int h) {
    return std::vector<CodedPartSpec>{{first, 8, h}, {first + 1, 16, h}, {first + 2, 8, h}};
  };
  std::vector<CodedPartSpec> icons;
  for (int p = 1502; p <= 1508; ++p) icons.push_back({p, 24, 16});
  std::vector<CodedPartSpec> digits;
  // Eleven parts: digit d is part 1555 + d, and 1565 is the extra one that the technology test
  // expects for a value of -1.
  for (int p = 1555; p <= 1565; ++p) digits.push_back({p, 8, 12});
  // The chain stops at the first group that fails to load, so no later load can write over its
  // error.
  return atlas->Load(79, nine(774, 12, 16), false, error) && atlas->Load(52, nine(642, 8, 16), false, error) &&
         atlas->Load(59, three(675, 8), false, error) && atlas->Load(86, three(1162, 20), false, error) &&
         atlas->Load(97, icons, false, error) && atlas->Load(99, digits, false, error) &&
         atlas->Load(34, nine(506, 8, 16), false, error) && atlas->Load(38, nine(542, 8, 16), false, error) &&
         atlas->Load(42, nine(578, 8, 16), false, error);
}

// Gives each test a fresh balloon over reset game data, with the skills filled in. The game data,
// the balloon holder and the two hooks are shared by the whole process, so what a test changes
// there has to be undone in TearDown.
class BalloonTest : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A failed ASSERT in the base SetUp ends just that function; without this check the code below
    // would go on to use h_ after a failed set-up.
    if (HasFatalFailure()) return;
    std::string error;
    // The reset and the linking come before FillSkills, which writes straight into the skill
    // table's records.
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    FillSkills();
    ASSERT_TRUE(LoadBalloonAtlas(&atlas_, &error)) << error;
    CreateBalloonInfo(&g_balloon_holder, h_->allocator());
    ASSERT_NE(GetBalloonInfo(), nullptr);
    balloon_ = GetBalloonInfo();
  }
  // googletest runs this even when a test left early on a failed ASSERT, so the hooks are cleared
  // here and not at the end of the tests that set them.
  void TearDown() override {
    DestroyBalloonInfo(&g_balloon_holder);
    SetBalloonOfficerNameHook(nullptr);
    SetBalloonRequirementReader(nullptr);
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
  }
  // Coordinates count from the balloon's own top-left corner, not the screen's. The pitch is in
  // pixels, as it scales the index directly.
  uint32_t Pixel(int x, int y) const {
    const COrvexSurface* s = balloon_->m_p_surface;
    return s->m_pixels[y * s->m_pitch + x];
  }
  int PartAt(int x, int y) const { return CodedPart(Pixel(x, y)); }
  // Both parameters are set each time, so one left from an earlier show cannot carry over. Nothing
  // is drawn again if kind and parameters match the last show; a test that changes a record in
  // place has to show another kind in between.
  void Show(int kind, const void* p0, const void* p1 = nullptr) {
    balloon_->SetKind(kind);
    balloon_->SetParam(p0, 0);
    balloon_->SetParam(p1, 1);
    balloon_->Refresh();
  }

  CodedAtlas atlas_;
  // Borrowed from g_balloon_holder; it dangles once a test destroys that balloon.
  CBalloonInfo* balloon_ = nullptr;
};

using Balloon = BalloonTest;
using BalloonButton = BalloonTest;

TEST(BalloonSize, KindsTable) {
  struct Row {
    int kind;
    int w, h;
  };
  const Row rows[] = {{0, 376, 128},  {8, 249, 44},  {14, 348, 120}, {15, 344, 64},
                      {17, 324, 200}, {19, 249, 44}, {20, 508, 132}, {21, 360, 80}};
  for (const Row& r : rows) {
    const IntSize s = BalloonPanelSize(r.kind, nullptr, nullptr);
    EXPECT_EQ(s.w, r.w) << r.kind;
    EXPECT_EQ(s.h, r.h) << r.kind;
  }
  // The text kind grows with the byte count: both samples fit 24 pixels plus 10 a byte, 3 bytes
  // giving 54 and the two double-byte characters, 4 bytes, giving 64.
  EXPECT_EQ(BalloonPanelSize(22, nullptr, "ABC").w, 54);
  EXPECT_EQ(BalloonPanelSize(22, nullptr, "ABC").h, 44);
  EXPECT_EQ(BalloonPanelSize(22, nullptr, "武力"_sj).w, 64);  // two characters
}

// The size is reached through three records: city 0 names district 1, the district names force 2,
// and that force's kind decides. Only the force record changes between the passes of the loop.
TEST_F(Balloon, CityKindSizeFollowsTheRulingForce) {
  Store(g_game_data.m_city.Record(0), gt::CityBuilder().Id(0).District(1));
  Store(g_game_data.m_district.Record(1), gt::DistrictBuilder().Id(1).Force(2));
  for (const auto& [force_kind, w, h] : std::vector<std::tuple<int, int, int>>{{5, 266, 65}, {25, 249, 44}}) {
    Store(g_game_data.m_force.Record(2), gt::ForceBuilder().OwnIndex(2).Kind(force_kind));
    const IntSize s = BalloonPanelSize(19, GetCity(0), nullptr);
    EXPECT_EQ(s.w, w) << force_kind;
    EXPECT_EQ(s.h, h) << force_kind;
  }
  // A city without a force.
  Store(g_game_data.m_district.Record(1), gt::DistrictBuilder().Id(1).Force(-1));
  EXPECT_EQ(BalloonPanelSize(19, GetCity(0), nullptr).w, 249);
}

TEST(BalloonPlace, SidesAndClamps) {
  const IntSize screen{1920, 1080};
  const IntRect anchor{900, 500, 40, 30};
  struct Row {
    // 0 puts the panel above the anchor, 1 below, 2 to its left and 3 to its right.
    int side;
    // Along the side's own axis the offset moves the panel away from the anchor, so y is
    // subtracted for side 0 and x for side 2; across it, the offset is simply added.
    IntPoint offset;
    IntSize panel;
    IntRect anchor;
    IntSize screen;
    IntPoint at;
  };
  // The odd panel sizes pin the rounding: (40 - 101) / 2 is -30, cut towards zero, so x is 873; a
  // shift would give -31 and 872. In the same way (30 - 51) / 2 is -10.
  const Row rows[] = {
      {0, {3, 4}, {101, 50}, anchor, screen, {900 + 3 + (40 - 101) / 2, 500 - 4 - 50 - 2}},
      {1, {3, 4}, {101, 50}, anchor, screen, {900 + 3 - 30, 500 + 30 + 4 + 2}},
      {2, {3, 4}, {101, 51}, anchor, screen, {900 - 3 - 101 - 2, 500 + 4 + (30 - 51) / 2}},
      {3, {3, 4}, {101, 51}, anchor, screen, {900 + 40 + 3 + 2, 500 + 4 - 10}},
      // Near the bottom: pushed up to end at the screen's bottom.
      {1, {0, 0}, {100, 64}, {900, 1050, 40, 20}, screen, {870, 1080 - 64}},
      // Near the top-left corner: clamped to 0.
      {0, {0, 0}, {100, 64}, {5, 10, 20, 20}, screen, {0, 0}},
      // Wider than the screen: ends at a negative x.
      {0, {0, 0}, {600, 40}, {100, 200, 40, 20}, {500, 400}, {-100, 158}},
      // A side that is none of the four counts as above.
      {7, {3, 4}, {101, 50}, anchor, screen, {900 + 3 + (40 - 101) / 2, 500 - 4 - 50 - 2}},
  };
  // The last rows fix the order of the clamps. The 600-wide panel on a 500-wide screen starts at
  // 100 - 280 = -180, is raised to 0, then pulled back to 500 - 600 = -100. With the far edge
  // clamped first it would end at 0.
  for (const Row& r : rows) {
    const IntPoint at = PlaceBalloon(r.anchor, r.offset, r.side, r.panel, r.screen);
    EXPECT_EQ(at.x, r.at.x) << r.side << " " << r.anchor.y;
    EXPECT_EQ(at.y, r.at.y) << r.side << " " << r.anchor.y;
  }
}

TEST_F(Balloon, SameContentIsDrawnOnceButPlacedAgain) {
  TextRecorder texts;
  balloon_->m_anchor = {400, 300, 40, 20};
  balloon_->SetText("ABC");
  ASSERT_EQ(texts.texts().size(), 1u);
  EXPECT_EQ(balloon_->m_w, 54);
  // 400 + (40 - 54) / 2 is 393: the panel is wider than its anchor and hangs over by 7 on both
  // sides.
  EXPECT_EQ(balloon_->m_x, 400 + (40 - 54) / 2);
  EXPECT_EQ(PartAt(0, 0), 774);
  texts.Clear();
  balloon_->m_anchor = {800, 600, 40, 20};
  balloon_->SetText("ABC");
  // No text was recorded, so the surface was reused, yet the position below follows the new
  // anchor: placement must not be skipped along with the drawing.
  EXPECT_TRUE(texts.texts().empty());
  EXPECT_EQ(balloon_->m_x, 800 + (40 - 54) / 2);
  EXPECT_EQ(balloon_->m_y, 600 - 44 - 2);
  // Another text is new content.
  balloon_->SetText("ABD");
  EXPECT_EQ(texts.texts().size(), 1u);
  // Kind -1 clears the surface.
  balloon_->SetKind(kBalloonClear);
  balloon_->Refresh();
  EXPECT_EQ(Pixel(0, 0), 0u);
}

TEST_F(Balloon, TextKeepsTwentyBytesOnACharacterBoundary) {
  std::string text(19, 'a');
  text += "\x95\x90";  // a double-byte character at bytes 19 and 20
  text += "bbbb";
  ASSERT_EQ(text.size(), 25u);
  balloon_->SetText(text.c_str());
  // A plain cut at 20 bytes would keep the lead byte of the pair without its trail byte, so the
  // whole character goes and 19 bytes stay.
  EXPECT_EQ(std::strlen(balloon_->m_text), 19u);
  EXPECT_EQ(balloon_->m_params[0], nullptr);
}

TEST_F(Balloon, OfficerShowsHisSkillsAndStats) {
  auto b = gt::PersonBuilder::Blank(5);
  b.FamilyName("甲"_sj).GivenName("乙"_sj).BaseLeadership(70).SkillFlag(3, 1).SkillFlag(12, 1);
  Store(g_game_data.m_person.Record(5), b);
  TextRecorder texts;
  Show(kBalloonOfficer, GetPerson(5));
  for (int n = 0; n < 20; ++n) {
    // Markers stand six to a row, 60 apart across and 30 down: skill 3 is at (188, 62), skill 12
    // at (8, 122). The probe hits each marker's top-left corner, which is part 542 for a skill he
    // has and 578 for one he lacks.
    const int part = PartAt(8 + 60 * (n % 6), 62 + 30 * (n / 6));
    EXPECT_EQ(part, n == 3 || n == 12 ? 542 : 578) << n;
  }
  EXPECT_EQ(PartAt(12, 27), 675);            // divider
  EXPECT_EQ(PartAt(12 + 91 * 3, 38), 1162);  // the fourth plate
  const DrawnText* title = texts.Find("政治"_sj);
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->colour, StyleColour(6));
  const DrawnText* name = texts.Find("甲乙"_sj);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->clip.x, 12);
  const DrawnText* stat = texts.Find("70");
  ASSERT_NE(stat, nullptr);
  EXPECT_EQ(stat->clip.x, 62);
  EXPECT_EQ(stat->colour, StyleColour(0));

  // Bit 19 of the word at byte 236 puts the stats in style 3.
  gd::StoreLe32(g_game_data.m_person.Record(5) + 236, 1u << 19);
  texts.Clear();
  // The record changed but the pointer to it did not, so the balloon would take the officer for
  // content already drawn. Another kind in between forces the redraw.
  Show(kBalloonSkill, nullptr);
  Show(kBalloonOfficer, GetPerson(5));
  const DrawnText* marked = nullptr;
  // Looked up by its place, the first stat's, so the check does not rest on the text drawn there.
  // The pointer goes into the recorder's list and holds until that list changes.
  for (const DrawnText& d : texts.texts()) {
    if (d.clip.x == 62 && d.clip.y == 38) marked = &d;
  }
  ASSERT_NE(marked, nullptr);
  EXPECT_EQ(marked->colour, StyleColour(3));
}

TEST_F(Balloon, NullParametersDrawOnlyTheDecoration) {
  TextRecorder texts;
  Show(kBalloonOfficer, nullptr);
  EXPECT_EQ(PartAt(12, 27), 675);
  // An officer's second marker would start at this pixel, so the frame's centre part, 774 + 4,
  // shows that none was drawn.
  EXPECT_EQ(PartAt(68, 62), 778);       // the frame's centre: no markers
  EXPECT_EQ(texts.texts().size(), 4u);  // the four titles
  for (int kind : {kBalloonSkill, kBalloonCardSkills, kBalloonCardTactic}) {
    texts.Clear();
    Show(kind, nullptr);
    EXPECT_TRUE(texts.texts().empty()) << kind;
    EXPECT_EQ(PartAt(0, 0), 774) << kind;
  }
}

// Slot kinds and next-level values as a located record would give them.
BalloonRequirements g_requirements;
// The two records are ignored: the hook is a plain function, so the test passes its values through
// g_requirements.
void FixtureRequirements(const void*, const void*, BalloonRequirements* out) { *out = g_requirements; }

TEST_F(Balloon, TechnologyShowsItsKindIconOrItsRequirements) {
  gt::TechnologyBuilder b;
  b.Name("技"_sj);
  Store(g_game_data.m_technology.Record(2), b);
  g_game_data.m_technology.Record(2)[192] = 1;  // line 1
  const int owner = 0;                          // any owner record
  Show(kBalloonTechnology, GetTechnology(2), &owner);
  EXPECT_EQ(PartAt(98, 40), 1503);
  // Where the icon of a single filled slot would start; no reader is set yet, so nothing may be
  // there.
  EXPECT_NE(PartAt(234 - 68, 40), 1505);

  SetBalloonRequirementReader(FixtureRequirements);
  g_requirements.kinds[0] = 1;
  g_requirements.kinds[1] = 3;
  g_requirements.values[0] = 123;
  g_requirements.values[1] = -1;  // at the maximum level
  // Setting the reader changes neither kind nor parameters, so another kind is shown first to get
  // the technology drawn again.
  Show(kBalloonSkill, nullptr);
  Show(kBalloonTechnology, GetTechnology(2), &owner);
  EXPECT_NE(PartAt(98, 40), 1503);  // two filled slots: no kind icon
  // Slots are 68 wide and end at 234, so two filled ones start at 98. That is also the kind icon's
  // place, which the first slot's icon now takes.
  const int x0 = 234 - 136;
  EXPECT_EQ(PartAt(x0, 40), 1505);
  EXPECT_EQ(PartAt(x0 + 68, 40), 1508);
  // 123 right-aligned: 3 at x + 48, 2 and 1 further left.
  EXPECT_EQ(PartAt(x0 + 48, 42), 1558);
  EXPECT_EQ(PartAt(x0 + 40, 42), 1557);
  EXPECT_EQ(PartAt(x0 + 32, 42), 1556);
  // A value of -1 draws part 1565 in the two rightmost digit places instead of a number.
  EXPECT_EQ(PartAt(x0 + 68 + 48, 42), 1565);
  EXPECT_EQ(PartAt(x0 + 68 + 40, 42), 1565);
  // Without an owner record: no requirement icons.
  Show(kBalloonTechnology, GetTechnology(2), nullptr);
  EXPECT_NE(PartAt(x0, 40), 1505);
}

std::vector<const void*> g_named;
// Keeps the pointer it was given, so the test can tell that the hook gets the setup entry itself.
// The list outlives a test and has to be cleared before use.
const char* RecordingName(const void* entry) {
  g_named.push_back(entry);
  return "将"_sj;
}

TEST_F(Balloon, SetupOfficerEntryReadsTheBattleRecord) {
  gt::TacticBuilder t;
  t.Id(4).Name("突撃"_sj).Description("前へ"_sj);
  Store(g_game_data.m_tactics.Record(4), t);
  // The count must pass index 4 for tactic 4 to be in range.
  g_game_data.m_tactics.set_count(5);
  BalloonSetupEntry entry{};
  entry.words[BalloonSetupEntry::kTacticWord] = 4;
  entry.words[18] = 81;
  entry.words[19] = 82;
  entry.words[20] = 83;
  // The skill words start at 22, one for each skill, so this marks skill 7 alone.
  entry.words[22 + 7] = 1;
  g_named.clear();
  SetBalloonOfficerNameHook(RecordingName);
  TextRecorder texts;
  balloon_->ShowSetupOfficer(&entry);
  ASSERT_EQ(g_named.size(), 1u);
  EXPECT_EQ(g_named[0], &entry);
  ASSERT_NE(texts.Find("将"_sj), nullptr);
  EXPECT_EQ(texts.Find("将"_sj)->colour, StyleColour(6));
  for (int i = 0; i < 3; ++i) {
    const DrawnText* stat = texts.Find(std::to_string(81 + i));
    ASSERT_NE(stat, nullptr) << i;
    // The three stats stand 80 apart, at 54, 134 and 214.
    EXPECT_EQ(stat->clip.x, 54 + 80 * i);
  }
  EXPECT_NE(texts.Find("突撃"_sj), nullptr);
  EXPECT_NE(texts.Find("前へ"_sj), nullptr);
  // The rows that start on the 200-high surface.
  for (int n = 0; n < 15; ++n) EXPECT_EQ(PartAt(12 + 60 * (n % 5), 133 + 30 * (n / 5)), n == 7 ? 542 : 578) << n;

  // Without a hook: no name, the rest drawn.
  SetBalloonOfficerNameHook(nullptr);
  texts.Clear();
  // Taking the hook away does not change the entry, so a null entry goes first to make the second
  // call draw again.
  balloon_->ShowSetupOfficer(nullptr);
  balloon_->ShowSetupOfficer(&entry);
  EXPECT_EQ(texts.Find("将"_sj), nullptr);
  EXPECT_NE(texts.Find("81"), nullptr);
}

TEST_F(Balloon, CardSkillsLeaveNoGapAndCardTacticShowsItsTexts) {
  gt::NetCardBuilder card;
  // Slots 1 and 4 are empty (-1). The texts must close up over them and keep the slot order 12,
  // 15, 9, not the order of the ids.
  card.Tactic(4).Skill(0, 12).Skill(1, -1).Skill(2, 15).Skill(3, 9).Skill(4, -1);
  Store(g_game_data.m_net_card.Record(3), card);
  g_game_data.m_net_card.set_count(4);
  Store(g_game_data.m_net_user_card.Record(0), gt::NetUserCardBuilder().MasterIndex(3));
  g_game_data.m_net_user_card.set_count(1);
  gt::TacticBuilder t;
  t.Id(4).Name("突撃"_sj).Description("前へ"_sj);
  Store(g_game_data.m_tactics.Record(4), t);
  g_game_data.m_tactics.set_count(5);
  TextRecorder texts;
  // The argument is the user card's index: user card 0 leads to card 3 through its master index,
  // and the card holds the skills and the tactic.
  balloon_->ShowCardSkills(0);
  ASSERT_EQ(texts.texts().size(), 3u);
  const char* names[] = {"S12:", "S15:", "S9:"};
  for (int k = 0; k < 3; ++k) {
    // Finding the name at position 0 makes this a prefix test; what follows the colon is left
    // open.
    EXPECT_EQ(texts.texts()[k].text.rfind(names[k], 0), 0u) << texts.texts()[k].text;
    EXPECT_EQ(texts.texts()[k].clip.y, 8 + 24 * k);
  }
  texts.Clear();
  balloon_->ShowCardTactic(0);
  ASSERT_NE(texts.Find("突撃"_sj), nullptr);
  EXPECT_EQ(texts.Find("突撃"_sj)->clip.x, 8);
  ASSERT_NE(texts.Find("前へ"_sj), nullptr);
  EXPECT_EQ(texts.Find("前へ"_sj)->clip.y, 32);
}

TEST_F(BalloonButton, ShowsItsTextAtTheButtonAndHidesOnLeave) {
  COrvexBalloonButton button;
  SetupWidget(h_->allocator(), 3, {300, 400, 60, 30}, &button, 0x2000, nullptr);
  button.m_flags |= kViewVisible | kViewEnabled | kButtonClickable;
  button.SetFastForwardText();
  // Entry 2 of the layout is the side, which the y check below confirms: 400 + 30 + 2 is 432,
  // under the button.
  button.m_balloon_layout[2] = kBalloonBelow;
  RoutedInput input;
  button.OnMouseMove(input);
  EXPECT_STREQ(balloon_->m_text, "早送り"_sj);
  EXPECT_EQ(balloon_->m_anchor.x, 300);
  EXPECT_EQ(balloon_->m_anchor.y, 400);
  EXPECT_EQ(balloon_->m_y, 400 + 30 + 2);
  EXPECT_TRUE(balloon_->m_flags & kSpriteVisible);
  button.OnMouseLeave();
  EXPECT_FALSE(balloon_->m_flags & kSpriteVisible);

  // A disabled button leaves the balloon alone.
  balloon_->SetText("x");
  button.m_flags &= ~kViewEnabled;
  button.OnMouseMove(input);
  EXPECT_STREQ(balloon_->m_text, "x");
  EXPECT_FALSE(balloon_->m_flags & kSpriteVisible);
  button.ReleaseGraphics();
}

TEST_F(Balloon, FailedCreationKeepsNoBalloonAndUsersDoNothing) {
  DestroyBalloonInfo(&g_balloon_holder);
  TestAllocator failing;
  // The very first allocation fails, so creation must leave the holder empty and no block behind.
  failing.FailAfter(0);
  CreateBalloonInfo(&g_balloon_holder, &failing);
  EXPECT_EQ(GetBalloonInfo(), nullptr);
  EXPECT_EQ(failing.LiveBlocks(), 0);
  COrvexBalloonButton button;
  SetupWidget(h_->allocator(), 3, {0, 0, 60, 30}, &button, 0x2000, nullptr);
  button.m_flags |= kViewVisible | kViewEnabled;
  RoutedInput input;
  // From here to ShowBalloon there is nothing to compare: the test passes if the button, the
  // marker and the global call all get by with no balloon.
  button.OnMouseMove(input);
  button.OnMouseLeave();
  CMarkerView marker;
  marker.Create({0, 0, 60, 28}, h_->allocator(), 4, 0x2000, '!', nullptr);
  marker.SetSkillBalloon(3);
  marker.OnMouseMove(input);
  marker.OnMouseLeave();
  ShowBalloon(true);
  marker.ReleaseGraphics();
  button.ReleaseGraphics();
  // The next test's set-up makes a balloon again.
  CreateBalloonInfo(&g_balloon_holder, h_->allocator());
}

}  // namespace
}  // namespace orvex::test
