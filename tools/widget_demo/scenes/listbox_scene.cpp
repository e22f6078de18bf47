// The list box scene: the sample list as a kind-1 box (at least 1, at most
// 3 rows) over backdrop 300, under a selection flow of depth 1 that offers
// an extra button of kind 0 (its level's help title is part 1031). When the list ends it prints the chosen rows
// ("listbox chosen rows N ...", the sample records' numbers).
#include <cstdio>
#include <string>

#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "tools/widget_demo/scenes/sample_list.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/lists/list_area.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {

namespace {

constexpr uint32_t kListZ = 0x50000;

struct SceneFlow : SelectionFlow {
  SceneFlow() {
    Init();
    m_depth = 1;
    m_extra_button = 0;
    // The level kind whose help title is part 1031.
    m_kind[1] = kListHelpTitleKind;
  }
};

class DemoList : public SampleList {
 public:
  DemoList(SampleListDrawer* drawer, EventSink sink) : SampleList(drawer), sink_(std::move(sink)) {}
  int OnEvent(const ViewEvent& e) override {
    if (sink_) sink_(e);
    const int answer = SampleList::OnEvent(e);
    if (m_closing && !reported_) {
      reported_ = true;
      std::string line = "listbox chosen rows";
      if (g_modalCancel == 0) {
        for (int32_t n : static_cast<SampleListDrawer*>(m_p_drawer)->CheckedNumbers()) line += " " + std::to_string(n);
      }
      std::printf("%s\n", line.c_str());
      std::fflush(stdout);
    }
    return answer;
  }

 private:
  EventSink sink_;
  bool reported_ = false;
};

class ListboxScene final : public ListboxSceneBase {
 public:
  ListboxScene(int w, int h, EventSink sink) : list_(&drawer_, std::move(sink)) {
    ListBoxSetup setup;
    setup.Init(drawer_.rows(), 0, 0);
    list_.Setup(g_p_display_manager->m_p_allocator, {0, 0, w, h}, ListboxRowsRect(w, h), kListZ, 0, kListKindMulti,
                setup);
    list_.SetColumnPageArrows(0, 2);
  }
  ~ListboxScene() override { list_.ReleaseGraphics(); }
  CWindow* window() override { return &list_; }
  SampleList* list() override { return &list_; }
  SampleListDrawer* drawer() override { return &drawer_; }

 private:
  SceneFlow flow_;
  ScopedSelectionFlow flow_scope_{&flow_};
  SampleListDrawer drawer_{100, 1, 3};
  DemoList list_;
};

}  // namespace

IntRect ListboxRowsRect(int w, int h) {
  constexpr int kRowsW = 1000;
  constexpr int kRowsH = kListMaxVisibleRows * kListDefaultPitch;
  return {(w - kRowsW - 40) / 2 + 57, (h - kRowsH) / 2 - 8, kRowsW, kRowsH};
}

std::unique_ptr<ListboxSceneBase> OpenListboxScene(int w, int h, EventSink sink) {
  return std::make_unique<ListboxScene>(w, h, std::move(sink));
}

}  // namespace widget_scenes
