// What the list window tests share: a scriptable selection flow, the sample
// list with a drawer that counts the rows it draws and the sort directions
// it was asked for, a recording image list, and a fixture that opens the
// sample list as a list box on the UI harness.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "graphics/surface/sse2.h"
#include "graphics/view/view_event.h"
#include "platform/display_backend.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "tools/widget_demo/scenes/sample_list.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_box.h"
#include "ui/lists/list_window.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {

// A running flow at level 1 of no kind; the tests set its fields.
struct ScriptedFlow : SelectionFlow {
  ScriptedFlow() {
    Init();
    m_depth = 1;
  }
};

class CountingDrawer : public widget_scenes::SampleListDrawer {
 public:
  using SampleListDrawer::SampleListDrawer;
  void DrawRowSplit(int32_t row, int32_t first, int32_t count, COrvexSurface* fixed, COrvexSurface* scrolled,
                    const IntRect& rect, int32_t set) override {
    ++split_rows[row];
    SampleListDrawer::DrawRowSplit(row, first, count, fixed, scrolled, rect, set);
  }
  int32_t SortRows(int32_t column, int32_t reversed, int32_t* focus_row) override {
    sort_directions.push_back(reversed);
    return SampleListDrawer::SortRows(column, reversed, focus_row);
  }
  int Drawn() const {
    int n = 0;
    for (const auto& [row, count] : split_rows) n += count;
    return n;
  }
  std::map<int32_t, int> split_rows;
  std::vector<int32_t> sort_directions;
};

struct RecordingImageList : CImageListBase {
  void RedrawButtons() override { ++redraws; }
  void LayoutButtons() override { ++layouts; }
  void SelectButton(int32_t) override {}
  void ComputeLayout() override {}
  void GetButtonPosition(int32_t, IntRect*) override {}
  void GetButtonOpacity(int32_t, uint8_t*) override {}
  void GetButtonTint(int32_t, uint32_t*) override {}
  void GetItemImageRect(const IntRect*, IntRect*) override {}
  int32_t IsWrapping() override { return 1; }
  int32_t MarksCentre() override { return 1; }
  int redraws = 0;
  int layouts = 0;
};

// A list box whose drag selections are counted.
class CountingList : public widget_scenes::SampleList {
 public:
  using SampleList::SampleList;
  void ApplyDragSelection() override {
    ++drags;
    SampleList::ApplyDragSelection();
  }
  int drags = 0;
};

class ListFixture : public UiHarnessTest {
 protected:
  static constexpr IntRect kList{0, 0, 1920, 1080};
  static constexpr IntRect kRows{300, 300, 1000, 300};  // 9 rows of 32

  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    flow_scope_.emplace(&flow_);
  }
  void TearDown() override {
    Release();
    flow_scope_.reset();
    g_cursor_in_list = 0;
    InitModalState();
  }
  void Make(int32_t kind = kListKindMulti, int32_t min = 1, int32_t max = 3, IntRect rows = kRows,
            int32_t row_count = 100, int32_t type = 0) {
    Release();
    drawer_ = std::make_unique<CountingDrawer>(row_count, min, max);
    list_ = std::make_unique<CountingList>(drawer_.get());
    ListBoxSetup setup;
    setup.Init(row_count, 0, 0);
    list_->Setup(h_->allocator(), kList, rows, 0x50000, type, kind, setup);
    drawer_->split_rows.clear();
  }
  void Release() {
    if (list_ != nullptr) list_->ReleaseGraphics();
    list_.reset();
  }
  // The middle of visible row r, in client coordinates.
  IntPoint RowPoint(int32_t r) const {
    const IntPoint a = list_->m_p_area->GetAbsolutePos();
    return {a.x + 40, a.y + r * 32 + 16};
  }
  // The cursor at a client point, without routing a message.
  void MouseAt(IntPoint p, bool left = false) {
    platform::Point s{p.x, p.y};
    platform::ClientToScreen(platform::GetFrameWindow(), &s);
    h_->fake_display().SetMouse(s.x, s.y, left ? platform::ButtonBit(platform::kButtonLeft) : 0);
  }
  ViewEvent Event(int32_t type, int32_t id, IntPoint p = {0, 0}, int32_t value = 0) const {
    ViewEvent e;
    e.m_type = type;
    e.m_id = id;
    e.m_x = p.x;
    e.m_y = p.y;
    e.m_value = value;
    return e;
  }
  ViewEvent RowClick(int32_t r) const { return Event(kViewEventClick, kListRowsId, RowPoint(r)); }
  std::vector<std::string> Sounds() const { return DoubleCallsStartingWith({"PlaySoundEffect"}); }

  ScriptedFlow flow_;
  std::optional<ScopedSelectionFlow> flow_scope_;
  std::unique_ptr<CountingDrawer> drawer_;
  std::unique_ptr<CountingList> list_;
};

}  // namespace orvex::test
