// Golden frames of the front end's screens at 1920 x 1080 over the sample
// tree, portable kernels, fake clock, the back buffer cleared first as the
// program's menu background does: the versus start menu after its fade,
// the title screen waiting, the settings dialog's two pages, the
// screen-mode chooser, the option
// menu after its fade and the book page; then the start menu and the title
// at the other design sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "data/resources/game_config.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_view.h"
#include "frontend/config/screen_chooser.h"
#include "frontend/config/screen_modes.h"
#include "frontend/menu/option_menu.h"
#include "frontend/menu/start_menu.h"
#include "frontend/menu/versus_menu.h"
#include "ui/widgets/caption_button.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/text/text_styles.h"
#include "platform/present/presenter.h"
#include "frontend/title/title_screen.h"
#include "tests/frontend/support/shell_rule_screen_modes.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui/harness_test.h"

namespace orvex::test {
namespace {

// The three buttons the versus start menu shows (go online, 3, and the two
// after it) stand in the frame with their pictures' own pixels, each up to
// where the next one begins.
void ExpectMenuButtonsShown(const GoldenFrame& g, const CStartupVSOnlineDialog& d) {
  for (int k = 3; k < 6; ++k) {
    const IntRect r = d.m_p_menu_view->m_buttons[k]->GetAbsoluteRect();
    IntRect visible = r;
    if (k < 5) visible.w = d.m_p_menu_view->m_buttons[k + 1]->GetAbsoluteRect().x - r.x;
    int opaque = 0;
    const int shown = PartPixelsShown(g, StartMenuButtonPicture(k), {r.x, r.y}, &opaque, visible);
    EXPECT_GT(opaque, 1000) << "button " << k;
    EXPECT_EQ(shown, opaque) << "button " << k << ": its picture " << StartMenuButtonPicture(k);
  }
}

// The title's bottom line (part 1280, 664 x 40) stands whole, centred, at
// 95 % of the height left below it on a w x h screen.
void ExpectTitleBottomLineShown(const GoldenFrame& g, int w, int h) {
  int opaque = 0;
  EXPECT_EQ(PartPixelsShown(g, 1280, {(w - 664) / 2, (h - 40) * 95 / 100}, &opaque), opaque) << g.name;
  EXPECT_GT(opaque, 10000) << g.name;
}

// How many pixels of a presented frame inside `r` have the colour `rgb`.
int CountRgb(const platform::CapturedFrame& frame, const IntRect& r, uint32_t rgb) {
  int n = 0;
  for (int y = std::max(r.y, 0); y < std::min(r.y + r.h, frame.height); ++y) {
    for (int x = std::max(r.x, 0); x < std::min(r.x + r.w, frame.width); ++x)
      n += (frame.pixels[static_cast<size_t>(y) * frame.width + x] & 0xFFFFFFu) == (rgb & 0xFFFFFFu);
  }
  return n;
}

class FrontendGoldens : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    // No darkening left fading by an earlier test's window over the frames.
    EndScreenEffect(h_, kEveryScreenEffect);
    h_->display()->m_back_buffer.Clear();
    // The settings as the program starts with them, whatever an earlier
    // test of the process left.
    ResetGameConfig();
  }
  StartupDialogCreateParams Params(uint32_t z) const {
    StartupDialogCreateParams p;
    p.allocator = h_->allocator();
    p.z = z;
    p.width = 1920;
    p.height = 1080;
    p.control_id_base = 4096;
    return p;
  }
};

TEST_F(FrontendGoldens, StartMenu) {
  const ExpectedGoldens goldens({"StartMenu"});
  CStartupVSOnlineDialog d;
  d.CreateWithResumeCode(Params(15), -1);
  const int f = h_->frames();
  h_->QuitAt(f + 40);
  h_->At(f + 32, [&] {
    const GoldenFrame g = CheckGoldenFrame("StartMenu", h_->display(), 1920, 1080,
                                           "242a1217d3cad590c5cffe04dae52bcb92118a4e8d3e14b467d98764e0232a1a");
    ExpectMenuButtonsShown(g, d);
    d.OnOk();
  });
  d.Run();
}

