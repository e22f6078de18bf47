/*
 * Backs the fixture the shell tests derive from. SetUp resets the globals and the recorded calls,
 * then answers message boxes from a hook; a test writes its settings next, opens the frame window,
 * and puts a display manager over it. From then on presents and the window's log lines go into one
 * list of recorded calls, so a test can compare their order. TearDown takes the hooks, window and
 * manager away again.
 */
#include "tests/app/shell_test_support.h"

#include "app/frame_pump.h"
#include "foundation/file_wait.h"
#include "platform/clock.h"
#include "platform/cp932.h"
#include "platform/present/presenter.h"

namespace orvex::test {

int ScriptedModes::ChangeDisplaySettingsEx(const char* device_name, const platform::DisplayMode* mode, uint32_t flags) {
  // The attempt is recorded before the refusal check, so failed changes are listed too: with
  // refuse_changes at 2, three calls leave three entries and only the third succeeds.
  changes.push_back(Change{device_name ? device_name : "", mode == nullptr, mode ? mode->width : 0,
                           mode ? mode->height : 0, flags, platform::Clock::NowMs()});
  if (refuse_changes > 0) {
    --refuse_changes;
    return platform::DISP_CHANGE_FAILED;
  }
  return platform::DISP_CHANGE_SUCCESSFUL;
}

void ShellTest::SetUp() {
  ResetAppGlobals();
  ResetDoubles();
  platform::SetMessageBoxHookForTesting([this](const platform::MessageBoxCall& call) {
    boxes_.push_back(call);
    // A box of kind Ok gets Ok whatever answer_ holds; answer_ decides the other kinds.
    if (call.kind == platform::MessageBoxKind::Ok) return platform::MessageBoxAnswer::Ok;
    return answer_;
  });
}

void ShellTest::TearDown() {
  platform::SetMessageBoxHookForTesting({});
  SetDisplayModeSourceForTesting(nullptr);
  // The window goes while g_frame_window still names it, ahead of the reset of the globals.
  if (g_frame_window != platform::WindowHandle::kNone) platform::DestroyWindow(g_frame_window);
  ResetAppGlobals();
  manager_.reset();
  SetFileWaitHook(nullptr);
  SetFramePumpHook(nullptr);
}

void ShellTest::SetSetting(const char* name, uint32_t value) {
  platform::SettingsStore store(platform::RegistryStorePath());
  store.CreateFolder();
  ASSERT_EQ(store.WriteDword(kSettingsKeyPath, name, value), 0);
}

void ShellTest::SetDisplayName(const char* name) {
  platform::SettingsStore store(platform::RegistryStorePath());
  store.CreateFolder();
  ASSERT_EQ(store.WriteString(kSettingsKeyPath, "DisplayName", name), 0);
}

void ShellTest::OpenFrameWindow(bool full_screen, int width, int height) {
  g_app_instance = static_cast<AppInstance>(1);
  SelectMonitorFromSettings();
  QueryColorDepth();
  ASSERT_EQ(CreateFrameWindow(full_screen ? 1 : 0, g_app_instance, width, height), 1);
}

void ShellTest::UseDisplayManager(int width, int height, bool set_up) {
  // On a repeated call the recording window is closed while its old manager still exists and is
  // the global one.
  if (manager_ != nullptr && g_p_display_manager == manager_.get()) window_.Close();
  if (g_p_display_manager == manager_.get()) g_p_display_manager = nullptr;
  manager_.reset();
  manager_ = std::make_unique<COrvexDisplayManager>();
  if (set_up) {
    // The 24 MiB block is set up once per test and serves later managers too; the previous one is
    // already destroyed by then.
    if (display_memory_.empty()) {
      display_memory_.resize(24u << 20);
      display_allocator_.Initialize(display_memory_.data(), static_cast<int>(display_memory_.size()), 4, 4, 16);
    }
    manager_->Init(width, height, &display_allocator_, nullptr);
    if (auto* headless = dynamic_cast<platform::HeadlessPresenter*>(manager_->GetPresenter())) {
      headless->SetPresentObserver([] { RecordDoubleCall("Present"); });
    }
  }
  manager_->m_screen_w = width;
  manager_->m_screen_h = height;
  manager_->m_display_w = width;
  manager_->m_display_h = height;
  g_p_display_manager = manager_.get();
  window_log_.SetSink([](const std::string& line) {
    // Event, Refresh and OnMouse lines are dropped, except moves and wheel turns: "window
    // OnMouseEnter" is lost, "window OnMouseMove 1 430 80 f0" is kept whole.
    if (line.find(" event ") != std::string::npos || line.find("OnMouse") != std::string::npos ||
        line.find("Refresh") != std::string::npos) {
      if (line.find("OnMouseMove") == std::string::npos && line.find("OnMouseWheel") == std::string::npos) return;
    }
    if (line.rfind("window Tick", 0) == 0) {
      RecordDoubleCall("Tick");
    } else if (line.rfind("window OnTimer", 0) == 0) {
      RecordDoubleCall("OnTimer");
    } else {
      RecordDoubleCall(line);
    }
  });
  window_.SetRectValues(0, 0, width, height);
  window_.m_flags |= kViewCheckedOrCatchAll;
  window_.Open();
  manager_->SetTimer(&window_, 1, 0);
  // Due already, so it fires on the first frame.
  manager_->FindTimer(&window_, 1)->m_due -= 1;
}

std::string Utf8(const char* cp932) { return platform::Cp932ToUtf8(cp932); }

}  // namespace orvex::test
