// The in-game dialog base and the command dialog over the UI harness at
// 1920 x 1080: layout, the frame surfaces, events, darkening, the modal
// runs and the seams of the help browser and the selection flow.
#include <gtest/gtest.h>

#include <optional>

#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/scratch_surfaces.h"
#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui_harness.h"
#include "ui/lists/selection_flow.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/cmd_dialog.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

// Builds dialogs on the shared harness and checks their layout, what they borrow and how they
// handle events. Build sets the parameters and style fields, then runs Create and CreateButtons;
// Finish runs Close and DestroyButtons. Create takes a frame surface, a reference to the image
// group, the modal root and, unless the style forbids it, a darkening, so several tests read these
// counts before and after. Harness, hooks and log tap outlive a dialog, so tests must leave them
// as found, and TearDown clears what is left.
bool Same(const IntRect& a, const IntRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

struct HelpCall {
  hvgl::IMemoryAllocator* allocator;
  int32_t topic;
  CWindow* owner;
  int32_t style;
};
std::vector<HelpCall> g_help_calls;

class DialogBase : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    flow_.Init();
    flow_scope_.emplace(&flow_);
    // The tap captures the fixture, so TearDown has to clear it before the fixture is gone.
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
    g_help_calls.clear();
  }
  void TearDown() override {
    // A closed dialog's darkening fades out over 500 ms; later tests of the
    // process start with the screen clear.
    if (h_ != nullptr) EndScreenEffect(h_, 0);
    SetErrLogTapForTesting({});
    flow_scope_.reset();
    SetHelpBrowserHook(nullptr);
  }
  void Build(COrvexDialog* d, uint32_t style, int32_t help = -1, int32_t title = -1, int32_t frame = 0) {
    DialogParams p;
    p.owner_allocator = h_->allocator();
    p.view_id = 5;
    p.title_id = title;
    d->SetParams(p);
    // The style decides which buttons CreateButtons makes, so these fields are set before it and
    // Create run. A help topic of -1 gives no help button.
    d->m_style = style;
    d->m_help_topic = help;
    d->m_frame_style = frame;
    d->Create();
    d->CreateButtons();
  }
  static void Finish(COrvexDialog* d) {
    d->Close();
    d->DestroyButtons();
  }
  static ViewEvent Event(int32_t type, int32_t id) {
    ViewEvent e;
    e.m_type = type;
    e.m_id = id;
    return e;
  }

  SelectionFlow flow_;
  std::optional<ScopedSelectionFlow> flow_scope_;
  std::vector<std::string> log_;
};

