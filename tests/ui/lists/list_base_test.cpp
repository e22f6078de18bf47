// The lists over game data: the layout for the screen size, the pages and
// their tabs, the picture strip seam, the derived lists' figures, and the
// dialogs run on the UI harness over the sample game data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/test_allocator.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "tests/ui/columns/column_tables.h"
#include "tests/ui/columns/sample_game_data.h"
#include "data/gamedata/online_tables.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/columns/troop_columns.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_base.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/picture_strips.h"
#include "ui/lists/record_lists.h"
#include "ui/sprites/sprite_kinds.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/record_layouts.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/widgets/param_view.h"
#include "graphics/sprites/sprite.h"
#include "graphics/display/sprite_screen.h"
#include "data/resources/game_config.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

// Checks the list dialogs at three levels: plain calculations, lists opened by hand, and whole
// dialogs run in their modal loop. Tests by hand prepare a ListSource, open a list on it, call
// OnEvent directly and finish with ReleaseGraphics before Close. Tests of whole dialogs must
// register their clicks through WhenListOpen beforehand, because the opening call returns only
// when the list has ended. Flow, page, configuration and latch values are globals shared between
// tests, so tests that change them reset them or put back the earlier value.
bool Same(const IntRect& a, const IntRect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST(ListBaseLayout, ScreenSizes) {
  struct Row {
    int32_t w, h, rows_h;
    IntRect frame, rows8, rows0, strip0;
  };
  // The right edge of the rows depends on the screen only: at 1280x720 it is 170 + 982 = 1152 for
  // kind 8 and 278 + 874 = 1152 for kind 0. The strip takes its 150 pixels on the left, so strip x
  // 128 + 150 gives the rows' x of 278.
  const Row table[] = {
      {1024, 576, 322, {0, 0, 1024, 576}, {42, 160, 982, 322}, {150, 160, 874, 322}, {0, 21, 150, 600}},
      {1024, 600, 322, {0, 0, 1024, 600}, {42, 167, 982, 322}, {150, 167, 874, 322}, {0, 28, 150, 600}},
      {1280, 720, 450, {0, 0, 1280, 720}, {170, 163, 982, 450}, {278, 163, 874, 450}, {128, 88, 150, 600}},
      {1920, 1080, 450, {0, 90, 1920, 899}, {490, 259, 982, 450}, {598, 259, 874, 450}, {448, 184, 150, 600}},
  };
  for (const Row& r : table) {
    const ListBaseLayout none = ComputeListBaseLayout(r.w, r.h, 8, 32, false);
    const ListBaseLayout officers = ComputeListBaseLayout(r.w, r.h, 0, 32, false);
    EXPECT_EQ(none.rows_h, r.rows_h) << r.w << "x" << r.h;
    EXPECT_TRUE(Same(none.frame, r.frame)) << r.w << "x" << r.h;
    EXPECT_TRUE(Same(none.rows, r.rows8)) << r.w << "x" << r.h;
    EXPECT_TRUE(Same(officers.rows, r.rows0)) << r.w << "x" << r.h;
    EXPECT_TRUE(Same(officers.strip, r.strip0)) << r.w << "x" << r.h;
    // The tabs stand 76 pixels above the rows.
    EXPECT_EQ(officers.rows.y - 76, r.rows0.y - 76);
  }
  // Kind 3 starts its rows further right than kind 0 and is narrower by the same amount: 380 + 772
  // is again 1152.
  EXPECT_TRUE(Same(ComputeListBaseLayout(1280, 720, 3, 32, false).rows, {380, 163, 772, 450}));
  EXPECT_EQ(ComputeListBaseLayout(1280, 720, 0, 32, true).rows.y, 163 + 32) << "the achievement lists";
  EXPECT_EQ(ComputeListBaseLayout(1280, 700, 8, 32, false).rows_h, 418);
  EXPECT_EQ(ComputeListBaseLayout(1280, 700, 8, 64, false).rows_h, 386);
  EXPECT_EQ(ComputeListBaseLayout(1280, 700, 8, 0, false).rows_h, 322 + 124) << "step 0 counts as 1";
}

TEST(DerivedLists, GaugeWidths) {
  // The expected widths fit 130 pixels for 20 with the fraction dropped: 7 * 130 / 20 is 45.5, so
  // 45.
  EXPECT_EQ(DevelopedGaugeWidth(7), 45);
  EXPECT_EQ(DevelopedGaugeWidth(20), 130);
  EXPECT_EQ(DevelopedGaugeWidth(0), 0);
  EXPECT_EQ(ProgressGaugeWidth(30, 30), 170);
  // Half of the limit gives half of the full 170 pixels.
  EXPECT_EQ(ProgressGaugeWidth(15, 30), 85);
  EXPECT_EQ(ProgressGaugeWidth(-4, 30), 0) << "a negative progress";
  EXPECT_EQ(ProgressGaugeWidth(5, 0), 0) << "no limit: no division";
  // A total of 0 must answer 0 here too, since the share of nothing cannot be divided out.
  EXPECT_EQ(RevealedGaugeWidth(0, 0), 0);
  EXPECT_EQ(RevealedGaugeWidth(50, 100), 200);
}

// A factory that records its calls; it answers `status`.
struct RecordingStrips {
  // The recorder's state is static because the factory is a table of plain functions with no
  // object to carry it. It therefore outlives a test, and SetUp clears the calls and the status.
  static inline std::vector<std::string> calls;
  static inline PictureStripStatus status = PictureStripStatus::kCreated;
  static inline IntRect rect{};
  // One view stands in for whichever strip is created. Destroy only records its call, so the view
  // is not freed and can be handed out again.
  static inline CView view;
  static PictureStripResult Create(int32_t, const IntRect& r, uint32_t, ListEntry*, int32_t, int32_t, CListBase*,
                                   hvgl::IMemoryAllocator*) {
    calls.push_back("create");
    rect = r;
    // The view goes out only with kCreated; with another status the result carries null, as a
    // factory that made nothing would answer.
    return {status, status == PictureStripStatus::kCreated ? &view : nullptr};
  }
  static void Link(CView*, CListBase*) { calls.push_back("link"); }
  static void Layout(CView*) { calls.push_back("layout"); }
  static void Destroy(CView*, hvgl::IMemoryAllocator*) { calls.push_back("destroy"); }
  static constexpr ListPictureStripFactory kFactory{Create, Link, Layout, Destroy};
};

// Fixture for the dialog tests: it loads the sample game data, collects the error log, and offers
// helpers that act on a list from inside its own modal loop.
class ListDialogs : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so its failure has to be
    // checked here before the harness is used.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(column_tests::LoadSampleGameData());
    // The tap captures this fixture, so TearDown must remove it before log_ goes away.
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
    RecordingStrips::calls.clear();
    RecordingStrips::status = PictureStripStatus::kCreated;
  }
  void TearDown() override {
    SetErrLogTapForTesting({});
    // The factory is installed globally; a test that sets the recorder would otherwise leave it to
    // the next one.
    SetListPictureStripFactory(nullptr);
    InitModalState();
  }
  // The entries only point at the game data's objects, and the dialogs get the vector's buffer, so
  // the vector must stay alive and unchanged in size while a list uses it.
  std::vector<ListEntry> Entries(std::vector<CObject*> items) {
    std::vector<ListEntry> e;
    for (CObject* item : items) e.push_back({item, 1, 0});
    return e;
  }
  // Runs `action` on the list once it is the modal root and enabled, at the
  // first frame of its own loop: a list that holds the input root while
  // disabled (under its hint) waits.
  void WhenListOpen(std::function<void(CListBase*)> action) {
    // The callback stays registered after it has fired, and its own `done` flag keeps it quiet. A
    // test can therefore queue one action per dialog, as long as each earlier action has run; one
    // still waiting would act on the next list.
    h_->EveryFrame([this, action, done = false]() mutable {
      // The cast also gives null when there is no modal root or when the root is another kind of
      // view, so such frames are passed over.
      auto* list = dynamic_cast<CListBase*>(g_p_display_manager->m_p_modal_root);
      if (done || list == nullptr || (list->m_flags & kViewEnabled) == 0) return;
      // Set before the action, so that a frame run from within the action cannot start it a second
      // time.
      done = true;
      opened_ = true;
      action(list);
    });
  }
  // Buttons and tabs are told apart by id alone, so the point may stay at 0, 0; a click on the
  // rows needs a real one from RowPoint.
  static ViewEvent Click(int32_t id, IntPoint p = {0, 0}) {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = id;
    e.m_x = p.x;
    e.m_y = p.y;
    return e;
  }
  // Gives the screen point in the middle of a row at the 32 pixel step: row 3 lies 3 * 32 + 16 =
  // 112 pixels below the area's top. The row counts from the top of the area, so it equals the
  // list's row only while the list is not scrolled.
  static IntPoint RowPoint(CListBase* list, int32_t r) {
    const IntPoint a = list->m_p_area->GetAbsolutePos();
    return {a.x + 40, a.y + r * 32 + 16};
  }
  // Counts log lines, not occurrences: a line that holds the text twice adds one.
  int Logged(const std::string& part) const {
    int n = 0;
    for (const std::string& l : log_) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  // Once true it stays true, so a test that opens several lists clears it before the run it wants
  // to check.
  bool opened_ = false;
  std::vector<std::string> log_;
};

