// The view trees the input benchmarks route through: a window of 10
// panels x 10 rows x 10 buttons (nested, 1111 views) or of 1000 buttons
// (flat), with a cycle of points of which every other one changes hover.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"
#include "tests/support/input/input_script.h"

namespace orvex::bench {

class BenchButton : public CButton {
 public:
  void PlaySound(int32_t) override {}
};

class CountingView : public CView {
 public:
  int OnEvent(const ViewEvent&) override {
    ++events;
    return 0;
  }
  int events = 0;
};

inline intptr_t Point(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y) << 16) | static_cast<uint32_t>(x));
}

// One routed tree on a fresh display manager; the views are owned here.
struct RouteWorld {
  orvex::test::InputTestEnv env;
  CWindow window;
  std::vector<std::unique_ptr<CView>> views;
  std::vector<IntRect> button_rects;  // absolute, in attach order
  std::vector<IntPoint> cycle;        // points of the move cycle

  explicit RouteWorld(bool nested) {
    window.SetRectValues(0, 0, 1280, 720);
    window.m_flags |= kViewCheckedOrCatchAll;
    if (nested) {
      for (int p = 0; p < 10; ++p) {
        auto panel = std::make_unique<CountingView>();
        panel->SetRectValues(p * 128, 0, 128, 720);
        AttachChildView(panel.get(), &window);
        for (int r = 0; r < 10; ++r) {
          auto row = std::make_unique<CountingView>();
          row->SetRectValues(0, r * 72, 128, 72);
          AttachChildView(row.get(), panel.get());
          for (int b = 0; b < 10; ++b) {
            auto button = std::make_unique<BenchButton>();
            button->SetRectValues(b * 12 + 1, 1, 10, 70);
            AttachChildView(button.get(), row.get());
            button_rects.push_back(button->GetAbsoluteRect());
            views.push_back(std::move(button));
          }
          views.push_back(std::move(row));
        }
        views.push_back(std::move(panel));
      }
    } else {
      for (int i = 0; i < 1000; ++i) {
        auto button = std::make_unique<BenchButton>();
        button->SetRectValues((i % 40) * 32 + 1, (i / 40) * 28 + 1, 30, 26);
        AttachChildView(button.get(), &window);
        button_rects.push_back(button->GetAbsoluteRect());
        views.push_back(std::move(button));
      }
    }
    window.Open();
    // Pairs of points inside one button, then the next: every other move
    // changes hover.
    for (size_t i = 0; i < button_rects.size(); i += 37) {
      const IntRect& r = button_rects[i];
      cycle.push_back(IntPoint{r.x + 1, r.y + 1});
      cycle.push_back(IntPoint{r.x + 2, r.y + 2});
    }
  }
  ~RouteWorld() {
    window.Close();
    // Children first, then their parents (stored after them).
    for (auto& v : views) {
      if (v->m_p_parent != nullptr) DetachChildView(v->m_p_parent, v.get());
    }
  }
};

}  // namespace orvex::bench
