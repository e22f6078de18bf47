// Input changes the battle only through commands: a session of 200 pointer
// events on a shown practice battle (drag selections, right-click orders,
// clicks) ends on the digest that the same battle, shown the same way but
// with no input, gives when fed the session's commands as script lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "battle/headless/runner.h"
#include "battle/presentation/input/scene_input.h"
#include "battle/replay.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "graphics/view/view_event.h"
#include "platform/window_state.h"
#include "tests/battle/presentation/support/shown_battle.h"

namespace battle::test {
namespace {

constexpr int kSessionEvents = 200;

class BattlePresentationInputReplay : public ShownBattleTest {
 protected:
  static BtlSetup Record() {
    BtlSetup r = PairRecord();
    r.m_battle_mode = 5;
    r.m_map_no = 46;
    return r;
  }
  static headless::Script ScriptWith(const std::string& lines) {
    headless::Script script;
    std::string error;
    EXPECT_TRUE(
        headless::ParseScript("setup six.btlsetup\nmode 5\ncommander 0\nmax-steps 900\n" + lines, &script, &error))
        << error;
    return script;
  }
  ScopedAppActive active_;
};

// The session's events in cycles of ten: a click at h near one of the
// player's units (its headquarters' camp, or the unit itself), a right
// click at c (ordering the selection there), a drag from a to b and a
// right click at d; the points from a fixed sequence.
class Session {
 public:
  // One event into the scene's input; false once all are sent. `units`
  // are the player's units' leaders on screen.
  bool Next(SceneInput* input, const std::vector<IntPoint>& units) {
    if (sent_ >= kSessionEvents) return false;
    if (sent_ % 10 == 0) {
      const IntPoint u = units.empty() ? IntPoint{640, 360} : units[static_cast<size_t>(Draw(0, 99)) % units.size()];
      h_ = {u.x + Draw(-6, 6), u.y + Draw(-6, 6)};
      c_ = {Draw(0, 1279), Draw(0, 719)};
      a_ = {Draw(0, 400), Draw(0, 250)};
      b_ = {a_.x + Draw(600, 860), a_.y + Draw(350, 460)};
      d_ = {Draw(0, 1279), Draw(0, 719)};
    }
    static constexpr int32_t kTypes[10] = {
        kBattleEventMove, kBattleEventLeftDown, kBattleEventLeftUp, kBattleEventMove,   kBattleEventRightUp,
        kBattleEventMove, kBattleEventLeftDown, kBattleEventMove,   kBattleEventLeftUp, kBattleEventRightUp};
    const int k = sent_ % 10;
    const IntPoint at[10] = {h_, h_, h_, c_, c_, a_, a_, b_, b_, d_};
    ViewEvent e;
    e.m_type = kTypes[k];
    e.m_x = at[k].x;
    e.m_y = at[k].y;
    input->OnEvent(e);
    ++sent_;
    return true;
  }
  int sent() const { return sent_; }

 private:
  int32_t Draw(int32_t lo, int32_t hi) {
    seed_ = seed_ * 1103515245u + 12345u;
    return lo + static_cast<int32_t>((seed_ >> 8) % static_cast<uint32_t>(hi - lo + 1));
  }
  uint32_t seed_ = 46;
  int sent_ = 0;
  IntPoint h_{}, c_{}, a_{}, b_{}, d_{};
};

TEST_F(BattlePresentationInputReplay, SessionGivesTheDigestOfItsCommands) {
  BattleScene scene(&second_, &third_, 1280, 720);
  headless::RunOptions options;
  options.presentation = &scene;
  options.watched = true;
  Session session;
  int32_t most_selected = 0;
  options.after_frame = [&](BattleWorld& world) {
    BattleInput* input = scene.input().input();
    if (input == nullptr || input->IsPointerInputBlocked()) return;
    std::vector<IntPoint> units;
    for (int slot = 0; slot < 16; ++slot) {
      const CUnitFormation* u = world.units().GetUnit(slot);
      IntPoint p{};
      if (u != nullptr && scene.input().LeaderOnScreen(*u, &p)) units.push_back(p);
    }
    for (int i = 0; i < 2; ++i) session.Next(&scene.input(), units);
    most_selected = std::max(most_selected, std::popcount(input->pointer().SelectedMask()));
  };
  const headless::RunResult played = headless::RunSingle(ScriptWith(""), Record(), options);
  ASSERT_TRUE(played.opened);
  EXPECT_EQ(kSessionEvents, session.Next(&scene.input(), {}) ? -1 : session.sent()) << "the whole session went in";
  ReplayData replay;
  ASSERT_TRUE(ReadReplayFile(played.replay.data(), played.replay.size(), &replay));
  std::string lines, error;
  ASSERT_TRUE(headless::RecordedCommandLines(replay, &lines, &error)) << error;
  EXPECT_GE(most_selected, 1) << "the session selected units";
  ASSERT_GE(replay.write_index[0][0], 5) << "the session ordered side 0's units\n" << lines;
  EXPECT_EQ(0, replay.write_index[0][1] + replay.write_index[1][1]) << "nothing for the other side";

  headless::RunOptions quiet;
  quiet.presentation = &scene;
  quiet.watched = true;
  const headless::RunResult fed = headless::RunSingle(ScriptWith(lines), Record(), quiet);
  ASSERT_TRUE(fed.opened);
  EXPECT_EQ(played.end_step, fed.end_step);
  EXPECT_EQ(played.last_digest, fed.last_digest) << lines;
  // Without the commands the battle goes otherwise: the session's input
  // reached it through them alone.
  EXPECT_NE(played.last_digest, headless::RunSingle(ScriptWith(""), Record(), quiet).last_digest);
}

}  // namespace
}  // namespace battle::test
