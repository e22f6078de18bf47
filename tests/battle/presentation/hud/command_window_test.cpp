// The command window: the card moves of dragging and key binding, its
// cards and buttons at open, the clicks that select and stop units, the
// double click's camera move, pages, the plan button, the anchors, the
// fort count reaching the panel, and a golden frame of both windows.
#include <gtest/gtest.h>

#include <utility>

#include <memory>
#include <vector>

#include "battle/commands.h"
#include "battle/presentation/hud/command_window.h"
#include "battle/presentation/hud/delegation_menu.h"
#include "battle/presentation/hud/hud_coordination.h"
#include "battle/presentation/input/unit_pointer.h"
#include "battle/state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/battle/presentation/hud/hud_fixture.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/issued_commands.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/fake_clock.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui/golden_frame.h"

namespace battle::test {
namespace {

TEST(BattlePresentationHudCommandMoves, MoveCardColumnTable) {
  struct Case {
    int s, t;
    bool after;
    int32_t want[5];
  };
  // Five cards in columns 0..4 (slot i in column i).
  const Case cases[] = {
      {1, 3, true, {0, 3, 1, 2, 4}},   // ps < pt, after: s at pt, t at pt - 1
      {1, 3, false, {0, 2, 1, 3, 4}},  // ps < pt, before: s at pt - 1
      {3, 1, true, {0, 1, 3, 2, 4}},   // ps > pt, after: s at pt + 1
      {3, 1, false, {0, 2, 3, 1, 4}},  // ps > pt, before: s at pt, t at pt + 1
      {0, 4, true, {4, 0, 1, 2, 3}},  {4, 0, false, {1, 2, 3, 4, 0}},
      {2, 2, true, {0, 1, 2, 3, 4}},  // onto itself: nothing moves
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.s << "->" << c.t << (c.after ? " after" : " before"));
    CardPlace page[kCardSlots];
    for (int i = 0; i < 5; ++i) page[i] = {i, i};
    MoveCardColumn(page, c.s, c.t, c.after);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.want[i], page[i].column) << "slot " << i;
    EXPECT_EQ(-1, page[5].column);
  }
}

TEST(BattlePresentationHudCommandMoves, PlanIconsAndFrameWidths) {
  for (int32_t kind = 10; kind <= 19; ++kind) EXPECT_EQ(2195 + 4 * (kind - 10), GetPlanIconBase(kind)) << kind;
  for (int32_t kind : {-1, 0, 9, 20}) EXPECT_EQ(-1, GetPlanIconBase(kind)) << kind;
  EXPECT_EQ(64, KeyFrameWidth(1));
  EXPECT_EQ(122, KeyFrameWidth(2));
}

// The scene as the command windows see it: the camera moves and drag
// resets they ask for, and the shared click memory.
class CommandScene final : public HudScene {
 public:
  CView* HudParent() override { return parent; }
  CardClickMemory* card_clicks() override { return &clicks; }
  void MoveCameraToUnit(int32_t slot, int32_t kind, uint32_t ms) override {
    moves.push_back({slot, kind, static_cast<int32_t>(ms)});
  }
  void ResetDragState() override { ++drag_resets; }
  struct Move {
    int32_t slot, kind, ms;
  };
  CView* parent = nullptr;
  CardClickMemory clicks;
  std::vector<Move> moves;
  int drag_resets = 0;
};

