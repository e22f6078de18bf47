// Golden frames of the widget gallery's scenes: each scene of
// widget_scenes presented headless at 1920 x 1080 over the sample tree at
// the portable kernels, equal to the reference composition of its draw
// list, pinned by the SHA-256 of its colour planes and checked by hand at
// marked points (tests/support/ui/golden_frame.h). A mismatch writes the
// actual, expected and diff PNGs to $ORVEX_SAMPLE_DIR/../golden/. A
// deliberate change to the sample tree's parts or to a scene updates the
// pin with it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>

#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/surface/sse2.h"
#include "graphics/widgets/dialog_frame.h"
#include "graphics/widgets/param_view.h"
#include "graphics/text/text_styles.h"
#include "platform/png.h"
#include "platform/present/presenter.h"
#include "graphics/skin/card_faces.h"
#include "graphics/skin/labels.h"
#include "tests/support/fake_online_images.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/widgets/demo_scene_script.h"
#include "tests/ui/widgets/message_ui_support.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "tools/widget_demo/scenes/sample_list.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "tools/widget_demo/scenes/strip_scene.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/image_list_button.h"
#include "ui/lists/picture_strip_factory.h"
#include "platform/frame_window.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_header.h"
#include "ui/lists/list_source.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "ui/sprites/loading_view.h"
#include "ui/lists/scroll_bar.h"
#include "ui/lists/scroll_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/testing/ui_script.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"
#include "ui/help/help_dialog.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/yes_no_window.h"
#include "ui/login/announce_dialog.h"
#include "ui/login/certify_dialog.h"
#include "data/gamedata/person_rules.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/card_details_dialog.h"

namespace orvex::test {
namespace {

constexpr int kW = 1920, kH = 1080;
constexpr const char* kCertifyGolden = "43a795af914a75c57c803b0a40d38479b2f31511739ecfa250f90b291d31328b";
constexpr const char* kNoticeGolden = "0767d176684291830fb8c3040560244fac21caaf4ad4a1b9cd661d83c7ccdcbb";

uint32_t SheetPixel(int part, int dx, int dy) {
  IntRect r{};
  const COrvexSurface* sheet = GetImagePart(part, &r);
  if (sheet == nullptr) return 0;
  const int x = dx >= 0 ? r.x + dx : r.x + r.w + dx;
  const int y = dy >= 0 ? r.y + dy : r.y + r.h + dy;
  return sheet->m_pixels[y * sheet->m_pitch + x];
}

// Pixels of `r` in the frame that are exactly `colour`.
int CountColour(const GoldenFrame& f, const IntRect& r, uint32_t colour) {
  int n = 0;
  for (int y = r.y; y < r.y + r.h; ++y) {
    for (int x = r.x; x < r.x + r.w; ++x) n += f.At(x, y) == colour ? 1 : 0;
  }
  return n;
}

// Each scene over the shared harness at the portable kernels, on a cleared
// back buffer with no screen effect left running: a scene that does not
// cover the whole screen shows none of what an earlier test drew.
class WidgetGoldens : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    EndScreenEffect(h_, kEveryScreenEffect);
    h_->display()->m_back_buffer.Clear();
  }
};

TEST_F(WidgetGoldens, Buttons) {
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("buttons", h_->display(), kW, kH,
                                         "ad09fcb92aa4acfad064f92d9c5a5c513909b580f2659bd9d3cb06e2ec807b3b");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The 9-slice box at (560, 20, 240, 96): its four corners are the corner
  // parts' own corner pixels.
  EXPECT_EQ(f.At(560, 20), SheetPixel(783, 0, 0));
  EXPECT_EQ(f.At(799, 20), SheetPixel(785, -1, 0));
  EXPECT_EQ(f.At(560, 115), SheetPixel(789, 0, -1));
  EXPECT_EQ(f.At(799, 115), SheetPixel(791, -1, -1));
  // The image buttons' transparent margin shows the background.
  EXPECT_EQ(f.At(20 + 1, 170 + 1), 0xFF283038u);
  scene.reset();
}

// Only the pin is wrong: one failure, and beside the sample tree the actual
// and the expected frame (equal here) and a diff with no red pixel.
TEST_F(WidgetGoldens, MismatchWritesActualExpectedAndDiff) {
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  TempTree tree;
  tree.WriteFile("sample/.keep", "");
  ScopedEnv sample("ORVEX_SAMPLE_DIR", tree.Path("sample"));
  testing::TestPartResultArray failures;
  GoldenFrame f;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    f = CheckGoldenFrame("mismatch", h_->display(), kW, kH, std::string(64, '0'));
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("pinned"), std::string::npos);
  EXPECT_EQ(f.differing, 0);
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  for (const char* kind : {"actual", "expected", "diff"}) {
    std::string error;
    platform::PngImage png;
    ASSERT_TRUE(platform::ReadPng(tree.Path(std::string("golden/mismatch.") + kind + ".png"), &png, &error))
        << kind << ": " << error;
    ASSERT_EQ(png.width, kW);
    ASSERT_EQ(png.height, kH);
    size_t unlike = 0;
    for (size_t i = 0; i < png.pixels.size(); ++i) {
      const uint32_t want = std::string(kind) == "diff" ? 0u : f.actual[i] & 0xFFFFFFu;
      if ((png.pixels[i] & 0xFFFFFFu) != want) ++unlike;
    }
    EXPECT_EQ(unlike, 0u) << kind;
  }
  scene.reset();
}

// Each pin has its picture beside this file: a golden whose picture is
// missing, or whose picture is another frame than its pin, fails naming it.
// Re-blessing turns a frame unlike its pin into one line of the bless list
// (old pin, new pin, source, name) instead of a failure, and leaves a
// picture that already shows the frame as it is.
TEST_F(WidgetGoldens, PinsKeepTheirPictures) {
  ScopedEnv checking("ORVEX_BLESS_GOLDENS", nullptr);
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const std::string buttons = "ad09fcb92aa4acfad064f92d9c5a5c513909b580f2659bd9d3cb06e2ec807b3b";
  const std::string other(64, '1');
  const std::string picture = PicturePath(__FILE__, "buttons");
  const auto failures_of = [&](const std::string& name, const std::string& pin) {
    testing::TestPartResultArray failures;
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    (void)CheckGoldenFrame(name, h_->display(), kW, kH, pin);
    std::string messages;
    for (int i = 0; i < failures.size(); ++i) messages += std::string(failures.GetTestPartResult(i).message()) + "\n";
    return messages;
  };
  EXPECT_EQ(failures_of("buttons", buttons), "");
  const std::string missing = failures_of("no such picture", buttons);
  EXPECT_NE(missing.find("golden no such picture: no picture beside its pin"), std::string::npos) << missing;
  const std::string stale = failures_of("buttons", other);
  EXPECT_NE(stale.find("golden buttons: the picture beside its pin, " + picture + ", is another frame (sha256 " +
                       buttons + ")"),
            std::string::npos)
      << stale;
  EXPECT_NE(stale.find("differs from the pinned one"), std::string::npos) << stale;

  TempTree tree;
  ScopedEnv bless("ORVEX_BLESS_GOLDENS", tree.Path("bless.txt"));
  EXPECT_EQ(failures_of("buttons", other), "");
  std::ifstream list(tree.Path("bless.txt"));
  std::string line;
  ASSERT_TRUE(std::getline(list, line));
  EXPECT_EQ(line, other + " " + buttons + " " + __FILE__ + " buttons");
  EXPECT_FALSE(std::getline(list, line)) << line;
  platform::PngImage png;
  ASSERT_TRUE(platform::ReadPng(picture, &png));
  EXPECT_EQ(ColourPlanesSha(png.pixels), buttons);
  scene.reset();
}