TEST_F(DialogBase, AreaPanelAndButtonPlacesAt1080) {
  COrvexDialog d;
  Build(&d, kDialogOkButton | kDialogCancelButton | kDialogThirdButton, 40, 54);
  EXPECT_TRUE(Same(d.m_area, {0, 90, 1920, 899}));
  // The panel is centred in the area and its place is relative to it: (1920 - 1024) / 2 = 448 and
  // (899 - 576) / 2 = 161, rounded down. On the screen it lies 90 lower.
  EXPECT_TRUE(Same(d.m_dialog_rect, {448, 161, 1024, 576}));
  // The bottom bar sits at x 780, y 161 + 576 + 14.
  ASSERT_NE(d.m_p_third, nullptr);
  ASSERT_NE(d.m_p_ok, nullptr);
  ASSERT_NE(d.m_p_cancel, nullptr);
  EXPECT_EQ(d.m_p_third->m_x, 780 + 72);
  EXPECT_EQ(d.m_p_ok->m_x, 780 + 142);
  EXPECT_EQ(d.m_p_cancel->m_x, 780 + 212);
  EXPECT_EQ(d.m_p_ok->m_y, 751 + 7);
  EXPECT_EQ(d.m_p_ok->m_id, 1024 + kDialogOkId);
  EXPECT_NE(d.m_p_ok->m_flags & kViewPixelHit, 0u);
  // The panel box is drawn at x 368: the help picture sits 176 left of its
  // right edge (368 + 1184).
  EXPECT_TRUE(Same(d.m_help_rect, {1552 - 176, 161 - 52, 80, 60}));
  ASSERT_NE(d.m_p_help, nullptr);
  // Screen coordinates this time, so the area's 90 is added: y is 90 + (161 - 52) + 4 = 203 and x
  // is 1376 + 12 = 1388.
  EXPECT_TRUE(Same(d.m_p_help->GetAbsoluteRect(), {1552 - 176 + 12, 90 + 109 + 4, 48, 48}));
  EXPECT_TRUE(Same(d.m_narration_rect, {780 + 242, 751 + 15, 484, 40}));
  Finish(&d);

  // Offsets are from the bottom bar's x of 780, and -1 marks a button the style leaves out, whose
  // pointer is not followed.
  struct Row {
    uint32_t style;
    int ok_x, cancel_x;
  };
  // A lone button takes the middle place at 142, and two stand 35 to either side of it: 107 and
  // 177. Three, as above, are 70 apart.
  for (const Row& r : {Row{kDialogOkButton, 142, -1}, Row{kDialogOkButton | kDialogCancelButton, 107, 177},
                       Row{kDialogCancelButton, -1, 142}}) {
    COrvexDialog one;
    Build(&one, r.style);
    EXPECT_EQ(one.m_p_help, nullptr) << "topic -1: no help button";
    EXPECT_EQ(one.m_p_third, nullptr);
    if (r.ok_x >= 0) {
      EXPECT_EQ(one.m_p_ok->m_x, 780 + r.ok_x) << r.style;
    }
    if (r.cancel_x >= 0) {
      EXPECT_EQ(one.m_p_cancel->m_x, 780 + r.cancel_x) << r.style;
    }
    Finish(&one);
  }
}

// On 1024 x 576 the area is the whole screen and the 1184-wide panel box is
// cut to its middle 1024 columns at x 0: below the top bar every row of the
// panel equals the same box columns as drawn whole at 1920 x 1080 (x 368).
TEST_F(DialogBase, PanelIsCutToItsMiddleColumnsOn1024x576) {
  constexpr int kBelowTopBar = 90;  // the top bar covers the panel's rows 0..87 at 576
  // Copies 1024 columns from x on, for panel rows 90 to 575. A copy is needed because the wide
  // dialog is finished before the narrow one is built, and its surface goes back with it.
  const auto panel = [](const COrvexDialog& d, int x) {
    const COrvexSurface* s = d.m_p_frame_surface;
    std::vector<uint32_t> rows;
    for (int y = d.m_dialog_rect.y + kBelowTopBar; y < d.m_dialog_rect.y + d.m_dialog_rect.h; ++y) {
      rows.insert(rows.end(), s->m_pixels + y * s->m_pitch + x, s->m_pixels + y * s->m_pitch + x + 1024);
    }
    return rows;
  };
  COrvexDialog wide;
  Build(&wide, kDialogOkButton | kDialogNoDarkening, -1, -1, kDialogFrameNoPicture);
  ASSERT_NE(wide.m_p_frame_surface, nullptr);
  const COrvexSurface* s = wide.m_p_frame_surface;
  const int middle = (wide.m_dialog_rect.y + 288) * s->m_pitch;
  EXPECT_EQ(s->m_pixels[middle + 367], 0u) << "nothing left of the box";
  EXPECT_NE(s->m_pixels[middle + 368], 0u) << "the box's left edge";
  // The box is 1184 wide, so dropping (1184 - 1024) / 2 = 80 columns at the left starts its middle
  // part at x 448.
  const std::vector<uint32_t> whole = panel(wide, 368 + (1184 - 1024) / 2);
  Finish(&wide);

  COrvexDisplayManager* dm = h_->display();
  const int w = dm->m_screen_w, hgt = dm->m_screen_h;
  // The layout reads the screen size while the dialog is built, so the smaller size is needed just
  // for Build. It is put back before the next ASSERT, which could otherwise leave the shared
  // display at the wrong size.
  dm->m_screen_w = 1024;
  dm->m_screen_h = 576;
  COrvexDialog narrow;
  Build(&narrow, kDialogOkButton | kDialogNoDarkening, -1, -1, kDialogFrameNoPicture);
  dm->m_screen_w = w;
  dm->m_screen_h = hgt;
  EXPECT_TRUE(Same(narrow.m_area, {0, 0, 1024, 576}));
  EXPECT_TRUE(Same(narrow.m_dialog_rect, {0, 0, 1024, 576}));
  ASSERT_NE(narrow.m_p_frame_surface, nullptr);
  const std::vector<uint32_t> cut = panel(narrow, 0);
  ASSERT_EQ(cut.size(), whole.size());
  size_t unlike = 0;
  for (size_t i = 0; i < cut.size(); ++i) unlike += cut[i] != whole[i] ? 1 : 0;
  EXPECT_EQ(unlike, 0u) << "of " << cut.size() << " pixels";
  Finish(&narrow);
}