// With a maximum of 1 and box kind 0, the click on a row ends the dialog by itself, without OK.
// The rows are unsorted, so row 3 is also entry 3 of the caller.
TEST_F(ListDialogs, TacticsPickARow) {
  std::vector<ListEntry> entries = Entries(column_tests::CountedOf(g_game_data.m_tactics));
  ASSERT_GE(entries.size(), 5u);
  WhenListOpen([](CListBase* list) { list->OnEvent(Click(kListRowsId, RowPoint(list, 3))); });
  const int32_t n = static_cast<int32_t>(entries.size());
  EXPECT_EQ(OpenTacticsListDialog(kTacticsPages, entries.data(), n, 0, 1, 0, nullptr, 0x60000, h_->allocator()), 3);
  EXPECT_TRUE(opened_);
  EXPECT_EQ(entries[3].checked, 1);
}

TEST_F(ListDialogs, CancelLeavesTheEntries) {
  std::vector<ListEntry> entries = Entries(column_tests::CountedOf(g_game_data.m_tactics));
  // A copy of the whole array lets the check below catch a change in whatever field, not only in
  // the check marks.
  const std::vector<ListEntry> before = entries;
  const int32_t n = static_cast<int32_t>(entries.size());
  WhenListOpen([](CListBase* list) { list->OnEvent(Click(kListCancelId)); });
  EXPECT_EQ(OpenTacticsListDialog(kTacticsPages, entries.data(), n, 0, 3, 1, nullptr, 0x60000, h_->allocator()), -1);
  EXPECT_EQ(std::memcmp(entries.data(), before.data(), before.size() * sizeof(ListEntry)), 0);
  // OK with nothing checked answers the count.
  WhenListOpen([](CListBase* list) { list->OnEvent(Click(kListOkId)); });
  // The count is one past the last index, so a confirmed empty choice differs both from a row and
  // from the -1 of a cancel.
  EXPECT_EQ(OpenTacticsListDialog(kTacticsPages, entries.data(), n, 0, 3, 1, nullptr, 0x60000, h_->allocator()), n);
}