// A frame that could not be checked (here a region larger than the back
// buffer) holds no pixels: one failure, and reading a pixel ends the test
// with an exception naming the frame instead of reading past the buffer; a
// checked frame refuses points outside its region the same way.
TEST_F(WidgetGoldens, PixelsOutsideTheCheckedFrameEndTheTest) {
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  testing::TestPartResultArray failures;
  GoldenFrame f;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    f = CheckGoldenFrame("too large", h_->display(), kW + 1, kH, std::string(64, '0'));
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_TRUE(f.actual.empty());
  try {
    (void)f.At(0, 0);
    ADD_FAILURE() << "a pixel was read from a frame that could not be checked";
  } catch (const std::out_of_range& e) {
    EXPECT_NE(std::string(e.what()).find("golden too large: no pixel (0, 0)"), std::string::npos) << e.what();
  }
  const GoldenFrame good = CheckGoldenFrame("buttons", h_->display(), kW, kH,
                                            "ad09fcb92aa4acfad064f92d9c5a5c513909b580f2659bd9d3cb06e2ec807b3b");
  ASSERT_EQ(good.actual.size(), static_cast<size_t>(kW) * kH);
  EXPECT_NO_THROW((void)good.At(kW - 1, kH - 1));
  for (const IntPoint p : {IntPoint{kW, 0}, IntPoint{0, kH}, IntPoint{-1, 0}, IntPoint{0, -1}}) {
    EXPECT_THROW((void)good.At(p.x, p.y), std::out_of_range) << p.x << ", " << p.y;
  }
  scene.reset();
}

// Goldens expected from frame steps: a name that never reached a check
// fails the test by its name when its guard goes (here "late", whose step
// never ran), a checked one counts for every guard naming it; a presented
// frame that is not whole fails without being hashed or written.
TEST_F(WidgetGoldens, ExpectedGoldensFailWhenTheirCheckNeverCame) {
  auto scene = widget_scenes::OpenScene("buttons", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    const ExpectedGoldens outer({"buttons", "late"});
    {
      const ExpectedGoldens inner({"buttons"});
      (void)CheckGoldenFrame("buttons", h_->display(), kW, kH,
                             "ad09fcb92aa4acfad064f92d9c5a5c513909b580f2659bd9d3cb06e2ec807b3b");
    }
    EXPECT_EQ(failures.size(), 0);
  }
  ASSERT_EQ(failures.size(), 1);
  EXPECT_NE(std::string(failures.GetTestPartResult(0).message()).find("golden late: never checked"), std::string::npos)
      << failures.GetTestPartResult(0).message();

  testing::TestPartResultArray partial_failures;
  std::string sha = "unset";
  {
    testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &partial_failures);
    const ExpectedGoldens guard({"partial"});
    platform::CapturedFrame partial;
    partial.width = 64;
    partial.height = 64;
    partial.pixels.assign(64, 0xFF000000u);  // one row of the 64 x 64 frame
    sha = CheckPresentedFrame("partial", partial, std::string(64, '0'));
  }
  ASSERT_EQ(partial_failures.size(), 1);
  EXPECT_NE(std::string(partial_failures.GetTestPartResult(0).message()).find("partial: no whole frame"),
            std::string::npos)
      << partial_failures.GetTestPartResult(0).message();
  EXPECT_EQ(sha, "");
  scene.reset();
}

