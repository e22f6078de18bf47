// The front end's screens brought up for measuring, shared by the
// benchmarks (frontend_bench.cpp) and the instruction counts
// (frontend_callgrind.cpp): a headless display over the build tree's
// sample install with the menu background under the screens, a frame pump
// that holds a screen still once it is as a row wants it, and the table
// of the busy screens (how each is opened and when it is ready).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/held_frames.h"
#include "data/resources/game_config.h"
#include "foundation/file_wait.h"
#include "frontend/config/config_dialog.h"
#include "frontend/config/config_edit.h"
#include "frontend/config/config_view.h"
#include "frontend/config/screen_chooser.h"
#include "frontend/config/screen_modes.h"
#include "frontend/menu/menu_background.h"
#include "frontend/menu/option_menu.h"
#include "frontend/menu/versus_menu.h"
#include "frontend/title/title_screen.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "graphics/testing/bringup.h"
#include "graphics/view/view_event.h"
#include "platform/clock.h"
#include "platform/testing/fake_display.h"
#include "tests/support/ui/callback_doubles.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/modal_loop.h"

namespace frontend_bench {

using orvex::bench::StepClock;

// What a 1920 x 1080 desktop offers the chooser: sizes the shell allows, a
// window fitting inside a framed 1920 x 1080 one.
class DesktopModes final : public ScreenModes {
 public:
  bool IsAllowedResolution(int height, int width) override {
    return width >= 1024 && width <= 1920 && height >= 576 && height <= 1200;
  }
  int WindowSizeFitsDisplay(int width, int height) override { return width + 16 <= 1920 && height + 38 <= 1080; }
  const char* SelectedMonitorName() override { return nullptr; }
  void ApplyScreenSettings(int, int, int) override {}
};

// A headless display of w x h over the sample install, with the menu
// background under the screens as the program has it.
class Display {
 public:
  Display(int w, int h) {
    DetectSse2();
    setenv("ORVEX_PRESENTER", "headless", 1);
    graphics_bringup::Options options;
    options.install_dir = ORVEX_BINARY_DIR "/sample/install";
    options.width = w;
    options.height = h;
    options.mode_width = w;
    options.mode_height = h;
    options.clock = &clock_;
    if (!runtime_.Start(options, &error_)) {
      error_ = "front-end display: " + error_ + " (build the sample_data target)";
      return;
    }
    InitModalState();
    ResetGameConfig();
    g_config_edit_manager = CConfigEditManager();
    SetScreenModes(&modes_);
    fake_.SetMonitors({{{0, 0, 1920, 1080},
                        {1920, 1080, 32, 60},
                        {{1920, 1080, 32, 60},
                         {1600, 900, 32, 60},
                         {1366, 768, 32, 60},
                         {1280, 1024, 32, 60},
                         {1024, 768, 32, 60}}}});
    CreateMenuBackground();
  }
  ~Display() {
    if (g_menu_background_present != 0) DestroyMenuBackground();
    SetScreenModes(nullptr);
    SetFramePumpHook(nullptr);
  }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Null when the display did not come up (the reason in error()).
  COrvexDisplayManager* manager() const { return runtime_.display(); }
  const std::string& error() const { return error_; }
  hvgl::IMemoryAllocator* allocator() const { return manager()->m_p_allocator; }

  // Runs `open` (which runs a screen's modal loop) with the frames of
  // bench/held_frames.h: `body` runs inside the first frame `ready` takes.
  // False when `body` never ran (2000 frames).
  bool WhenReady(const std::function<void()>& open, const std::function<bool(int)>& ready,
                 const std::function<void()>& body) {
    return orvex::bench::PumpUntilReady(manager(), &clock_, open, ready, body);
  }

  StartupDialogCreateParams FullWindow(uint32_t z) const {
    StartupDialogCreateParams p;
    p.allocator = allocator();
    p.z = z;
    p.width = manager()->m_screen_w;
    p.height = manager()->m_screen_h;
    p.control_id_base = 4096;
    return p;
  }

