// The option menu and the book page over the UI harness at 1920 x 1080: the
// fades and the clicks they ignore, and the book page's link.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "data/resources/game_config.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_view.h"
#include "frontend/config/screen_modes.h"
#include "frontend/menu/option_menu.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/frontend/frontend_dialog_test.h"
#include "tests/support/ui/harness_test.h"
#include "ui/help/help_dialog.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"

namespace orvex::test {
namespace {

// Drives the startup dialogs through real clicks at widget centres and checks what they store,
// open and return. Each test schedules callbacks at frame numbers counted from F(0) and then makes
// a run call that blocks until the dialog ends, so the callbacks must be set up first. They copy
// what they see into locals, which the checks after the run compare. Where the run function builds
// the dialog itself, callbacks find it as the display manager's modal root. QuitAt bounds a run
// whose clicks fail to close the dialog.
IntPoint Centre(const CView* v) {
  const IntPoint a = v->GetAbsolutePos();
  return {a.x + v->m_w / 2, a.y + v->m_h / 2};
}

class OptionMenu : public FrontendDialogTest {
 protected:
  void SetUp() override {
    FrontendDialogTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the failure has to be
    // tested here before going on.
    if (HasFatalFailure()) return;
    // Starts from a fresh manager, because one test sets its m_display_mode_changed and that must
    // not leak into the next.
    g_config_edit_manager = CConfigEditManager();
  }
  void TearDown() override { ResetGameConfig(); }

  // Accepts every resolution and applies none, so a mode change can run its course without
  // touching a real display.
  class AllModes : public ScreenModes {
   public:
    bool IsAllowedResolution(int, int) override { return true; }
    int WindowSizeFitsDisplay(int, int) override { return 1; }
    const char* SelectedMonitorName() override { return nullptr; }
    void ApplyScreenSettings(int, int, int) override {}
  } modes_;

