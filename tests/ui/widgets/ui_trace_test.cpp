// The UI trace over the harness: a modal loop of a window with two buttons
// (one of them unclickable) writes its modal line, one ctl line per button
// whose rectangle leads to that button, and its end line with the loop's
// result after a click at the traced centre; without the variable the
// trace stays off.
#include "ui/widgets/ui_trace.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/slider_view.h"

namespace orvex::test {
namespace {

// Ends its modal loop with the id of the clicked button.
class TracedWindow : public CWindow {
 public:
  int OnEvent(const ViewEvent& event) override {
    if (event.m_type == kViewEventClick) g_modalResult = event.m_id;
    return 1;
  }
};

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return lines;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  std::fclose(f);
  return lines;
}

class UiTrace : public UiHarnessTest {
 protected:
  void TearDown() override { ResetUiTraceForTesting(); }
  // Runs the window's modal loop; each frame after the modal line appears,
  // `on_trace` sees the lines so far. The loop's result.
  int RunWindow(const std::string& trace, const std::function<void(const std::vector<std::string>&)>& on_trace) {
    hvgl::IMemoryAllocator* allocator = h_->allocator();
    TracedWindow window;
    window.Setup(allocator, 1, {100, 50, 400, 300}, 0x2000, nullptr);
    COrvexButton ok;
    COrvexButton locked;
    SetupWidget(allocator, 7, {20, 30, 60, 40}, &ok, 0x2010, nullptr);
    SetupWidget(allocator, 8, {120, 30, 60, 40}, &locked, 0x2010, nullptr);
    locked.m_flags &= ~kButtonClickable;
    AttachChildView(&ok, &window);
    AttachChildView(&locked, &window);
    window.Open();
    CView* previous_root = h_->display()->m_p_modal_root;
    h_->display()->m_p_modal_root = &window;
    h_->EveryFrame([&] {
      if (!trace.empty() && g_modalResult == -1) on_trace(ReadLines(trace));
    });
    h_->QuitAt(200);
    const int result = RunModalLoop(0);
    h_->display()->m_p_modal_root = previous_root;
    window.Close();
    DetachChildView(&window, &ok);
    DetachChildView(&window, &locked);
    ok.ReleaseGraphics();
    locked.ReleaseGraphics();
    window.ReleaseGraphics();
    return result;
  }
};

struct Ctl {
  int id = 0, x = 0, y = 0, w = 0, h = 0, vis = 0, en = 0, click = 0;
};

bool ParseCtl(const std::string& line, Ctl* c) {
  return std::sscanf(line.c_str(), "ctl %d %d %d %d %d vis=%d en=%d click=%d", &c->id, &c->x, &c->y, &c->w, &c->h,
                     &c->vis, &c->en, &c->click) == 8;
}

TEST_F(UiTrace, ModalControlsAndEndLines) {
  TempTree tree;
  const std::string path = tree.Path("trace.txt");
  ScopedEnv env("ORVEX_UI_TRACE", path);
  ResetUiTraceForTesting();
  std::vector<Ctl> ctls;
  bool clicked = false;
  const int result = RunWindow(path, [&](const std::vector<std::string>& lines) {
    if (clicked || lines.empty()) return;
    ctls.clear();
    for (const std::string& l : lines) {
      Ctl c;
      if (ParseCtl(l, &c)) ctls.push_back(c);
    }
    for (const Ctl& c : ctls) {
      // Each traced rectangle leads to its own control.
      const CView* hit = FindViewAtPoint(h_->display()->m_p_modal_root, {c.x + c.w / 2, c.y + c.h / 2});
      EXPECT_TRUE(hit != nullptr && hit->m_id == c.id) << c.id;
    }
    for (const Ctl& c : ctls) {
      if (c.click == 1) {
        h_->script().Click(c.x + c.w / 2, c.y + c.h / 2);
        clicked = true;
        return;
      }
    }
  });
  EXPECT_EQ(result, 7) << "the click at the traced centre of the clickable button";
  ASSERT_EQ(ctls.size(), 2u);
  EXPECT_EQ(ctls[0].id, 7);
  EXPECT_EQ((IntRect{ctls[0].x, ctls[0].y, ctls[0].w, ctls[0].h}), (IntRect{120, 80, 60, 40}));
  EXPECT_EQ(ctls[0].click, 1);
  EXPECT_EQ(ctls[1].id, 8);
  EXPECT_EQ(ctls[1].click, 0);
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "modal 1 orvex::test::(anonymous namespace)::TracedWindow");
  EXPECT_EQ(lines[3], "end 1 7");
}