 private:
  StepClock clock_;
  platform::FakeDisplay fake_;  // the monitor the chooser lists
  graphics_bringup::Runtime runtime_;
  orvex::test::ScopedCallbackRegistry registry_;  // the frame callbacks, this display's
  DesktopModes modes_;
  std::string error_;
};

// The modal root, as the given dialog class; null while another is on top.
template <typename T>
T* Root() {
  return g_p_display_manager != nullptr ? dynamic_cast<T*>(g_p_display_manager->m_p_modal_root) : nullptr;
}

// Runs the title screen waiting for the player; `shown`, when given, points
// at it while it runs.
inline void RunTitle(Display& d, CStartupTitleDialog** shown) {
  CStartupTitleDialog title;
  StartupDialogCreateParams p = d.FullWindow(16);
  p.control_id_base = 0x10000;
  title.Create(p);
  title.SetWaitForInput();
  if (shown != nullptr) *shown = &title;
  title.Run();
  if (shown != nullptr) *shown = nullptr;
}

// A busy screen: its size, how it is opened (running its modal loop) and
// at which frame it is as measured.
struct BusyScreen {
  const char* name;
  int width, height;
  std::function<void(Display&)> open;
  std::function<bool(int)> ready;
};

// The start menu mid-fade, the option menu, the book page, the settings on
// their battle page, the chooser over them and the title waiting, at
// 1920 x 1080; the title halfway through its slide at 1920 x 1200.
inline std::vector<BusyScreen> BusyScreens() {
  std::vector<BusyScreen> screens;
  screens.push_back({"StartMenuFrame", 1920, 1080,
                     [](Display& d) {
                       CStartupVSOnlineDialog menu;
                       menu.CreateWithResumeCode(d.FullWindow(15), -1);
                       menu.Run();
                     },
                     // 128 ms of the 250 ms fade.
                     [](int frame) { return frame == 8 && Root<CStartupVSOnlineDialog>() != nullptr; }});
  screens.push_back({"OptionMenuFrame", 1920, 1080,
                     [](Display& d) {
                       CStartupOptionDialog menu;
                       menu.Create(d.FullWindow(16));
                       menu.m_dialog_flags = kStartupCancelButton | kStartupDecorationSprite | kStartupHelpButton;
                       menu.Run();
                     },
                     [](int frame) { return frame >= 30 && Root<CStartupOptionDialog>() != nullptr; }});
  screens.push_back({"BookPageFrame", 1920, 1080, [](Display&) { RunQuillmarchPage(); },
                     [](int frame) { return frame >= 20 && Root<CStartupQuillmarchDialog>() != nullptr; }});
  screens.push_back({"SettingsFrame", 1920, 1080, [](Display&) { RunSettingsDialog(kSettingsFromVersusMenu); },
                     [](int frame) { return frame >= 20 && Root<CStartupConfigurationDlg>() != nullptr; }});
  screens.push_back({"ChooserFrame", 1920, 1080, [](Display&) { RunSettingsDialog(kSettingsFromVersusMenu); },
                     [](int frame) {
                       // The settings' "変更" opens the chooser (its loop pumps the
                       // frames that follow).
                       if (auto* settings = Root<CStartupConfigurationDlg>(); settings != nullptr && frame == 20) {
                         ViewEvent click;
                         click.m_type = kViewEventClick;
                         click.m_id = settings->ChangeButtonId();
                         settings->OnEvent(click);
                         return false;
                       }
                       return frame >= 40 && Root<CScreenResolution>() != nullptr;
                     }});
  screens.push_back({"TitleFrame", 1920, 1080, [](Display& d) { RunTitle(d, nullptr); },
                     [](int frame) { return frame >= 10 && Root<CStartupTitleDialog>() != nullptr; }});
  // Halfway through the slide at 1920 x 1200: the title picture and the
  // menu background both in view, drawn bilinear.
  auto shown = std::make_shared<CStartupTitleDialog*>(nullptr);
  screens.push_back({"TitleSlideFrame", 1920, 1200, [shown](Display& d) { RunTitle(d, shown.get()); },
                     [shown](int frame) {
                       if (*shown == nullptr || (*shown)->m_p_title_view == nullptr) return false;
                       CStartupTitleView* v = (*shown)->m_p_title_view;
                       if (frame == 10) {
                         ViewEvent click;
                         click.m_type = kViewEventClick;
                         v->OnEvent(click);
                       }
                       return v->m_state == kTitleSliding && v->m_slide_done * 2 >= v->m_slide_distance;
                     }});
  return screens;
}

}  // namespace frontend_bench
