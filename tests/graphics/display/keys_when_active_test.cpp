// The key and left-button queries that answer only while the game window is
// active.
#include <gtest/gtest.h>

#include "graphics/display/keys.h"
#include "platform/display_backend.h"
#include "platform/input/key_state.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/input/input_script.h"

namespace orvex::test {
namespace {

TEST(KeysWhenActive, AnswerOnlyWhileTheWindowIsActive) {
  InputTestEnv env;
  struct Row {
    bool held;
    int active;
    int expected;
  };
  // All four combinations of held and active are listed, and 1 is expected just where both hold.
  const Row table[] = {{true, 1, 1}, {true, 0, 0}, {false, 1, 0}, {false, 0, 0}};
  const int saved = g_app_active;
  for (const Row& r : table) {
    g_app_active = r.active;
    env.display().SetMouse(10, 10, r.held ? platform::ButtonBit(platform::kButtonLeft) : 0);
    EXPECT_EQ(IsLeftButtonDown(), r.expected) << r.held << " " << r.active;
    platform::KeyState::Set('A', r.held);
    // IsKeyDownWhenActive reports a held key as a negative value, so the sign is turned into 0 or
    // 1 to share the column with IsLeftButtonDown.
    EXPECT_EQ(IsKeyDownWhenActive('A') < 0 ? 1 : 0, r.expected) << r.held << " " << r.active;
    platform::KeyState::Set('A', false);
  }
  env.display().SetMouse(10, 10, 0);
  // The flag is a global that outlives env, so the value found at the start is put back.
  g_app_active = saved;
}

}  // namespace
}  // namespace orvex::test
