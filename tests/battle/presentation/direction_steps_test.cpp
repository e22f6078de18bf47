// The cut-ins, the closing directions, the messages, the arrows and the
// tactic step on a recording scene: timelines written from the phase tables,
// End applied once on every path, the same battle shown and silent, the
// officer panel and the tactic banners.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/advice/tutorial_advice.h"
#include "battle/digest.h"
#include "battle/presentation/banners/senpou_banners.h"
#include "battle/presentation/steps/advice_name.h"
#include "battle/presentation/steps/officer_panel.h"
#include "battle/scene_state.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/units/secret_plans.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "platform/sj.h"
#include "tests/battle/presentation/direction_doubles.h"
#include "tests/support/fake_clock.h"

namespace battle::test {
namespace {

// Marks a column the row leaves unchecked. Small negative numbers would not do, since the shake
// puts the band at x -3.
constexpr int32_t kAny = INT32_MIN;
// kW and kH repeat the screen size the recording scene gives its camera; the two have to change
// together.
constexpr int32_t kW = 1280;
constexpr int32_t kH = 720;

using Picker = std::function<int32_t(DirectionStage&)>;

template <typename D>
D* As(DirectionStage& s, int32_t kind) {
  // The cast is unchecked, so the kind has to be one whose direction is a D. Kinds may share a
  // class: kDirLose and kDirDraw are both read as CBtlDirectionClosing.
  return static_cast<D*>(s.direction(kind));
}

// Adds a unit on each side and a setup to the recording stage, with helpers that play one
// direction to an exact time and look up its pictures. Tests here may run SetUp and TearDown
// several times themselves to compare fresh worlds, so both have to leave the fixture reusable.
class BattlePresentationDirectionsSteps : public BattlePresentationDirections {
 protected:
  void SetUp() override {
    // Officer ids count from 1 in every world built here.
    entries_.clear();
    BattlePresentationDirections::SetUp();
    unit_ = Make(0, Entry(0, 5000));
    // Slot 16 lies on the opposing side; the rout, panel and banner tests rely on it for the
    // opponent's tint, nameplate and entry from the right.
    enemy_ = Make(16, Entry(0, 5000));
    // Cleared before the copy, as only the four letters are written and the zeros behind them end
    // the name. Side 1 stays unnamed, which the officer panel test needs.
    std::memset(setup_.m_side_name, 0, sizeof(setup_.m_side_name));
    std::memcpy(setup_.m_side_name[0], "Lord", 4);
    world_->setup = &setup_;
    world_->state().m_local_sides = 1;
    world_->state().m_view_sides = 1;
  }
  void TearDown() override {
    // The setup is a member of the fixture, so the world lets go of it before it is taken down.
    world_->setup = nullptr;
    BattlePresentationDirections::TearDown();
  }
  // Starts the kind on the stage alone and plays it until its clock reads
  // `t` (steps of `step` ms after a first update at 0); 1 while running.
  int PlayTo(int32_t kind, std::vector<int32_t> values, uint32_t t, uint32_t step = 10) {
    // The stage is handed a block of eight values; those a row leaves out become 0, and an empty
    // list works as well.
    values.resize(8);
    hooks_.stage.Start(kind, values.data(), 0);
    int running = hooks_.stage.Update(0);
    // The last step is cut so that the clock lands on `t` exactly: 245 is reached by 24 steps of
    // 10 and one of 5. Overshooting would shift the interpolated values the rows compare. The loop
    // also stops when the direction ends early, and the caller then sees 0.
    CBtlDirectionBase* d = hooks_.stage.direction(kind);
    while (running != 0 && d->clock() < t) running = Advance(std::min(step, t - d->clock()));
    return running;
  }
  int Advance(uint32_t ms) {
    // The scene's clock moves first, so sounds are judged at the time of the update that asks
    // about them.
    scene_.now += ms;
    return hooks_.stage.Update(static_cast<int32_t>(ms));
  }
  const RecordingDirectionScene::Picture& Pic(int32_t id) {
    EXPECT_TRUE(scene_.Alive(id)) << id;
    // EXPECT does not stop the test and a reference must be returned, so a dead handle yields this
    // blank record after the failure is noted.
    static RecordingDirectionScene::Picture none;
    return scene_.Alive(id) ? scene_.pictures[id] : none;
  }