// The painters scene: labels, fitted portraits, digit rows, title pictures
// and parameter bars.
TEST_F(WidgetGoldens, Painters) {
  auto scene = widget_scenes::OpenScene("painters", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("painters", h_->display(), kW, kH,
                                         "ec28132ff9d132b4a64910afe828a20a1aaf05c31152c22896b4f6edfba0e1ee");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // An opaque pixel of a part, found in its sheet.
  const auto opaque = [](int part, int* dx, int* dy) {
    IntRect r{};
    const COrvexSurface* sheet = GetImagePart(part, &r);
    for (int y = 0; sheet != nullptr && y < r.h; ++y) {
      for (int x = 0; x < r.w; ++x) {
        if ((sheet->m_pixels[(r.y + y) * sheet->m_pitch + r.x + x] >> 24) == 0xFF) {
          *dx = x;
          *dy = y;
          return true;
        }
      }
    }
    return false;
  };
  // Digit rows at (580, 110): 7 in three places is one step from the right
  // end (x + 12) and, centred, at x + 6; 1234 shows 999.
  int dx = 0, dy = 0;
  ASSERT_TRUE(opaque(1827, &dx, &dy));
  const int seven_x = 580 + 8 + 48;
  EXPECT_EQ(f.At(seven_x + 12 + dx, 110 + 4 + dy), SheetPixel(1827, dx, dy));
  EXPECT_EQ(f.At(seven_x + 6 + dx, 110 + 22 + dy), SheetPixel(1827, dx, dy));
  EXPECT_NE(f.At(seven_x + dx, 110 + 4 + dy), SheetPixel(1827, dx, dy)) << "leading zeros stay blank";
  ASSERT_TRUE(opaque(1829, &dx, &dy));
  for (int place = 0; place < 3; ++place) {
    EXPECT_EQ(f.At(580 + 8 + 3 * 48 + place * 6 + dx, 110 + 4 + dy), SheetPixel(1829, dx, dy)) << place;
  }
  // The split bar at (840, 230): the change arrow of extra cell 0 sits 20
  // pixels before the cell (part 893), and the arrow cell shows "→".
  EXPECT_EQ(f.At(840 + 280 - 20 + 5, 230 + 5), SheetPixel(893, 5, 5));
  int ink = 0;
  for (int y = 230; y < 266; ++y) {
    for (int x = 840 + 165; x < 840 + 185; ++x) ink += f.At(x, y) != f.At(840 + 165, 230) ? 1 : 0;
  }
  EXPECT_GT(ink, 10) << "the arrow cell holds its arrow";
  scene.reset();
}

// ---- the balloons scene ----

// Markers, one balloon of each content kind at the screen's edges, the
// pull-down, the card in four classes and the record panel.
TEST_F(WidgetGoldens, Balloons) {
  UiHarness* h = h_;
  // The record panel's profile parts, rank emblem and frame from the fake
  // online image store.
  COrvexSurface* sheet = NewOwnedSurface(224, 312, h->allocator());
  ASSERT_NE(sheet, nullptr);
  g_online_sheet = sheet;
  g_online_loads.clear();
  g_online_releases = 0;
  SetOnlineImageSource(&kFakeOnlineImages);
  auto scene = widget_scenes::OpenScene("balloons", kW, kH, nullptr);
  SetOnlineImageSource(nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("balloons", h->display(), kW, kH,
                                         "b89b3c867d2be188af36c3dff2f8caae5442b81f2c5d30b432add3dfdbf260ed");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // Every online image the panel loaded was given back; the rank frame,
  // drawn last and opaque in the fake store, covers the panel.
  ASSERT_FALSE(g_online_loads.empty());
  EXPECT_EQ(g_online_releases, static_cast<int>(g_online_loads.size()));
  const OnlineImageLoad frame = g_online_loads.back();
  EXPECT_EQ(frame.kind, 2);
  EXPECT_EQ(std::count(f.actual.begin(), f.actual.end(), OnlineImageColour(frame.kind, frame.index)), 224 * 312);
  DeleteSurface(sheet);
  g_online_sheet = nullptr;
  // The officer balloon (376 x 128) above an anchor at the top edge: pushed
  // down to y 0 at x 900 + (60 - 376) / 2; its frame corners are the corner
  // parts' corner pixels.
  EXPECT_EQ(f.At(742, 0), SheetPixel(774, 0, 0));
  EXPECT_EQ(f.At(742 + 375, 0), SheetPixel(776, -1, 0));
  EXPECT_EQ(f.At(742, 127), SheetPixel(780, 0, -1));
  EXPECT_EQ(f.At(742 + 375, 127), SheetPixel(782, -1, -1));
  // The technology balloon left of an anchor at the left edge: clamped to x 0.
  EXPECT_EQ(f.At(0, 300 + (40 - 120) / 2), SheetPixel(774, 0, 0));
  // The card's rarity frame (rarity 3) at the top-left of class 0.
  EXPECT_EQ(f.At(300, 640), SheetPixel(1697, 0, 0));
  scene.reset();
}

// The message scene frozen on its first page's wait: the dimmed screen,
// sample officer 0's portrait behind the panel, the name plate, the first
// page and the page cursor.
TEST_F(WidgetGoldens, Message) {
  MessageUiTest::ClearDim(h_);
  h_->QuitAt(2000);
  const std::string pinned = "7e509270ade13916a1b7f364a4810c76fc656bb7fd2044f2351b3a4aa340bd89";
  bool frozen = false;
  IntPoint panel{-1, -1};
  uint32_t cursor_pixel = 0, text_row = 0;
  h_->EveryFrame([&] {
    COrvexDisplayManager* dm = h_->display();
    const bool waiting =
        (g_mesWin.m_flags & kViewCheckedOrCatchAll) && !(dm->m_input_flags & kInputFlagDiscard) && g_modalResult == -1;
    if (waiting && !frozen) {
      frozen = true;
      const GoldenFrame f = CheckGoldenFrame("message", dm, kW, kH, pinned);
      panel = g_mesWin.GetAbsolutePos();
      cursor_pixel = f.At(panel.x + 474 + 12, panel.y + 162 + 10);
      // Some ink in the first glyph cell at panel + (246, 66).
      for (int y = 0; y < 24; ++y) {
        for (int x = 0; x < 12; ++x) {
          if (f.At(panel.x + 246 + x, panel.y + 66 + y) != f.At(panel.x + 246 + 500, panel.y + 66 + 30)) ++text_row;
        }
      }
    }
    // Then every wait is answered: pages, the question (no) and the notice.
    if (waiting) g_mesWin.OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN});
    CView* root = dm->m_p_modal_root;
    if (root != nullptr && root->m_id == 768 && !(dm->m_input_flags & kInputFlagDiscard)) g_modalCancel = 1;
    if (root != nullptr && root->m_id == 3841 && !(dm->m_input_flags & kInputFlagDiscard)) g_modalResult = 1;
  });
  auto scene = widget_scenes::OpenScene("message", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(RunModalLoop(1), 0) << "the question was answered no";
  ASSERT_TRUE(frozen);
  EXPECT_EQ(panel, (IntPoint{474, 668}));
  EXPECT_GT(text_row, 0u) << "the first glyph cell has ink";
  EXPECT_NE(cursor_pixel, 0u);
  scene.reset();
  MessageUiTest::ClearDim(h_);
}

// The message scene's question: the yes/no window over the message panel,
// the pointer away from it (both buttons in their normal state). Besides
// the pin, each button shows its whole lettered picture (はい 908, いいえ
// 905) at its place in the window, read from the image group itself.
TEST_F(WidgetGoldens, YesNoQuestion) {
  MessageUiTest::ClearDim(h_);
  h_->QuitAt(2000);
  const std::string pinned = "4be9a55c3a4bf5fbbd1f6d3cb4ae09dc9eacc88118cbfabff05e1cf5744dcf16";
  const ExpectedGoldens expected({"yes-no"});
  int yes_shown = -1, yes_opaque = 0, no_shown = -1, no_opaque = 0;
  IntPoint window{-1, -1};
  h_->EveryFrame([&] {
    COrvexDisplayManager* dm = h_->display();
    if (dm->m_input_flags & kInputFlagDiscard) return;
    const bool waiting = (g_mesWin.m_flags & kViewCheckedOrCatchAll) && g_modalResult == -1;
    if (waiting) g_mesWin.OnEvent(ViewEvent{kViewEventKeyDown, platform::VK_RETURN});
    CView* root = dm->m_p_modal_root;
    if (root != nullptr && root->m_id == kYesNoWindowId && window.x < 0) {
      const GoldenFrame f = CheckGoldenFrame("yes-no", dm, kW, kH, pinned);
      window = root->GetAbsolutePos();
      yes_shown = PartPixelsShown(f, 908, {window.x + 107, window.y + 7}, &yes_opaque);
      no_shown = PartPixelsShown(f, 905, {window.x + 177, window.y + 7}, &no_opaque);
      g_modalCancel = 1;
    }
    if (root != nullptr && root->m_id == 3841) g_modalResult = 1;
  });
  auto scene = widget_scenes::OpenScene("message", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(RunModalLoop(1), 0) << "the question was answered no";
  ASSERT_GE(window.x, 0) << "no yes/no window came";
  EXPECT_GT(yes_opaque, 0) << "the yes button (908) has a picture";
  EXPECT_EQ(yes_shown, yes_opaque) << "the yes button (908) drawn whole";
  EXPECT_GT(no_opaque, 0) << "the no button (905) has a picture";
  EXPECT_EQ(no_shown, no_opaque) << "the no button (905) drawn whole";
  scene.reset();
  MessageUiTest::ClearDim(h_);
}

// ---- the dialog scene ----

// The dialog's list: the view of id 0x7401 in its content pane.
CScrollView* DialogList(COrvexDialog* dialog) {
  for (CView* c = dialog->m_p_content != nullptr ? dialog->m_p_content->m_p_first_child : nullptr; c != nullptr;
       c = c->m_p_next) {
    if (c->m_id == 0x7401) return dynamic_cast<CScrollView*>(c);
  }
  return nullptr;
}

// An opaque pixel of a surface's region, or {-1, -1}.
IntPoint OpaquePixel(const COrvexSurface* s, const IntRect& r) {
  for (int y = 0; s != nullptr && y < r.h; ++y) {
    for (int x = 0; x < r.w; ++x) {
      if ((s->m_pixels[(r.y + y) * s->m_pitch + r.x + x] >> 24) == 0xFF) return {x, y};
    }
  }
  return {-1, -1};
}

// The dialog scene with its darkening done, the list scrolled by 3 rows and
// 10 pixels and the cursor on OK (hover image and narration): the bar plates,
// OK in its place and the rows cut at the list's top and bottom edges.
TEST_F(WidgetGoldens, Dialog) {
  // Nothing draws above and below the dialog's area but the darkening: the
  // screen starts black, as the demo's does, not with an earlier test's frame.
  COrvexSurface& back = h_->display()->m_back_buffer;
  std::fill(back.m_pixels, back.m_pixels + static_cast<size_t>(back.m_pitch) * back.m_height, 0u);
  auto scene = widget_scenes::OpenScene("dialog", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  auto* dialog = dynamic_cast<COrvexDialog*>(scene->window());
  ASSERT_NE(dialog, nullptr);
  CScrollView* list = DialogList(dialog);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(dialog->m_p_ok, nullptr);
  list->SetScrollPos(list->m_row_count, 3, true);
  list->m_p_scroll_bar->m_fraction = 10;
  list->Redraw(false);
  const IntRect ok = dialog->m_p_ok->GetAbsoluteRect();
  h_->At(1, [&] { h_->script().MoveTo(ok.x + ok.w / 2, ok.y + ok.h / 2); });
  h_->PumpFrame();
  h_->clock().Advance(1100);  // past the darkening's 1000 ms
  h_->PumpFrame();
  const GoldenFrame f = CheckGoldenFrame("dialog", h_->display(), kW, kH,
                                         "4cb0de7cf132362f73525c82f9cdbc2a7ea92b697db3b7a445c8a3102c76fc3f");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  const IntRect area = dialog->m_area;
  EXPECT_EQ(area.y, 90);

  // The bar plates: the top one (1003) above the panel, the bottom one of a
  // three-button dialog (1002) below it.
  const IntRect top = GetDialogTopBarRect(dialog->m_dialog_rect, kDialogBars);
  const IntRect bottom = GetDialogBottomBarRect(dialog->m_dialog_rect, kDialogBars);
  for (const auto& [part, bar] : {std::pair{1003, top}, std::pair{1002, bottom}}) {
    IntRect r{};
    const COrvexSurface* sheet = GetImagePart(part, &r);
    ASSERT_NE(sheet, nullptr) << part;
    const IntPoint p = OpaquePixel(sheet, r);
    ASSERT_GE(p.x, 0) << part;
    EXPECT_EQ(f.At(bar.x + p.x, area.y + bar.y + p.y), SheetPixel(part, p.x, p.y)) << part;
  }
  // OK at bar x + 142 (three buttons), showing its hover image.
  EXPECT_EQ(ok.x, bottom.x + 142);
  EXPECT_EQ(ok.y, area.y + bottom.y + 7);
  const COrvexSurface* hover = dialog->m_p_ok->GetStateImage(1);
  const IntRect hr = dialog->m_p_ok->m_state_rects[1];
  const IntPoint hp = OpaquePixel(hover, hr);
  ASSERT_GE(hp.x, 0);
  EXPECT_EQ(f.At(ok.x + hp.x, ok.y + hp.y), hover->m_pixels[(hr.y + hp.y) * hover->m_pitch + hr.x + hp.x]);

  // The rows at the list's edges: row 3 shows its lines 10..35 at the top,
  // row 15 its lines 0..9 at the bottom; outside the list the frame shows
  // the dialog's own surface.
  const IntPoint at = list->GetAbsolutePos();
  const COrvexSurface* frame = dialog->m_p_frame_surface;
  const auto panel = [&](int x, int y) { return frame->m_pixels[(y - area.y) * frame->m_pitch + x]; };
  struct Cut {
    int32_t row;
    int first_line, lines, screen_y;
  };
  for (const Cut& c : {Cut{3, 10, 26, at.y}, Cut{15, 0, 10, at.y + 12 * 36 - 10}}) {
    const CImageSprite* sprite = nullptr;
    for (const CImageSprite* s : list->m_p_row_sprites) {
      if (s != nullptr && (s->m_flags & kSpriteVisible) && s->GetAbsoluteRect().y == c.screen_y) sprite = s;
    }
    ASSERT_NE(sprite, nullptr) << c.row;
    EXPECT_EQ(sprite->m_h, c.lines) << c.row;
    const COrvexSurface* rows = sprite->m_p_own_surface;
    int ink = 0;
    for (int y = c.first_line; y < c.first_line + c.lines; ++y) {
      for (int x = 0; x < rows->m_width; ++x) {
        const uint32_t p = rows->m_pixels[y * rows->m_pitch + x];
        if ((p >> 24) != 0xFF) continue;
        ink += 1;
        EXPECT_EQ(f.At(at.x + x, c.screen_y + y - c.first_line), p) << c.row << " at " << x << ", " << y;
      }
    }
    EXPECT_GT(ink, 0) << c.row;
  }
  // Nothing of the cut lines outside the list: above and below it the frame
  // is the dialog's surface.
  int unlike = 0;
  for (int y : {at.y - 10, at.y - 1, at.y + list->m_h, at.y + list->m_h + 25}) {
    for (int x = at.x; x < at.x + list->m_w; ++x) unlike += f.At(x, y) != panel(x, y) ? 1 : 0;
  }
  EXPECT_EQ(unlike, 0);
  h_->script().MoveTo(-1000, -1000);
  scene.reset();
}

// ---- The sprite widgets' scenes. ----

// The sprites scene on the harness's clock: skins, the digit rows, two
// bars, the tinted unit variants, effects over the field and the loading
// strip.
TEST_F(WidgetGoldens, Sprites) {
  UiHarness* h = h_;
  h->Reset();
  // The clock only moves forward; the loading strip at the frame of the
  // harness's start time.
  h->clock().Set(NextTimeAtLoadingFrame(h->clock().NowMs(), LoadingFrameAt(kScriptStartMs)));
  EndScreenEffect(h, kEveryScreenEffect);  // what an earlier scene left fading
  auto scene = widget_scenes::OpenScene("sprites", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("sprites", h->display(), kW, kH,
                                         "bee2ade6d4fba4c770a012ed80695bef065c53babf98c2ac8b336358072804a9");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // Skin 176 at (560, 40), 140 x 8: its left cap's border columns at x 0
  // and 27 (a 28-pixel cap).
  EXPECT_EQ(f.At(560, 44), 0xFF202020u);
  EXPECT_EQ(f.At(560 + 27, 44), 0xFF202020u);
  EXPECT_NE(f.At(560 + 14, 44), 0xFF202020u) << "the cap's inside";
  // Font 8 (32 x 32), right-aligned at x 210 with a pitch of 33: "42", its
  // rightmost digit at x 276; the top bar of the "2" in white.
  EXPECT_EQ(f.At(276 + 10, 634 + 3), 0xFFFFFFFFu);
  EXPECT_NE(f.At(309 + 10, 634 + 3), 0xFFFFFFFFu) << "nothing after the last place";
  scene.reset();
}

// The loading scene at frame 43 (1434 ms): the darkened backdrop and the
// indicator's strip with its caption.
TEST_F(WidgetGoldens, Loading) {
  UiHarness* h = h_;
  h->Reset();
  h->clock().Set(NextTimeAtLoadingFrame(h->clock().NowMs(), 43));
  EndScreenEffect(h, kEveryScreenEffect);  // what an earlier scene left fading
  auto scene = widget_scenes::OpenScene("loading", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  const GoldenFrame f = CheckGoldenFrame("loading", h->display(), kW, kH,
                                         "e621815c6e49573e77d9cf81cdfd6224b3eb4e7a7d96821cde40c993710338d7");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The panel at (1920 - 747, 1080 - 164), the caption at (340, 55) in it
  // (the top bar of its "3" at (100, 5)); the darkened backdrop outside.
  const int px = kW - 747, py = kH - 164;
  EXPECT_NE(f.At(px + 340 + 100, py + 55 + 5) & 0x00FFFFFFu, 0u) << "the caption";
  // The flash's centre, between the caption's strokes, lit at frame 43.
  EXPECT_NE(f.At(px + 480, py + 95) & 0x00FFFFFFu, 0u) << "the flash";
  EXPECT_EQ(f.At(px + 100, py + 20) & 0x00FFFFFFu, 0u);
  EXPECT_EQ(f.At(100, 100) & 0x00F0F0F0u, 0u) << "darkened";
  scene.reset();
}

// The demo scene after its script (list row 7, the slider at 75, the
// second choice, both fields filled, the question answered), the name
// field focused again: its caret and the thumb where they belong.
TEST_F(WidgetGoldens, Demo) {
  UiHarness* h = h_;
  h->Reset();
  std::string error;
  auto scene = widget_scenes::OpenScene("demo", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  auto* dialog = static_cast<COrvexDialog*>(scene->window());
  ASSERT_NE(dialog->m_p_content, nullptr);
  const IntPoint pane = dialog->m_p_content->GetAbsolutePos();
  ui_testing::UiScript script;
  ASSERT_TRUE(script.Parse(DemoScript(pane, {}, false), &error)) << error;
  h->EveryFrame([&] { script.RunFrame(h->script(), 16, [](const std::string&) { return true; }); });
  for (int i = 0; i < 2000 && !script.done(); ++i) h->PumpFrame();
  ASSERT_TRUE(script.done());
  // The question's dim stays at half after the answer (as the message
  // golden finds it): cleared, so the frame shows the dialog itself.
  MessageUiTest::ClearDim(h);
  h->PumpFrame();
  const GoldenFrame f = CheckGoldenFrame("demo", h->display(), kW, kH,
                                         "c8c26290b8be0288bfb700475e7c279ae82cb8cd06fe3a836a20dc6c1ddb9c37");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The caret: 2 white pixels left of the fifth cell's start after "オルベク".
  const int caret_x = pane.x + widget_scenes::kDemoNameRect.x + 20 + 80 - 1;
  const int caret_y = pane.y + widget_scenes::kDemoNameRect.y + 8;
  for (int dy : {0, 10, 19}) {
    EXPECT_EQ(f.At(caret_x, caret_y + dy), 0xFFFFFFFFu) << dy;
    EXPECT_EQ(f.At(caret_x + 1, caret_y + dy), 0xFFFFFFFFu) << dy;
  }
  // The thumb at 75 of 0..100 on a 124-pixel track: pixel 93.
  const int thumb_x = pane.x + widget_scenes::kDemoSliderRect.x + kSliderFillX + 93;
  const int thumb_y = pane.y + widget_scenes::kDemoSliderRect.y;
  EXPECT_EQ(f.At(thumb_x + 10, thumb_y + 18), SheetPixel(904, 10, 18));
  EXPECT_EQ(f.At(thumb_x + 19, thumb_y + 35), SheetPixel(904, -1, -1));
  scene.reset();
  h->Reset();
  MessageUiTest::ClearDim(h);
}

// The help browser at topic 40 with its first link hovered: the index rows'
// titles in the index colour, the hovered link in the hover style and the
// other links in the link style.
TEST_F(WidgetGoldens, Help) {
  UiHarness* h = h_;
  h->Reset();
  // An earlier picture in the back buffer: the scene's ground covers it, so
  // the darkening never works on it and the frame is the same whatever came
  // before.
  COrvexSurface& back = h->display()->m_back_buffer;
  std::fill(back.m_pixels, back.m_pixels + static_cast<size_t>(back.m_pitch) * back.m_height, 0xFFFFFFFFu);
  auto scene = widget_scenes::OpenScene("help", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  CHelpDlg* browser = widget_scenes::HelpSceneBrowser(scene.get());
  ASSERT_NE(browser, nullptr);
  ASSERT_EQ(browser->m_topic, 40);
  const LinkSegment* link = nullptr;
  for (int i = 0; i < browser->m_link_text.m_segment_count && link == nullptr; ++i) {
    if (browser->m_link_text.m_p_segments[i].m_kind == kLinkSegmentLink) link = &browser->m_link_text.m_p_segments[i];
  }
  ASSERT_NE(link, nullptr);
  const IntPoint page = browser->m_p_page_view->GetAbsolutePos();
  ViewEvent move{kViewEventMouseMove, 0};
  move.m_x = page.x + link->m_x + 2;
  move.m_y = page.y + link->m_y + 2;
  browser->OnEvent(move);
  ASSERT_EQ(browser->m_p_hovered_link, link);
  const GoldenFrame f = CheckGoldenFrame("help", h->display(), kW, kH,
                                         "8bab391c73c9b638d51c955b454d578bdb07c29549b64e92d7b5cfe6dcd18368");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  EXPECT_EQ(f.At(0, 0) & 0xFFFFFFu, 0u) << "the earlier picture shows through the darkening";
  const auto count = [&](IntRect r, uint32_t colour) {
    int n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
      for (int x = r.x; x < r.x + r.w; ++x) n += f.At(x, y) == colour;
    }
    return n;
  };
  // The first visible index row's title box.
  const IntPoint index = browser->m_p_index_view->GetAbsolutePos();
  EXPECT_GT(count({index.x + 10, index.y + 4, 200, 20}, 0xFFEFDFCEu), 20);
  // The hovered link's words, and no hover colour on the line below it.
  const IntRect words{page.x + link->m_x, page.y + link->m_y, link->m_w, kLinkLineHeight};
  EXPECT_GT(count(words, StyleColour(kLinkHoverTextStyle)), 10);
  EXPECT_EQ(count({words.x, words.y + kLinkLineHeight, words.w, kLinkLineHeight}, StyleColour(kLinkHoverTextStyle)), 0);
  scene.reset();
}

// The login's id-and-password dialog with both fields preset (no field has
// the focus, so no caret blinks): the check box checked (its part 824), five
// '*' for the password.
TEST_F(WidgetGoldens, Certify) {
  UiHarness* h = h_;
  h->Reset();
  EndScreenEffect(h, kEveryScreenEffect);
  widget_scenes::SetCertifyScenePresets("test1", "pass1");
  // The dialog is not opaque everywhere: what an earlier scene left on the
  // screen stays out of its frame.
  h->display()->m_back_buffer.Clear();
  auto scene = widget_scenes::OpenScene("certify", kW, kH, nullptr);
  widget_scenes::SetCertifyScenePresets("", "");
  ASSERT_NE(scene, nullptr);
  h->PumpFrame();
  const GoldenFrame f = CheckGoldenFrame("certify", h->display(), kW, kH, kCertifyGolden);
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  const int dx = (kW - kCertifyDialogW) / 2, dy = (kH - kCertifyDialogH) / 2;
  const IntPoint box{dx + kCertifySaveIdRect.x + 18, dy + kCertifySaveIdRect.y + 18};
  EXPECT_EQ(f.At(box.x, box.y), SheetPixel(824, 18, 18)) << "the checked image of the box";
  scene.reset();
}

// The notice dialog over the sample pages: the first 18 of 30 lines, the
// scroll bar active. The first glyph cell of the page holds ink.
TEST_F(WidgetGoldens, Notice) {
  UiHarness* h = h_;
  h->Reset();
  EndScreenEffect(h, kEveryScreenEffect);
  // The dialog is not opaque everywhere: what an earlier scene left on the
  // screen stays out of its frame.
  h->display()->m_back_buffer.Clear();
  auto scene = widget_scenes::OpenScene("notice", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  h->PumpFrame();
  const GoldenFrame f = CheckGoldenFrame("notice", h->display(), kW, kH, kNoticeGolden);
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  auto* dialog = static_cast<CNetAnnounceDialog*>(scene->window());
  EXPECT_TRUE(dialog->m_scroll.IsActive());
  EXPECT_EQ(dialog->m_lines, 30);
  const int px = (kW - kNoticeDialogW) / 2 + kNoticePageRect.x, py = (kH - kNoticeDialogH) / 2 + kNoticePageRect.y;
  int ink = 0;
  for (int y = 0; y < kNoticeCellH; ++y) {
    for (int x = 0; x < kNoticeCellW; ++x) {
      // Against the same cell of an empty stretch at the line's far end.
      if (f.At(px + kNoticeBoxX + x, py + kNoticeBoxY + y) != f.At(px + 700 + x, py + kNoticeBoxY + y)) ++ink;
    }
  }
  EXPECT_GT(ink, 0) << "the first glyph cell";
  scene.reset();
}

// ---- the list box scene ----

// The sample list box with row 3 selected, the second title hovered, the
// cursor on row 5 and the right page marks shown.
TEST_F(WidgetGoldens, Listbox) {
  UiHarness* h = h_;
  h->Reset();
  auto scene = widget_scenes::OpenListboxScene(kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  widget_scenes::SampleList* list = scene->list();
  scene->drawer()->SetRowSelected(3, 1);
  list->Redraw(1);
  CListHeaderView* header = list->m_p_header;
  IntRect title{0, 0, 0, 0};
  const IntPoint hx = header->GetAbsolutePos();
  const int32_t column = header->ColumnAtPoint({hx.x + 300, hx.y + 10}, &title);
  ASSERT_EQ(column, 1);
  header->SetHoverColumn(title, true, column, 0);
  const IntPoint area = list->m_p_area->GetAbsolutePos();
  platform::Point cursor{area.x + 40, area.y + 5 * 32 + 16};
  platform::ClientToScreen(platform::GetFrameWindow(), &cursor);
  h->fake_display().SetMouse(cursor.x, cursor.y, 0);
  list->UpdateHover(0);
  list->UpdateHover(0);
  ASSERT_EQ(list->m_p_area->m_highlight_row, 5);
  const GoldenFrame f = CheckGoldenFrame("listbox", h->display(), kW, kH,
                                         "1f7a975a84864b46a066b4480108378fbe09640e7d9bf38575aeac3ea3a6da90");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The header's fixed part ends at the first column's width + 99 (a
  // check column): the last pixel of part 662, then the first of 663.
  const int b = 120 + 99;
  LoadImageGroup(54);
  LoadImageGroup(55);
  EXPECT_EQ(f.At(hx.x + b - 1, hx.y + 2), SheetPixel(662, -1, 2));
  EXPECT_EQ(f.At(hx.x + b, hx.y + 2), SheetPixel(663, 0, 2));
  ReleaseImageGroup(55);
  ReleaseImageGroup(54);
  // The highlight bar's corner, 43 pixels left of the rows and 6 above
  // row 5.
  EXPECT_EQ(f.At(area.x - 43, area.y + 5 * 32 - 6), SheetPixel(455, 0, 0));
  scene.reset();
  h->fake_display().SetMouse(0, 0, 0);
}

// The list scene's deck flow: three cards checked by clicks on their rows,
// the cursor over row 5 (the owned-card strip beside the rows centred on
// it), the cost panel with the used cost; the frame is taken inside the
// list's own loop, which a right click then ends.
TEST_F(WidgetGoldens, SelectionList) {
  UiHarness* h = h_;
  h->Reset();
  widget_scenes::SetListSceneFlow("deck", UiHarness::SampleInstallDir());
  auto scene = widget_scenes::OpenScene("list", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  ui_testing::UiScript script;
  std::string error;
  ASSERT_TRUE(script.Parse("wait 300\nclick-row 0\nwait 50\nclick-row 1\nwait 50\nclick-row 2\nwait 50\n", &error))
      << error;
  script.SetRowLocator(widget_scenes::ListSceneRowPoint);
  GoldenFrame f;
  int step = 0;
  int checked = -1;
  // Where the list drew, read inside its loop.
  IntPoint area{}, tab0{}, tab1{}, cost{};
  int32_t pitch = 0, row_w = 0, value_style = -1;
  h->EveryFrame([&] {
    if (!script.done()) {
      script.RunFrame(h->script(), 16, [](const std::string&) { return true; });
      return;
    }
    auto* list = dynamic_cast<CListBase*>(h->display()->m_p_modal_root);
    if (list == nullptr) return;
    int x = 0, y = 0;
    if (++step == 1) {
      ASSERT_TRUE(widget_scenes::ListSceneRowPoint(5, &x, &y));
      h->script().MoveTo(x, y);
    } else if (step == 20) {
      EXPECT_EQ(list->m_p_area->m_highlight_row, 5);
      checked = static_cast<int>(list->m_source->m_checked_count);
      area = list->m_p_area->GetAbsolutePos();
      pitch = list->m_p_area->m_row_pitch;
      row_w = list->m_layout.rows.w;
      ASSERT_GE(list->m_tab_count, 2);
      tab0 = list->m_tabs[0]->GetAbsolutePos();
      tab1 = list->m_tabs[1]->GetAbsolutePos();
      auto* deck = dynamic_cast<CNetUserCardListBase*>(list);
      ASSERT_NE(deck, nullptr);
      ASSERT_NE(deck->m_cost_panel, nullptr);
      cost = deck->m_cost_panel->GetAbsolutePos();
      value_style = deck->m_cost_panel->m_text_styles[CParamView2::kValueCell];
      f = CheckGoldenFrame("selection-list", h->display(), kW, kH,
                           "4bf1fb765fc918dfafec5c85427084dd6c9719b64a887ae66827b8b1548ddaf8");
      h->script().MoveTo(x, y).RightDown().RightUp();
    }
  });
  h->QuitAt(600);
  EXPECT_EQ(RunModalLoop(1), -1);
  EXPECT_LT(h->frames(), 600);
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  EXPECT_EQ(checked, 3);
  // The first tab shows its page: its caption in the pressed state's text
  // style (38), the second tab's in the normal one (37).
  const IntRect caption0{tab0.x, tab0.y, 104, 36}, caption1{tab1.x, tab1.y, 104, 36};
  EXPECT_GT(CountColour(f, caption0, kTextStyles[38].colour), 0);
  EXPECT_EQ(CountColour(f, caption0, kTextStyles[37].colour), 0);
  EXPECT_GT(CountColour(f, caption1, kTextStyles[37].colour), 0);
  EXPECT_EQ(CountColour(f, caption1, kTextStyles[38].colour), 0);
  // Row texts by their colour: the checked rows (0..2) in text style 31's
  // white with its orange edge, the cursor row (5) in style 30, the others
  // in neither.
  const TextStyle& checked_style = kTextStyles[kListColourChecked];
  const TextStyle& cursor_style = kTextStyles[kListColourCursor];
  for (int row = 0; row < 7; ++row) {
    const IntRect band{area.x, area.y + row * pitch, row_w, pitch};
    const int edge = CountColour(f, band, checked_style.edge_colour);
    const int cursor_ink = CountColour(f, band, cursor_style.colour);
    if (row < 3) {
      EXPECT_GT(edge, 0) << "row " << row;
      EXPECT_GT(CountColour(f, band, checked_style.colour), 0) << "row " << row;
    } else {
      EXPECT_EQ(edge, 0) << "row " << row;
    }
    if (row == 5) {
      EXPECT_GT(cursor_ink, 0) << "row " << row;
    } else {
      EXPECT_EQ(cursor_ink, 0) << "row " << row;
    }
  }
  // The cost panel: the title and the used/limit value in the panel's own
  // styles, none of the over-limit red.
  ASSERT_GE(value_style, 0);
  ASSERT_LT(value_style, kTextStyleCount);
  EXPECT_NE(value_style, 1);
  const IntRect title_cell{cost.x + 10, cost.y, 80, 36};
  const IntRect value_cell{cost.x + 110, cost.y, 50, 36};
  EXPECT_GT(CountColour(f, title_cell, kTextStyles[6].colour), 0);
  EXPECT_GT(CountColour(f, value_cell, kTextStyles[static_cast<size_t>(value_style)].colour), 0);
  EXPECT_EQ(CountColour(f, {cost.x, cost.y, 180, 36}, kTextStyles[1].colour), 0);
  scene.reset();
  widget_scenes::SetListSceneFlow("tactics", "");
  h->fake_display().SetMouse(0, 0, 0);
}

// ---- the card details dialog ----

// The card details in card mode over every sample master, opened on card 0
// with row 4 then clicked: the list with row 4 selected, its card face at
// full size, the tactic's name in the marker and its description, the
// officer's biography from the message files, the "基本" tab and the right
// edge marker.
TEST_F(WidgetGoldens, CardDetails) {
  UiHarness* h = h_;
  h->Reset();
  EndScreenEffect(h, kEveryScreenEffect);  // what an earlier scene left fading
  ASSERT_TRUE(column_tests::LoadSampleGameData());
  const bool messages = widget_scenes::StartSceneMessages(h->allocator());
  SetOfficerBiographySource(GetMessageTextOfId);
  // Black under the dialog, not what the scene before left in the back
  // buffer.
  widget_scenes::SceneGround ground(kW, kH);
  std::vector<ListEntry> masters;
  for (int i = 0; GetNetCard(i) != nullptr; ++i) masters.push_back({GetNetCard(i), 1, 0});
  ASSERT_GE(masters.size(), 10u);
  bool pinned = false;
  h->QuitAt(600);
  int clicked_at = -1;
  h->WhenModalRoot(0, [&] {
    auto* d = static_cast<CDetailsInfoNetUserCard*>(static_cast<CView*>(h->display()->m_p_modal_root));
    ASSERT_EQ(d->m_list->m_first_row, 0);
    const IntPoint rows = d->m_list->GetAbsolutePos();
    h->script().MoveTo(rows.x + 40, rows.y + 4 * 32 + 16).LeftDown().LeftUp();
    ASSERT_EQ(d->m_result_row, 4);
    ASSERT_EQ(d->m_card, masters[4].item);
    // Off the rows, so that no hover mark is drawn.
    h->script().MoveTo(1900, 1060);
    clicked_at = h->frames();
  });
  h->EveryFrame([&] {
    if (pinned || clicked_at < 0 || h->frames() < clicked_at + 2) return;
    auto* d = static_cast<CDetailsInfoNetUserCard*>(static_cast<CView*>(h->display()->m_p_modal_root));
    const GoldenFrame f = CheckGoldenFrame("card-details", h->display(), kW, kH,
                                           "92094c1dd9851d6e4e33477c0c0189e19dd689f815ee5857a1c8c723010eaa1b");
    pinned = true;
    ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
    // The content pane's sprites: the card face at (174, 6), the
    // biography box at (448, 114).
    const IntPoint at = d->m_p_content->GetAbsolutePos();
    const COrvexSurface* face = d->m_card_sprite->m_p_own_surface;
    ASSERT_NE(face, nullptr);
    const auto face_at = [&](int x, int y) { return face->m_pixels[y * face->m_pitch + x]; };
    EXPECT_EQ(f.At(at.x + 174, at.y + 6), face_at(0, 0)) << "the card face's top left corner";
    EXPECT_EQ(f.At(at.x + 174 + 255, at.y + 6 + 359), face_at(255, 359)) << "its bottom right corner";
    EXPECT_NE(f.At(at.x + 174, at.y + 6), f.At(at.x + 173, at.y + 6)) << "the face, not the panel";
    // Some ink in the first glyph cell of the biography, at (10, 8) in its
    // box: pixels unlike the box's frame there.
    const COrvexSurface* box = d->m_text_frame;
    ASSERT_NE(box, nullptr);
    int ink = 0;
    for (int y = 8; y < 8 + 24; ++y) {
      for (int x = 10; x < 10 + 12; ++x) {
        if (f.At(at.x + 448 + x, at.y + 114 + y) != box->m_pixels[y * box->m_pitch + x]) ++ink;
      }
    }
    EXPECT_GT(ink, 0) << "the first biography glyph cell";
    d->OnEvent(ViewEvent{kViewEventRightClick, 0});
  });
  EXPECT_EQ(
      RunNetCardDetails(0, nullptr, h->allocator(), nullptr, masters.data(), static_cast<int32_t>(masters.size())), 4);
  EXPECT_TRUE(pinned);
  SetOfficerBiographySource(nullptr);
  if (messages) DestroyMessageManager();
  g_game_data.ResetToConstructedState();
}

// The strip scene's deck row at rest on its first card: four owned cards at
// full size, the fifth shrunk and faded at the right edge, the scroll bar
// below. The row is given its cards after it is built, and its timer brings
// it to rest.
TEST_F(WidgetGoldens, DeckStrip) {
  UiHarness* h = h_;
  widget_scenes::SetStripSceneKind("deck", UiHarness::SampleInstallDir());
  auto scene = widget_scenes::OpenScene("strip", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  CImageListBase* strip = widget_scenes::StripSceneStrip(scene.get());
  ASSERT_NE(strip, nullptr);
  for (int i = 0; i < 40 && !scene->Held(); ++i) {
    h->clock().Advance(kImageListTimerMs + 1);
    h->display()->RunTimers();
  }
  ASSERT_TRUE(scene->Held());
  ASSERT_EQ(strip->m_pos, strip->RestPosition()) << "at rest on the first card";
  const GoldenFrame f = CheckGoldenFrame("deck-strip", h->display(), kW, kH,
                                         "baf894f42a13ceec331372444b78b9d15164c891f551f217d72fcff03849fecb");
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The buttons by their place: the first card full size and opaque, the
  // fifth shrunk and faded.
  auto button_at = [&](int32_t rel) -> CImageListBtn* {
    for (int32_t i = 0; i < strip->m_slot_count; ++i) {
      if (strip->RelativeSlot(i) == rel && strip->m_buttons[i] != nullptr) return strip->m_buttons[i];
    }
    return nullptr;
  };
  CImageListBtn* first = button_at(strip->m_centre_slot);
  CImageListBtn* fifth = button_at(strip->m_last_slot + 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(fifth, nullptr);
  ASSERT_NE(first->m_entry, nullptr);
  ASSERT_NE(fifth->m_entry, nullptr);
  EXPECT_EQ(first->m_w, 250);
  EXPECT_EQ(first->m_h, 342);
  EXPECT_LT(fifth->m_w, 250);
  EXPECT_LT(fifth->m_h, 342);
  ASSERT_NE(first->m_p_sprite, nullptr);
  ASSERT_NE(fifth->m_p_sprite, nullptr);
  EXPECT_EQ(first->m_p_sprite->m_blit.m_opacity, 255);
  EXPECT_GT(fifth->m_p_sprite->m_blit.m_opacity, 0);
  EXPECT_LT(fifth->m_p_sprite->m_blit.m_opacity, 255);
  // The first card's state image lands 1:1: where the picture is opaque
  // the frame shows its pixels.
  const COrvexSurface* image = first->m_state_images[first->m_state];
  const IntRect source = first->m_state_rects[first->m_state];
  ASSERT_NE(image, nullptr);
  auto pixel = [](const COrvexSurface* s, const IntRect& r, int x, int y) {
    return s->m_pixels[(r.y + y) * s->m_pitch + r.x + x];
  };
  const IntPoint at = first->GetAbsolutePos();
  int opaque = 0;
  for (const IntPoint p : {IntPoint{20, 20}, IntPoint{125, 171}, IntPoint{229, 321}}) {
    const uint32_t want = pixel(image, source, p.x, p.y);
    if ((want >> 24) != 0xFF) continue;
    ++opaque;
    EXPECT_EQ(f.At(at.x + p.x, at.y + p.y), want) << p.x << ", " << p.y;
  }
  EXPECT_GE(opaque, 1);
  // The faded card shows beside the fourth, which lies over most of it:
  // 10 pixels in from its right edge the frame is not its picture's pixel.
  const COrvexSurface* faded = fifth->m_state_images[fifth->m_state];
  ASSERT_NE(faded, nullptr);
  const IntRect faded_source = fifth->m_state_rects[fifth->m_state];
  const IntPoint end = fifth->GetAbsolutePos();
  const IntPoint fourth = button_at(strip->m_last_slot)->GetAbsolutePos();
  const int x = fifth->m_w - 10, y = fifth->m_h / 2;
  ASSERT_GE(end.x + x, fourth.x + 250) << "the point is not under the fourth card";
  EXPECT_NE(f.At(end.x + x, end.y + y),
            pixel(faded, faded_source, x * faded_source.w / fifth->m_w, y * faded_source.h / fifth->m_h));
  scene.reset();
  g_game_data.ResetToConstructedState();
}

// The list scene's officer flow with its lapped fan at rest on the first
// officer: the centre portrait largest, opaque and on top, its neighbours
// smaller, overlapping and fading out toward the ends. The frame is taken
// inside the list's loop, which a right click then ends. The centre
// portrait shows at full strength: the picture frame's well is opaque and
// the state overlay's centre is see-through.
TEST_F(WidgetGoldens, OfficerFan) {
  UiHarness* h = h_;
  h->Reset();
  SetListPictureStripFactory(GetImageListStripFactory());
  widget_scenes::SetListSceneFlow("officer", UiHarness::SampleInstallDir());
  auto scene = widget_scenes::OpenScene("list", kW, kH, nullptr);
  ASSERT_NE(scene, nullptr);
  GoldenFrame f;
  int step = 0;
  // Read inside the loop: the centre button's state image pixel at its
  // corner, the end button's picture pixel and where both lie.
  struct Probe {
    IntRect rect{};
    uint32_t picture = 0;
    uint8_t opacity = 0;
    uint32_t depth = 0;
  } centre, centre_middle, next, end;
  h->EveryFrame([&] {
    auto* list = dynamic_cast<CListBase*>(h->display()->m_p_modal_root);
    if (list == nullptr || list->m_p_linked_list == nullptr) return;
    CImageListBase* fan = list->m_p_linked_list;
    if (fan->m_pos != fan->m_target || ++step != 10) return;
    auto probe = [&](int32_t rel, int px, int py, Probe* out) {
      for (int32_t i = 0; i < fan->m_slot_count; ++i) {
        CImageListBtn* b = fan->m_buttons[i];
        if (b == nullptr || b->m_entry == nullptr || fan->RelativeSlot(i) != rel) continue;
        const IntPoint at = b->GetAbsolutePos();
        out->rect = {at.x, at.y, b->m_w, b->m_h};
        const COrvexSurface* image = b->m_state_images[b->m_state];
        const IntRect src = b->m_state_rects[b->m_state];
        if (image != nullptr && b->m_w > 0 && b->m_h > 0) {
          const int sx = src.x + px * src.w / b->m_w, sy = src.y + py * src.h / b->m_h;
          out->picture = image->m_pixels[sy * image->m_pitch + sx];
        }
        out->opacity = b->m_p_sprite != nullptr ? b->m_p_sprite->m_blit.m_opacity : 0;
        out->depth = b->m_z;
      }
    };
    probe(fan->m_centre_slot, 0, 0, &centre);
    probe(fan->m_centre_slot, 72, 100, &centre_middle);
    probe(fan->m_centre_slot + 1, 0, 0, &next);
    // 10 pixels in from the right edge of the last visible button, beside
    // the one over it.
    int32_t end_w = 0, end_h = 0;
    for (int32_t i = 0; i < fan->m_slot_count; ++i) {
      CImageListBtn* b = fan->m_buttons[i];
      if (b != nullptr && fan->RelativeSlot(i) == fan->m_centre_slot + 2) end_w = b->m_w, end_h = b->m_h;
    }
    probe(fan->m_centre_slot + 2, end_w - 10, end_h / 2, &end);
    f = CheckGoldenFrame("officer-fan", h->display(), kW, kH,
                         "1a309a59bbb65e128bea96f5d3d34d9843e519eeec4a460a0957ba0e536e679d");
    h->script().MoveTo(10, 10).RightDown().RightUp();
  });
  h->QuitAt(600);
  EXPECT_EQ(RunModalLoop(1), -1);
  SetListPictureStripFactory(nullptr);
  ASSERT_EQ(f.actual.size(), static_cast<size_t>(kW) * kH);
  // The centre button: full size, opaque, above its neighbour, and its
  // state image's corner lands 1:1.
  EXPECT_EQ(centre.rect.w, 144);
  EXPECT_EQ(centre.rect.h, 200);
  EXPECT_EQ(centre.opacity, 255);
  EXPECT_GT(centre.depth, next.depth);
  EXPECT_LT(next.rect.w, centre.rect.w);
  EXPECT_EQ(f.At(centre.rect.x, centre.rect.y), centre.picture);
  EXPECT_EQ(centre_middle.picture >> 24, 0xFFu) << "the portrait is drawn opaque";
  EXPECT_EQ(f.At(centre.rect.x + 72, centre.rect.y + 100), centre_middle.picture);
  // The end button fades: beside its neighbour the frame is not its
  // picture's pixel.
  EXPECT_GT(end.opacity, 0);
  EXPECT_LT(end.opacity, 255);
  const int ex = end.rect.x + end.rect.w - 10, ey = end.rect.y + end.rect.h / 2;
  ASSERT_TRUE(ex >= next.rect.x + next.rect.w || ey >= next.rect.y + next.rect.h) << "the point is under the neighbour";
  EXPECT_NE(f.At(ex, ey), end.picture);
  scene.reset();
  widget_scenes::SetListSceneFlow("tactics", "");
  h->fake_display().SetMouse(0, 0, 0);
}

}  // namespace
}  // namespace orvex::test