class BattlePresentationHudCommand : public HudWindowTest {
 protected:
  void SetUp() override {
    HudWindowTest::SetUp();
    ASSERT_EQ(1, LoadImageGroup(kPlanIconsGroup));
    LoadSampleBattleData();
    world_ = owned_.world.get();
    world_->SetClock(&clock_);
    clock_.Set(100000);
    scope_ = std::make_unique<BattleWorldScope>(world_);
    world_->state().m_map_no = 46;
    world_->state().m_battle_mode = 5;
    ASSERT_EQ(1, world_->OpenField());
    ASSERT_EQ(1, world_->units().LoadFormationTables());
    ASSERT_EQ(1, world_->units().Open());
    BattleState& s = world_->state();
    s.m_battle_mode = 5;
    s.m_local_sides = 1;
    s.m_view_sides = 1;
    s.m_commander_code = 0;
    s.m_commander_code2 = 1;
    for (auto& row : s.m_delegation)
      for (int32_t& v : row) v = 1;
    scene_.parent = &root_;
    SetHudScene(&scene_);
  }
  void TearDown() override {
    local_.ReleaseSprite();
    other_.ReleaseSprite();
    world_->units().Close();
    world_->CloseField();
    scope_.reset();
    ResetBattleData();
    ReleaseImageGroup(kPlanIconsGroup);
    HudWindowTest::TearDown();
  }
  static constexpr int kPlanIconsGroup = 137;
  // A unit of `commander` (group side * 10 + page) in `slot`.
  CUnitFormation* Unit(int32_t slot, int32_t commander, int32_t tactic = 3, int32_t troops = 800) {
    entries_.push_back(std::make_unique<BtlSetupOfficer>());
    BtlSetupOfficer& e = *entries_.back();
    e.m_in_use = 1;
    e.m_officer_id = slot + 1;
    e.m_face_id = slot % 5;
    e.m_troops = troops;
    e.m_vitality_percent = 100;
    e.m_leadership = e.m_war = e.m_intelligence = 50;
    e.m_tactic_id = tactic;
    const int side = slot >> 4 & 1;
    EXPECT_EQ(1, world_->units().CreateUnit(slot, &e, side, commander));
    CUnitFormation* u = world_->units().GetUnit(slot);
    if (u != nullptr) u->m_ui_flags |= side == 0 ? kUnitSelectable : 0;
    return u;
  }
  // Page 0: slots 0..3; page 1: slots 4, 5; the enemy's page 0: 16, 17.
  void Army() {
    for (int32_t slot = 0; slot < 4; ++slot) own_.push_back(Unit(slot, 0));
    own_.push_back(Unit(4, 1));
    own_.push_back(Unit(5, 1));
    enemy_.push_back(Unit(16, 10));
    enemy_.push_back(Unit(17, 10));
  }
  void OpenWindows() {
    ASSERT_EQ(1, local_.Open(kFormLocal, 0, {0, 557}, allocator(), &stack_));
    ASSERT_EQ(1, other_.Open(kFormOther, 1, {760, 0}, allocator(), &stack_));
    local_.SetZ(1280);
    other_.SetZ(1536);
  }
  void Click(CBtlCommandWindow* w, int32_t id) {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = id;
    w->OnEvent(e);
  }
  // The cards of page 0 whose units are selected, by card slot.
  std::vector<int32_t> Selected() {
    std::vector<int32_t> out;
    for (int32_t slot = 0; slot < kCardSlots; ++slot)
      if (const CUnitFormation* u = local_.card(0, slot).unit(); u != nullptr && (u->m_ui_flags & kUnitSelected) != 0)
        out.push_back(slot);
    return out;
  }
  CUnitFormation* CardUnit(int32_t page, int32_t slot) { return local_.card(page, slot).unit(); }
  std::vector<int32_t> Columns(int32_t page) const {
    std::vector<int32_t> out;
    for (int32_t slot = 0; slot < kCardSlots; ++slot) out.push_back(local_.place(page, slot).column);
    return out;
  }
  std::vector<int32_t> Keys(int32_t page) const {
    std::vector<int32_t> out;
    for (int32_t slot = 0; slot < kCardSlots; ++slot) out.push_back(local_.place(page, slot).key);
    return out;
  }
  // The surface shows image part `part` at its top left: every opaque
  // pixel of the part has its colour there.
  static ::testing::AssertionResult ShowsPart(const COrvexSurface& s, int32_t part) {
    IntRect r{};
    const COrvexSurface* sheet = GetImagePart(part, &r);
    if (sheet == nullptr) return ::testing::AssertionFailure() << "no part " << part;
    if (s.m_width < r.w || s.m_height < r.h) return ::testing::AssertionFailure() << "smaller than part " << part;
    int opaque = 0;
    for (int32_t y = 0; y < r.h; ++y) {
      for (int32_t x = 0; x < r.w; ++x) {
        const uint32_t want = sheet->m_pixels[static_cast<size_t>(r.y + y) * sheet->m_pitch + r.x + x];
        if ((want >> 24) != 0xFF) continue;
        ++opaque;
        const uint32_t got = s.m_pixels[static_cast<size_t>(y) * s.m_pitch + x];
        if ((got & 0xFFFFFFu) != (want & 0xFFFFFFu))
          return ::testing::AssertionFailure() << "part " << part << " differs at " << x << "," << y;
      }
    }
    if (opaque == 0) return ::testing::AssertionFailure() << "part " << part << " has no opaque pixel";
    return ::testing::AssertionSuccess();
  }
  // The centre of a card's portrait in client pixels.
  IntPoint CardCentre(int32_t page, int32_t slot) {
    const CView* b = local_.card(page, slot).portrait_button();
    const IntPoint at = b->GetAbsolutePos();
    return {at.x + b->m_w / 2, at.y + b->m_h / 2};
  }