  BtlSetup setup_;
  CUnitFormation* unit_ = nullptr;
  CUnitFormation* enemy_ = nullptr;
};

// ---- Timelines ---------------------------------------------------------------

TEST_F(BattlePresentationDirectionsSteps, CutInTimelines) {
  // The pickers read the handle from the direction after it has been played, since its pictures do
  // not exist when the table is built.
  const auto opening = [](DirectionStage& s) { return As<CBtlDirectionOpening>(s, kDirOpening)->band(); };
  const auto title = [](int i) {
    return [i](DirectionStage& s) { return As<CBtlDirectionOpening>(s, kDirOpening)->title(i); };
  };
  const auto capture_band = [](DirectionStage& s) { return As<CBtlDirectionArrest>(s, kDirCapture)->band(); };
  const auto capture_title = [](DirectionStage& s) { return As<CBtlDirectionArrest>(s, kDirCapture)->title(); };
  const auto retreat = [](DirectionStage& s) { return As<CBtlDirectionTettai>(s, kDirRetreat)->banner(); };
  const auto half = [](int i) {
    return [i](DirectionStage& s) { return As<CBtlDirectionTettai>(s, kDirRetreat)->half(i); };
  };
  const auto lose_title = [](DirectionStage& s) { return As<CBtlDirectionClosing>(s, kDirLose)->title(); };
  const auto lose_back = [](DirectionStage& s) { return As<CBtlDirectionClosing>(s, kDirLose)->background(); };
  const auto draw_title = [](DirectionStage& s) { return As<CBtlDirectionClosing>(s, kDirDraw)->title(); };
  const auto draw_back = [](DirectionStage& s) { return As<CBtlDirectionClosing>(s, kDirDraw)->background(); };
  const auto reason = [](DirectionStage& s) { return As<CBtlDirectionEndReason>(s, kDirEndReason)->picture(); };
  const auto win_title = [](DirectionStage& s) { return As<CBtlDirectionWin>(s, kDirWin)->title(); };

  // The title copies' pulse, written from the table.
  const auto level = [](int32_t t) {
    // A parabola over 1000 ms from 6550, in whole numbers. At 6550 u is 0 and w is 0, so the level
    // is 64. At 7050 u is 127, w is clamped to 254 and 254 * 64 / 255 gives 63, so the level peaks
    // at 127. The divisions truncate, and their order matters for an exact match.
    const int32_t u = std::clamp((t - 6550) * 255 / 1000, 0, 254);
    const int32_t w = std::clamp(255 - (2 * u - 255) * (2 * u - 255) / 255, 0, 254);
    return 64 + std::min(191, w * 64 / 255);
  };
  // Copies one level into the three colour bytes: 127 becomes 0x7F7F7F. The top byte is left at 0
  // for the caller to fill.
  const auto grey = [](int32_t v) { return static_cast<uint32_t>(v) * 0x010101u; };
  const auto parting = [&](int32_t t) {
    // The top byte falls from 63 at 6550 through 31 at 7050 to 0 at 7549, while the grey follows
    // the pulse. Meant for times up to 7550; later ones would make the difference negative.
    return (static_cast<uint32_t>((7550 - t) * 63 / 1000) << 24) + grey(level(t));
  };

  // One picture at one moment of one direction: play `kind` to `t`, let `pick` name the picture,
  // then compare the columns that are filled in.
  struct Row {
    const char* name;
    int32_t kind;
    std::vector<int32_t> values;
    uint32_t t;
    Picker pick;
    int32_t x, y, src_y, src_h, opacity;
    uint32_t colour;  // 0: not checked
  };
  // The first value is the officer, whose voice the opening and the victory play; 1 is the first
  // officer of the fixture's world.
  const std::vector<int32_t> officer = {1, 5, 0};
  const std::vector<int32_t> slot0 = {0};
  // 136, the top of a 448-high band centred on the 720-high screen.
  const int32_t band_y = (kH - 448) / 2;
  // The expected numbers are spelled out as interpolations. The opening band grows from
  // half-height 20 at 550 to 224 at 950, so at 750 it is 20 + 204 * 200 / 400 = 122: the source
  // starts at 224 - 122 = 102, is 244 high and stands at y 238. The victory colour at 4100 is (191
  // * 4100 - 757500) / 400 = 64, and the same line reaches 255 at 4500.
  const std::vector<Row> rows = {
      {"opening band enters at the right", kDirOpening, officer, 300, opening, kW, (kH - 40) / 2, 204, 40, kAny, 0},
      {"opening band centred at 550", kDirOpening, officer, 550, opening, 0, (kH - 40) / 2, 204, 40, kAny, 0},
      {"opening half-height 20 at 550", kDirOpening, officer, 550, opening, kAny, kAny, 224 - 20, 40, kAny, 0},
      {"opening half-height at 750", kDirOpening, officer, 750, opening, 0, (kH - 244) / 2, 224 - 122, 244, kAny, 0},
      {"opening half-height 224 at 950", kDirOpening, officer, 950, opening, 0, band_y, 0, 448, kAny, 0},
      {"opening shake entry 1 at 5000", kDirOpening, officer, 5000, opening, -3, band_y + 6, kAny, kAny, kAny, 0},
      {"opening shake entry 29 at 5740", kDirOpening, officer, 5740, opening, 8, band_y + 7, kAny, kAny, kAny, 0},
      {"title copy 0 at 6550", kDirOpening, officer, 6550, title(0), (kW - 640) / 2, kAny, kAny, kAny, 255,
       parting(6550)},
      {"title copy 0 at 7050", kDirOpening, officer, 7050, title(0), (kW - 640) / 2 + 50, kAny, kAny, kAny, kAny,
       parting(7050)},
      {"title copy 1 at 7549", kDirOpening, officer, 7549, title(1), (kW - 640) / 2 - 99, kAny, kAny, kAny, kAny,
       parting(7549)},
      {"title copy 2 at 7050", kDirOpening, officer, 7050, title(2), (kW - 640) / 2, kAny, kAny, kAny, kAny,
       0xFF000000u + grey(127)},
      {"title copy 2 after the pulse", kDirOpening, officer, 7600, title(2), kAny, kAny, kAny, kAny, kAny, 0xFF404040u},
      {"band fades at 7800", kDirOpening, officer, 7800, opening, kAny, kAny, kAny, kAny, 250 * 255 / 500, 0},
      {"capture band halfway", kDirCapture, slot0, 500, capture_band, kW + (0 - kW) * 200 / 400, band_y, kAny, kAny,
       kAny, 0},
      {"capture band centred at 1500", kDirCapture, slot0, 1500, capture_band, 0, band_y, kAny, kAny, kAny, 0},
      {"capture title drops", kDirCapture, slot0, 1940, capture_title, (kW - 640) / 2, (kH - 160) / 2 * 128 / 256, kAny,
       kAny, 140 * 255 / 280, 0},
      {"capture pulse level 127 at 2380", kDirCapture, slot0, 2380, capture_title, kAny, kAny, kAny, kAny, 255,
       0xFF000000u + grey(127)},
      {"capture pulse over", kDirCapture, slot0, 2700, capture_title, kAny, kAny, kAny, kAny, kAny, 0x40404040u},
      {"retreat banner halfway", kDirRetreat, slot0, 450, retreat, kW + (0 - kW) * 150 / 300, band_y, kAny, kAny, kAny,
       0},
      {"retreat title halves part", kDirRetreat, slot0, 1800, half(0), kW / 2 - 320 - 80, band_y + (448 - 128) / 2,
       kAny, kAny, 200 * 255 / 600, 0},
      {"retreat right half", kDirRetreat, slot0, 1800, half(1), kW / 2 + 80, kAny, kAny, kAny, kAny, 0},
      {"defeat title y at 370", kDirLose, {}, 370, lose_title, (kW - 640) / 2, (kH - 160) / 2 - 80, kAny, kAny, 0, 0},
      {"defeat title y at 770",
       kDirLose,
       {},
       770,
       lose_title,
       kAny,
       (kH - 160) / 2 - 40,
       kAny,
       kAny,
       400 * 255 / 800,
       0},
      {"defeat title y at 1170", kDirLose, {}, 1170, lose_title, kAny, (kH - 160) / 2, kAny, kAny, 255, 0},
      {"defeat background fades in", kDirLose, {}, 245, lose_back, 0, band_y, kAny, kAny, 125 * 255 / 250, 0},
      {"defeat fades out", kDirLose, {}, 8470, lose_back, kAny, kAny, kAny, kAny, 300 * 255 / 600, 0},
      {"draw background fades in", kDirDraw, {}, 245, draw_back, kAny, kAny, kAny, kAny, 125 * 255 / 250, 0},
      {"draw title fades in", kDirDraw, {}, 870, draw_title, kAny, kAny, kAny, kAny, 500 * 255 / 1000, 0},
      {"draw fades out", kDirDraw, {}, 5870, draw_title, kAny, kAny, kAny, kAny, 500 * 255 / 1000, 0},
      {"end reason centred", kDirEndReason, {2}, 100, reason, (kW - 800) / 2, (kH - 120) / 2, kAny, kAny, kAny, 0},
      {"victory colour 255 at 4500", kDirWin, officer, 4500, win_title, (kW - 560) / 2, (kH - 280) / 2, kAny, kAny,
       kAny, 0xFFFFFFFFu},
      {"victory colour 64 at 4100", kDirWin, officer, 4100, win_title, kAny, kAny, kAny, kAny, kAny,
       0xFF000000u + grey(((191 * 4100 - 757500) / 400) % 256)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh scene for each row, so that handles, sounds and pictures of the row before cannot
    // answer for this one.
    scene_ = RecordingDirectionScene{};
    // Long enough to outlast every row. The end reason closes when its sound is over, and with the
    // default of 0 it would be gone before its check at 100 ms.
    scene_.sound_ms = 100000;
    // The direction has to be running still at `t`; one that had ended would have no picture to
    // compare.
    ASSERT_EQ(1, PlayTo(r.kind, r.values, r.t));
    const RecordingDirectionScene::Picture& p = Pic(r.pick(hooks_.stage));
    EXPECT_TRUE(p.visible);
    if (r.x != kAny) {
      EXPECT_EQ(r.x, p.at.x);
    }
    if (r.y != kAny) {
      EXPECT_EQ(r.y, p.at.y);
    }
    if (r.src_y != kAny) {
      EXPECT_EQ(r.src_y, p.source.y);
    }
    if (r.src_h != kAny) {
      EXPECT_EQ(r.src_h, p.source.h);
    }
    if (r.opacity != kAny) {
      EXPECT_EQ(r.opacity, p.opacity);
    }
    // 0 can serve as the mark for unchecked because no row expects a colour of 0.
    if (r.colour != 0) {
      EXPECT_EQ(r.colour, p.colour);
    }
    // Rows stop in the middle of a timeline. The stage is closed while the scene still holds this
    // row's pictures, then opened on the same scene for the next.
    hooks_.stage.Close();
    hooks_.stage.Open(&scene_);
  }
}

// A long frame in the shake: the end is tested first, so the band is
// centred and the first title copy has begun to fade in.
TEST_F(BattlePresentationDirectionsSteps, OpeningLongFrameSkipsPastTheShake) {
  ASSERT_EQ(1, PlayTo(kDirOpening, {1, 5, 0}, 4940));
  // One update from 4940 to 5800 jumps over the whole shake, whose rows above run from 5000 to
  // 5740.
  ASSERT_EQ(1, Advance(860));
  auto* d = As<CBtlDirectionOpening>(hooks_.stage, kDirOpening);
  EXPECT_EQ(0, Pic(d->band()).at.x);
  EXPECT_EQ((kH - 448) / 2, Pic(d->band()).at.y);
  // The title's fade starts at 5750 and takes 800 ms, so 50 ms into it the opacity is 50 * 255 /
  // 800 = 15. The skipped phases therefore cost no time.
  EXPECT_EQ(50 * 255 / 800, Pic(d->title(0)).opacity);
  // Sounds and voice are due during the skipped stretch or before it; each has to be there once,
  // neither lost nor repeated.
  EXPECT_EQ((std::vector<int32_t>{111, 118}), scene_.flat_sounds);
  EXPECT_EQ((std::vector<RecordingDirectionScene::Voice>{{1, 0}}), scene_.voices);
}

TEST_F(BattlePresentationDirectionsSteps, OpeningPlaysItsNineSecondsAndReleasesEverything) {
  // Requested through the sequencer and not started on the stage alone, so the state flag and the
  // count of ended directions are covered too.
  D().RequestBattleDirection(kDirOpening, 1, 5, 0);
  Step(100);
  EXPECT_NE(0u, world_->state().m_state_flags & 0x1u);
  EXPECT_EQ(1, scene_.screens);
  const auto* d = As<CBtlDirectionOpening>(hooks_.stage, kDirOpening);
  ASSERT_TRUE(d->panel().built());
  EXPECT_EQ(OfficerPanel::kPlayerNameplate, scene_.pictures[d->panel().nameplate()].spec.id);
  // 9050 ms from the first update: 92 steps of 100 ms in all.
  EXPECT_EQ(92 - 1, RunToIdle(100));
  EXPECT_EQ(0u, world_->state().m_state_flags & 0x1u);
  EXPECT_EQ(0, scene_.screens);
  EXPECT_FALSE(scene_.picture_alive) << "every picture given back";
  EXPECT_EQ(1, D().ended_count());

  // With a value of -1: End at once, nothing shown.
  scene_ = RecordingDirectionScene{};
  D().RequestBattleDirection(kDirOpening, -1, 5, 0);
  EXPECT_EQ(1, RunToIdle(100));
  EXPECT_TRUE(scene_.pictures.empty());
  EXPECT_EQ(2, D().ended_count());
  EXPECT_EQ(0u, world_->state().m_state_flags & 0x1u);
}

// The HUD around the directions: a shown one ends the card drag and closes
// the unit focus as it starts; afterwards the drag state is reset and the
// HUD shown, except after the closing kinds, which only reset the drag; the
// opening's end brings the command windows and lifts its hold. A silent
// direction touches nothing as it starts.
TEST_F(BattlePresentationDirectionsSteps, HudCallsAroundTheDirections) {
  using Calls = std::vector<std::string>;
  struct Row {
    int32_t kind;
    std::vector<int32_t> values;
    int silent;
    Calls calls;
  };
  // Rows come as shown and silent pairs where both matter: the two calls at the start disappear in
  // the silent row while the rest stays the same. The opening with officer -1 shows nothing, yet
  // its end still brings the command windows and lifts the hold.
  const std::vector<Row> rows = {
      {kDirCameraMove, {0, 0, 0}, 0, {"end drag", "close focus", "reset drag", "show hud"}},
      {kDirCameraMove, {0, 0, 0}, 1, {"reset drag", "show hud"}},
      {kDirEndReason, {0}, 0, {"end drag", "close focus", "reset drag"}},
      {kDirEndReason, {0}, 1, {"reset drag"}},
      {kDirLose, {0, 0, 0}, 0, {"end drag", "close focus", "reset drag"}},
      {kDirDraw, {0, 0, 0}, 0, {"end drag", "close focus", "reset drag"}},
      {kDirOpening,
       {-1, 5, 0},
       0,
       {"end drag", "close focus", "command windows", "release hold", "reset drag", "show hud"}},
      {kDirOpening, {-1, 5, 0}, 1, {"command windows", "release hold", "reset drag", "show hud"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.kind) + (r.silent ? " silent" : " shown"));
    scene_.hud_calls.clear();
    std::vector<int32_t> values = r.values;
    values.resize(8);
    hooks_.stage.Start(r.kind, values.data(), r.silent);
    // Bounded at 200 updates, so a direction that never ends fails the comparison below and does
    // not hang the test.
    for (int i = 0; i < 200 && hooks_.stage.Update(100) != 0; ++i) scene_.now += 100;
    // Compares the complete list, so an extra call or a changed order fails as well as a missing
    // one.
    EXPECT_EQ(r.calls, scene_.hud_calls);
  }
}

TEST_F(BattlePresentationDirectionsSteps, VictoryStrokesOnePerUpdateThenTheBattleIsFinished) {
  // Stops before the first stroke is drawn; the loop below expects stroke 1 from its first update.
  ASSERT_EQ(1, PlayTo(kDirWin, {1, 5, 0}, 2100));
  auto* d = As<CBtlDirectionWin>(hooks_.stage, kDirWin);
  // The handle is taken now because the direction releases the title later; the scene keeps the
  // record, so the strokes can be read after that.
  const int32_t title = d->title();
  // At one update a second, every stroke is long due: one per update.
  for (int i = 1; i <= 24; ++i) {
    // Each update is far longer than a stroke needs, which shows that late strokes are not caught
    // up within one frame.
    ASSERT_EQ(1, Advance(1000));
    EXPECT_EQ(i, d->strokes());
  }
  const std::vector<int32_t>& strokes = scene_.pictures[title].strokes;
  ASSERT_EQ(24u, strokes.size());
  for (int i = 0; i < 24; ++i) EXPECT_EQ(1873 + i, strokes[i]);
  EXPECT_EQ(1, Advance(10)) << "the whole title replaces the strokes";
  // The picture was cleared before the whole title was drawn, so the 24 strokes are gone and only
  // 1872 is left.
  EXPECT_EQ((std::vector<int32_t>{1872}), scene_.pictures[title].strokes);
  EXPECT_FALSE(scene_.picture_alive) << "released at its last phase";
  EXPECT_EQ((std::vector<int32_t>{300}), scene_.fades);
  EXPECT_EQ((std::vector<RecordingDirectionScene::Voice>{{1, 7}}), scene_.voices);
  hooks_.stage.Close();
  hooks_.stage.Open(&scene_);

  // On the sequencer: 0x1000 at the start, 0x8000 at End, and the direction
  // keeps playing until the battle skips to its end.
  BattleState& s = world_->state();
  // The second half runs the same direction through the sequencer, which alone sets the state
  // flags and counts the end.
  D().RequestBattleDirection(kDirWin, 1, 5, 0);
  Step(100);
  EXPECT_NE(0u, s.m_state_flags & 0x1000u);
  EXPECT_EQ(0u, s.m_state_flags & 0x8000u);
  // Ten seconds, enough for End to be applied while the direction itself goes on. Ended and no
  // longer busy are separate conditions here.
  for (int i = 0; i < 100; ++i) Step(100);
  EXPECT_NE(0u, s.m_state_flags & 0x8000u);
  EXPECT_EQ(1, D().ended_count());
  EXPECT_TRUE(D().busy()) << "the victory stays on screen";
  // The skip takes the picture off the screen and must not apply End a second time, so the count
  // stays at 1.
  s.m_skip = 1;
  Step(100);
  EXPECT_FALSE(D().busy());
  EXPECT_EQ(1, D().ended_count());
}

TEST_F(BattlePresentationDirectionsSteps, DefeatAndDrawFinishTheBattleEvenWhenSkipped) {
  BattleState& s = world_->state();
  for (int32_t kind : {kDirLose, kDirDraw}) {
    for (int skip : {0, 1}) {
      SCOPED_TRACE(std::to_string(kind) + (skip ? " skipped" : ""));
      // Cleared for each pass, so the 0x8000 found afterwards was set by this direction and not
      // left by the one before.
      s.m_state_flags = 0;
      s.m_skip = skip;
      D().RequestBattleDirection(kind, 0, 0, 0);
      RunToIdle(100);
      EXPECT_NE(0u, s.m_state_flags & 0x8000u);
      EXPECT_FALSE(scene_.picture_alive);
    }
  }
  // Two kinds, each with and without the skip, with one End apiece.
  EXPECT_EQ(4, D().ended_count());
}

TEST_F(BattlePresentationDirectionsSteps, EndReasonLastsAsLongAsItsSoundAtMostFiveSeconds) {
  struct Case {
    const char* name;
    int64_t sound_ms;
    int skip;
    int steps;
  };
  // The 2 s sound starts in the first step and is 2000 ms old after 20 more, which makes 21 steps.
  // The 9 s sound is cut by the limit of 5000 ms, which is used up in 50 steps with the first one
  // included. With the skip flag no sound is started, and the limit alone ends the direction.
  const Case cases[] = {
      {"a 2 s sound", 2000, 0, 2000 / 100 + 1},
      {"a 9 s sound", 9000, 0, 5000 / 100},
      {"skip flag: no sound", 2000, 1, 5000 / 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scene_ = RecordingDirectionScene{};
    scene_.sound_ms = c.sound_ms;
    world_->state().m_skip = c.skip;
    D().RequestEndReasonDirection(2);
    EXPECT_EQ(c.steps, RunToIdle(100));
    EXPECT_EQ(1, scene_.music_stops);
    EXPECT_EQ(c.skip ? 0u : 1u, scene_.kept_sounds.size());
    ASSERT_EQ(1u, scene_.pictures.size());
    // Reason 2 shows picture 1913, one of the run of ids the recording scene makes 800 by 120.
    EXPECT_EQ(1913, scene_.pictures[0].spec.id);
    EXPECT_FALSE(scene_.picture_alive);
  }
}

// ---- End once on every path ----------------------------------------------------

int32_t SamplePlan() {
  // Takes the first valid plan among ids 0 to 19, so the tests depend on no particular record. The
  // null test comes before IsValid. -1 means none was found, and the callers assert against it.
  for (int32_t id = 0; id < 20; ++id)
    if (const CHisaku* h = GetHisaku(id); h != nullptr && h->IsValid()) return id;
  return -1;
}

TEST_F(BattlePresentationDirectionsSteps, EveryKindEndsOnceOnEveryPath) {
  const int32_t plan = SamplePlan();
  ASSERT_GE(plan, 0);
  BattleState& s = world_->state();
  for (int32_t kind = 0; kind < kDirectionKinds; ++kind) {
    // Each kind is run three ways, and each of these with its subject present and missing, so that
    // neither silence nor a missing unit, officer or plan can lose or double the end.
    for (int path = 0; path < 3; ++path) {  // shown, request silent, scene silent
      for (bool present : {true, false}) {
        SCOPED_TRACE(std::to_string(kind) + " path " + std::to_string(path) + (present ? "" : " missing"));
        scene_ = RecordingDirectionScene{};
        s.m_state_flags = kStateFlagRunning;
        // Both plan slots are emptied, so a plan started in an earlier pass cannot decide whether
        // this one may start.
        s.m_plans[0] = SecretPlanSlot{};
        s.m_plans[1] = SecretPlanSlot{};
        s.m_silent = path == 2 ? 1 : 0;
        s.m_skip = 0;
        // For most kinds the first value is a unit slot: 0 holds a unit, 5 is empty because SetUp
        // fills only 0 and 16. The lines below replace it for kinds that take something else.
        int32_t v[3] = {present ? 0 : 5, 0, 0};
        if (kind == kDirOpening || kind == kDirWin) {
          v[0] = present ? 1 : -1;
          v[1] = 5;
        }
        if (kind == kDirSecretPlan) {
          v[0] = 0;
          v[1] = present ? plan : -1;
        }
        if (kind == kDirCameraMove) v[2] = 300;
        // Set for both values of `present`: an end reason has no subject that could be missing, so
        // the two passes are alike.
        if (kind == kDirEndReason) v[0] = 0;
        if (kind == kDirImage) v[0] = 2132;
        if (kind == kDirWait) v[0] = 300;
        // The counters run on through all passes, so each pass compares the difference from its
        // own start.
        const int64_t ended = D().ended_count();
        const int64_t finished = D().finished_count();
        D().Request(kind, path == 1 ? 1 : 0, v[0], v[1], v[2]);
        // A shown victory does not become idle by itself, so it gets 150 steps, 15 s, which is
        // enough for its End.
        const int steps = RunToIdle(100, kind == kDirWin ? 150 : 1000);
        const int64_t applied = D().ended_count() - ended;
        if (kind == kDirWin && path == 0) {
          EXPECT_TRUE(D().busy()) << "victory keeps running";
          EXPECT_EQ(1, applied);
          s.m_skip = 1;
          Step(100);
        }
        EXPECT_FALSE(D().busy());
        EXPECT_EQ(1, D().finished_count() - finished);
        // True for every kind but the tactic and a secret plan without a plan. Those requests
        // still finish, as checked above, but have nothing to apply.
        const bool may_end = (kind != kDirSecretPlan && kind != kDirTactic) || (kind == kDirSecretPlan && present);
        if (kind == kDirTactic) {
          // Whether a tactic may be used depends on the battle, so only the upper bound is
          // checked: not more than one End.
          EXPECT_GE(1, applied);
        } else {
          EXPECT_EQ(may_end ? 1 : 0, applied);
        }
        if (path != 0) {
          EXPECT_EQ(1, steps) << "unshown: over in the step that started it";
        }
        // When the scene itself is silent, the request must not even stop the screen effects.
        if (path == 2) {
          EXPECT_EQ(0, scene_.effect_stops);
        }
        EXPECT_FALSE(scene_.picture_alive);
        // A camera left locked here would stay so for the rest of a battle, hence the check on
        // every path.
        EXPECT_FALSE(scene_.camera.locked());
      }
    }
  }
}

// The same battle ends on the same digest whether a direction was shown,
// requested silent or played while the scene was silent. The frame driver
// runs the battle: a shown direction holds it over many frames, and the
// step whose Tick started the direction still runs once the direction is
// over, as it runs at once after a direction that ends in its Tick.
TEST_F(BattlePresentationDirectionsSteps, ShownAndSilentDirectionsChangeTheBattleAlike) {
  const int32_t plan = SamplePlan();
  ASSERT_GE(plan, 0);
  // The framework has already run SetUp once. That world is taken down because every path needs a
  // fresh one of its own, and the SetUp at the end gives the framework's closing TearDown a world
  // again.
  TearDown();
  constexpr int32_t kSteps = 5;
  for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10}) {
    uint64_t digests[3] = {};
    int32_t steps[3] = {};
    for (int path = 0; path < 3; ++path) {
      SCOPED_TRACE(std::to_string(kind) + " path " + std::to_string(path));
      SetUp();
      orvex::test::FakeClock clock(5000);
      world_->SetClock(&clock);
      ResetClock();
      BattleState& s = world_->state();
      s.m_state_flags = kStateFlagRunning;
      // Ten minutes, more than the 2000 frames of 100 ms below can use up, so the time limit
      // cannot end the battle first.
      s.m_remaining_ms = 600000;
      unit_->m_unit_type = 3;
      // A second unit on side 0, besides the one the directions act on.
      Make(1, Entry(0, 3000));
      // The same gauge as in the tactic test, where it lets the tactic be applied.
      s.m_gauge[0] = 200;
      s.m_silent = path == 2 ? 1 : 0;
      // Victory stays on screen until the battle skips to its end.
      s.m_skip = kind == kDirWin ? 1 : 0;
      int32_t v[3] = {0, 0, 0};
      if (kind == kDirOpening || kind == kDirWin) v[0] = 1, v[1] = 5;
      if (kind == kDirSecretPlan) v[1] = plan;
      D().Request(kind, path == 1 ? 1 : 0, v[0], v[1], v[2]);
      int frames = 0;
      bool held = false;
      // Runs until the sequencer is idle and five battle steps are done. A shown cut-in needs many
      // more frames for that, so the paths are compared at equal steps and not at equal frames.
      while (frames < 2000 && (D().busy() || s.m_step < kSteps)) {
        clock.Advance(100);
        scene_.now += 100;
        scene_.camera.Update(100);
        ++frames;
        const int go_on = RunFrame(0);
        // Sampled after each frame, so a direction that starts and ends within one Tick never
        // counts as holding the battle.
        held = held || D().busy();
        if (go_on == 0) break;
      }
      EXPECT_FALSE(D().busy());
      // The tactic and the death have no cut-in: shown, they end in their Tick.
      const bool holds = path == 0 && kind != kDirTactic && kind != kDirDeath;
      EXPECT_EQ(holds, held) << "only a shown cut-in holds the battle";
      // The paths differ in this setting by design. It is put back before the state is written, so
      // that a difference in the digests can come only from what the directions did.
      s.m_silent = 0;
      steps[path] = s.m_step;
      DigestWriter w;
      world_->WriteState(w);
      digests[path] = w.Digest(StateSection::kSim);
      // The fake clock is local to this pass, so the world gives it up before the scope ends.
      world_->SetClock(nullptr);
      TearDown();
    }
    // The step is compared next to the digest: if it differs, the battles stopped at different
    // points and the digests say nothing more.
    EXPECT_EQ(steps[0], steps[1]) << "kind " << kind;
    EXPECT_EQ(steps[0], steps[2]) << "kind " << kind;
    EXPECT_EQ(digests[0], digests[1]) << "kind " << kind << " request silent";
    EXPECT_EQ(digests[0], digests[2]) << "kind " << kind << " scene silent";
  }
  SetUp();
}

// The end's cut-in is each machine's own: the two machines of an online
// battle show victory on one and defeat on the other, each for as long as
// its own runs. Whichever plays, the sim section is the same (the two
// peers' end lines agree); the kind playing is local.
TEST_F(BattlePresentationDirectionsSteps, TheEndCutInPlayingIsTheMachinesOwn) {
  TearDown();
  uint64_t sim[2] = {};
  uint64_t local[2] = {};
  const int32_t kinds[2] = {kDirWin, kDirLose};
  for (int path = 0; path < 2; ++path) {
    SCOPED_TRACE(path == 0 ? "victory" : "defeat");
    SetUp();
    orvex::test::FakeClock clock(5000);
    world_->SetClock(&clock);
    ResetClock();
    BattleState& s = world_->state();
    s.m_state_flags = kStateFlagRunning;
    s.m_remaining_ms = 600000;
    D().Request(kinds[path], 0, 1, 5, 0);
    // Half a second, well before either cut-in is over, so the state is written while the two
    // machines play different kinds.
    for (int i = 0; i < 5; ++i) {
      clock.Advance(100);
      scene_.now += 100;
      scene_.camera.Update(100);
      RunFrame(0);
    }
    EXPECT_EQ(kinds[path], D().GetPlayingDirectionKind());
    DigestWriter w;
    world_->WriteState(w);
    sim[path] = w.Digest(StateSection::kSim);
    local[path] = w.Digest(StateSection::kLocal);
    world_->SetClock(nullptr);
    TearDown();
  }
  // The playing kind must show up in the local section and leave the sim section alone; moving it
  // to sim would make two peers disagree at the end of a sound battle.
  EXPECT_EQ(sim[0], sim[1]);
  EXPECT_NE(local[0], local[1]);
  SetUp();
}

// A skip to the end in the middle of a shown opening: the battle runs to
// its end on the step and digest of the battle skipped before the opening
// started (the steps the opening held run before the skipped ones).
TEST_F(BattlePresentationDirectionsSteps, SkipDuringAShownOpeningEndsAsTheSilentBattle) {
  TearDown();
  uint64_t digests[2] = {};
  int32_t steps[2] = {};
  for (int path = 0; path < 2; ++path) {
    SCOPED_TRACE(path == 0 ? "skipped while shown" : "skipped at once");
    SetUp();
    orvex::test::FakeClock clock(5000);
    world_->SetClock(&clock);
    ResetClock();
    BattleState& s = world_->state();
    s.m_state_flags = kStateFlagRunning;
    // A short battle of 1.5 s, so that fast-forwarding reaches its end after few steps.
    s.m_remaining_ms = 1500;
    D().Request(kDirOpening, 0, 1, 5, 0);
    if (path == 0) {
      // Ten frames make 1 s, while the opening lasts about nine, so the skip arrives in the middle
      // of it.
      for (int i = 0; i < 10; ++i) {
        clock.Advance(100);
        scene_.now += 100;
        scene_.camera.Update(100);
        RunFrame(0);
      }
      EXPECT_TRUE(D().busy()) << "the opening holds the battle";
    }
    RequestSkip();
    // Runs the rest without frames. For the shown path that includes the steps the opening was
    // still holding back, which is why both paths can end on one step number.
    RunFastForward(0);
    EXPECT_NE(0u, s.m_state_flags & kStateFlagEndLoop);
    steps[path] = s.m_step;
    DigestWriter w;
    world_->WriteState(w);
    digests[path] = w.Digest(StateSection::kSim);
    world_->SetClock(nullptr);
    TearDown();
  }
  EXPECT_EQ(steps[1], steps[0]);
  EXPECT_EQ(digests[1], digests[0]);
  SetUp();
}

// ---- Fates, rout and tactic ------------------------------------------------------

TEST_F(BattlePresentationDirectionsSteps, CaptureShowsItsCutInAndAppliesTheFateOnce) {
  // With the tutorial and its advice both on, the capture is expected to set the advisor once.
  world_->state().m_tutorial = 1;
  world_->state().m_advice_on = 1;
  D().RequestBattleDirection(kDirCapture, 0, 0, 0);
  // 3280 ms from the first update.
  EXPECT_EQ(3300 / 100 + 1, RunToIdle(100));
  EXPECT_NE(0u, unit_->m_flags & 0x80u);
  // 113 goes with the cut-in; the silent capture in the next test plays 115 alone.
  EXPECT_EQ((std::vector<int32_t>{113, 115}), scene_.flat_sounds);
  EXPECT_EQ((std::vector<RecordingDirectionScene::Voice>{{unit_->m_officer->m_officer_id, 3}}), scene_.voices);
  ASSERT_EQ(1u, scene_.effects.size()) << "effect 25 at the unit on the viewing side";
  EXPECT_EQ(25, scene_.effects[0].kind);
  EXPECT_EQ(1, scene_.advisor_sets);
  EXPECT_EQ(0, scene_.screens);
  EXPECT_FALSE(scene_.picture_alive);
  EXPECT_EQ(1, D().ended_count());
}

TEST_F(BattlePresentationDirectionsSteps, SilentFatesSoundAndSilentRoutOnlyWhenNothingWaits) {
  struct Case {
    int32_t kind;
    int32_t voice, sound;
  };
  for (const Case& c : {Case{kDirCapture, 3, 115}, Case{kDirDeath, 4, 116}, Case{kDirRetreat, 5, 117}}) {
    SCOPED_TRACE(c.kind);
    scene_ = RecordingDirectionScene{};
    // Each fate takes a unit out of the battle, so every case makes its own in a slot of its own.
    CUnitFormation* u = Make(2 + c.kind, Entry(0, 3000));
    D().Request(c.kind, 1, u->m_slot, 0, 0);
    EXPECT_EQ(1, RunToIdle(100));
    EXPECT_EQ((std::vector<RecordingDirectionScene::Voice>{{u->m_officer->m_officer_id, c.voice}}), scene_.voices);
    EXPECT_EQ((std::vector<int32_t>{c.sound}), scene_.flat_sounds);
    EXPECT_TRUE(scene_.pictures.empty()) << "no cut-in";
  }
  // The rout: the tinted effect always, the sound and voice only last.
  unit_->m_unit_type = 3;
  enemy_->m_unit_type = 3;
  scene_ = RecordingDirectionScene{};
  // Both routs wait in the queue and run in one Step. While the first plays the second is still
  // waiting, so only the second brings sound and voice: two effects, one sound 128.
  D().Request(kDirRout, 1, 0, 0, 0);
  D().Request(kDirRout, 1, 16, 0, 0);
  Step(100);
  ASSERT_EQ(2u, scene_.effects.size());
  EXPECT_EQ(5, scene_.effects[0].kind);
  EXPECT_EQ(0, scene_.effects[0].tint) << "the player's side";
  EXPECT_EQ(1, scene_.effects[1].tint) << "the opponent";
  EXPECT_EQ((std::vector<int32_t>{128}), scene_.leader_sounds);
  EXPECT_EQ(1u, scene_.voices.size());
  // The three fates above count towards the same total and are taken off.
  EXPECT_EQ(2, D().ended_count() - 3);
}

TEST_F(BattlePresentationDirectionsSteps, ShownRoutGlidesTheCameraThenRouts) {
  unit_->m_unit_type = 3;
  D().RequestBattleDirection(kDirRout, 0, 0, 0);
  Step(100);
  EXPECT_TRUE(scene_.camera.locked());
  // The division gives 10, which with the step above makes eleven steps, the first number of 100
  // ms steps to cover 1050 ms.
  EXPECT_EQ(1050 / 100, RunToIdle(100));
  EXPECT_FALSE(scene_.camera.locked());
  ASSERT_EQ(1u, scene_.effects.size());
  EXPECT_EQ((std::vector<int32_t>{128}), scene_.leader_sounds);
  EXPECT_EQ(1, D().ended_count());
}

TEST_F(BattlePresentationDirectionsSteps, TacticPlaysUnshownAndQueuesItsBannerOnlyWhenApplied) {
  SenpouBannerQueue banners;
  banners.Open({kW, kH});
  BattleState& s = world_->state();
  // Filled before both requests, so that the finished flag is all that stands in the way of the
  // first.
  s.m_gauge[0] = 200;
  // Unusable (the battle is finished): no voice, no banner, nothing applied.
  scene_.banners = &banners;
  // With the battle finished the request is still taken from the queue, but it must not leave a
  // voice or a banner that announces a tactic nobody used.
  s.m_state_flags = 0x8000;
  D().Request(kDirTactic, 1, 0, 0, 0);
  RunToIdle(100);
  EXPECT_EQ(0, D().ended_count());
  EXPECT_EQ(0, scene_.tactic_voices);
  EXPECT_EQ(0, banners.count(0));
  // Usable: voice, End, banner.
  s.m_state_flags = kStateFlagRunning;
  D().Request(kDirTactic, 1, 0, 0, 0);
  RunToIdle(100);
  EXPECT_EQ(1, D().ended_count());
  EXPECT_EQ(1, scene_.tactic_voices);
  // The banner is queued on the applied path only, so its count has to move together with the
  // ended count.
  EXPECT_EQ(1, banners.count(0));
  banners.Close();
}

// ---- Messages, advice, effects and arrows --------------------------------------------

TEST_F(BattlePresentationDirectionsSteps, MessageAndAdviceAreReadInTheirFirstUpdate) {
  world_->state().m_commander_code = 0;
  // Ten bytes over the "Lord" of SetUp; the zeroed rest of the field still ends the name.
  std::memcpy(setup_.m_side_name[0], "1234567890", 10);
  D().RequestBattleDirection(kDirMessage, 6324, 0, 0);
  D().RequestBattleDirection(kDirAdvice, 6357, 1, 12);
  D().RequestBattleDirection(kDirAdvice, 6357, 0, 40);
  EXPECT_EQ(1, RunToIdle(100)) << "all three in one step";
  EXPECT_EQ((std::vector<int32_t>{6324}), scene_.messages);
  ASSERT_EQ(2u, scene_.advices.size());
  EXPECT_EQ(FormatAdviceName("1234567890"), scene_.advices[0].name);
  // Ten bytes are already too long for an advice name: nine are kept, then come the ellipsis and
  // the suffix.
  EXPECT_EQ("123456789" + std::string("…殿"_sj), scene_.advices[0].name);
  EXPECT_EQ(12, scene_.advices[0].face);
  EXPECT_EQ("(bound)", scene_.advices[1].name) << "name mode 0 binds the advisor";
  EXPECT_EQ(0, scene_.dims) << "every dim ended";
  EXPECT_EQ(3, D().ended_count());
}

TEST_F(BattlePresentationDirectionsSteps, EffectRunsItsDurationOrUntilItsAnimationEnds) {
  // Field point (map units) for 300 ms.
  D().Request(kDirEffect, 0, 7, 100, 200);
  EXPECT_EQ(1, RunToIdle(100)) << "duration 0";
  ASSERT_EQ(1u, scene_.effects.size());
  // The request gives map units, while the scene's FieldToView drops ten bits. {100, 200} comes
  // out only if the direction scales the point up by 1024 first.
  EXPECT_EQ((IntPoint{100, 200}), scene_.effects[0].at) << "a field point in map units";
  // Through the values block: kind, x, y, screen flag, loop, wait, duration.
  const int32_t values[8] = {9, 50, 60, 1, 1, 1, 0, 0};
  hooks_.stage.Start(kDirEffect, values, 0);
  EXPECT_EQ(1, hooks_.stage.Update(100));
  ASSERT_EQ(2u, scene_.effects.size());
  EXPECT_EQ(9, scene_.effects[1].kind);
  EXPECT_EQ((IntPoint{50, 60}), scene_.effects[1].at);
  EXPECT_EQ(0, scene_.effects[1].loop) << "waiting for the end drops the loop";
  EXPECT_TRUE(scene_.camera.locked());
  // Nothing in the recording scene ends an effect by itself; the test plays the end of the
  // animation here.
  scene_.effects[1].active = false;
  EXPECT_EQ(0, hooks_.stage.Update(100));
  EXPECT_FALSE(scene_.camera.locked());
  // No animation to wait for: over at once.
  scene_.refuse_effects = true;
  hooks_.stage.Start(kDirEffect, values, 0);
  EXPECT_EQ(0, hooks_.stage.Update(100));
}

TEST_F(BattlePresentationDirectionsSteps, ArrowGridFieldArrowsAndTheBlock) {
  struct Cell {
    IntPoint at;
    int32_t kind;
  };
  // Nine cells decide which arrow is drawn. The last points pin the edges: at x 10 the row changes
  // between y 239 and 240, and in the top row x 852 and x 1279 belong to no cell and give -1.
  const Cell cells[] = {
      {{0, 0}, 39},      {{500, 10}, 32}, {{1000, 10}, 33}, {{10, 300}, 38},   {{640, 360}, 39},
      {{1200, 400}, 34}, {{10, 700}, 37}, {{500, 700}, 36}, {{1278, 719}, 35}, {{852, 10}, -1},
      {{1279, 10}, -1},  {{10, 239}, 39}, {{10, 240}, 38},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
    EXPECT_EQ(c.kind, CBtlDirectionEffectArrow::ArrowKindAt({kW, kH}, c.at));
  }
  // The landed request writes the block: one looping field arrow.
  D().RequestArrowAt(FieldPos{300 << 10, 200 << 10}, 400);
  Step(100);
  ASSERT_EQ(1u, scene_.effects.size());
  EXPECT_EQ((IntPoint{300, 200}), scene_.effects[0].at);
  EXPECT_EQ(1, scene_.effects[0].loop);
  EXPECT_EQ((std::vector<int32_t>{22}), scene_.flat_sounds);
  EXPECT_EQ(1, scene_.command_windows_shown);
  // The camera scrolls: the field arrow follows.
  scene_.scroll = {40, 30};
  Step(100);
  EXPECT_EQ((IntPoint{260, 170}), scene_.effects[0].at);
  // Two steps are already done, so two more make up the 400 ms.
  EXPECT_EQ(2, RunToIdle(100)) << "400 ms in all";
  EXPECT_FALSE(scene_.effects[0].active) << "stopped at the end";
  EXPECT_FALSE(scene_.camera.locked());

  // Both points absent: no arrow, the duration still runs.
  scene_ = RecordingDirectionScene{};
  // A block as constructed has no points, so only the duration is filled in.
  ArrowBlock none;
  none.duration_ms = 300;
  D().RequestArrowDirection(none);
  EXPECT_EQ(3, RunToIdle(100));
  EXPECT_TRUE(scene_.effects.empty());
  // A screen point and a field point, waiting for the end: loop dropped.
  ArrowBlock two;
  two.x0 = 100;
  two.y0 = 100;
  two.x1 = 700;
  two.y1 = 500;
  // The lowest bit makes the first point a screen point; the second stays a field point and goes
  // through the scene's projection.
  two.screen_mask = 1;
  two.loop = 1;
  two.wait_for_end = 1;
  D().RequestArrowDirection(two);
  Step(100);
  ASSERT_EQ(2u, scene_.effects.size());
  EXPECT_EQ(39, scene_.effects[0].kind);
  EXPECT_EQ(36, scene_.effects[1].kind) << "a field point of the bottom middle cell";
  EXPECT_EQ(0, scene_.effects[0].loop);
  // The arrows are ended one after the other, to show that the direction waits for both and not
  // for whichever stops first.
  scene_.effects[0].active = false;
  Step(100);
  EXPECT_TRUE(D().busy()) << "one arrow still plays";
  scene_.effects[1].active = false;
  Step(100);
  EXPECT_FALSE(D().busy());
}

// The tutorial's arrows at HUD windows: anchor codes resolved where the
// window stands when the arrow starts, with the code's signed offset, and
// again on every update (the windows laid out anew); an anchor that
// resolves to nothing shows no arrow.
TEST_F(BattlePresentationDirectionsSteps, ArrowsAtHudAnchorsFollowTheirWindows) {
  const int32_t row1 = CommandWindowAnchorId(0, kCommandAnchorRow1);
  scene_.anchors = {{kAdviceAnchorMiniMap, {1088, 498}}, {row1, {172, 597}}};
  ArrowBlock block;
  block.x0 = kAdviceAnchorMiniMap;
  // The offset packs two signed numbers into one value: the map's anchor {1088, 498} with (44, 29)
  // gives {1132, 527}, and the row's {172, 597} with (-20, -16) gives {152, 581}.
  block.y0 = AnchorOffset(44, 29);
  block.x1 = row1;
  block.y1 = AnchorOffset(-20, -16);
  // Both points are marked as anchors, so x holds an anchor id and y an offset, and neither is
  // read as a coordinate.
  block.screen_mask = kArrowPoint0Anchor | kArrowPoint1Anchor;
  block.duration_ms = 300;
  D().RequestArrowDirection(block);
  Step(100);
  ASSERT_EQ(2u, scene_.effects.size());
  EXPECT_EQ((IntPoint{1132, 527}), scene_.effects[0].at);
  EXPECT_EQ(35, scene_.effects[0].kind) << "the lower right cell";
  EXPECT_EQ((IntPoint{152, 581}), scene_.effects[1].at);
  EXPECT_EQ(37, scene_.effects[1].kind) << "the lower left cell";
  // Outside the 1280 by 720 screen on purpose: the arrow follows its window there and is not
  // clamped to the edge.
  scene_.anchors[kAdviceAnchorMiniMap] = {1700, 840};
  Step(100);
  EXPECT_EQ((IntPoint{1744, 869}), scene_.effects[0].at) << "the window moved";
  EXPECT_EQ((IntPoint{152, 581}), scene_.effects[1].at);
  RunToIdle(100);

  // A window not open: its arrow is left out, the other still plays.
  scene_ = RecordingDirectionScene{};
  block.x1 = kAdviceAnchorTotalInfo;
  block.y1 = AnchorOffset(0, 0);
  // The map's anchor is missing now, so the scene answers {-1, -1} for the first point. Its offset
  // of (44, 29) must not turn that into a real position, and the single effect belongs to the
  // second point.
  scene_.anchors = {{kAdviceAnchorTotalInfo, {12, 7}}};
  D().RequestArrowDirection(block);
  Step(100);
  ASSERT_EQ(1u, scene_.effects.size());
  EXPECT_EQ((IntPoint{12, 7}), scene_.effects[0].at);
  EXPECT_EQ(39, scene_.effects[0].kind);
}

// ---- Officer panel ----------------------------------------------------------------

TEST_F(BattlePresentationDirectionsSteps, OfficerPanelBuildsPlacesAndReleases) {
  OfficerPanel panel;
  panel.BuildForUnit(enemy_, &scene_);
  ASSERT_TRUE(panel.built());
  // These references point into the scene's vector and hold only until another picture is created,
  // so they are not used after `own` is built below.
  const auto& portrait = scene_.pictures[panel.portrait()];
  const auto& plate = scene_.pictures[panel.nameplate()];
  EXPECT_EQ(PictureKind::kPortrait, portrait.spec.kind);
  EXPECT_EQ((IntSize{360, 512}), portrait.size);
  EXPECT_EQ(0x58000, portrait.z);
  EXPECT_EQ(2287, plate.spec.id) << "the opponent's nameplate";
  EXPECT_EQ(134, plate.spec.group);
  ASSERT_EQ(2u, plate.texts.size());
  EXPECT_EQ(std::string("軍"_sj), plate.texts[0]) << "side 1 has no name in this setup";
  panel.Place(136);
  // The band at 136 is 448 high and the portrait 512, so y 72 = 136 + 448 - 512 puts both bottom
  // edges at 584. The nameplate hangs from the portrait's corner by (-35, +385).
  EXPECT_EQ((IntPoint{(kW - 360) / 2, 72}), scene_.pictures[panel.portrait()].at);
  EXPECT_EQ((IntPoint{(kW - 360) / 2 - 35, 72 + 385}), scene_.pictures[panel.nameplate()].at);
  panel.SetOpacity(99);
  panel.SetVisible(true);
  EXPECT_EQ(99, scene_.pictures[panel.nameplate()].opacity);
  EXPECT_TRUE(scene_.pictures[panel.portrait()].visible);
  panel.Release();
  EXPECT_FALSE(scene_.picture_alive);

  // The player's side with a 13-byte name, shortened in "%s軍".
  std::memcpy(setup_.m_side_name[0], "1234567890123", 13);
  OfficerPanel own;
  own.BuildForOfficer(0, &scene_, unit_->m_officer->m_officer_id, 3);
  ASSERT_TRUE(own.built());
  EXPECT_EQ(2286, scene_.pictures[own.nameplate()].spec.id);
  EXPECT_EQ("1234567890" + std::string("…軍"_sj), own.army_name());
  own.Release();

  // Without its pictures nothing is placed or faded, and release is safe.
  OfficerPanel refused;
  RecordingDirectionScene none;
  // The scene's setters assert on a dead handle, so a call that Place, SetOpacity or Release let
  // through to the scene would fail the test.
  none.refuse_pictures = true;
  refused.BuildForOfficer(0, &none, 1, 3);
  EXPECT_FALSE(refused.built());
  refused.Place(100);
  refused.SetOpacity(255);
  refused.Release();
  EXPECT_TRUE(none.pictures.empty());
}

// ---- Banners ------------------------------------------------------------------

using BattlePresentationTacticBanners = BattlePresentationDirectionsSteps;

TEST_F(BattlePresentationTacticBanners, SlideHoldAndQueuePerSide) {
  SenpouBannerQueue q;
  q.Open({kW, kH});
  ShowTacticBanner(&q, 0);
  ASSERT_EQ(1, q.count(0));
  const int32_t w = CBtlSimpleSenpouDirection::kSize.w;
  const int32_t margin = kH * 25 / 1000;
  // The margin is 720 * 25 / 1000 = 18, so the banner's top is 720 - 18 - 164 - 77 - 10 = 451. It
  // waits one full width to the left of the screen.
  EXPECT_EQ((IntRect{-w, kH - margin - 164 - 77 - 10, w, 77}), q.at(0, 0)->rect());
  q.Update(0);
  EXPECT_TRUE(q.at(0, 0)->visible());
  struct Row {
    uint32_t t;
    int32_t x;
  };
  // Slides in for 500 ms, holds to 3500 and slides out for 800. At 3500 the leaving formula gives
  // 0 as well, so the banner does not jump when the phase changes; at 4299 a width of w / 800 is
  // left on screen.
  const Row rows[] = {{0, -w},   {250, -w + 250 * w / 500},  {499, -w + 499 * w / 500},  {500, 0},
                      {3499, 0}, {3500, -w + 800 * w / 800}, {3900, -w + 400 * w / 800}, {4299, -w + w / 800}};
  uint32_t t = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.t);
    // The rows hold absolute times while Update takes the time since the last call, hence the
    // difference.
    q.Update(r.t - t);
    t = r.t;
    EXPECT_EQ(r.x, q.at(0, 0)->rect().x);
    EXPECT_TRUE(q.at(0, 0)->visible());
  }
  q.Update(1);
  EXPECT_EQ(CBtlSimpleDirectionBase::kFinished, q.at(0, 0)->state());
  EXPECT_FALSE(q.at(0, 0)->visible());
  // A finished banner stays in the queue, invisible, until the update after the one that finished
  // it; even one of 0 ms removes it.
  q.Update(0);
  EXPECT_EQ(0, q.count(0)) << "removed";