TEST_F(DialogBase, FrameStylesReadTheirPictures) {
  struct Row {
    int32_t frame;
    bool cleared;
  };
  // The picture's number colour at its centre differs between 300, 301 and
  // 302; style 4 leaves the surface cleared.
  std::vector<uint32_t> centres;
  for (const Row& r : {Row{0, false}, Row{1, false}, Row{2, false}, Row{4, true}}) {
    COrvexDialog d;
    Build(&d, kDialogOkButton, -1, -1, r.frame);
    ASSERT_NE(d.m_p_frame_surface, nullptr);
    const COrvexSurface* s = d.m_p_frame_surface;
    // Point (5, 5) lies outside the panel, whose box starts at x 368, so it shows the picture
    // behind it or, for style 4, the cleared surface.
    const uint32_t corner = s->m_pixels[5 * s->m_pitch + 5];
    if (r.cleared) {
      EXPECT_EQ(corner, 0u) << "style 4";
    } else {
      EXPECT_NE(corner, 0u) << r.frame;
      centres.push_back(corner);
    }
    Finish(&d);
  }
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_NE(centres[0], centres[1]);
  EXPECT_NE(centres[1], centres[2]);
}

TEST_F(DialogBase, StartupFrameTakesItsBarsFromTheLayoutHook) {
  // Without the hook: the dialog's own bars, and the fact logged once.
  for (int i = 0; i < 2; ++i) {
    COrvexDialog d;
    Build(&d, kDialogOkButton, -1, -1, kDialogFrameStartup);
    EXPECT_TRUE(Same(d.m_narration_rect, {780 + 242, 751 + 15, 484, 40}));
    d.Open();
    Finish(&d);
  }
  int lines = 0;
  for (const std::string& l : log_) lines += l.find("start-up layout not installed") != std::string::npos ? 1 : 0;
  // At most one and not exactly one, because the line may have been logged already before this
  // test.
  EXPECT_LE(lines, 1);
  SetStartupDialogRectHook([](IntRect* rect, IntSize* size, int32_t entry, const IntRect*) {
    *rect = entry == 0 ? IntRect{100, 200, 360, 88} : IntRect{300, 700, 360, 88};
    *size = {360, 88};
  });
  COrvexDialog d;
  Build(&d, kDialogOkButton, 40, -1, kDialogFrameStartup);
  // Entry 1 is the bottom bar, moved up by the area's y (90).
  EXPECT_TRUE(Same(d.m_narration_rect, {300 + 242, 610 + 15, 484, 40}));
  EXPECT_EQ(d.m_p_ok->m_y, 610 + 7);
  EXPECT_TRUE(Same(d.m_help_rect, {1920 - 80, 0, 80, 60})) << "15 - 90 is below 0";
  d.Open();
  Finish(&d);
  SetStartupDialogRectHook(nullptr);
}