  OwnedWorld owned_;
  BattleWorld* world_ = nullptr;
  orvex::test::FakeClock clock_;
  std::unique_ptr<BattleWorldScope> scope_;
  std::vector<std::unique_ptr<BtlSetupOfficer>> entries_;
  std::vector<CUnitFormation*> own_;
  std::vector<CUnitFormation*> enemy_;
  CommandScene scene_;
  CBtlCommandWindow local_;
  CBtlCommandWindow other_;
};

TEST_F(BattlePresentationHudCommand, OpenBuildsCardsButtonsAndFrames) {
  Army();
  OpenWindows();
  EXPECT_EQ(0, local_.current_page()) << "the player group's page";
  EXPECT_EQ(4, local_.page_count(0));
  EXPECT_EQ(2, local_.page_count(1));
  EXPECT_EQ(2, other_.page_count(0));
  for (int32_t slot = 0; slot < 4; ++slot) {
    const CView* b = local_.card(0, slot).portrait_button();
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(PortraitButtonId(0, slot), b->m_id);
    EXPECT_EQ(118 + 58 * slot, local_.card(0, slot).position().x);
    EXPECT_EQ(19, local_.card(0, slot).position().y);
    EXPECT_EQ(slot, local_.place(0, slot).column);
    EXPECT_EQ(slot, local_.place(0, slot).key);
  }
  EXPECT_EQ(102, other_.card(0, 0).position().x);
  EXPECT_EQ(4, other_.card(0, 0).position().y);
  EXPECT_EQ(nullptr, other_.card(0, 0).tactic_button()) << "the other window has no tactic buttons";
  EXPECT_EQ(nullptr, other_.delegate_toggle());
  for (int k = 0; k < kKeyGroups; ++k) {
    ASSERT_NE(nullptr, local_.key_frame(k));
    EXPECT_EQ(kKeyFrameIdBase + k, local_.key_frame(k)->m_id);
  }
  EXPECT_EQ(nullptr, other_.key_frame(0));
  // Two pages with cards: Tab pages; the toggle opens the menu.
  EXPECT_NE(0u, local_.next_page_button()->m_flags & kButtonClickable);
  EXPECT_EQ(0u, other_.next_page_button()->m_flags & kButtonClickable);
  EXPECT_NE(0u, local_.delegate_toggle()->m_flags & kButtonClickable);
  EXPECT_EQ(0u, other_.plan_button()->m_flags & kButtonClickable);
  EXPECT_EQ(-1, other_.plan_button()->m_press_sound);
  EXPECT_EQ(-1, local_.plan_icon_base()) << "no plan yet: the blank icon";
  for (int st = 0; st < kButtonStateCount; ++st)
    EXPECT_TRUE(ShowsPart(local_.plan_button()->state_surface(st), kBlankPlanPart)) << "state " << st;
  EXPECT_EQ(0u, local_.plan_button()->m_flags & kButtonClickable);
}

TEST_F(BattlePresentationHudCommand, NoPlayerOrTheTutorialLocksTheToggle) {
  Army();
  world_->state().m_commander_code = -1;
  ASSERT_EQ(1, local_.Open(kFormLocal, 0, {0, 560}, allocator(), &stack_));
  EXPECT_EQ(0u, local_.delegate_toggle()->m_flags & kButtonClickable);
  EXPECT_EQ(0u, local_.plan_button()->m_flags & kButtonClickable);
  EXPECT_EQ(0, local_.current_page());
  local_.ReleaseSprite();
  world_->state().m_commander_code = 0;
  world_->state().m_tutorial = 1;
  world_->state().m_advice_on = 1;
  world_->state().m_battle_mode = 4;
  ASSERT_EQ(1, local_.Open(kFormLocal, 0, {0, 560}, allocator(), &stack_));
  EXPECT_EQ(0u, local_.delegate_toggle()->m_flags & kButtonClickable);
}

TEST_F(BattlePresentationHudCommand, ClicksSelectAndEveryClickStopsEachLocalSide) {
  Army();
  OpenWindows();
  IssuedSince issued(world_);
  Click(&local_, PortraitButtonId(0, 1));
  EXPECT_EQ(std::vector<int32_t>{1}, Selected());
  Click(&local_, PortraitButtonId(0, 2));
  EXPECT_EQ(std::vector<int32_t>{2}, Selected()) << "without Ctrl only the clicked unit";
  clock_.Advance(1000);
  Click(&local_, PortraitButtonId(0, 2));
  EXPECT_TRUE(Selected().empty()) << "a second click deselects";
  // Ctrl held while the window is active adds.
  const int was_active = g_window_active;
  g_window_active = 1;
  harness_.script().KeyDown(platform::VK_CONTROL);
  Click(&local_, PortraitButtonId(0, 0));
  clock_.Advance(1000);
  Click(&local_, PortraitButtonId(0, 3));
  harness_.script().KeyUp(platform::VK_CONTROL);
  g_window_active = was_active;
  EXPECT_EQ((std::vector<int32_t>{0, 3}), Selected());
  // Four clicks, one stop each for the one local side, mask 0 (no unit
  // had waypoints).
  const std::vector<IssuedCommand> commands = issued.Commands();
  ASSERT_EQ(5u, commands.size());
  for (const IssuedCommand& c : commands) {
    EXPECT_EQ(kBtlCmdStop, c.command.m_type);
    EXPECT_EQ(0, c.command.m_param[0]);
  }
  // The enemy's cards and an uncontrolled click change nothing.
  issued.Mark();
  Click(&other_, PortraitButtonId(0, 0));
  EXPECT_TRUE(issued.Commands().empty());
  EXPECT_EQ(0u, enemy_[0]->m_ui_flags & kUnitSelected);
}

