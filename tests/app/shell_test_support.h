// A headless frame window for the shell's tests: its own folders and
// settings store, the scripted display, a recording message-box hook, the
// recording doubles, and a display-mode list the test writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/display_settings.h"
#include "app/main_window.h"
#include "app/startup.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/display/display_manager.h"
#include "foundation/registry.h"
#include "platform/frame_window.h"
#include "platform/message_box.h"
#include "platform/settings_store.h"
#include "platform/testing/fake_display.h"
#include "platform/win_constants.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/input/recording_views.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {

// Display modes as the test lists them, on every device; records each change
// attempt with the clock time it was made at.
class ScriptedModes final : public IDisplayModeSource {
 public:
  struct Change {
    std::string device;  // "" for the primary
    bool restore;        // no mode given
    int width;
    int height;
    uint32_t flags;
    uint32_t at_ms;
  };

  std::vector<platform::DisplayMode> modes;
  platform::DisplayMode desktop{1920, 1080, 32, 60};
  int refuse_changes = 0;  // the next this many changes fail
  std::vector<Change> changes;
  std::vector<std::string> queried_devices;

  bool EnumDisplaySettings(const char* device_name, uint32_t index, platform::DisplayMode* out) override {
    queried_devices.push_back(device_name ? device_name : "");
    if (index == platform::ENUM_REGISTRY_SETTINGS) {
      *out = desktop;
      return true;
    }
    if (index >= modes.size()) return false;
    *out = modes[index];
    return true;
  }
  int ChangeDisplaySettingsEx(const char* device_name, const platform::DisplayMode* mode, uint32_t flags) override;
};

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a value of the settings store.
  void SetSetting(const char* name, uint32_t value);
  void SetDisplayName(const char* name);
  // Puts the scripted mode list in place of the window layer's.
  void UseScriptedModes() { SetDisplayModeSourceForTesting(&modes_); }
  // Opens the frame window as start-up does; the display manager when
  // asked: set up over the fake display with the headless presenter, whose
  // presents are recorded as "Present" (the font may be missing), or, with
  // set_up false, a bare object without presenter.
  void OpenFrameWindow(bool full_screen, int width = 1280, int height = 720);
  void UseDisplayManager(int width = 1280, int height = 720, bool set_up = true);

  // The boxes shown, and the answer the next ones get.
  std::vector<platform::MessageBoxCall> boxes_;
  platform::MessageBoxAnswer answer_ = platform::MessageBoxAnswer::Yes;

  TempTree tree_;
  platform::FakeDisplay display_;
  ScriptedModes modes_;
  std::vector<uint8_t> display_memory_;
  hvgl::CMemoryAllocator display_allocator_;
  std::unique_ptr<COrvexDisplayManager> manager_;
  // Open on the display manager over the whole screen and taking missed
  // input, it records what reaches it among the doubles' calls: its input
  // operations as "window <operation> <wParam> <x> <y> f<flags>", "Tick" and
  // "OnTimer" (a timer of period 0 fires on every frame).
  EventLog window_log_;
  RecordingWindow window_{&window_log_, "window"};
};

std::string Utf8(const char* cp932);
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

}  // namespace orvex::test