  // The same side twice: the first goes at the next frame, the second
  // slides in; the other side shows beside it.
  ShowTacticBanner(&q, 0);
  q.Update(100);
  ShowTacticBanner(&q, 0);
  ShowTacticBanner(&q, 16);
  // The push marks the older banner at once, but the next update removes it, so for that moment
  // both are in the queue.
  EXPECT_EQ(CBtlSimpleDirectionBase::kToRemove, q.at(0, 0)->state());
  q.Update(100);
  EXPECT_EQ(1, q.count(0));
  EXPECT_EQ(CBtlSimpleDirectionBase::kPlaying, q.at(0, 0)->state());
  EXPECT_EQ(CBtlSimpleDirectionBase::kPlaying, q.at(1, 0)->state());
  // The first update of a banner only starts it, so its 100 ms do not move it and the next 250
  // give exactly half of the slide.
  EXPECT_EQ(kW, q.at(1, 0)->rect().x) << "the opponent's enters from the right";
  q.Update(250);
  EXPECT_EQ(kW - 250 * w / 500, q.at(1, 0)->rect().x);
  EXPECT_EQ(margin + 122, q.at(1, 0)->rect().y);

  // The 101st drops the oldest.
  for (int i = 0; i < 100; ++i) q.PushTactic(0, 0);
  EXPECT_EQ(100, q.count(0));
  const CBtlSimpleSenpouDirection* second = q.at(0, 1);
  q.PushTactic(0, 0);
  EXPECT_EQ(100, q.count(0));
  // The same object has to move up to the front, which shows that the oldest entry was dropped and
  // the others were kept as they are.
  EXPECT_EQ(second, q.at(0, 0));
  q.Close();
  EXPECT_EQ(0, q.count(0));
  // A closed queue takes nothing.
  ShowTacticBanner(&q, 0);
  EXPECT_EQ(0, q.count(0));
}