TEST_F(BattlePresentationHudCommand, DoubleClickMovesTheCameraWithin300Ms) {
  Army();
  OpenWindows();
  struct Case {
    uint32_t gap;
    bool moves;
  };
  for (const Case& c : {Case{300, true}, Case{301, false}, Case{0, true}}) {
    SCOPED_TRACE(c.gap);
    scene_.moves.clear();
    Click(&local_, kNextPageButtonId);  // any other button disarms and forgets nothing else
    Click(&local_, PortraitButtonId(0, 3));
    clock_.Advance(1000);
    Click(&local_, PortraitButtonId(0, 3));  // arms
    clock_.Advance(c.gap);
    Click(&local_, PortraitButtonId(0, 3));
    ASSERT_EQ(c.moves ? 1u : 0u, scene_.moves.size());
    if (c.moves) {
      EXPECT_EQ(CardUnit(0, 3)->m_slot, scene_.moves[0].slot);
      EXPECT_EQ(2, scene_.moves[0].kind);
      EXPECT_EQ(1000, scene_.moves[0].ms);
      EXPECT_NE(0u, CardUnit(0, 3)->m_ui_flags & kUnitSelected);
    }
    clock_.Advance(1000);
  }
  // Without a local player nothing is clickable, yet both windows' cards
  // still move the camera.
  world_->state().m_commander_code = -1;
  scene_.moves.clear();
  for (CBtlCommandWindow* w : {&local_, &other_}) {
    Click(w, PortraitButtonId(0, 0));
    clock_.Advance(1000);
    Click(w, PortraitButtonId(0, 0));
    clock_.Advance(100);
    Click(w, PortraitButtonId(0, 0));
    clock_.Advance(1000);
  }
  EXPECT_EQ(2u, scene_.moves.size());
}

TEST_F(BattlePresentationHudCommand, DraggingCardsRebindsAndReorders) {
  Army();
  OpenWindows();
  // Card 0 dropped on the right half of card 2: after it, with its key.
  const IntPoint c2 = CardCentre(0, 2);
  local_.DropUnitCard(0, local_.card(0, 0).portrait_button(), c2.x + 10, c2.y);
  EXPECT_EQ((std::vector<int32_t>{2, 0, 1, 3, -1, -1}), Columns(0));
  EXPECT_EQ((std::vector<int32_t>{2, 1, 2, 3, -1, -1}), Keys(0));
  EXPECT_EQ(118 + 58 * 2, local_.card(0, 0).position().x);
  // One frame over the two cards of key 2 (columns 1 and 2).
  CScalableButton* frame = local_.key_frame(2);
  EXPECT_EQ(KeyFrameWidth(2), frame->m_w);
  EXPECT_EQ(118 + 58 * 1 - 4, frame->m_x);
  // Card 2 dropped on empty space: the lowest free key (0), the last column.
  local_.DropUnitCard(2, local_.card(0, 2).portrait_button(), 5, 5);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2, -1, -1}), Columns(0));
  EXPECT_EQ(0, local_.place(0, 2).key);
  // A lone card dropped on empty space stays.
  local_.DropUnitCard(1, local_.card(0, 1).portrait_button(), 5, 5);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2, -1, -1}), Columns(0));
  // A tactic button is no card to drop.
  local_.DropUnitCard(3, local_.card(0, 3).tactic_button(), c2.x, c2.y);
  EXPECT_EQ((std::vector<int32_t>{1, 0, 3, 2, -1, -1}), Columns(0));
}