TEST_F(FrontendGoldens, Title) {
  const ExpectedGoldens goldens({"Title"});
  CStartupTitleDialog d;
  StartupDialogCreateParams p = Params(16);
  p.control_id_base = 0x10000;
  d.Create(p);
  d.SetWaitForInput();
  const int f = h_->frames();
  h_->QuitAt(f + 20);
  h_->At(f + 10, [&] {
    const GoldenFrame g = CheckGoldenFrame("Title", h_->display(), 1920, 1080,
                                           "cb6216b8fb3439d76e5a9dc260e729401c6693a2db61be0cf0c8551b68e55c59");
    ExpectTitleBottomLineShown(g, 1920, 1080);
    d.OnOk();
  });
  d.Run();
}

// The settings dialog on its battle page, then its system page after the
// slide.
TEST_F(FrontendGoldens, SettingsBattleAndSystem) {
  const ExpectedGoldens goldens({"SettingsBattle", "SettingsSystem"});
  g_config_edit_manager = CConfigEditManager();
  const auto settings = [] { return dynamic_cast<CStartupConfigurationDlg*>(g_p_display_manager->m_p_modal_root); };
  const int f = h_->frames();
  h_->QuitAt(f + 200);
  GoldenFrame battle, system;
  IntRect tabs[4]{};
  h_->At(f + 4, [&] {
    battle = CheckGoldenFrame("SettingsBattle", h_->display(), 1920, 1080,
                              "160e1752cc1bd5e2736254993bb28efbe71cb973c6962a4b08ca507d4fac45af");
    for (int k = 0; k < 4; ++k) tabs[k] = settings()->m_p_config_view->m_tabs[k]->GetAbsoluteRect();
    h_->script().Click(tabs[3].x + 100, tabs[3].y + 24);
  });
  h_->At(f + 40, [&] {
    system = CheckGoldenFrame("SettingsSystem", h_->display(), 1920, 1080,
                              "372678210340f37502840cef281e35c661422f12bd7b98a611a0839bafe98c50");
    settings()->OnCancel();
  });
  RunSettingsDialog(kSettingsFromVersusMenu);
  // The page shown is the highlighted tab: the battle tab (0) and the
  // system tab (3), the two shown, trade their looks between the frames.
  const auto differing = [&](const IntRect& r) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) n += battle.At(x, y) != system.At(x, y);
    }
    return n;
  };
  for (const int k : {0, 3}) EXPECT_GT(differing(tabs[k]), tabs[k].w * tabs[k].h / 4) << "tab " << k;
  ResetGameConfig();
}

// The screen-mode chooser over the settings dialog's system page, its
// third row under the pointer (the highlighted row's style).
TEST_F(FrontendGoldens, Chooser) {
  const ExpectedGoldens goldens({"Chooser"});
  ShellRuleScreenModes modes;
  SetScreenModes(&modes);
  g_config_edit_manager = CConfigEditManager();
  const auto settings = [] { return dynamic_cast<CStartupConfigurationDlg*>(g_p_display_manager->m_p_modal_root); };
  const auto chooser = [] { return dynamic_cast<CScreenResolution*>(g_p_display_manager->m_p_modal_root); };
  const auto click = [this](const CView* v) {
    const IntPoint a = v->GetAbsolutePos();
    h_->script().Click(a.x + v->m_w / 2, a.y + v->m_h / 2);
  };
  const int f = h_->frames();
  h_->QuitAt(f + 200);
  h_->At(f + 2, [&] { click(settings()->m_p_config_view->m_tabs[3]); });
  h_->At(f + 40, [&] { click(settings()->m_p_config_view->m_p_change); });
  h_->At(f + 50, [&] {
    ASSERT_NE(chooser(), nullptr);
    const IntPoint list = chooser()->m_p_list->GetAbsolutePos();
    h_->script().MoveTo(list.x + 200, list.y + 2 * 34 + 17);
  });
  h_->At(f + 54, [&] {
    ASSERT_NE(chooser(), nullptr);
    // As presented: the settings dialog and the chooser leave the display's
    // allocator no room for a second full frame to compose against.
    auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
    ASSERT_NE(presenter, nullptr);
    const platform::CapturedFrame& frame = presenter->LastFrame();
    CheckPresentedFrame("Chooser", frame, "b449e685540ec557c559a8142c1019de24dfa07bd9c477a40d54b378db26c743");
    // The row under the pointer is lit: its text in the highlight style
    // (white, ringed in orange), the rows above it in the plain style.
    ASSERT_GE(chooser()->m_row_count, 3);
    const IntPoint list = chooser()->m_p_list->GetAbsolutePos();
    const uint32_t plain = kTextStyles[0].colour, ring = kTextStyles[31].edge_colour;
    for (int row = 0; row < 3; ++row) {
      const IntRect band{list.x, list.y + row * 34, chooser()->m_p_list->m_w, 34};
      const bool lit = row == 2;
      EXPECT_EQ(CountRgb(frame, band, ring) > 20, lit) << "row " << row << ": the highlight's ring";
      EXPECT_EQ(CountRgb(frame, band, plain) > 20, !lit) << "row " << row << ": the plain text";
    }
    chooser()->OnCancel();
  });
  h_->At(f + 64, [&] { settings()->OnCancel(); });
  RunSettingsDialog(kSettingsFromVersusMenu);
  ResetGameConfig();
  SetScreenModes(nullptr);
}

