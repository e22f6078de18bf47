// The widget benchmarks' runtime: the drawing runtime brought up headless
// at 1920 x 1080 over the build tree's sample install (graphics_bringup on
// a clock that stands still unless WhenHeld steps it), the kernels the
// machine picks unless ORVEX_PORTABLE_KERNELS=1, and a callback registry.
// One per process, made on first use and kept to the end.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "bench/held_frames.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "graphics/surface/sse2.h"
#include "foundation/file_wait.h"
#include "graphics/testing/bringup.h"
#include "graphics/view/window.h"
#include "platform/clock.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "tools/widget_demo/scenes/strip_scene.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/lists/list_area.h"
#include "ui/lists/list_base.h"
#include "ui/login/certify_dialog.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/ime_input.h"
#include "ui/widgets/modal_loop.h"

namespace ui_bench {

inline constexpr int kScreenW = 1920, kScreenH = 1080;

// The runtime's clock: it answers the same time until a frame of WhenHeld
// moves it on.
using orvex::bench::StepClock;

inline StepClock& RuntimeClock() {
  static StepClock clock;
  return clock;
}

// Null with *error when the sample tree or the display cannot be had.
inline COrvexDisplayManager* WidgetRuntime(std::string* error) {
  static std::string failure;
  static graphics_bringup::Runtime* runtime = [] {
    DetectSse2();
    setenv("ORVEX_PRESENTER", "headless", 1);
    auto* r = new graphics_bringup::Runtime;
    graphics_bringup::Options options;
    options.install_dir = ORVEX_BINARY_DIR "/sample/install";
    options.width = kScreenW;
    options.height = kScreenH;
    options.clock = &RuntimeClock();
    if (!r->Start(options, &failure)) {
      failure = "widget runtime: " + failure + " (build the sample_data target)";
      delete r;
      return static_cast<graphics_bringup::Runtime*>(nullptr);
    }
    CreateCallbackRegistry();
    return r;
  }();
  if (runtime == nullptr && error != nullptr) *error = failure;
  return runtime != nullptr ? runtime->display() : nullptr;
}

// Loads every image group holding a part of first..last; the groups stay.
inline void LoadGroupsOfParts(int first, int last) {
  for (int g = 0; g < kImageGroupCount; ++g) {
    const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(g)];
    if (e.first_part <= last && e.last_part >= first) LoadImageGroup(g);
  }
}

// The busy state of a scene as the benchmarks time it. The runtime's clock
// is fixed, so a fade the scene starts never moves: each running screen
// effect of the topmost screen is set to its end (a zero duration reads as
// done), as the scene shows it after its first second; a dialog shows a
// narration, as it does while a button is hovered.
inline void SettleScene(COrvexDisplayManager* display, widget_scenes::Scene* scene) {
  COrvexSpriteScreen* screen = display != nullptr ? display->TopmostScreen() : nullptr;
  if (screen != nullptr) {
    for (COrvexScreenEffect& effect : screen->m_effects) {
      if (effect.m_nesting != 0) effect.m_blit.m_const_depth = 0;
    }
  }
  if (auto* dialog = scene != nullptr ? dynamic_cast<COrvexDialog*>(scene->window()) : nullptr) {
    dialog->ShowNarration("決定します"_sj);
  }
}

// Opens a gallery scene at the benchmarks' size. "SCENE:VARIANT" picks the
// list scene's flow, the strip scene's strip or the details scene's mode
// first ("list:officer", "strip:deck", "details:card"), over the build
// tree's sample install; a plain "list" is the tactics flow.
inline std::unique_ptr<widget_scenes::Scene> OpenBenchScene(const std::string& choice) {
  const size_t colon = std::min(choice.find(':'), choice.size());
  const std::string scene(choice, 0, colon);
  const std::string variant(choice.begin() + static_cast<std::ptrdiff_t>(colon) + (colon < choice.size() ? 1 : 0),
                            choice.end());
  const std::string install = ORVEX_BINARY_DIR "/sample/install";
  if (scene == "list") {
    if (variant.empty()) {
      widget_scenes::SetListSceneFlow("tactics", "");
    } else {
      widget_scenes::SetListSceneFlow(variant, install);
    }
  } else if (scene == "strip") {
    widget_scenes::SetStripSceneKind(variant.empty() ? "deck" : variant, install);
  } else if (scene == "details") {
    widget_scenes::SetDetailsSceneOptions(variant.empty() ? "card" : variant, 0, 0);
  }
  return widget_scenes::OpenScene(scene, kScreenW, kScreenH, nullptr);
}

// The list scene's busy state: the cursor's highlight over row 5 of the
// open list.
inline void HighlightListRow(widget_scenes::Scene*) {
  auto* list = g_p_display_manager != nullptr ? dynamic_cast<CListBase*>(g_p_display_manager->m_p_modal_root) : nullptr;
  if (list == nullptr || list->m_p_area == nullptr) return;
  list->m_p_area->SetHighlightStyle(kListHighlightHover);
  list->m_p_area->ShowHighlightAt(5, 0);
}

// The demo scene's busy state: text typed into both of its fields (the
// password last, so it keeps the focus and its caret).
inline void FillDemoFields(widget_scenes::Scene* scene) {
  for (CView* root = scene->window()->m_p_first_child; root != nullptr; root = root->m_p_next) {
    for (CView* v = root->m_p_first_child; v != nullptr; v = v->m_p_next) {
      const bool name = v->m_id == widget_scenes::kDemoNameId;
      if (!name && v->m_id != widget_scenes::kDemoPasswordId) continue;
      auto* field = static_cast<CIMEInput*>(v);
      field->SetFocus();
      for (const char c : std::string(name ? "Orvex" : "secret")) {
        RoutedInput input;
        input.m_message = platform::WM_CHAR;
        input.m_wparam = static_cast<unsigned char>(c);
        field->OnChar(input);
      }
    }
  }
}

// The certify scene's busy state: both fields filled, the caret in the
// password.
inline void FillCertifyFields(widget_scenes::Scene* scene) {
  auto* dialog = static_cast<CNetCertifyDialog*>(scene->window());
  dialog->PresetId("test1");
  dialog->PresetPassword("pass1");
  dialog->m_password_input.SetFocus();
}

// Runs `body` once the scene holds still (widget_scenes::Scene::Held). A
// scene that plays something first (the message scene's dimming and paging)
// runs its own frames, 16 ms each on the runtime's clock, and `body` runs
// inside the first frame held; then the run ends as a quit, so the scene
// unwinds. False, and `body` not run, when the scene did not hold within
// 2000 frames.
inline bool WhenHeld(COrvexDisplayManager* display, widget_scenes::Scene& scene, const std::function<void()>& body) {
  if (scene.Held()) {
    body();
    return true;
  }
  return orvex::bench::PumpUntilReady(
      display, &RuntimeClock(), [] { RunModalLoop(0); }, [&scene](int) { return scene.Held(); }, body);
}

}  // namespace ui_bench