TEST_F(BattlePresentationHudCommand, CtrlDigitBindsTheSelectionUnderOneFrame) {
  Army();
  OpenWindows();
  // Key 2's card moves onto key 3: nothing is bound to key 2 then.
  const IntPoint c3 = CardCentre(0, 3);
  local_.DropUnitCard(2, local_.card(0, 2).portrait_button(), c3.x + 10, c3.y);
  ASSERT_EQ(0, local_.CountKeyMembers(0, 2));
  CardUnit(0, 0)->m_ui_flags |= kUnitSelected;
  CardUnit(0, 1)->m_ui_flags |= kUnitSelected;
  local_.BindSelectionToKey(2);
  EXPECT_EQ(2, local_.place(0, 0).key);
  EXPECT_EQ(2, local_.place(0, 1).key);
  EXPECT_EQ(2, local_.place(0, 0).column);
  EXPECT_EQ(3, local_.place(0, 1).column);
  EXPECT_EQ(KeyFrameWidth(2), local_.key_frame(2)->m_w);
  EXPECT_EQ(118 + 58 * 2 - 4, local_.key_frame(2)->m_x);
  // The digit key selects the group; again with it selected, deselects.
  CardUnit(0, 0)->m_ui_flags &= ~kUnitSelected;
  CardUnit(0, 1)->m_ui_flags &= ~kUnitSelected;
  CardUnit(0, 3)->m_ui_flags |= kUnitSelected;
  local_.PressUnitKey(2);
  EXPECT_EQ((std::vector<int32_t>{0, 1}), Selected());
  local_.PressUnitKey(2);
  EXPECT_TRUE(Selected().empty());
  // A key beyond the page's cards is ignored.
  CardUnit(0, 3)->m_ui_flags |= kUnitSelected;
  local_.BindSelectionToKey(4);
  EXPECT_EQ(3, local_.place(0, 3).key);
}

TEST_F(BattlePresentationHudCommand, PagesFollowTabAndUnitsLeaving) {
  Army();
  OpenWindows();
  local_.SetVisible(true);
  local_.SelectNextPage();
  EXPECT_EQ(1, local_.current_page());
  EXPECT_TRUE(local_.card(1, 0).shown());
  EXPECT_FALSE(local_.card(0, 0).shown());
  local_.SelectNextPage();
  EXPECT_EQ(0, local_.current_page()) << "wraps";
  // The last units of the page leave: the other page is shown, then none.
  for (int32_t slot = 0; slot < 4; ++slot) own_[slot]->m_flags |= kUnitKilled;
  local_.RefreshUnitRows(16, 0);
  EXPECT_EQ(1, local_.current_page());
  EXPECT_EQ(0, local_.page_count(0));
  own_[4]->m_flags |= kUnitCaptured;
  own_[5]->m_flags |= kUnitWithdrawn;
  local_.RefreshUnitRows(16, 0);
  EXPECT_EQ(-1, local_.current_page());
  EXPECT_EQ(0u, local_.next_page_button()->m_flags & kButtonClickable);
}

TEST_F(BattlePresentationHudCommand, ForcedPageChangeMovesTheMenusGroup) {
  Army();
  OpenWindows();
  int32_t table[20][4] = {};
  CBtlIninMenu menu;
  DelegationTableRef ref;
  ref.groups = 20;
  ref.mode = [&table](int32_t group, int duty) { return table[group][duty]; };
  ref.choose = [&table](int32_t group, int duty, int32_t mode) { table[group][duty] = mode; };
  ASSERT_EQ(1, menu.Open({100, 100}, allocator(), &stack_, std::move(ref)));
  local_.SetDelegationMenu(&menu);
  local_.SelectNextPage();
  ASSERT_EQ(1, menu.group());
  local_.SelectNextPage();
  ASSERT_EQ(0, menu.group());
  // Page 0 empties: the window shows page 1, and the menu edits group 1.
  for (int32_t slot = 0; slot < 4; ++slot) own_[slot]->m_flags |= kUnitKilled;
  local_.RefreshUnitRows(16, 0);
  ASSERT_EQ(1, local_.current_page());
  EXPECT_EQ(1, menu.group());
  ViewEvent e;
  e.m_type = kViewEventClick;
  e.m_id = GetModeButtonId(0, 0);
  menu.OnEvent(e);
  EXPECT_EQ(0, table[1][0]) << "the shown group's row";
  local_.SetDelegationMenu(nullptr);
  menu.ReleaseSprite();
}