TEST_F(DialogBase, EventsReachTheirHandlers) {
  struct Probe : COrvexDialog {
    void OnExtraButton() override { ++extra; }
    int extra = 0;
  } d;
  Build(&d, kDialogOkButton | kDialogCancelButton | kDialogThirdButton, 40);
  // Preset to values the handlers do not write, so the 0 and the 1 expected below must come from
  // OK and cancel.
  g_modalResult = -1;
  g_modalCancel = 0;
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogOkId));
  EXPECT_EQ(d.m_result, 1);
  EXPECT_EQ(g_modalResult, 0);
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogCancelId));
  EXPECT_EQ(d.m_result, 0);
  EXPECT_EQ(g_modalCancel, 1);
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogThirdId));
  EXPECT_EQ(d.extra, 1);
  // The event is passed straight to the dialog, so the dialog itself has to look at whether the
  // button is clickable.
  d.m_p_third->SetClickable(false);
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogThirdId));
  EXPECT_EQ(d.extra, 1) << "an unclickable button: nothing";

  // Right click: depth 2 confirms, depth 0 or 1 cancels; sound 3 each time.
  struct Row {
    int32_t depth;
    int32_t result;
  };
  for (const Row& r : {Row{2, 1}, Row{1, 0}, Row{0, 0}}) {
    flow_.m_depth = r.depth;
    // Starts at the opposite of what is expected, so a click that writes nothing fails: for depth
    // 2 it starts at 0 and must become 1.
    d.m_result = 1 - r.result;
    d.OnEvent(Event(kViewEventRightClick, 0));
    EXPECT_EQ(d.m_result, r.result) << r.depth;
  }
  // Counted over the whole test so far, so it also shows that the button events above play no
  // sound through this call.
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}).size(), 3u);
  d.m_p_cancel->SetClickable(false);
  // 7 is a value that neither OK nor cancel writes. The depth is still 0 from the last row, so
  // this click would otherwise cancel.
  d.m_result = 7;
  d.OnEvent(Event(kViewEventRightClick, 0));
  EXPECT_EQ(d.m_result, 7) << "unclickable cancel: ignored";

  // Help: without a hook nothing but one log line; with one, one call.
  d.Open();
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogHelpId));
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogHelpId));
  EXPECT_TRUE(d.IsOpen());
  int lines = 0;
  for (const std::string& l : log_) lines += l.find("help browser not installed") != std::string::npos ? 1 : 0;
  EXPECT_LE(lines, 1);
  SetHelpBrowserHook([](hvgl::IMemoryAllocator* a, int32_t topic, CWindow* owner, int32_t style) {
    g_help_calls.push_back({a, topic, owner, style});
  });
  d.OnEvent(Event(kViewEventClick, 1024 + kDialogHelpId));
  ASSERT_EQ(g_help_calls.size(), 1u);
  EXPECT_EQ(g_help_calls[0].allocator, h_->allocator());
  EXPECT_EQ(g_help_calls[0].topic, 40);
  EXPECT_EQ(g_help_calls[0].owner, &d);
  EXPECT_EQ(g_help_calls[0].style, 0);
  Finish(&d);
}

TEST_F(DialogBase, OpenAndCloseKeepTheirRecords) {
  COrvexDialog d;
  // Create, and not Open, makes the dialog the modal root, so the old root is read before Build.
  CView* const root_before = h_->display()->m_p_modal_root;
  Build(&d, kDialogOkButton, -1, 54);
  EXPECT_EQ(h_->display()->m_p_modal_root, &d);
  const int32_t top_before = GetTopHelpId();
  d.Open();
  EXPECT_EQ(GetTopHelpId(), 54);
  // The help count is what a repeated Open would raise if it recorded the dialog a second time.
  const int32_t depth_open = g_selection_context.m_help_count;
  d.Open();
  EXPECT_EQ(g_selection_context.m_help_count, depth_open) << "opening an open dialog only re-activates it";
  d.ShowNarration("A");
  ASSERT_NE(d.m_p_narration_bar, nullptr);
  EXPECT_TRUE(d.m_p_narration_bar->m_flags & kSpriteVisible);
  d.SetVisible(false);
  EXPECT_FALSE(d.m_p_narration_bar->m_flags & kSpriteVisible);
  // Hiding the dialog hides the bar but remembers that a narration was shown, so showing it again
  // needs no second ShowNarration.
  d.SetVisible(true);
  EXPECT_TRUE(d.m_p_narration_bar->m_flags & kSpriteVisible) << "a narration shown before comes back";
  Finish(&d);
  EXPECT_EQ(GetTopHelpId(), top_before);
  EXPECT_EQ(h_->display()->m_p_modal_root, root_before);
  EXPECT_EQ(d.m_p_narration_bar, nullptr);
  EXPECT_EQ(d.m_p_narration_text, nullptr);
  EXPECT_EQ(d.m_p_content, nullptr);
  EXPECT_EQ(d.m_frame_slot, -1);
}

