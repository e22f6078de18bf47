// The shell's battle interface: message texts into the message window, the
// questions into the yes/no window, and the held-input test.
#include "app/battle_ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display_backend.h"
#include "platform/input/key_state.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/data/messages/message_test_support.h"
#include "tests/support/doubles/doubles.h"
#include "ui/widgets/message_window.h"

namespace orvex::test {
namespace {

class ShellBattleUiTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    ResetDoubles();
  }
  void TearDown() override {
    g_window_active = 0;
    platform::KeyState::Reset();
    ResetDoubles();
    MessageTest::TearDown();
  }
  ShellBattleUi ui_;
};

// What the message window was asked to show, through its test hook.
class WindowTap {
 public:
  WindowTap() {
    SetMessageWindowTapForTesting(
        [this](const char* kind, const char* text) { shown.push_back(std::string(kind) + " " + text); });
  }
  ~WindowTap() { SetMessageWindowTapForTesting(nullptr); }
  std::vector<std::string> shown;
};

TEST_F(ShellBattleUiTest, MessagesGoToTheMessageWindowAsTheirTexts) {
  WriteSource("@6121\nout of step\n\n@6127\nwaiting for the result\n");
  ASSERT_NE(Create(), nullptr);
  WindowTap tap;
  ui_.ShowMessage(6121, 1);
  ui_.ShowMessage(6127, 0);
  ui_.ShowMessageText("ready-made");
  EXPECT_EQ(tap.shown,
            (std::vector<std::string>{"text out of step", "text waiting for the result", "text ready-made"}));
}

TEST_F(ShellBattleUiTest, QuestionsGoToTheYesNoWindowWithTheirTexts) {
  WriteSource("@6196\nretreat now?\n");
  ASSERT_NE(Create(), nullptr);
  WindowTap tap;
  // No frame pump runs here: the question's loop ends at once, answered no.
  EXPECT_EQ(ui_.AskYesNo(6196), 0);
  EXPECT_EQ(tap.shown, (std::vector<std::string>{"ask retreat now?"}));
  EXPECT_TRUE(TakeLog().empty()) << "no stand-in log line";
}

TEST_F(ShellBattleUiTest, InputIsHeldOnlyInTheActiveWindow) {
  platform::FakeDisplay display;
  struct Case {
    const char* name;
    int active;
    uint32_t buttons;
    int key;  // 0: none
    int held;
  };
  const uint32_t left = platform::ButtonBit(platform::kButtonLeft);
  const uint32_t right = platform::ButtonBit(platform::kButtonRight);
  const uint32_t middle = platform::ButtonBit(platform::kButtonMiddle);
  const Case cases[] = {
      {"nothing down", 1, 0, 0, 0},
      {"left button", 1, left, 0, 1},
      {"right button", 1, right, 0, 1},
      {"middle button only", 1, middle, 0, 0},
      {"left button, window inactive", 0, left, 0, 0},
      {"space", 1, 0, 32, 1},
      {"key 165", 1, 0, 165, 1},
      {"key 31", 1, 0, 31, 0},
      {"key 166", 1, 0, 166, 0},
      {"space, window inactive", 0, 0, 32, 0},
  };
  for (const Case& c : cases) {
    platform::KeyState::Reset();
    g_window_active = c.active;
    display.SetMouse(10, 10, c.buttons);
    if (c.key != 0) platform::SetKeyForTesting(c.key, true);
    EXPECT_EQ(ui_.IsInputHeld(), c.held) << c.name;
    EXPECT_EQ(ui_.IsInputHeld(), c.held) << c.name << ", asked again";
  }
}

}  // namespace
}  // namespace orvex::test