// A slider is listed by its thumb, so a script's press at the traced
// centre starts a drag; its step and end buttons follow as buttons (their
// ids are the slider's own and repeat from slider to slider).
TEST_F(UiTrace, SliderIsListedByItsThumb) {
  TempTree tree;
  const std::string path = tree.Path("trace.txt");
  ScopedEnv env("ORVEX_UI_TRACE", path);
  ResetUiTraceForTesting();
  hvgl::IMemoryAllocator* allocator = h_->allocator();
  TracedWindow window;
  window.Setup(allocator, 1, {100, 50, 600, 300}, 0x2000, nullptr);
  CSliderView slider;
  slider.Create(allocator, 9, 0x2100, &window, {20, 100, 400, 36});
  AttachChildView(&slider, &window);
  slider.SetRange(100, 0, 100);
  window.Open();
  CView* previous_root = h_->display()->m_p_modal_root;
  h_->display()->m_p_modal_root = &window;
  TraceModalOpened(1);
  // At 100 the thumb sits at the track's end: x 100 + 20 + 128 + 124.
  const IntRect thumb{372, 150, kSliderThumbWidth, kSliderHeight};
  std::vector<std::string> sliders, buttons;
  for (const std::string& l : ReadLines(path)) {
    if (l.rfind("ctl 9 ", 0) == 0) sliders.push_back(l);
    if (l.rfind("ctl " + std::to_string(kSliderButtonIds[kSliderStepUp]) + " ", 0) == 0) buttons.push_back(l);
  }
  ASSERT_EQ(sliders.size(), 1u);
  EXPECT_EQ(sliders[0].rfind("ctl 9 372 150 20 36 vis=1 en=1 ", 0), 0u) << sliders[0];
  EXPECT_EQ(sliders[0].substr(sliders[0].size() - 12), " kind=slider") << sliders[0];
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_NE(buttons[0].find(" kind=button"), std::string::npos) << buttons[0];
  IntRect r{0, 0, 0, 0};
  ASSERT_TRUE(FindUiTraceControl(9, &r));
  EXPECT_EQ(r, thumb);
  // Pressed at the thumb's centre and moved 62 pixels left: the thumb
  // follows to track pixel 62.
  h_->script().MoveTo(r.x + r.w / 2, r.y + r.h / 2).LeftDown().MoveTo(r.x + r.w / 2 - 62, r.y + r.h / 2).LeftUp();
  EXPECT_EQ(slider.m_value, slider.PixelToValue(62));
  TraceModalEnded(1, 0);
  h_->display()->m_p_modal_root = previous_root;
  window.Close();
  DetachChildView(&window, &slider);
  slider.ReleaseGraphics();
  window.ReleaseGraphics();
}

// A quit ends the loop too: its end line carries -1. The scene line names
// the scene's class.
TEST_F(UiTrace, QuitAndSceneLines) {
  TempTree tree;
  const std::string path = tree.Path("trace.txt");
  ScopedEnv env("ORVEX_UI_TRACE", path);
  ResetUiTraceForTesting();
  EXPECT_EQ(RunWindow(path, [](const std::vector<std::string>&) {}), -1);
  TracedWindow scene;
  TraceScene(12, &scene);
  TraceScene(3, nullptr);
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "end 1 -1");
  EXPECT_EQ(lines[4], "scene 12 orvex::test::(anonymous namespace)::TracedWindow");
  EXPECT_EQ(lines[5], "scene 3 null");
}