  // The position is read at the time of the call, so the widget must already be built; tests
  // therefore call this from frame callbacks.
  void Click(const CView* v) {
    const IntPoint c = Centre(v);
    h_->script().Click(c.x, c.y);
  }
  void Create(CStartupOptionDialog* d) {
    d->Create(FullWindow(16, 0x10000));
    d->m_dialog_flags = kStartupCancelButton | kStartupDecorationSprite | kStartupHelpButton;
  }
};

// Clicks land at three moments: frame 3 in the fade-in, frame 30 when the menu is opaque, and
// frame 32 in the fade-out. Only the middle one may be stored.
TEST_F(OptionMenu, ClicksDuringTheFadesAreIgnoredAndTheBackPanelFadesOnlyOnTheWayOut) {
  CStartupOptionDialog d;
  EXPECT_EQ(d.m_help_topic, kOptionHelpTopic);
  Create(&d);
  const int f = F(0);
  h_->QuitAt(f + 200);
  struct Seen {
    // -2 differs from the -1 the dialog holds while nothing is chosen, so a callback that never
    // ran fails the check.
    int32_t choice = -2;
    int front = -1, back = -1;
  } fading_in, faded_in, fading_out;
  const auto see = [&](Seen* s) {
    s->choice = d.m_option_choice;
    s->front = d.m_p_option_view->m_p_front_panel->m_blit.m_opacity;
    s->back = d.m_p_option_view->m_p_back_panel->m_blit.m_opacity;
  };
  h_->At(f + 3, [&] { Click(d.m_p_option_view->m_buttons[kOptionBook]); });
  h_->At(f + 5, [&] { see(&fading_in); });
  h_->At(f + 30, [&] {
    see(&faded_in);
    Click(d.m_p_option_view->m_buttons[kOptionSettings]);
  });
  h_->At(f + 32, [&] {
    Click(d.m_p_option_view->m_buttons[kOptionBook]);  // during the fade-out
  });
  h_->At(f + 33, [&] { see(&fading_out); });
  EXPECT_EQ(d.Run(), 1);
  EXPECT_EQ(fading_in.choice, -1) << "a click during the fade-in is not taken";
  EXPECT_LT(fading_in.front, 255);
  EXPECT_EQ(fading_in.back, 255) << "the back panel stays opaque while fading in";
  EXPECT_EQ(faded_in.choice, -1);
  EXPECT_EQ(faded_in.front, 255);
  EXPECT_EQ(fading_out.choice, kOptionSettings) << "the stored choice never changes";
  EXPECT_LT(fading_out.back, 255) << "the back panel fades on the way out";
  EXPECT_EQ(d.m_option_choice, kOptionSettings);
}

// The menu's help button opens the help browser at the menu's own topic:
// the creation values name no context help, which must not take it away.
TEST_F(OptionMenu, HelpButtonOpensTheMenusTopic) {
  const int f = F(0);
  h_->QuitAt(f + 200);
  // The cast gives null while another dialog, such as the help browser, is the modal root. The
  // callback at frame 80 thus also proves that closing help brought the menu back.
  const auto menu = [] { return dynamic_cast<CStartupOptionDialog*>(g_p_display_manager->m_p_modal_root); };
  int32_t topic = -1;
  h_->At(f + 40, [&] {
    ASSERT_NE(menu(), nullptr);
    ASSERT_NE(menu()->m_p_help, nullptr);
    Click(menu()->m_p_help);
  });
  h_->At(f + 60, [&] {
    auto* help = dynamic_cast<CHelpDlg*>(g_p_display_manager->m_p_modal_root);
    ASSERT_NE(help, nullptr) << "the help button opened no browser";
    topic = help->m_topic;
    help->OnCancel();
  });
  h_->At(f + 80, [&] {
    ASSERT_NE(menu(), nullptr);
    menu()->OnCancel();
  });
  EXPECT_EQ(RunOptionMenuOnce(-1), -1);
  EXPECT_EQ(topic, kOptionHelpTopic);
}

TEST_F(OptionMenu, BookPageLinkOpensTheBookAddressAndThePageStaysOpen) {
  TempTree tree;
  const std::string out = tree.Path("argv.bin");
  // The script writes every argument followed by a NUL byte, so the file shows where each ends:
  // one argument leaves one NUL, two leave two.
  const std::string recorder = tree.WriteFile(
      "bin/recorder", "#!/bin/sh\n{ for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > '" + out + "'\n");
  chmod(recorder.c_str(), 0755);
  ScopedEnv opener("ORVEX_URL_OPENER", recorder);

  const int f = F(0);
  h_->QuitAt(f + 200);
  bool open_after_link = false;
  const auto page = [] { return dynamic_cast<CStartupQuillmarchDialog*>(g_p_display_manager->m_p_modal_root); };
  h_->At(f + 3, [&] { Click(page()->m_p_link); });
  h_->At(f + 20, [&] {
    // Had the link closed the page, the modal root would no longer be this dialog and the cast
    // would give null.
    open_after_link = page() != nullptr;
    if (open_after_link) Click(page()->m_p_cancel);
  });
  EXPECT_EQ(RunQuillmarchPage(), 5);
  EXPECT_TRUE(open_after_link);
  // The opener may still be writing when the page returns, so its file is waited for, up to 200 x
  // 10 ms = 2 seconds.
  for (int i = 0; i < 200 && !tree.Exists("argv.bin"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string argv = tree.ReadFile("argv.bin");
  // The NUL is added as a one-character string, since appending the literal "\0" would add
  // nothing.
  EXPECT_EQ(argv, BookPageAddress() + std::string(1, '\0')) << "exactly one argument";
  EXPECT_EQ(BookPageAddress().rfind("file://", 0), 0u);
  EXPECT_NE(BookPageAddress().find("/book/index.html"), std::string::npos);
}

// The columns (first, count) where `image` differs from `back` (or, without
// one, is not 0).
std::pair<int, int> InkColumns(const COrvexSurface& image, const COrvexSurface* back) {
  // These starting values make the first differing pixel set both ends. With no such pixel the
  // count comes out as minus the width, which the caller's check for more than 0 rejects.
  int left = image.m_width, right = -1;
  for (int y = 0; y < image.m_height; ++y) {
    for (int x = 0; x < image.m_width; ++x) {
      // The pitch counts pixels, not bytes, and `back` is indexed by its own; it must be at least
      // as large as `image`.
      const uint32_t under = back != nullptr ? back->m_pixels[y * back->m_pitch + x] : 0;
      if (image.m_pixels[y * image.m_pitch + x] != under) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  return {left, right - left + 1};
}

// The book page's link: its caption is drawn whole (as wide as the same text
// drawn with the button's font and spacing where nothing clips it) and the
// button stays clear of the bar that holds the page's Cancel.
TEST_F(OptionMenu, BookPageLinkCaptionIsWholeAndClearOfTheCancelBar) {
  const int f = F(0);
  h_->QuitAt(f + 200);
  const auto page = [] { return dynamic_cast<CStartupQuillmarchDialog*>(g_p_display_manager->m_p_modal_root); };
  IntRect link{}, bar{};
  std::pair<int, int> ink{0, 0}, whole{0, 0};
  h_->At(f + 20, [&] {
    ASSERT_NE(page(), nullptr);
    const COrvexStrButton* b = page()->m_p_link;
    ASSERT_NE(b, nullptr);
    link = b->GetAbsoluteRect();
    bar = page()->m_bar_rects[1];
    ASSERT_TRUE(b->m_state_images[0] != nullptr && b->m_backgrounds[0] != nullptr);
    // Comparing the state image with its background leaves only the columns that drawing the
    // caption changed.
    ink = InkColumns(*b->m_state_images[0], b->m_backgrounds[0]);
    // The reference copies the button's font size, character gap and style, on a surface 1024 wide
    // so that the button's own width cannot cut the text.
    COrvexSurface wide;
    ASSERT_EQ(wide.Create(1024, b->m_h, hvgl::g_hvgl_system->allocator()), 1);
    CTextArea area(&wide);
    area.SetFontSize(b->m_font_size);
    area.m_char_gap = b->m_char_gap;
    area.SetClipRect({0, 0, 1024, b->m_h});
    SetTextAreaStyle(b->m_styles[0], &area);
    area.DrawStringAligned(nullptr, 0, b->m_caption);
    whole = InkColumns(wide, nullptr);
    Click(page()->m_p_cancel);
  });
  EXPECT_EQ(RunQuillmarchPage(), 5);
  ASSERT_GT(whole.second, 0);
  // Only the counts are compared, as the caption starts at a different column in each image.
  EXPECT_EQ(ink.second, whole.second) << "the caption is cut: " << ink.second << " of its " << whole.second
                                      << " columns drawn";
  EXPECT_GT(ink.first, 0);
  // The sum is the column just past the ink, so at least one clear column must remain on the
  // right, as the check above requires on the left.
  EXPECT_LT(ink.first + ink.second, link.w);
  // Edges that only touch do not overlap: a link at x 100, 50 wide, ends at 150, and a bar
  // starting at 150 fails the second comparison.
  const bool overlap =
      link.x < bar.x + bar.w && bar.x < link.x + link.w && link.y < bar.y + bar.h && bar.y < link.y + link.h;
  EXPECT_FALSE(overlap) << "the link (" << link.x << ", " << link.y << ", " << link.w << " x " << link.h
                        << ") lies over the Cancel bar (" << bar.x << ", " << bar.y << ", " << bar.w << " x " << bar.h
                        << ")";
}

TEST_F(OptionMenu, AnAppliedModeRebuildsTheMenuAndOtherwiseSettingsReturnToIt) {
  SetScreenModes(&modes_);
  const auto settings = [] { return dynamic_cast<CStartupConfigurationDlg*>(g_p_display_manager->m_p_modal_root); };
  const auto options = [] { return dynamic_cast<CStartupOptionDialog*>(g_p_display_manager->m_p_modal_root); };
  // Settings open at once; a chosen mode ends this showing with 1.
  int f = F(0);
  h_->QuitAt(f + 200);
  bool settings_first = false;
  h_->At(f + 2, [&] {
    settings_first = settings() != nullptr;
    // The change flag is set by hand, so the tab click ends the settings as if a mode had been
    // chosen.
    g_config_edit_manager.m_display_mode_changed = 1;
    Click(settings()->m_p_config_view->m_tabs[2]);
  });
  EXPECT_EQ(RunOptionMenuOnce(kOptionSettings), kOptionSettings);
  EXPECT_TRUE(settings_first);

  // Cancel in the settings returns to the menu, whose Cancel leaves it.
  f = F(0);
  h_->QuitAt(f + 200);
  bool menu_after = false;
  h_->At(f + 3, [&] { Click(settings()->m_p_cancel); });
  h_->At(f + 10, [&] {
    menu_after = options() != nullptr;
    if (menu_after) Click(options()->m_p_cancel);
  });
  // The settings' Cancel leads back to the menu, so the -1 comes from the menu's own Cancel.
  EXPECT_EQ(RunOptionMenuOnce(kOptionSettings), -1);
  EXPECT_TRUE(menu_after);
  // modes_ is a member of the fixture and dies with it, so it is unregistered here.
  SetScreenModes(nullptr);
}

}  // namespace
}  // namespace orvex::test