// The frame's image group (79) is held from Create to Close, and given
// back by a dialog that was built but never opened, or destroyed without
// closing; a later user of the group finds it as before.
TEST_F(DialogBase, TheFrameGroupIsGivenBackOpenedOrNot) {
  ASSERT_NE(g_image_part_atlas, nullptr);
  // Compared as a difference, so references held by others do not matter.
  const int32_t before = g_image_part_atlas->ref_count[79];
  {
    COrvexDialog opened;
    Build(&opened, kDialogOkButton);
    EXPECT_EQ(g_image_part_atlas->ref_count[79], before + 1);
    opened.Open();
    Finish(&opened);
    EXPECT_EQ(g_image_part_atlas->ref_count[79], before);
  }
  {
    COrvexDialog built;
    Build(&built, kDialogOkButton);
    Finish(&built);
  }
  EXPECT_EQ(g_image_part_atlas->ref_count[79], before) << "built, closed unopened";
  {
    COrvexDialog dropped;
    Build(&dropped, kDialogOkButton);
    // Without Close, the group reference has to go back by DestroyButtons or by the destructor, so
    // the count is read after the scope ends.
    dropped.DestroyButtons();
  }
  EXPECT_EQ(g_image_part_atlas->ref_count[79], before) << "built, destroyed without closing";
}

// A second Create on a dialog whose first build is still held is refused
// and named in the log: no second frame slot, content pane, narration
// sprites, frame group reference or darkening, and the modal root stays
// the one from before the first. Closed or only destroyed, the dialog then
// leaves every count as it found it.
TEST_F(DialogBase, ASecondCreateOverAHeldBuildTakesNothing) {
  ASSERT_NE(g_image_part_atlas, nullptr);
  const auto lent = [] {
    int n = 0;
    for (int slot = 0; slot < 3; ++slot) n += IsSharedFrameSurfaceLent(slot) ? 1 : 0;
    return n;
  };
  COrvexScreenEffect& effect = h_->display()->TopmostScreen()->m_effects[0];
  CView* const root_before = h_->display()->m_p_modal_root;
  const int slots_before = lent();
  const int blocks_before = h_->allocator()->CountUsedBlocks();
  const int32_t group_before = g_image_part_atlas->ref_count[79];
  const uint32_t nesting_before = effect.m_nesting;
  // The closed pass has to come first: the second pass expects nesting_before + 1 again, which
  // holds only once the first has given its darkening back.
  for (const bool closed : {true, false}) {
    SCOPED_TRACE(closed ? "closed" : "destroyed without closing");
    log_.clear();
    {
      COrvexDialog d;
      Build(&d, kDialogOkButton, -1, 54);
      ASSERT_TRUE(d.m_built);
      const int slots_built = lent();
      const int blocks_built = h_->allocator()->CountUsedBlocks();
      COrvexDialogView* const content = d.m_p_content;
      d.Create();
      EXPECT_TRUE(d.m_built) << "the first build stands";
      EXPECT_EQ(lent(), slots_built);
      EXPECT_EQ(slots_built, slots_before + 1);
      EXPECT_EQ(h_->allocator()->CountUsedBlocks(), blocks_built);
      EXPECT_EQ(d.m_p_content, content);
      EXPECT_EQ(g_image_part_atlas->ref_count[79], group_before + 1);
      EXPECT_EQ(effect.m_nesting, nesting_before + 1);
      // At the second call the modal root is the dialog itself. Had Create saved it again, Close
      // would put back a dialog that is going away and not the root from before.
      EXPECT_EQ(d.m_p_prev_root, root_before);
      bool named = false;
      for (const std::string& l : log_) named = named || l.find("dialog 5 is built already") != std::string::npos;
      EXPECT_TRUE(named);
      if (closed) {
        d.Open();
        Finish(&d);
      } else {
        d.DestroyButtons();
      }
    }
    EXPECT_EQ(lent(), slots_before);
    EXPECT_EQ(h_->allocator()->CountUsedBlocks(), blocks_before);
    EXPECT_EQ(g_image_part_atlas->ref_count[79], group_before);
    if (closed) {
      EXPECT_EQ(h_->display()->m_p_modal_root, root_before);
      EXPECT_EQ(effect.m_nesting, nesting_before);
    }
  }
}