TEST_F(BattlePresentationHudCommand, PlanButtonGaugeAndToggle) {
  Army();
  OpenWindows();
  local_.SetSecretPlanIcon(12);
  EXPECT_EQ(2195 + 8, local_.plan_icon_base());
  EXPECT_NE(0u, local_.plan_button()->m_flags & kButtonClickable);
  EXPECT_TRUE(ShowsPart(local_.plan_button()->state_surface(0), 2195 + 8));
  EXPECT_FALSE(ShowsPart(local_.plan_button()->state_surface(0), kBlankPlanPart));
  for (int32_t kind : {-1, 0, 9, 20}) {
    local_.SetSecretPlanIcon(kind);
    EXPECT_EQ(-1, local_.plan_icon_base()) << kind;
    EXPECT_EQ(0u, local_.plan_button()->m_flags & kButtonClickable) << kind;
    EXPECT_TRUE(ShowsPart(local_.plan_button()->state_surface(0), kBlankPlanPart)) << kind;
  }
  // The gauge's fill rows grow with the percentage from row 7 down: rows
  // that differ from the empty gauge.
  IntRect fill{};
  ASSERT_NE(nullptr, GetImagePart(kPlanGaugeParts[1][1], &fill));
  const int32_t h = fill.h - 14;
  auto column = [&] {
    const COrvexSurface& s = local_.plan_button()->state_surface(4);
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < s.m_height; ++y) out.push_back(s.m_pixels[static_cast<size_t>(y) * s.m_pitch + fill.w / 2]);
    return out;
  };
  local_.DrawPlanGauge(0);
  const std::vector<uint32_t> empty = column();
  auto filled_rows = [&] {
    const std::vector<uint32_t> now = column();
    std::vector<int32_t> rows;
    for (size_t y = 0; y < now.size(); ++y)
      if (now[y] != empty[y]) rows.push_back(static_cast<int32_t>(y));
    return rows;
  };
  for (int32_t percent : {50, 100}) {
    local_.DrawPlanGauge(percent);
    const std::vector<int32_t> rows = filled_rows();
    ASSERT_EQ(static_cast<size_t>(percent * h / 100), rows.size()) << percent;
    EXPECT_EQ(7, rows.front());
    EXPECT_EQ(7 + percent * h / 100 - 1, rows.back());
  }
  // Enter takes the plan button's clickability.
  local_.SetSecretPlanIcon(11);
  local_.HandleEnterKey();
  EXPECT_EQ(0u, local_.plan_button()->m_flags & kButtonClickable);
  // The toggle: checked and disabled by its click, let go by the menu.
  CBtlButton* toggle = local_.delegate_toggle();
  toggle->m_flags |= kViewCheckedOrCatchAll;
  Click(&local_, kDelegateToggleId);
  EXPECT_TRUE(local_.IsDelegateToggleOn());
  EXPECT_EQ(0u, toggle->m_flags & kViewEnabled);
  local_.ReleaseDelegateToggle();
  EXPECT_FALSE(local_.IsDelegateToggleOn());
  EXPECT_NE(0u, toggle->m_flags & kViewEnabled);
}

TEST_F(BattlePresentationHudCommand, AnchorsFocusAndForts) {
  Army();
  OpenWindows();
  struct Anchor {
    const char* what;
    IntPoint local, other;
  };
  const Anchor anchors[] = {
      {"left", local_.GetAnchorLeft(), other_.GetAnchorLeft()},
      {"row0", local_.GetAnchorRow0(), other_.GetAnchorRow0()},
      {"row1", local_.GetAnchorRow1(), other_.GetAnchorRow1()},
      {"row2", local_.GetAnchorRow2(), other_.GetAnchorRow2()},
      {"right", local_.GetAnchorRight(), other_.GetAnchorRight()},
      {"effect", local_.GetEffectPoint(), other_.GetEffectPoint()},
  };
  const IntPoint want_local[] = {{31, 680}, {160, 557}, {160, 597}, {160, 647}, {480, 601}, {64, 630}};
  const IntPoint want_other[] = {{799, 79}, {-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}, {820, 42}};
  for (size_t i = 0; i < std::size(anchors); ++i) {
    EXPECT_EQ(want_local[i], anchors[i].local) << anchors[i].what;
    EXPECT_EQ(want_other[i], anchors[i].other) << anchors[i].what;
  }
  // F-keys: column 5 is empty, column 1 holds slot 1.
  local_.FocusUnitOfKey(5);
  EXPECT_TRUE(scene_.moves.empty());
  local_.FocusUnitOfKey(1);
  ASSERT_EQ(1u, scene_.moves.size());
  EXPECT_EQ(CardUnit(0, 1)->m_slot, scene_.moves[0].slot);
  EXPECT_TRUE(Selected().empty()) << "focusing selects nothing";
  // The fort count reaches the panel, animated and clamped.
  local_.ChangeFortCount(1);
  EXPECT_EQ(1, local_.gauge_panel().forts());
  EXPECT_EQ(BtlGaugePanel::kGain, local_.gauge_panel().change());
  other_.ChangeFortCount(-1);
  EXPECT_EQ(0, other_.gauge_panel().forts());
  // The gauge's pips follow the shown group's gauge.
  world_->state().m_gauge[0] = 137;
  local_.RefreshUnitRows(16, 0);
  EXPECT_EQ(13, local_.gauge_panel().pips());
}

