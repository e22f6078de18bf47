// The shell's battle interface: message texts into the message window, the
// questions into the yes/no window with the player's answer, the popups'
// remembered position forgotten at a battle's open and close, and the
// held-input test.
#include "app/battle_ui.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "platform/display_backend.h"
#include "platform/input/key_state.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/data/messages/message_test_support.h"
#include "tests/support/doubles/doubles.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/yes_no_window.h"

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

// The battle cursors go to the shell's: index 0 is the arrow (129), 2 the
// cursor 134; an index outside 0..5 leaves the cursor as it was.
TEST_F(ShellBattleUiTest, BattleCursorsAreTheShells) {
  const int before = g_current_cursor;
  ui_.SetBattleCursor(2);
  EXPECT_EQ(134, g_current_cursor);
  ui_.SetBattleCursor(0);
  EXPECT_EQ(129, g_current_cursor);
  ui_.SetBattleCursor(6);
  EXPECT_EQ(129, g_current_cursor);
  g_current_cursor = before;
}

// The player at the keyboard: a bare display manager holds the input root,
// and each pumped frame presses `key` while the yes/no window holds it (the
// first press after the loop opens is discarded, as the router does).
class KeyAtQuestion {
 public:
  explicit KeyAtQuestion(int key) {
    key_ = key;
    presses_ = 0;
    manager_->m_screen_w = 1280;
    manager_->m_screen_h = 720;
    g_p_display_manager = manager_.get();
    SetFramePumpHook([] {
      COrvexDisplayManager* dm = g_p_display_manager;
      CView* root = dm->m_p_modal_root;
      if (root != nullptr && root->m_id == kYesNoWindowId) {
        ++presses_;
        dm->RouteInput(platform::WM_KEYDOWN, static_cast<uintptr_t>(key_), 0);
      }
      dm->m_input_flags &= ~kInputFlagDiscard;
      return presses_ > 10 ? 1 : 0;
    });
  }
  ~KeyAtQuestion() {
    SetFramePumpHook(nullptr);
    g_p_display_manager = nullptr;
  }
  KeyAtQuestion(const KeyAtQuestion&) = delete;
  KeyAtQuestion& operator=(const KeyAtQuestion&) = delete;
  static int presses() { return presses_; }

 private:
  static inline int key_ = 0;
  static inline int presses_ = 0;
  std::unique_ptr<COrvexDisplayManager> manager_ = std::make_unique<COrvexDisplayManager>();
};

TEST_F(ShellBattleUiTest, TheYesNoWindowAnswersForThePlayer) {
  WriteSource("@6196\nretreat now?\n");
  ASSERT_NE(Create(), nullptr);
  struct Case {
    int key;
    int answer;
    const char* sound;
  };
  for (const Case& c : {Case{'Y', 1, "PlaySoundEffect 1"}, Case{'N', 0, "PlaySoundEffect 3"}}) {
    ResetDoubles();
    WindowTap tap;
    KeyAtQuestion player(c.key);
    EXPECT_EQ(ui_.AskYesNo(6196), c.answer) << static_cast<char>(c.key);
    EXPECT_EQ(tap.shown, (std::vector<std::string>{"ask retreat now?"}));
    EXPECT_EQ(KeyAtQuestion::presses(), 2) << "the discarded first press, then the answer";
    EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}), (std::vector<std::string>{c.sound}));
  }
}

TEST_F(ShellBattleUiTest, ABattleOpenOrCloseForgetsWhereThePopupsWereLeft) {
  using Call = void (ShellBattleUi::*)();
  for (const Call call : {&ShellBattleUi::BattleOpened, &ShellBattleUi::BattleClosed}) {
    RememberPopupPosition({10, 20});
    (ui_.*call)();
    EXPECT_EQ(RememberedPopupPosition(), (IntPoint{-1, -1}));
  }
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