TEST_F(DialogBase, AnInnerUndarkenedDialogLeavesTheOuterDarkening) {
  COrvexScreenEffect& effect = h_->display()->TopmostScreen()->m_effects[0];
  const uint32_t before = effect.m_nesting;
  COrvexDialog a;
  Build(&a, kDialogOkButton);
  a.Open();
  EXPECT_EQ(effect.m_nesting, before + 1);
  // Built while a's darkening is on, so a wrong lightening at b's Close would bring the nesting
  // down to its value before a.
  COrvexDialog b;
  Build(&b, kDialogOkButton | kDialogNoDarkening);
  b.Open();
  Finish(&b);
  EXPECT_EQ(effect.m_nesting, before + 1) << "b never darkened, so it does not lighten";
  Finish(&a);
  EXPECT_EQ(effect.m_nesting, before);
}

TEST_F(DialogBase, AFourthDialogUsesAPrivateSurfaceOrIsNotBuilt) {
  COrvexDialog first, second, third;
  for (COrvexDialog* d : {&first, &second, &third}) Build(d, kDialogOkButton | kDialogNoDarkening);
  // Slots are handed out in the order 1, 2, 0, and a slot of -1 below means the dialog has none of
  // the shared surfaces.
  EXPECT_EQ(first.m_frame_slot, 1);
  EXPECT_EQ(second.m_frame_slot, 2);
  EXPECT_EQ(third.m_frame_slot, 0);
  COrvexDialog fourth;
  Build(&fourth, kDialogOkButton | kDialogNoDarkening);
  EXPECT_EQ(fourth.m_frame_slot, -1);
  ASSERT_NE(fourth.m_p_frame_surface, nullptr);
  EXPECT_EQ(fourth.m_p_frame_surface->m_width, 1920);
  EXPECT_EQ(fourth.m_p_frame_surface->m_height, 899);

  TestAllocator failing;
  // The first allocation already fails, and with the three shared surfaces lent out the fifth
  // dialog has nothing to draw its frame on.
  failing.FailAfter(0);
  COrvexDialog fifth;
  DialogParams p;
  p.owner_allocator = &failing;
  p.view_id = 9;
  fifth.SetParams(p);
  fifth.m_style = kDialogOkButton | kDialogNoDarkening;
  fifth.Create();
  // DoModal on a dialog that was not built must return 0 without pumping; an unchanged frame count
  // shows that.
  const int frames = h_->frames();
  EXPECT_EQ(fifth.DoModal(), 0);
  EXPECT_EQ(h_->frames(), frames) << "no loop";
  bool logged = false;
  for (const std::string& l : log_) logged = logged || l.find("no frame surface for dialog 9") != std::string::npos;
  EXPECT_TRUE(logged);
  // Closed in reverse order of building, because each dialog puts back the modal root it found at
  // its Create: fourth gives back third, and so on to the first.
  for (COrvexDialog* d : {&fourth, &third, &second, &first}) {
    d->Open();
    Finish(d);
  }
  EXPECT_EQ(fourth.m_p_private_frame, nullptr);
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(IsSharedFrameSurfaceLent(n)) << n;
}