TEST_F(FrontendGoldens, OptionMenuAndBookPage) {
  const ExpectedGoldens goldens({"OptionMenu", "BookPage"});
  CStartupOptionDialog d;
  d.Create(Params(16));
  d.m_dialog_flags = kStartupCancelButton | kStartupDecorationSprite | kStartupHelpButton;
  const int f = h_->frames();
  h_->QuitAt(f + 200);
  h_->At(f + 30, [&] {
    const GoldenFrame g = CheckGoldenFrame("OptionMenu", h_->display(), 1920, 1080,
                                           "74090f9855ddba3fe9b18aeace4f62f6f3fa09c1c875b99cb0a0058fe786d721");
    // Both options' buttons show their pictures (1296, 1300) whole at their
    // places.
    const int pictures[] = {1296, 1300};
    for (int k = 0; k < 2; ++k) {
      const CView* b = d.m_p_option_view->m_buttons[k];
      ASSERT_NE(b, nullptr);
      const IntPoint at = b->GetAbsolutePos();
      int opaque = 0;
      EXPECT_EQ(PartPixelsShown(g, pictures[k], at, &opaque), opaque) << "option " << k;
      EXPECT_GT(opaque, 1000) << "option " << k;
    }
  });
  h_->At(f + 31, [&] { d.OnCancel(); });
  d.Run();
  const int g = h_->frames();
  h_->QuitAt(g + 200);
  h_->At(g + 4, [&] {
    const GoldenFrame page = CheckGoldenFrame("BookPage", h_->display(), 1920, 1080,
                                              "740fc9b4ce798e2a25df02465ca2bfda791b6f7f847212d369e0eaf5bb14f172");
    // The book's picture (part 1319) stands whole 24 pixels into the page.
    const auto* book = dynamic_cast<CStartupQuillmarchDialog*>(g_p_display_manager->m_p_modal_root);
    ASSERT_NE(book, nullptr);
    ASSERT_NE(book->m_p_page_view, nullptr);
    const IntPoint at = book->m_p_page_view->GetAbsolutePos();
    int opaque = 0;
    EXPECT_EQ(PartPixelsShown(page, 1319, {at.x + 24, at.y + 24}, &opaque), opaque);
    EXPECT_GT(opaque, 1000);
    // The page's frame stands 80 pixels out on both sides of the 1024-wide
    // page: its outer border is one colour down each side, unlike the
    // background just outside it.
    for (const int edge : {at.x - 80, at.x + 1024 + 80 - 1}) {
      const int outside = edge == at.x - 80 ? edge - 1 : edge + 1;
      int border_rows = 0;
      for (int y = at.y + 20; y < at.y + 408; ++y) {
        if (page.At(edge, y) == page.At(edge, at.y + 20) && page.At(outside, y) != page.At(edge, y)) ++border_rows;
      }
      EXPECT_EQ(border_rows, 388) << "the page frame's border at x " << edge;
    }
    dynamic_cast<CStartupBaseDialog*>(g_p_display_manager->m_p_modal_root)->OnCancel();
  });
  RunQuillmarchPage();
}

// The start menu and the title at the design sizes the layout chooses
// between: 1920 x 1200 and 1280 x 800 are the large and small designs
// exactly, 1280 x 720 and 1024 x 576 the two content layouts centred in
// the small one. Each size brings up a display of its own.
struct DesignSizeRow {
  int w, h;
  const char* start_menu_sha;
  const char* title_sha;  // null: the title is not pinned at this size
  int32_t slide_distance;
  // Where the menu's first button (go online, button 3) stands on the
  // screen: its placement (button k at x(32) + k x step, less the versus
  // row's shift) plus the design rectangle's origin, which is negative
  // where the screen is smaller than the small design.
  IntPoint online_button;
};

