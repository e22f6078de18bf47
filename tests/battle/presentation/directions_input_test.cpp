// Keys and clicks while a cut-in plays: the sample siege shown headless at
// 1280 x 720, a capture requested once its opening is over, and Escape, a
// click and a drag over the field routed through the display as the window
// brings them. The capture plays its full time, the camera stays and no
// unit is selected; the battle is where the same siege without the input
// is. Once the directions are over the same input moves the camera to the
// headquarters and selects.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "battle/digest.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/presentation/input/battle_input.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/state.h"
#include "battle/world.h"
#include "platform/window_state.h"
#include "tests/battle/presentation/support/shown_battle.h"
#include "tests/battle/presentation/support/siege_frames.h"

namespace battle::test {
namespace {

// What one play of the siege showed of its capture and of the input after.
struct CapturePlay {
  int frames = 0;               // frames on which the capture played
  uint32_t last_clock = 0;      // the capture's clock on the last of them
  MeshPoint camera_at_start{};  // the camera's centre when it started
  MeshPoint camera_at_end{};    // ... on the first frame after it
  bool selected_during = false;
  int32_t step_after = -1;  // the battle's step on the first frame after it
  uint64_t sim_after = 0;   // and its sim digest
  int32_t move_after_escape = -1;
  bool selected_after = false;
};

std::pair<int32_t, int32_t> Xy(MeshPoint p) { return {p.x, p.y}; }

class BattlePresentationDirectionsInput : public ::testing::Test {
 protected:
  // Plays the siege with a capture of the player's second unit requested
  // after the opening; with `input`, Escape, a click and a drag 500 ms into
  // the capture, and the same once the directions are over.
  CapturePlay Play(bool input) {
    SiegeFrames siege;
    EXPECT_TRUE(siege.Start(12));
    BattleScene& scene = siege.scene();
    orvex::test::InputScript& keys = siege.harness().script();
    CapturePlay out;
    bool requested = false, pressed = false, after = false;
    const auto press = [&] {
      keys.KeyDown(kVkEscape).KeyUp(kVkEscape);
      keys.Click(640, 300);
      keys.MoveTo(40, 120).LeftDown().MoveTo(640, 360).MoveTo(1240, 600).LeftUp();
    };
    const auto any_selected = [&] {
      BattleInput* in = scene.input().input();
      return in != nullptr && in->pointer().SelectedMask() != 0;
    };
    const auto after_frame = [&](BattleWorld& world) {
      const CBtlDirectionBase* playing = scene.direction_stage().playing();
      if (!requested && playing == nullptr && world.state().m_step >= 1) {
        requested = true;
        const int32_t side = GetPlayerSide(world.state());
        world.directions().RequestBattleDirection(kDirCapture, side * 16 + 1, 0, 0);
        return;
      }
      if (!requested || after) return;
      if (playing != nullptr && playing->kind() == kDirCapture) {
        if (out.frames++ == 0) out.camera_at_start = scene.camera().centre();
        out.last_clock = playing->clock();
        if (input && !pressed && playing->clock() >= 500) {
          pressed = true;
          press();
        }
        out.selected_during = out.selected_during || any_selected();
        return;
      }
      if (out.frames == 0 || playing != nullptr || world.directions().busy()) return;
      after = true;
      out.camera_at_end = scene.camera().centre();
      out.step_after = world.state().m_step;
      DigestWriter w;
      world.WriteState(w);
      out.sim_after = w.Digest(StateSection::kSim);
      if (!input) return;
      press();
      out.move_after_escape = scene.camera().move().kind;
      out.selected_after = any_selected();
    };
    EXPECT_TRUE(siege.Run(after_frame));
    EXPECT_TRUE(pressed || !input);
    return out;
  }

  ScopedAppActive active_;
};

TEST_F(BattlePresentationDirectionsInput, EscapeAndClicksDuringACaptureChangeNothing) {
  const CapturePlay plain = Play(false);
  const CapturePlay pressed = Play(true);
  // The capture's 3280 ms in the battle's 100 ms frames, both times.
  EXPECT_EQ(33, plain.frames);
  EXPECT_EQ(plain.frames, pressed.frames);
  EXPECT_EQ(plain.last_clock, pressed.last_clock);
  EXPECT_EQ(Xy(plain.camera_at_start), Xy(pressed.camera_at_start));
  EXPECT_EQ(Xy(plain.camera_at_end), Xy(pressed.camera_at_end)) << "Escape moved no camera";
  EXPECT_FALSE(pressed.selected_during);
  EXPECT_EQ(plain.step_after, pressed.step_after);
  EXPECT_EQ(plain.sim_after, pressed.sim_after);
  // Afterwards the same keys and clicks reach the battle.
  EXPECT_EQ(0, pressed.move_after_escape) << "Escape glides to the headquarters";
  EXPECT_TRUE(pressed.selected_after) << "the drag selects";
}

}  // namespace
}  // namespace battle::test