// A press on OK routed during frame N shows OK's pressed image in the frame
// presented by frame N + 1, the first present after the routing.
TEST_F(DialogBase, PressOnOkShowsInTheNextPresentedFrame) {
  COrvexDialog d;
  Build(&d, kDialogOkButton | kDialogCancelButton | kDialogNoDarkening);
  d.Open();
  COrvexNarButton* ok = d.m_p_ok;
  ASSERT_NE(ok, nullptr);
  constexpr int kNormal = 0, kPressed = 2;
  const COrvexSurface* pressed = ok->GetStateImage(kPressed);
  const COrvexSurface* normal = ok->GetStateImage(kNormal);
  ASSERT_NE(pressed, nullptr);
  ASSERT_NE(normal, nullptr);
  // The state images can be parts of a larger surface, so pixels are read from the rectangle's
  // corner on.
  const IntRect pr = ok->m_state_rects[kPressed], nr = ok->m_state_rects[kNormal];
  // An opaque pixel of the pressed image that the normal image does not show.
  IntPoint probe{-1, -1};
  for (int y = 0; y < pr.h && probe.x < 0; ++y) {
    for (int x = 0; x < pr.w; ++x) {
      const uint32_t p = pressed->m_pixels[(pr.y + y) * pressed->m_pitch + pr.x + x];
      // A translucent pixel would be blended with what lies under the button, and one that both
      // images share would not tell them apart.
      if ((p >> 24) == 0xFF && p != normal->m_pixels[(nr.y + y) * normal->m_pitch + nr.x + x]) {
        probe = {x, y};
        break;
      }
    }
  }
  ASSERT_GE(probe.x, 0) << "the pressed image differs from the normal one";
  const uint32_t want = pressed->m_pixels[(pr.y + probe.y) * pressed->m_pitch + pr.x + probe.x];
  // The probe is relative to the button: the state rectangle turns it into an image position and
  // the absolute rectangle into a screen position.
  const IntRect at = ok->GetAbsoluteRect();
  const COrvexSurface& back = h_->display()->m_back_buffer;
  const auto shown = [&] { return back.m_pixels[(at.y + probe.y) * back.m_pitch + at.x + probe.x]; };
  h_->At(1, [&] { h_->script().MoveTo(at.x + at.w / 2, at.y + at.h / 2).LeftDown(); });
  h_->PumpFrame();
  EXPECT_NE(shown(), want) << "frame 1 was presented before the press was routed";
  h_->PumpFrame();
  EXPECT_EQ(shown(), want) << "frame 2 presents the pressed image";
  // The release is moved far off the button and pumped, so the press is over before the dialog
  // closes.
  h_->script().MoveTo(-1000, -1000).LeftUp();
  h_->PumpFrame();
  EXPECT_EQ(d.m_result, 0) << "released away from OK: no click";
  Finish(&d);
}

TEST_F(DialogBase, ModalRunsHideTheOwnerAndEndOnQuit) {
  CWindow owner;
  owner.Setup(h_->allocator(), 1, {0, 0, 100, 100}, 0x2000, nullptr);
  CStrategyBaseCmdDialog2 d;
  Build(&d, kDialogOkButton | kDialogCancelButton);
  bool hidden_while_open = false;
  // Runs inside the modal loop, where the test itself is waiting in RunModal: it reads both
  // windows and then ends the loop through OnOK.
  h_->At(1, [&] {
    hidden_while_open = !(owner.m_flags & kViewVisible) && d.IsOpen();
    d.OnOK();
  });
  EXPECT_EQ(d.RunModal(&owner), 1);
  EXPECT_TRUE(hidden_while_open);
  EXPECT_TRUE(owner.m_flags & kViewVisible);
  EXPECT_FALSE(d.IsOpen());
  d.DestroyButtons();

  COrvexDialog q;
  Build(&q, kDialogOkButton | kDialogCancelButton);
  // The frame count has gone on during the first run, so the quit is set relative to it.
  h_->QuitAt(h_->frames() + 2);
  EXPECT_EQ(q.DoModal(), 0);
  EXPECT_FALSE(q.IsOpen()) << "Close ran";
  q.DestroyButtons();
  owner.ReleaseGraphics();
}

}  // namespace
}  // namespace orvex::test
