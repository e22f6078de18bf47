// The unit cards as sprites of their window: where a card's parts stand
// and in which order, fog and the zero mark, the tactic button's ready
// flash drawn and ended, the regrouping portrait, no allocation in a busy
// steady frame and nothing kept by a failed or released card, and a golden
// frame of a local window's cards beside the other window's fogged card.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "battle/presentation/hud/gauge_panel.h"
#include "battle/presentation/hud/unit_card.h"
#include "battle/state.h"
#include "battle/units/orders.h"
#include "battle/units/setup_officer.h"
#include "battle/units/unit_formation.h"
#include "graphics/surface/sse2.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {
namespace {

// Copies row by row, x stopping at the width and not the pitch, so padding at the end of a row
// never takes part in a comparison. The result is a snapshot that stays as it was when the surface
// is drawn on again.
std::vector<uint32_t> Pixels(const COrvexSurface& s) {
  std::vector<uint32_t> out;
  for (int32_t y = 0; y < s.m_height; ++y)
    for (int32_t x = 0; x < s.m_width; ++x) out.push_back(s.m_pixels[static_cast<size_t>(y) * s.m_pitch + x]);
  return out;
}

// The fixture owns the officers, units and cards through unique_ptr, so the raw pointers handed
// out by Unit and Card, and the officer pointer inside a unit, stay good while the vectors grow.
class BattlePresentationHudCard : public HudWindowTest {
 protected:
  void SetUp() override {
    HudWindowTest::SetUp();
    LoadSampleBattleData();
    ASSERT_EQ(1, local_window_.Create(2110, {0, 0}, allocator(), &stack_));
    ASSERT_EQ(1, other_window_.Create(2111, {600, 0}, allocator(), &stack_));
  }
  void TearDown() override {
    // The cards go first: they were created with the windows as parents and point at units and
    // officers, so they have to be released while all of these still exist.
    cards_.clear();
    local_window_.ReleaseSprite();
    other_window_.ReleaseSprite();
    ResetBattleData();
    HudWindowTest::TearDown();
  }
  CUnitFormation* Unit(int32_t tactic, int32_t troops, int32_t face = 3) {
    officers_.push_back(std::make_unique<BtlSetupOfficer>());
    officers_.back()->m_tactic_id = tactic;
    officers_.back()->m_face_id = face;
    units_.push_back(std::make_unique<CUnitFormation>());
    CUnitFormation* u = units_.back().get();
    u->m_officer = officers_.back().get();
    u->m_troops = troops;
    u->m_commander = 0;
    return u;
  }
  BtlUnitCard* Card(CUnitFormation* u, bool local, int32_t page, int32_t slot, IntPoint at) {
    cards_.push_back(std::make_unique<BtlUnitCard>());
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and do not compile
    // in a function that returns one. After a failed Create the test therefore goes on with the
    // card it gets back. The local flag picks the parent window as well as the last argument.
    EXPECT_EQ(1, cards_.back()->Create(u, local, PortraitButtonId(page, slot), allocator(),
                                       local ? static_cast<CView*>(&local_window_) : &other_window_, at, 0, local));
    return cards_.back().get();
  }

