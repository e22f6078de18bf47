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
#include "foundation/hvgl/memory_pools.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_edit.h"
#include "frontend/config/config_view.h"
#include "frontend/menu/menu_background.h"
#include "graphics/blit_interface/surface.h"
#include "ui/widgets/caption_button.h"
#include "graphics/display/display_manager.h"
#include "platform/display_backend.h"
#include "platform/input/key_state.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/data/messages/message_test_support.h"
#include "tests/support/doubles/doubles.h"
#include "tests/frontend/support/general_pool_test.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/yes_no_window.h"

namespace orvex::test {
namespace {

class ShellBattleUiTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    ResetDoubles();
    // The loop's missing-pump line is written once a process: each test
    // starts as the first to meet it.
    InitModalState();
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
  // The loop's own line for the missing pump, and no stand-in's.
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"modal loop without a frame pump\n"}));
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

// The battle's function menu reaches the front end through the shell: the
// real settings dialog (kind 1) and the menus' background.
class ShellBattleUiFrontEnd : public GeneralPoolTest {
 protected:
  ShellBattleUiFrontEnd() : GeneralPoolTest(24 << 20) {}
  void SetUp() override {
    GeneralPoolTest::SetUp();
    if (HasFatalFailure()) return;
    g_config_edit_manager = CConfigEditManager();
  }
  void TearDown() override {
    GeneralPoolTest::TearDown();
    g_config_edit_manager = CConfigEditManager();
  }
  static CStartupConfigurationDlg* Open() {
    return dynamic_cast<CStartupConfigurationDlg*>(g_p_display_manager->m_p_modal_root);
  }
  void ClickView(const CView* v) {
    const IntPoint a = v->GetAbsolutePos();
    h_->script().Click(a.x + v->m_w / 2, a.y + v->m_h / 2);
  }
  ShellBattleUi ui_;
};

TEST_F(ShellBattleUiFrontEnd, TheSettingsDialogAnswersWithTheChosenMode) {
  // Cancel: 0, the battle's record untouched.
  int f = h_->frames();
  h_->QuitAt(f + 200);
  bool opened = false;
  h_->At(f + 2, [&] {
    opened = Open() != nullptr && Open()->m_p_config_view != nullptr;
    if (Open() != nullptr) ClickView(Open()->m_p_cancel);
  });
  battle::ChosenDisplayMode out{7, 8, 9, 10};
  EXPECT_EQ(ui_.RunSettingsDialog(&out), 0);
  EXPECT_TRUE(opened) << "the settings dialog ran";
  EXPECT_EQ((std::vector<int>{out.full_screen, out.width, out.height, out.changed}), (std::vector<int>{7, 8, 9, 10}));

  // A mode chosen in the dialog: 1 with the mode and its changed flag.
  f = h_->frames();
  h_->QuitAt(f + 200);
  h_->At(f + 2, [] {
    g_config_edit_manager.m_full_screen = 0;
    g_config_edit_manager.m_window_width = 1024;
    g_config_edit_manager.m_window_height = 576;
    g_config_edit_manager.m_display_mode_changed = 1;
  });
  h_->At(f + 3, [this] {
    if (Open() != nullptr) ClickView(Open()->m_p_ok);
  });
  EXPECT_EQ(ui_.RunSettingsDialog(&out), 1);
  EXPECT_EQ((std::vector<int>{out.full_screen, out.width, out.height, out.changed}),
            (std::vector<int>{0, 1024, 576, 1}));
}

TEST_F(ShellBattleUiFrontEnd, TheMenuBackgroundIsMadeAgainWhilePresent) {
  ui_.RebuildMenuBackground();
  EXPECT_EQ(g_menu_background_present, 0) << "nothing made while absent";
  EXPECT_EQ(g_menu_background_surface.m_pixels, nullptr);
  CreateMenuBackground();
  ASSERT_EQ(g_menu_background_present, 1);
  const auto drawn = [] {
    const COrvexSurface& s = g_menu_background_surface;
    if (s.m_pixels == nullptr) return false;
    for (int y = 0; y < s.m_height; ++y)
      for (int x = 0; x < s.m_width; ++x)
        if (s.m_pixels[static_cast<ptrdiff_t>(y) * s.m_pitch + x] != 0) return true;
    return false;
  };
  ASSERT_TRUE(drawn());
  g_menu_background_surface.Clear();
  ASSERT_FALSE(drawn());
  ui_.RebuildMenuBackground();
  EXPECT_EQ(g_menu_background_present, 1);
  EXPECT_TRUE(drawn()) << "the picture drawn again";
  EXPECT_EQ(g_menu_background_sprite.m_blit.m_p_source, &g_menu_background_surface);
}

}  // namespace
}  // namespace orvex::test