constexpr const char* kCommandGolden = "eb8952b457ff8c83558fb92fd07b9b30396af980977e7758ae55ee71a78cc9c0";

// The local window with a selection, a key group of two and a tactic
// mid-flash, and the other window with its cards under fog.
TEST_F(BattlePresentationHudCommand, GoldenCommandWindows) {
  ScopedSse2Flag portable(0);
  root_.Open();
  Army();
  OpenWindows();
  const IntPoint c1 = CardCentre(0, 1);
  local_.DropUnitCard(2, local_.card(0, 2).portrait_button(), c1.x + 10, c1.y);
  local_.SetSecretPlanIcon(13);
  local_.ChangeFortCount(3);
  world_->state().m_gauge[0] = 120;
  CardUnit(0, 0)->m_ui_flags |= kUnitSelected;
  local_.SetVisible(true);
  other_.SetVisible(true);
  local_.RefreshUnitRows(2000, 200);
  other_.RefreshUnitRows(2000, 200);
  local_.RefreshUnitRows(300, 200);
  harness_.PumpFrame();
  const orvex::test::GoldenFrame g =
      orvex::test::CheckGoldenFrame("hud_command_windows", harness_.display(), kW, kH, kCommandGolden);
  // The secret plan's button shows plan 13's icon (its normal state's part)
  // whole where the first card and the gauge panel leave it uncovered (its
  // top-left 110 x 100).
  ASSERT_NE(local_.plan_button(), nullptr);
  const IntRect plan = local_.plan_button()->GetAbsoluteRect();
  int opaque = 0;
  const int shown =
      orvex::test::PartPixelsShown(g, GetPlanIconBase(13), {plan.x, plan.y}, &opaque, {plan.x, plan.y, 110, 100});
  EXPECT_GT(opaque, 1000);
  EXPECT_EQ(shown, opaque) << "plan 13's icon, part " << GetPlanIconBase(13);
}

}  // namespace
}  // namespace battle::test

namespace battle::test {
namespace {

// The scene's HUD forwards a side's fort changes to that side's window and
// asks the camera for the double click's move.
TEST_F(BattlePresentationHudCommand, TheHudForwardsFortChangesToTheSidesWindow) {
  Army();
  BattleHud hud;
  hud.Open(allocator(), {kW, kH}, nullptr);
  ASSERT_EQ(1, hud.command_window(0).Open(kFormLocal, 0, {0, 557}, allocator(), &hud.stack()));
  hud.ChangeCommandRows(0, 1);
  hud.ChangeCommandRows(0, 1);
  hud.ChangeCommandRows(1, 1);  // no window of side 1: nothing
  EXPECT_EQ(2, hud.command_window(0).gauge_panel().forts());
  EXPECT_FALSE(hud.command_window(1).opened());
  hud.ChangeCommandRows(0, -5);
  EXPECT_EQ(0, hud.command_window(0).gauge_panel().forts()) << "clamped";
  hud.Close();
  EXPECT_FALSE(hud.command_window(0).opened()) << "closing the HUD releases its windows";
}

}  // namespace
}  // namespace battle::test