  // Members are destroyed in reverse order, so the cards go before the units and officers they
  // point to, and the windows last.
  PlainHudWindow local_window_;
  PlainHudWindow other_window_;
  std::vector<std::unique_ptr<BtlSetupOfficer>> officers_;
  std::vector<std::unique_ptr<CUnitFormation>> units_;
  std::vector<std::unique_ptr<BtlUnitCard>> cards_;
};

TEST_F(BattlePresentationHudCard, PlacesLayersAndMoves) {
  BtlUnitCard* card = Card(Unit(12, 800), true, 7, 4, {20, 10});
  const CView* portrait = card->portrait_button();
  ASSERT_NE(nullptr, portrait);
  EXPECT_EQ(PortraitButtonId(7, 4), portrait->m_id);
  // The portrait stands 4 right of and 4 below the card's position, {20, 10} giving {24, 14}, and
  // is 48 wide and 60 high.
  EXPECT_EQ(IntRect({24, 14, 48, 60}), IntRect({portrait->m_x, portrait->m_y, portrait->m_w, portrait->m_h}));
  ASSERT_NE(nullptr, card->tactic_button());
  EXPECT_EQ(TacticButtonId(7, 4), card->tactic_button()->m_id) << "page 7 keeps its own tactic id";
  // The tactic button starts 4 left of the card and 67 below its top: 20 - 4 = 16 and 10 + 67 =
  // 77.
  EXPECT_EQ(16, card->tactic_button()->m_x);
  EXPECT_EQ(77, card->tactic_button()->m_y);
  EXPECT_EQ(20, card->frame().m_x);
  EXPECT_EQ(&local_window_, card->frame().m_p_parent);
  EXPECT_EQ(18, card->ribbon().m_x);
  EXPECT_EQ(57, card->ribbon().m_y);
  // SetZ gives the frame the value itself and the other parts fixed steps above it, from 1 for the
  // portrait to 21 for the zero and replenish marks. Parts that share a step, such as selection
  // and recovery, have no order between them by z.
  card->SetZ(1281);
  const struct {
    const char* what;
    uint32_t z;
    uint32_t want;
  } zs[] = {{"frame", card->frame().m_z, 1281},
            {"portrait", card->portrait_button()->m_z, 1282},
            {"tactic", card->tactic_button()->m_z, 1283},
            {"selection", card->selection_mark().m_z, 1291},
            {"recovery", card->recovery().m_z, 1291},
            {"action", card->action_icon().m_z, 1296},
            {"ribbon", card->ribbon().m_z, 1300},
            {"zero", card->zero_mark().m_z, 1302},
            {"replenish", card->replenish_mark().m_z, 1302}};
  for (const auto& z : zs) EXPECT_EQ(z.want, z.z) << z.what;
  // A move keeps the offsets of the parts: the card goes 60 to the right, so the portrait goes
  // from 24 to 84, the tactic button from 16 to 76 and the ribbon from 18 to 78.
  card->MoveTo({80, 10});
  EXPECT_EQ(80, card->frame().m_x);
  EXPECT_EQ(84, card->portrait_button()->m_x);
  EXPECT_EQ(76, card->tactic_button()->m_x);
  EXPECT_EQ(78, card->ribbon().m_x);
  EXPECT_EQ(80 + 19, card->troops().m_x);
  // The other window's cards have no tactic button and no selection mark;
  // a card without a unit is not made.
  BtlUnitCard* other = Card(Unit(12, 800), false, 0, 0, {0, 0});
  EXPECT_EQ(nullptr, other->tactic_button());
  EXPECT_EQ(nullptr, other->selection_mark().m_blit.m_p_source);
  BtlUnitCard none;
  EXPECT_EQ(0, none.Create(nullptr, true, PortraitButtonId(0, 0), allocator(), &local_window_, {0, 0}, 0, true));
  // A tactic id of -1 is a valid unit without a tactic: Create succeeds and only the button is
  // left out, unlike the null unit above, which is refused.
  BtlUnitCard no_tactic;
  ASSERT_EQ(1,
            no_tactic.Create(Unit(-1, 5), true, PortraitButtonId(0, 1), allocator(), &local_window_, {0, 0}, 0, true));
  EXPECT_EQ(nullptr, no_tactic.tactic_button());
}

TEST_F(BattlePresentationHudCard, FogAndTheZeroMark) {
  // The unit has 0 troops from the start, so when the zero mark is hidden at first it is the fog
  // that hides it and not the troop count.
  CUnitFormation* u = Unit(12, 0);
  u->m_vitality = 730;
  BtlUnitCard* card = Card(u, false, 0, 0, {0, 0});
  UnitCardFrame f;
  f.viewed = false;
  card->Update(f);
  EXPECT_EQ(kCardFogTint, card->portrait_button()->m_p_sprite->m_blit.m_tint);
  EXPECT_FALSE(Visible(card->zero_mark()));
  for (int c = 0; c < card->troops().m_count; ++c) EXPECT_FALSE(Visible(card->troops().m_p_digit_sprites[c]));
  // Seen: 0 troops show the zero mark and the leader strength / 10.
  f.viewed = true;
  card->Update(f);
  EXPECT_EQ(kTintNeutral, card->portrait_button()->m_p_sprite->m_blit.m_tint);
  EXPECT_TRUE(Visible(card->zero_mark()));
  int shown = 0;
  // m_count is the number of digit sprites and not of digits shown, so the visible ones are
  // counted: 730 / 10 = 73 needs two.
  for (int c = 0; c < card->second_number().m_count; ++c)
    shown += Visible(card->second_number().m_p_digit_sprites[c]) ? 1 : 0;
  EXPECT_EQ(2, shown) << "73";
  // The unit is changed behind the card's back; the next Update has to read the troops from it
  // again.
  u->m_troops = 450;
  card->Update(f);
  EXPECT_FALSE(Visible(card->zero_mark()));
  shown = 0;
  for (int c = 0; c < card->troops().m_count; ++c) shown += Visible(card->troops().m_p_digit_sprites[c]) ? 1 : 0;
  EXPECT_EQ(3, shown) << "450";
}

TEST_F(BattlePresentationHudCard, TacticFlashIsDrawnAndEnds) {
  BtlUnitCard* card = Card(Unit(12, 800), true, 0, 0, {0, 0});
  ASSERT_NE(nullptr, card->tactic_button());
  // Taken before the first Update, because the flash is drawn into the button's own state surface
  // and the plain image could not be read from there later.
  const std::vector<uint32_t> plain = Pixels(card->tactic_button()->state_surface(0));
  UnitCardFrame f;
  f.viewed = true;
  f.can_press_tactic = true;
  f.tactic_usable = false;
  card->Update(f);
  EXPECT_EQ(0u, card->tactic_button()->m_flags & kButtonClickable) << "not usable: not clickable";
  f.tactic_usable = true;
  f.elapsed_ms = 200;
  // An update draws with the counter as it stands and then adds the elapsed time. The first draws
  // at 0 and leaves 200, the second draws at 200 and leaves 400, so it takes two updates before
  // the pixels differ.
  card->Update(f);  // opacity 0 at counter 0
  card->Update(f);  // opacity 85 at 200
  EXPECT_NE(0u, card->tactic_button()->m_flags & kButtonClickable);
  EXPECT_EQ(400u, card->flash_counter());
  EXPECT_NE(plain, Pixels(card->tactic_button()->state_surface(0))) << "the flash shows at 200 ms";
  card->Update(f);  // opacity 170, then the counter reaches 600
  EXPECT_EQ(600u, card->flash_counter());
  EXPECT_EQ(plain, Pixels(card->tactic_button()->state_surface(0))) << "then the plain image again";
  f.tactic_usable = false;
  card->Update(f);
  EXPECT_EQ(0u, card->flash_counter()) << "ready again later, it flashes again";
}

TEST_F(BattlePresentationHudCard, RegroupingPortraitFillsFromTheTop) {
  CUnitFormation* u = Unit(12, 300);
  ASSERT_EQ(1, u->m_orders.Push(kOrderWithdrawing, nullptr, nullptr, nullptr));
  BtlUnitCard* card = Card(u, true, 0, 0, {0, 0});
  UnitCardFrame f;
  f.viewed = true;
  f.recovery_d = 40;
  // The filled rows are 60 * (40 - counter) / 40, kept within 0 to 60: counter 20 gives 60 * 20 /
  // 40 = 30, -5 is held at 60 and 80 at 0. The recovery sprite stays visible even with 0 rows.
  const struct { int32_t counter, rows; } rows[] = {{-5, 60}, {0, 60}, {20, 30}, {40, 0}, {80, 0}};
  for (const auto& r : rows) {
    u->m_return_countdown = r.counter;
    card->Update(f);
    EXPECT_EQ(r.rows, card->recovery_rows()) << r.counter;
    EXPECT_TRUE(Visible(card->recovery()));
    EXPECT_FALSE(Visible(card->zero_mark()));
  }
}

// A busy frame of cards and the gauge panel (flash, regrouping, fort
// animation) allocates nothing once built; a card or panel whose surfaces
// run out part way keeps nothing, and a released one gives everything back.
TEST_F(BattlePresentationHudCard, NoAllocationInAFrameAndNothingKept) {
  // An allocator apart from the fixture's, so the counts below cover the two cards and the panel
  // alone.
  orvex::test::TestAllocator surfaces;
  CUnitFormation* flashing = Unit(12, 800);
  CUnitFormation* regrouping = Unit(20, 300);
  ASSERT_EQ(1, regrouping->m_orders.Push(kOrderWithdrawing, nullptr, nullptr, nullptr));
  {
    BtlUnitCard a, b;
    BtlGaugePanel panel;
    ASSERT_EQ(1, a.Create(flashing, true, PortraitButtonId(0, 0), &surfaces, &local_window_, {0, 0}, 0, true));
    ASSERT_EQ(1, b.Create(regrouping, true, PortraitButtonId(0, 1), &surfaces, &local_window_, {58, 0}, 0, true));
    ASSERT_EQ(1, panel.Create(&surfaces, &local_window_, 1));
    panel.SetVisible(true);
    panel.SetGaugePips(12);
    panel.SetFortCount(2, true);
    a.SetSelected(true);
    // The baseline is taken after the selection, pips and fort count are set, so whatever those
    // calls build is not charged to the frames.
    const int live = surfaces.LiveBlocks();
    // Live blocks alone would miss a block freed and allocated again within a frame; the count of
    // frees catches that.
    const int frees = surfaces.FreeCount();
    UnitCardFrame f;
    f.viewed = true;
    f.can_press_tactic = true;
    f.tactic_usable = true;
    // 60 frames of 16 ms make 960 ms, which takes the flash past its end at 600 ms, so the frames
    // after it are covered too.
    f.elapsed_ms = 16;
    f.recovery_d = 40;
    for (int frame = 0; frame < 60; ++frame) {
      // Runs from 40 down to 0 over 41 frames and then starts again at 40, so both ends of the
      // regrouping fill are drawn.
      regrouping->m_return_countdown = 40 - frame % 41;
      f.pulse = frame * 4;
      a.Update(f);
      b.Update(f);
      panel.Tick(16);
    }
    EXPECT_EQ(live, surfaces.LiveBlocks());
    EXPECT_EQ(frees, surfaces.FreeCount());
  }
  EXPECT_EQ(0, surfaces.LiveBlocks()) << "released cards and panel give every block back";
  // Running out after n blocks: refused or made, never a block kept.
  for (int n = 0; n < 40; ++n) {
    orvex::test::TestAllocator failing;
    failing.FailAfter(n);
    {
      BtlUnitCard card;
      // The result is left unchecked because both outcomes are allowed. Card and panel draw on the
      // same allocator, so once n is large enough for the card, the shortage can fall in the
      // panel. The inner scope ends before the checks, so the destructors have run by then.
      card.Create(flashing, true, PortraitButtonId(0, 2), &failing, &local_window_, {0, 0}, 0, true);
      BtlGaugePanel panel;
      panel.Create(&failing, &local_window_, 1);
    }
    EXPECT_EQ(0, failing.LiveBlocks()) << n;
    EXPECT_TRUE(failing.GuardsIntact()) << n;
  }
}

constexpr const char* kCardsGolden = "d5052b540cd6ffd2da951135ab9d63c8ad118bddce109346ca15f300a2bb9893";

// The local window with three cards (the first selected, the second's
// tactic mid-flash, the third out of troops) and the other window with a
// fogged card.
TEST_F(BattlePresentationHudCard, GoldenCards) {
  // Holds the SSE2 flag at 0 for this test, so the golden frame does not depend on which drawing
  // path the machine would take.
  ScopedSse2Flag portable(0);
  root_.Open();
  CUnitFormation* units[3] = {Unit(5, 820, 1), Unit(33, 640, 2), Unit(68, 0, 4)};
  BtlUnitCard* cards[3];
  for (int i = 0; i < 3; ++i) {
    cards[i] = Card(units[i], true, 0, i, {146 + 58 * i, 4});
    cards[i]->SetZ(1281);
  }
  BtlUnitCard* fogged = Card(Unit(40, 500, 5), false, 0, 0, {120, 4});
  fogged->SetZ(1281);
  cards[0]->SetSelected(true);
  UnitCardFrame f;
  f.viewed = true;
  f.can_press_tactic = true;
  f.pulse = 128;
  f.elapsed_ms = 200;
  cards[0]->Update(f);
  f.tactic_usable = true;
  // Two updates of 200 ms: the first draws at counter 0, the second at 200, which leaves the flash
  // in the picture. A third would end it and bring the plain image back.
  cards[1]->Update(f);
  cards[1]->Update(f);
  // The three cards share f, so the flag has to be cleared again or the third card's tactic would
  // count as ready too.
  f.tactic_usable = false;
  cards[2]->Update(f);
  UnitCardFrame fog;
  fogged->Update(fog);
  const orvex::test::GoldenFrame g =
      orvex::test::CheckGoldenFrame("hud_cards", harness_.display(), 1120, 190, kCardsGolden);
  // The zero mark stands whole on the card out of troops and on no other;
  // the selection mark shows on the selected card only (round the
  // portrait, which covers its middle).
  const IntPoint window = local_window_.GetAbsolutePos();
  // The cards were placed relative to the window, so the same 146 + 58 * i is added to its
  // absolute position to find each one in the frame.
  for (int i = 0; i < 3; ++i) {
    const IntPoint at{window.x + 146 + 58 * i, window.y + 4};
    int opaque = 0;
    const int zero =
        orvex::test::PartPixelsShown(g, kZeroMarkPart, {at.x + kZeroMarkAt.x, at.y + kZeroMarkAt.y}, &opaque);
    // Guards against an empty pass: with no opaque pixels in the part, 0 shown of 0 would satisfy
    // the equality below.
    EXPECT_GT(opaque, 20);
    if (units[i]->m_troops == 0) {
      EXPECT_EQ(zero, opaque) << "card " << i << ": the zero mark";
    } else {
      // A limit and not 0, since other drawing at that place may happen to match some of the
      // mark's pixels.
      EXPECT_LT(zero, opaque / 2) << "card " << i << ": the zero mark";
    }
    const int selection = orvex::test::PartPixelsShown(g, kSelectionMarkPart, at, &opaque);
    EXPECT_GT(opaque, 20);
    if (i == 0) {
      EXPECT_GT(selection, opaque / 2) << "card " << i << ": the selection mark";
    } else {
      // The two limits lie far apart: of 200 opaque pixels the selected card must show more than
      // 100 and the others fewer than 20.
      EXPECT_LT(selection, opaque / 10) << "card " << i << ": the selection mark";
    }
  }
}

}  // namespace
}  // namespace battle::test