// A loop run inside another traces at depth 2 and ends before its caller.
TEST_F(UiTrace, NestedLoopDepths) {
  TempTree tree;
  const std::string path = tree.Path("trace.txt");
  ScopedEnv env("ORVEX_UI_TRACE", path);
  ResetUiTraceForTesting();
  int nested = 0;
  h_->At(3, [&] {
    h_->At(6, [] { g_modalResult = 4; });
    nested = RunModalLoop(0);
  });
  h_->At(9, [] { g_modalResult = 0; });
  EXPECT_EQ(RunWindow(path, [](const std::vector<std::string>&) {}), 0);
  EXPECT_EQ(nested, 4);
  const std::vector<std::string> lines = ReadLines(path);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0].rfind("modal 1 ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[3].rfind("modal 2 ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4].rfind("ctl 7 ", 0), 0u) << lines[4];
  EXPECT_EQ(lines[6], "end 2 4");
  EXPECT_EQ(lines[7], "end 1 0");
}

// Lines other than ctl are kept for the scripts' waits only while a script
// is registered or the file is on; with neither nothing is kept (the last
// scene is known all the same), and the kept lines go with the last script.
TEST_F(UiTrace, LinesAreKeptOnlyForAWaitingScriptOrTheFile) {
  const struct {
    const char* name;
    bool file;
    bool waiter;
    uint64_t kept;
  } kCases[] = {{"neither", false, false, 0},
                {"a script", false, true, 7},
                {"the file", true, false, 7},
                {"both", true, true, 7}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    ScopedEnv env("ORVEX_UI_TRACE", c.file ? tree.Path("trace.txt").c_str() : nullptr);
    ResetUiTraceForTesting();
    if (c.waiter) AddUiTraceWaiter();
    const uint64_t before = UiTraceLineCount();
    TraceModalOpened(1);
    TraceModalEnded(1, 0);
    TraceScene(34, nullptr);
    TraceMovie("at", 500);
    TraceAnime("shown", 5500);
    TraceBattle("ready");
    TraceBattle("received", 3);
    EXPECT_EQ(UiTraceLineCount() - before, c.kept);
    EXPECT_EQ(UiTraceLastScene(), 34);
    uint64_t cursor = before;
    EXPECT_EQ(FindUiTraceLine("battle received", &cursor), c.kept != 0);
    if (c.waiter) {
      RemoveUiTraceWaiter();
      cursor = before;
      EXPECT_EQ(FindUiTraceLine("anime shown", &cursor), c.file) << "the lines go with the last script";
    }
  }
}

// Frame lines go to the file only, numbered from 1, and only when both
// variables ask for them; they are never kept for the scripts' waits (one a
// frame would push the lines they wait on out).
TEST_F(UiTrace, FrameLinesOnlyWithBothVariables) {
  const struct {
    const char* name;
    bool file;
    const char* frames;
    std::vector<std::string> lines;
  } kCases[] = {{"both", true, "1", {"scene 4 null", "frame 1", "frame 2"}},
                {"no frames variable", true, nullptr, {"scene 4 null"}},
                {"frames variable not 1", true, "yes", {"scene 4 null"}},
                {"no file", false, "1", {}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    const std::string path = tree.Path("trace.txt");
    ScopedEnv trace("ORVEX_UI_TRACE", c.file ? path.c_str() : nullptr);
    ScopedEnv frames("ORVEX_UI_TRACE_FRAMES", c.frames);
    ResetUiTraceForTesting();
    AddUiTraceWaiter();
    const uint64_t before = UiTraceLineCount();
    TraceScene(4, nullptr);
    TraceFramePresented();
    TraceFramePresented();
    EXPECT_EQ(ReadLines(path), c.lines);
    EXPECT_EQ(UiTraceLineCount() - before, 1u) << "only the scene line is kept";
    RemoveUiTraceWaiter();
  }
}

TEST_F(UiTrace, NothingWithoutTheVariable) {
  ScopedEnv env("ORVEX_UI_TRACE", nullptr);
  ResetUiTraceForTesting();
  h_->At(3, [] { g_modalResult = 0; });
  EXPECT_EQ(RunWindow("", [](const std::vector<std::string>&) {}), 0);
  EXPECT_FALSE(IsUiTraceOn());
}

}  // namespace
}  // namespace orvex::test
