// Instruction counts under callgrind of whole widget-gallery frames: each
// case opens its scene of widget_scenes on the widget runtime (1920 x 1080,
// headless, over the build tree's sample install), lets it play up to where
// it holds still (the message scene's first page) and presents it 10 times
// with collection on (PresentFrame: every sprite of the screen into the
// back buffer, then the present), dumped under the case's name; the
// graphics benchmarks' busy frame is counted last, as "busy-frame", to be
// quoted beside them. Run through tools/bench/callgrind-ui.sh, which prints
// instructions per frame; ORVEX_PORTABLE_KERNELS=1 counts the portable
// kernels.
//
//   ui_callgrind [CASE...]   only the named cases (all when none is given)
//
// A later widget scene adds its case with one line in kSceneCases.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/callgrind_case.h"
#include "bench/graphics/busy_frame.h"
#include "bench/ui/widget_runtime.h"
#include "tools/widget_demo/scenes/scenes.h"

namespace {

constexpr int kRuns = 10;

// The case's name and the scene it draws.
constexpr struct {
  const char* name;
  const char* scene;
} kSceneCases[] = {
    {"buttons-frame", "buttons"},
    {"painters-frame", "painters"},
    {"balloons-frame", "balloons"},
    {"dialog-frame", "dialog"},
    {"sprites-frame", "sprites"},
    {"loading-frame", "loading"},
    {"demo-frame", "demo"},
    {"message-frame", "message"},
    {"help-frame", "help"},
    {"certify-frame", "certify"},
    {"notice-frame", "notice"},
    {"listbox-frame", "listbox"},
    {"selection-list-frame", "list"},
    {"officer-fan-frame", "list:officer"},
    {"deck-strip-frame", "strip:deck"},
    {"card-details-frame", "details:card"},
};

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> wanted(argv + 1, argv + argc);
  const auto runs = [&wanted](const char* name) {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), name) != wanted.end();
  };
  for (const std::string& w : wanted) {
    const bool known = w == "busy-frame" || std::any_of(std::begin(kSceneCases), std::end(kSceneCases),
                                                        [&w](const auto& c) { return w == c.name; });
    if (!known) {
      std::fprintf(stderr, "ui_callgrind: no case %s\n", w.c_str());
      return 2;
    }
  }
  std::string error;
  COrvexDisplayManager* display = ui_bench::WidgetRuntime(&error);
  if (display == nullptr) {
    std::fprintf(stderr, "ui_callgrind: %s\n", error.c_str());
    return 1;
  }
  for (const auto& c : kSceneCases) {
    if (!runs(c.name)) continue;
    auto scene = ui_bench::OpenBenchScene(c.scene);
    if (scene == nullptr) {
      std::fprintf(stderr, "ui_callgrind: the scene %s could not be opened\n", c.scene);
      return 1;
    }
    // A scene that plays something first is counted where it holds still,
    // in its busy state.
    const bool held = ui_bench::WhenHeld(display, *scene, [&] {
      ui_bench::SettleScene(display, scene.get());
      // The demo's busy state has text in both fields.
      if (std::string(c.scene) == "demo") ui_bench::FillDemoFields(scene.get());
      // The certify dialog's: both fields filled, the caret in the password.
      if (std::string(c.scene) == "certify") ui_bench::FillCertifyFields(scene.get());
      // The list scene's: its tactics list with the cursor's highlight.
      if (std::string(c.scene) == "list") ui_bench::HighlightListRow(scene.get());
      orvex::bench::MeasureCallgrindCase(c.name, kRuns, [display] {
        display->m_composer.Invalidate();
        PresentFrame(display);
      });
    });
    if (!held) {
      std::fprintf(stderr, "ui_callgrind: the scene %s did not hold still\n", c.scene);
      return 1;
    }
  }
  if (runs("busy-frame")) {
    const graphics_bench::BusyFrame busy;
    orvex::bench::MeasureCallgrindCase("busy-frame", kRuns, [&busy] { busy.Draw(); });
  }
  std::printf("%d runs per case, kernels %s\n", kRuns, g_sse2Flag != 0 ? "SSE2" : "portable");
  return 0;
}