namespace battle::test {
namespace {

// The HUD's windows at open: the player's window at the lower left, the
// other side's at the upper right, the menu over the delegation rows; all
// hidden until shown, the menu only while the toggle is on.
TEST_F(BattlePresentationHudCommand, HudOpensShowsAndClosesItsWindows) {
  Army();
  BattleHud hud;
  hud.Open(allocator(), {kW, kH}, nullptr);
  ASSERT_EQ(1, hud.OpenWindows(&world_->state()));
  CBtlCommandWindow* local = hud.local_command_window();
  ASSERT_EQ(&hud.command_window(0), local);
  EXPECT_EQ(kFormLocal, local->form());
  EXPECT_EQ(kFormOther, hud.command_window(1).form());
  const IntPoint lower = GetHudAnchor(kAnchorLowerCommand, {kW, kH});
  const IntPoint upper = GetHudAnchor(kAnchorUpperCommand, {kW, kH});
  EXPECT_EQ(lower, IntPoint({local->m_x, local->m_y}));
  EXPECT_EQ(upper, IntPoint({hud.command_window(1).m_x, hud.command_window(1).m_y}));
  for (int slot = 0; slot < 3; ++slot) {
    ASSERT_NE(nullptr, hud.stack().window(slot));
    EXPECT_EQ(0u, hud.stack().window(slot)->m_flags & kViewVisible) << "hidden at open: " << slot;
  }
  EXPECT_EQ(0, hud.delegation_menu().group()) << "the menu edits the player's group";
  hud.ShowHud(true);
  EXPECT_NE(0u, local->m_flags & kViewVisible);
  EXPECT_EQ(0u, hud.delegation_menu().m_flags & kViewVisible) << "the toggle is off";
  // The toggle opens the menu; the menu's close lets the toggle go.
  local->delegate_toggle()->m_flags |= kViewCheckedOrCatchAll;
  hud.UpdateHudAfterStep(16);
  EXPECT_NE(0u, hud.delegation_menu().m_flags & kViewVisible);
  ViewEvent e;
  e.m_type = kViewEventClick;
  e.m_id = kDelegationCloseId;
  hud.delegation_menu().OnEvent(e);
  EXPECT_FALSE(local->IsDelegateToggleOn());
  hud.UpdateHudAfterStep(16);
  EXPECT_EQ(0u, hud.delegation_menu().m_flags & kViewVisible);
  // A menu edit is a delegation command of the player's side in the
  // immediate store, as the replay records it: the menu shows the choice at
  // once (a page turn and back too), and the battle's row changes when the
  // command runs.
  IssuedSince issued(world_);
  e.m_id = GetModeButtonId(1, 0);
  hud.delegation_menu().OnEvent(e);
  const std::vector<IssuedCommand> edits = issued.Commands();
  ASSERT_EQ(1u, edits.size());
  EXPECT_EQ(kBtlCmdDelegation, edits[0].command.m_type);
  EXPECT_EQ(1, edits[0].immediate);
  EXPECT_EQ(0, edits[0].command.m_param[0]);
  EXPECT_EQ(1, edits[0].command.m_param[1]);
  EXPECT_EQ(0, edits[0].command.m_param[2]);
  EXPECT_EQ(1, world_->state().m_delegation[0][1]) << "not before the command runs";
  hud.delegation_menu().ShowGroupModes(0);
  EXPECT_NE(0u, hud.delegation_menu().mode_button(1, 0).m_flags & kViewCheckedOrCatchAll) << "the choice shows";
  RunCommandPhase(0);
  EXPECT_EQ(0, world_->state().m_delegation[0][1]);
  EXPECT_EQ(0, ChosenDelegationMode(0, 1));
  hud.ShowCommandWindows(false);
  EXPECT_EQ(0u, local->m_flags & kViewVisible);
  hud.Close();
  EXPECT_EQ(nullptr, hud.stack().window(0));
  EXPECT_FALSE(hud.command_window(0).opened());
}

// Whichever step of the HUD's open finds no memory, what the steps before
// it opened is closed again, nothing stays registered and the HUD's arena
// is left empty.
TEST_F(BattlePresentationHudCommand, HudOpenFailingAtEachStepLeavesNothing) {
  Army();
  orvex::test::TestAllocator arena;
  int failures = 0;
  bool opened = false;
  for (int n = 0; n < 5000 && !opened; ++n) {
    SCOPED_TRACE(n);
    BattleHud hud;
    hud.Open(&arena, {kW, kH}, nullptr);
    arena.FailAfter(n);
    opened = hud.OpenWindows(&world_->state()) == 1;
    arena.FailAfter(-1);
    if (!opened) {
      ++failures;
      for (int slot = 0; slot < kHudWindowSlots; ++slot) EXPECT_EQ(nullptr, hud.stack().window(slot));
      EXPECT_FALSE(hud.unit_focus().opened());
      EXPECT_FALSE(hud.delegation_menu().opened());
      EXPECT_FALSE(hud.command_window(0).opened());
      EXPECT_FALSE(hud.command_window(1).opened());
      EXPECT_FALSE(hud.total_info().opened());
    }
    EXPECT_EQ(0, hud.Close()) << "blocks left in the HUD's arena";
  }
  EXPECT_TRUE(opened);
  EXPECT_GE(failures, 4) << "a failure at each window's step";
}

// Without the windows' pictures nothing is left open or registered.
TEST_F(BattlePresentationHudCommand, HudWindowsFailingLeaveNothing) {
  Army();
  ReleaseImageGroup(kUnitPartsGroup);
  BattleHud hud;
  hud.Open(allocator(), {kW, kH}, nullptr);
  EXPECT_EQ(0, hud.OpenWindows(&world_->state()));
  for (int slot = 0; slot < kHudWindowSlots; ++slot) EXPECT_EQ(nullptr, hud.stack().window(slot));
  EXPECT_FALSE(hud.command_window(0).opened());
  EXPECT_FALSE(hud.delegation_menu().opened());
  hud.Close();
  ASSERT_EQ(1, LoadImageGroup(kUnitPartsGroup));
}

}  // namespace
}  // namespace battle::test