TEST_F(ListDialogs, PictureStrips) {
  std::vector<ListEntry> entries = Entries(column_tests::WrappersOf(g_game_data.m_person, 20));
  const int32_t n = static_cast<int32_t>(entries.size());
  // Without a factory: no strip, logged once.
  WhenListOpen([](CListBase* list) { list->OnEvent(Click(kListCancelId)); });
  EXPECT_EQ(OpenOfficerListDialog(kOfficerMainPages, entries.data(), n, 0, 1, 0, nullptr, 0x60000, h_->allocator()),
            -1);
  EXPECT_TRUE(opened_);
  // Zero is accepted as well as one, so the check does not depend on which list of the process was
  // the first to miss the factory.
  EXPECT_LE(Logged("list picture strips not installed"), 1);
  // A recording factory sees the calls in order.
  SetListPictureStripFactory(&RecordingStrips::kFactory);
  WhenListOpen([](CListBase* list) { list->OnEvent(Click(kListCancelId)); });
  OpenOfficerListDialog(kOfficerMainPages, entries.data(), n, 0, 1, 0, nullptr, 0x60000, h_->allocator());
  // The exact sequence also shows that one strip is made per run and that it is given back when
  // the list ends.
  EXPECT_EQ(RecordingStrips::calls, (std::vector<std::string>{"create", "link", "layout", "destroy"}));
  const IntSize screen{g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
  // The expected place is computed from the harness's own screen size, so the check holds at
  // whatever size it runs.
  EXPECT_TRUE(Same(RecordingStrips::rect, ComputeListBaseLayout(screen.w, screen.h, 0, 32, false).strip));
  // A strip that cannot be made: -1 with no frame run, the allocator back.
  RecordingStrips::calls.clear();
  RecordingStrips::status = PictureStripStatus::kFailed;
  // An allocator of its own makes the live block count below cover just this one dialog call.
  TestAllocator alloc;
  opened_ = false;
  // Taken before the call: an equal count afterwards proves that the modal loop did not run a
  // single frame.
  const int frames = h_->frames();
  EXPECT_EQ(OpenOfficerListDialog(kOfficerMainPages, entries.data(), n, 0, 1, 0, nullptr, 0x60000, &alloc), -1);
  EXPECT_FALSE(opened_);
  EXPECT_EQ(h_->frames(), frames);
  EXPECT_EQ(alloc.LiveBlocks(), 0);
  // The log covers the whole test, so exactly one line also means that the successful run before
  // did not report a failure.
  EXPECT_EQ(Logged("list picture strip 0 not created"), 1);
}

// Drives the list without a modal loop: no frames run, so the test itself ends each slide and sets
// the callback's mode back to 0. A mode of 1 then tells that a click or swipe has started a new
// slide.
TEST_F(ListDialogs, TabClicksAndSwipes) {
  std::vector<ListEntry> entries = Entries(column_tests::WrappersOf(g_game_data.m_person, 20));
  const int32_t n = static_cast<int32_t>(entries.size());
  ListSource source;
  source.Init(entries.data(), static_cast<uint32_t>(n), 0, 1, 0, 0, OfficerColumnTable, kOfficerMainPages);
  source.Prepare(h_->allocator());
  CListBase list(&source);
  ASSERT_TRUE(list.Open(8, h_->allocator(), 0, 1, 0, 0x60000, 32));
  ASSERT_GE(list.m_tab_count, 3);
  EXPECT_EQ(list.m_tabs[1]->m_id, kListTabBaseId + 1);
  EXPECT_EQ(list.m_tabs[1]->m_x - list.m_tabs[0]->m_x, kListTabStep);
  // The current page and the ids outside the tabs do nothing.
  for (int32_t id : {kListTabBaseId, kListTabBaseId - 1, kListTabBaseId + list.m_tab_count, kListTabBaseId + 15}) {
    list.OnEvent(Click(id));
    EXPECT_EQ(list.m_p_callback->m_mode, 0) << id;
  }
  list.OnEvent(Click(kListTabBaseId + 2));
  EXPECT_EQ(list.m_p_callback->m_mode, 1);
  EXPECT_EQ(source.m_next_page, 2);
  EXPECT_FALSE(list.StartPageSlide(2)) << "a second click towards the same page";
  // Finishes the slide by hand. Until then page 2 is only the next page, which is why the second
  // request for it was refused.
  list.OnColumnPageSlideEnd();
  list.SelectColumnPage(2);
  list.m_p_callback->m_mode = 0;
  EXPECT_EQ(source.m_page, 2);
  // A swipe: inertia and more than 10 pixels; one page per gesture.
  ViewEvent pan;
  pan.m_type = kViewEventPan;
  pan.m_id = 0x2;
  // A positive distance leads to the page before: 30 pixels, beyond the threshold of 10, go from
  // page 2 to page 1.
  pan.m_x = 30;
  // The latch is a global, so it is cleared first; a value left set would block the swipe.
  g_list_swipe_latch = 0;
  list.OnEvent(pan);
  EXPECT_EQ(source.m_next_page, 1);
  EXPECT_EQ(g_list_swipe_latch, 1);
  // With the mode back at 0, a second slide from the same gesture would show up as 1.
  list.m_p_callback->m_mode = 0;
  list.OnEvent(pan);
  EXPECT_EQ(list.m_p_callback->m_mode, 0) << "the latch holds";
  list.OnColumnPageSlideEnd();
  list.m_p_callback->m_mode = 0;
  ASSERT_EQ(source.m_page, 1);
  // The touch layer's flags: 0x1 begins a gesture (no swipe), 0x4 ends it.
  pan.m_id = 0x1;
  // Clearing the latch leaves the 0x1 flag as the one thing that can hold the swipe back.
  g_list_swipe_latch = 0;
  list.OnEvent(pan);
  EXPECT_EQ(list.m_p_callback->m_mode, 0) << "the gesture's first step is no inertia step";
  EXPECT_EQ(source.m_next_page, 1);
  // Set by hand so that the end of the gesture has something to clear.
  g_list_swipe_latch = 1;
  pan.m_id = 0x4;
  list.OnEvent(pan);
  EXPECT_EQ(g_list_swipe_latch, 0) << "the end clears it";
  list.ReleaseGraphics();
  source.Close();
  EXPECT_EQ(g_selection_context.m_remembered_page, 1);
  // The page of a closed list is remembered globally and would otherwise carry over into the next
  // test.
  g_selection_context.m_remembered_page = 0;
}

// Checks three rows, adds up their cost independently and then moves the limit around that sum, so
// the result does not depend on the sample cards' actual costs.
TEST_F(ListDialogs, DeckCost) {
  std::vector<ListEntry> entries = Entries(column_tests::CountedOf(g_game_data.m_net_user_card));
  ASSERT_GE(entries.size(), 6u);
  const int32_t n = static_cast<int32_t>(entries.size());
  SelectionFlow flow;
  flow.Init();
  flow.m_cost_mode = 0;
  // Makes the flow the running one until the end of the scope. The flow is declared before it and
  // so outlives it.
  ScopedSelectionFlow running(&flow);
  ListSource source;
  source.Init(entries.data(), static_cast<uint32_t>(n), 0, 6, 1, 1, UserCardColumnTable, kUserCardPages);
  source.Prepare(h_->allocator());
  CNetUserCardListBase list(&source);
  ASSERT_TRUE(list.Open(kListTypeUserCards, h_->allocator(), 0, 6, 1, 0x60000, 32));
  ASSERT_NE(list.m_cost_panel, nullptr);
  int32_t used = 0;
  for (int32_t r : {0, 2, 4}) {
    list.m_painter->SetRowSelected(r, 1);
    // The row number serves as the entry index here, which holds because the rows have not been
    // sorted.
    used += GetUserCardCost(static_cast<const CNetUserCard*>(entries[static_cast<size_t>(r)].item));
  }
  // The value's red pixels (text style 1) as drawn.
  const auto red_pixels = [&list] {
    const COrvexSurface* cell = list.m_cost_panel->CellSurface(CParamView2::kValueCell);
    int red = 0;
    for (int y = 0; cell != nullptr && y < cell->m_height; ++y) {
      for (int x = 0; x < cell->m_width; ++x) red += cell->m_pixels[y * cell->m_pitch + x] == 0xFFFF5D38u ? 1 : 0;
    }
    return red;
  };
  flow.m_cost_limit = used;
  // Changing the limit alone updates nothing on the list; the over-limit flag and the drawn value
  // are brought up to date in this call, so it follows each change of the limit.
  list.ResetFocusRow();
  EXPECT_EQ(list.UsedCost(), used);
  EXPECT_EQ(list.m_over_limit, 0) << "at the limit";
  EXPECT_EQ(red_pixels(), 0) << "at the limit";
  // One below the used cost is the smallest excess, so together with the check at the limit it
  // pins the comparison: equal is still allowed.
  flow.m_cost_limit = used - 1;
  list.ResetFocusRow();
  EXPECT_EQ(list.m_over_limit, 1) << "over the limit";
  EXPECT_GT(red_pixels(), 20) << "over the limit the value is red";
  flow.m_cost_limit = used;
  list.ResetFocusRow();
  EXPECT_EQ(red_pixels(), 0) << "back within the limit";
  // Preset mode shows the preset.
  flow.m_cost_mode = 1;
  flow.m_preset_cost = 17;
  // The preset replaces the sum of the checked rows, which are still checked at this point.
  EXPECT_EQ(list.UsedCost(), 17);
  list.ReleaseGraphics();
  // Cost mode -1: no panel.
  flow.m_cost_mode = -1;
  // A second list on the same prepared source, which is why the source is closed only after both
  // lists have released their graphics.
  CNetUserCardListBase plain(&source);
  ASSERT_TRUE(plain.Open(kListTypeUserCards, h_->allocator(), 0, 6, 1, 0x60000, 32));
  EXPECT_EQ(plain.m_cost_panel, nullptr);
  plain.ReleaseGraphics();
  source.Close();
  g_selection_context.m_remembered_page = 0;
}

TEST_F(ListDialogs, DimOverlayAndSpriteScreens) {
  std::vector<ListEntry> entries = Entries(column_tests::CountedOf(g_game_data.m_tactics));
  const int32_t n = static_cast<int32_t>(entries.size());
  COrvexDisplayManager* dm = g_p_display_manager;
  // Keeps hold of the effect of the screen that is topmost now; a list that pushes its own screen
  // changes what TopmostScreen answers, and the checks below must stay with this one.
  COrvexScreenEffect* dim = &dm->TopmostScreen()->m_effects[0];
  const uint32_t nesting = dim->m_nesting;
  // Outside overlay mode the screen darkens to 178 while the list runs.
  int32_t dim_target = -1;
  WhenListOpen([&](CListBase* list) {
    // Read while the list runs, because the dimming is already undone when the dialog call
    // returns.
    dim_target = dim->m_to;
    list->OnEvent(Click(kListCancelId));
  });
  OpenTacticsListDialog(kTacticsPages, entries.data(), n, 0, 1, 0, nullptr, 0x60000, h_->allocator());
  EXPECT_EQ(dim_target, 178);
  EXPECT_EQ(dim->m_nesting, nesting) << "the dimming ends with the list";

  // An achievement list pushes a sprite screen of its own after dimming the
  // one below: the dimming it ends is the one it started, not its own
  // screen's, or the screen below stays dark after the list.
  std::vector<ListEntry> officers = Entries(column_tests::WrappersOf(g_game_data.m_person, 20));
  const int32_t saved_hint = g_game.m_config.deck_list_hint_shown;
  // Marks the hint as already shown; otherwise the list would sit disabled under it and the cancel
  // would wait.
  g_game.m_config.deck_list_hint_shown = 1;
  uint32_t record_screens = 0;
  WhenListOpen([&](CListBase* list) {
    record_screens = dm->m_screen_count;
    list->OnEvent(Click(kListCancelId));
  });
  OpenOfficerRecordListDialog(kOfficerMainPages, officers.data(), static_cast<int32_t>(officers.size()), 0, 1, 0,
                              nullptr, 0x60000, h_->allocator());
  g_game.m_config.deck_list_hint_shown = saved_hint;
  EXPECT_EQ(record_screens, dm->m_screen_count + 1);
  EXPECT_EQ(dim->m_nesting, nesting) << "the screen below the record list stays dimmed";

  // Overlay mode hides the calling view instead, and shows it again.
  SelectionFlow flow;
  flow.Init();
  flow.m_overlay = 1;
  // The flow stays in force to the end of the test, so the card list further down also runs in
  // overlay mode, with no calling view to hide.
  ScopedSelectionFlow running(&flow);
  CView caller;
  caller.m_flags |= kViewVisible;
  bool hidden = false;
  WhenListOpen([&](CListBase* list) {
    hidden = (caller.m_flags & kViewVisible) == 0;
    list->OnEvent(Click(kListCancelId));
  });
  OpenTacticsListDialog(kTacticsPages, entries.data(), n, 0, 1, 0, &caller, 0x60000, h_->allocator());
  EXPECT_TRUE(hidden);
  EXPECT_TRUE(caller.m_flags & kViewVisible);

  // The card list runs over a sprite screen of its own; after it the window
  // that was active is active again.
  std::vector<ListEntry> cards = Entries(column_tests::CountedOf(g_game_data.m_net_user_card));
  CWindow window;
  dm->OpenWindow(&window);
  const uint32_t screens = dm->m_screen_count;
  uint32_t screens_during = 0;
  WhenListOpen([&](CListBase* list) {
    screens_during = dm->m_screen_count;
    list->OnEvent(Click(kListCancelId));
  });
  OpenNetUserCardListDialog(kUserCardPages, cards.data(), static_cast<int32_t>(cards.size()), 0, 1, 0, nullptr, 0x60000,
                            h_->allocator());
  EXPECT_EQ(screens_during, screens + 1);
  EXPECT_EQ(dm->m_screen_count, screens);
  EXPECT_EQ(dm->m_p_active_window, &window);
  // The window is a local object, so it has to leave the display manager before the scope ends.
  dm->CloseWindow(&window);
}

// The achievement lists' gauges: frames of their fixed widths, bars as wide
// as the counts make them one pixel inside, on the screen; a count of 0
// makes no bar.
TEST_F(ListDialogs, AchievementGauges) {
  GameConfigRecord& config = g_game.m_config;
  // Copies the whole record, since the cases below overwrite several of its fields.
  const GameConfigRecord saved = config;
  uint8_t* p400 = g_adjust_param.Record(400);
  const int32_t saved_p400 = gamedata::adjust_param::Value::Get(p400);
  // Sets the limit the progress gauge is measured against, so the expected widths do not depend on
  // the sample value.
  gamedata::adjust_param::Value::Set(p400, 30);
  SelectionFlow flow;
  flow.Init();
  flow.m_record_mode = 1;
  flow.m_saved_progress = 1;
  ScopedSelectionFlow running(&flow);
  const auto rect = [](const CImageSprite* s) { return IntRect{s->m_x, s->m_y, s->m_w, s->m_h}; };
  struct PlanCase {
    uint32_t flags;
    int32_t total;
    int32_t bars[2];  // 0: none
  };
  // The first bar follows the number of set bits: 0x7F has 7 and gives 45 pixels, 0xFFFFF has 20
  // and gives 130. The second follows the total against the limit of 30: 30 gives 170 and 15 gives
  // 85.
  const PlanCase kPlans[] = {{0x7F, 30, {45, 170}}, {0xFFFFF, 15, {130, 85}}, {0, 0, {0, 0}}};
  std::vector<ListEntry> plans = Entries(column_tests::WrappersOf(g_game_data.m_hisaku, 10));
  for (const PlanCase& c : kPlans) {
    config.saved_progress_flags = c.flags;
    config.saved_progress_total = c.total;
    // Each case builds a new source and list, because the gauges take their widths from the
    // configuration when the list opens.
    ListSource source;
    source.Init(plans.data(), static_cast<uint32_t>(plans.size()), 0, 1, 0, 0, SecretPlanColumnTable,
                kSecretPlanPages1);
    source.Prepare(h_->allocator());
    CHisakuJissekiListBase list(&source);
    ASSERT_TRUE(list.Open(kListTypeSecretPlans, h_->allocator(), 0, 1, 0, 0x60000, 32));
    const IntRect& rows = list.m_layout.rows;
    const int32_t y = rows.y - 112;
    ASSERT_NE(list.m_gauges[0], nullptr);
    ASSERT_NE(list.m_gauges[2], nullptr);
    // Frames sit at the even indexes and their bars at the odd ones after them. A frame is 2
    // pixels wider than its fullest bar, 132 for 130 and 172 for 170, which leaves one pixel on
    // each side.
    EXPECT_TRUE(Same(rect(list.m_gauges[0]), {rows.x + 136, y, 132, kGaugeHeight})) << c.flags;
    EXPECT_TRUE(Same(rect(list.m_gauges[2]), {rows.x + 516, y, 172, kGaugeHeight})) << c.flags;
    for (int b = 0; b < 2; ++b) {
      const CImageSprite* bar = list.m_gauges[1 + 2 * b];
      if (c.bars[b] == 0) {
        EXPECT_EQ(bar, nullptr) << c.flags << " bar " << b;
        continue;
      }
      ASSERT_NE(bar, nullptr) << c.flags << " bar " << b;
      EXPECT_TRUE(Same(rect(bar), {rows.x + (b == 0 ? 137 : 517), y, c.bars[b], kGaugeHeight})) << c.flags;
      EXPECT_NE(bar->m_p_screen, nullptr);
      EXPECT_GT(bar->m_z, list.m_gauges[2 * b]->m_z) << "the bar lies over its frame";
    }
    list.ReleaseGraphics();
    source.Close();
  }
  // Officers: 402 wide, the bar 400 of the revealed share.
  std::vector<ListEntry> officers = Entries(column_tests::WrappersOf(g_game_data.m_person, 20));
  ListSource source;
  source.Init(officers.data(), static_cast<uint32_t>(officers.size()), 0, 1, 0, 0, OfficerColumnTable,
              kOfficerMainPages);
  source.Prepare(h_->allocator());
  CPersonJissekiListBase list(&source);
  ASSERT_TRUE(list.Open(kListTypeOfficers, h_->allocator(), 0, 1, 0, 0x60000, 32));
  ASSERT_GT(list.m_total, 0);
  ASSERT_NE(list.m_gauges[0], nullptr);
  EXPECT_EQ(list.m_gauges[0]->m_w, 402);
  // How many officers are revealed comes from the sample data, so both outcomes are provided for.
  if (list.m_revealed > 0) {
    ASSERT_NE(list.m_gauges[1], nullptr);
    EXPECT_EQ(list.m_gauges[1]->m_w, RevealedGaugeWidth(list.m_revealed, list.m_total));
  } else {
    EXPECT_EQ(list.m_gauges[1], nullptr);
  }
  list.ReleaseGraphics();
  source.Close();
  EXPECT_EQ(list.m_gauges[0], nullptr) << "released";
  g_selection_context.m_remembered_page = 0;
  gamedata::adjust_param::Value::Set(p400, saved_p400);
  config = saved;
}

// The officer achievement list shows its hint the first time only: two runs
// show it once, and the flag stays set.
TEST_F(ListDialogs, OfficerRecordHintShowsOnce) {
  std::vector<ListEntry> entries = Entries(column_tests::WrappersOf(g_game_data.m_person, 20));
  const int32_t n = static_cast<int32_t>(entries.size());
  const int32_t saved_flag = g_game.m_config.deck_list_hint_shown;
  g_game.m_config.deck_list_hint_shown = 0;
  int hints = 0;
  // Only messages of kind "text" count as a hint; the comparison adds 1 for a match and 0
  // otherwise.
  SetMessageWindowTapForTesting([&hints](const char* kind, const char*) { hints += std::strcmp(kind, "text") == 0; });
  // The hint's page waits for a click on its panel; a run that never ends
  // fails at the frame budget.
  h_->QuitAt(600);
  h_->EveryFrame([this] {
    // Clicks at most every eighth frame, and only while the message window is open, so the list
    // itself gets no stray clicks.
    if (!g_mesWin.IsShownOpen() || h_->frames() % 8 != 0) return;
    const IntPoint p = g_mesWin.GetAbsolutePos();
    h_->script().Click(p.x + 500, p.y + 100);
  });
  for (int run = 0; run < 2; ++run) {
    opened_ = false;
    WhenListOpen([](CListBase* list) { list->OnEvent(Click(kListCancelId)); });
    EXPECT_EQ(
        OpenOfficerRecordListDialog(kOfficerMainPages, entries.data(), n, 0, 1, 0, nullptr, 0x60000, h_->allocator()),
        -1)
        << run;
    EXPECT_TRUE(opened_) << run;
    // Tells a real cancel from a run cut off by the frame budget, which covers both runs together.
    EXPECT_LT(h_->frames(), 600) << run;
    // The same count after both runs: the first shows the hint and the second adds none.
    EXPECT_EQ(hints, 1) << run;
    EXPECT_EQ(IsDeckListHintShown(), 1) << run;
  }
  SetMessageWindowTapForTesting(nullptr);
  g_game.m_config.deck_list_hint_shown = saved_flag;
}

// A whole flow over the real dialogs: the deck (kind 76, 0..6, box kind 1)
// checks three cards in the list and confirms; the caller's entries take
// the checks by item and the flow answers the last checked index.
TEST_F(ListDialogs, DeckFlowOverTheDialog) {
  std::vector<ListEntry> entries = Entries(column_tests::CountedOf(g_game_data.m_net_user_card));
  const int32_t n = static_cast<int32_t>(entries.size());
  ASSERT_GE(n, 6);
  SelectionFlow flow;
  flow.Init();
  flow.m_overlay = 1;
  flow.m_no_select_all = 1;
  flow.m_cost_mode = 0;
  flow.m_cost_limit = 40;
  std::vector<const CObject*> picked;
  WhenListOpen([&](CListBase* list) {
    // Sort first, so rows and caller indexes differ.
    list->m_painter->SortRows(0, 1, nullptr);
    for (int32_t r : {1, 3, 5}) {
      list->OnEvent(Click(kListRowsId, RowPoint(list, r)));
      // Remembers the item instead of the row, since after the sort a row number no longer names
      // the caller's entry.
      picked.push_back(list->m_painter->GetEntry(r)->item);
    }
    list->OnEvent(Click(kListOkId));
  });
  const int32_t result = RunSelectionFlow(nullptr, &flow, 76, entries.data(), n, 0, 6, 1, kUserCardPages, 0x60000,
                                          h_->allocator(), h_->allocator(), 0);
  ASSERT_TRUE(opened_);
  int32_t last = -1;
  int checked = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Looks each entry up by its item pointer, so the check works in the caller's order, whatever
    // order the rows had.
    const bool expected = std::find(picked.begin(), picked.end(), entries[static_cast<size_t>(i)].item) != picked.end();
    EXPECT_EQ(entries[static_cast<size_t>(i)].checked, expected ? 1 : 0) << i;
    if (expected) last = i;
    checked += entries[static_cast<size_t>(i)].checked;
  }
  EXPECT_EQ(checked, 3);
  // The answer is the highest checked index in the caller's order, not the row clicked last:
  // checks on entries 2, 5 and 9 would answer 9.
  EXPECT_EQ(result, last);
  EXPECT_EQ(g_selection_context.m_flow, nullptr);
}

}  // namespace
}  // namespace orvex::test