// ---- Secret plan's value ------------------------------------------------------

TEST_F(BattlePresentationDirectionsSteps, PlanValueGrowsWithSkilledOfficersOnlyWhenPositive) {
  const int32_t plan = SamplePlan();
  ASSERT_GE(plan, 0);
  uint8_t* record = GetHisaku(plan)->record();
  // The record belongs to the loaded game data and not to this test's world, so the old value is
  // kept and written back at the end.
  const int32_t saved = gamedata::Bits<88, 9, 28, true>::Get(record);
  // Both units of the side have the skill, the second one is not the
  // commander's first.
  entries_[0]->m_skill[18] = 1;
  // The second unit's wits come from its own entry and are added to the first one's, so the case
  // also shows that the whole side counts.
  BtlSetupOfficer& skilled = Entry(0, 3000);
  skilled.m_skill[18] = 1;
  skilled.m_intelligence = 80;
  Make(1, skilled);
  const int32_t wits = unit_->GetIntelligence() + world_->units().GetUnit(1)->GetIntelligence();
  struct Case {
    int32_t base;
    int32_t duration;
  };
  // Each point of wits adds 10: with a sum of 150, a base of 40 would become 40 + 150 * 1000 / 100
  // = 1540. Bases of 0 and below stay as they are, so the skill never turns a plan without
  // duration into one that has it.
  const Case cases[] = {{40, 40 + wits * 1000 / 100}, {0, 0}, {-30, -30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base);
    gamedata::Bits<88, 9, 28, true>::Set(record, c.base);
    // Emptied for each case, so the value read below was written by this request.
    world_->state().m_plans[0] = SecretPlanSlot{};
    D().Request(kDirSecretPlan, 1, 0, plan, 0);
    RunToIdle(100);
    EXPECT_EQ(c.duration, world_->state().m_plans[0].m_plan_duration);
  }
  gamedata::Bits<88, 9, 28, true>::Set(record, saved);
}

}  // namespace
}  // namespace battle::test