class FrontendDesignSizes : public ::testing::Test {
 protected:
  static StartupDialogCreateParams Params(UiHarness* h, uint32_t z, int32_t control_id_base) {
    StartupDialogCreateParams p;
    p.allocator = h->allocator();
    p.z = z;
    p.width = h->display()->m_screen_w;
    p.height = h->display()->m_screen_h;
    p.control_id_base = control_id_base;
    return p;
  }
  // A display of the row's size; the start menu after its fade, then the
  // title waiting (when the row pins one) with its slide distance.
  void Check(const DesignSizeRow& row) {
    const std::string size = std::to_string(row.w) + "x" + std::to_string(row.h);
    UiHarness harness;
    UiHarness::Options options;
    options.width = row.w;
    options.height = row.h;
    std::string error;
    ASSERT_TRUE(harness.Start(options, &error)) << error;
    harness.Reset();
    ResetDoubles();
    InitModalState();
    UiHarness* h = &harness;

    h->display()->m_back_buffer.Clear();
    {
      const ExpectedGoldens goldens({"StartMenu" + size});
      CStartupVSOnlineDialog d;
      d.CreateWithResumeCode(Params(h, 15, 4096), -1);
      const int f = h->frames();
      h->QuitAt(f + 40);
      h->At(f + 32, [&] {
        const int step = row.w > 1280 || row.h > 800 ? 180 : 160;
        for (int k = 3; k < 6; ++k) {
          const IntRect r = d.m_p_menu_view->m_buttons[k]->GetAbsoluteRect();
          EXPECT_EQ(r, (IntRect{row.online_button.x + (k - 3) * step, row.online_button.y, 256, 168}))
              << "button " << k;
        }
        const GoldenFrame g = CheckGoldenFrame("StartMenu" + size, h->display(), row.w, row.h, row.start_menu_sha);
        ExpectMenuButtonsShown(g, d);
        d.OnOk();
      });
      d.Run();
    }
    if (row.title_sha == nullptr) return;
    h->Reset();
    h->display()->m_back_buffer.Clear();
    const ExpectedGoldens goldens({"Title" + size});
    CStartupTitleDialog d;
    d.Create(Params(h, 16, 0x10000));
    d.SetWaitForInput();
    const int f = h->frames();
    int32_t distance = -1;
    h->QuitAt(f + 20);
    h->At(f + 10, [&] {
      distance = d.m_p_title_view->m_slide_distance;
      const GoldenFrame g = CheckGoldenFrame("Title" + size, h->display(), row.w, row.h, row.title_sha);
      ExpectTitleBottomLineShown(g, row.w, row.h);
      d.OnOk();
    });
    d.Run();
    EXPECT_EQ(distance, row.slide_distance);
  }

  ScopedSse2Flag portable_{0};
};

TEST_F(FrontendDesignSizes, LargeDesign1920x1200) {
  Check({1920,
         1200,
         "56e3237882ff88a90a607e30d89e685dc7c9df29bc01baa70522222ea1114965",
         "4ee5a1bc86537bc4f6e0de69bb992ce764f0ef29a19eebd2364dd0e9f0e827f6",
         1320,
         {651, 791}});
}

TEST_F(FrontendDesignSizes, SmallDesign1280x800) {
  Check({1280,
         800,
         "295752d4391eba278d244cac4d930e99470528bf0933b64d3f432326d8bae72d",
         "d5097a5125a63461e2023af5c42a290ba48874c6dc5cce5621b8bea7c84701b7",
         880,
         {351, 482}});
}

TEST_F(FrontendDesignSizes, Content1280x720InTheSmallDesign) {
  Check({1280, 720, "3262d71f65a9be083dab9ee95ae0afaead60f028868d944766e6d8c76c094563", nullptr, 0, {351, 442}});
}

TEST_F(FrontendDesignSizes, Content1024x576InTheSmallDesign) {
  Check({1024, 576, "b66f0d0fbf51e831662d3b7a8743bdd7bd15e77a278271c0c7e79e1dde592be3", nullptr, 0, {223, 370}});
}

}  // namespace
}  // namespace orvex::test
