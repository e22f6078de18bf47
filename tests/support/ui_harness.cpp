#include "tests/support/ui_harness.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <gtest/gtest.h>

#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/text/font.h"
#include "graphics/text/glyph_render.h"
#include "graphics/view/view.h"
#include "platform/clock.h"
#include "platform/display_backend.h"
#include "platform/frame_window.h"
#include "platform/input/key_state.h"
#include "platform/message_pump.h"
#include "platform/present/presenter.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "tests/support/shared_runtime.h"
#include "ui/widgets/callback_registry.h"
#include "ui/widgets/move_window.h"

namespace orvex::test {
namespace {

constexpr const char* kHarnessClass = "ORVEX_UI_HARNESS";
UiHarness* g_running = nullptr;
// The shared harness; null before its first use and after a harness of a
// test's own took it down.
UiHarness* g_shared = nullptr;

void ReleaseSharedHarness() {
  UiHarness* shared = g_shared;
  g_shared = nullptr;
  delete shared;
}

// The shared harness stays up from one test to the next, but its pumps are
// for the tests that asked for it: a later test's modal loop ran over them,
// pumping frames that no input would ever end. Each test's end takes them
// off; the next Shared() or Reset() puts them back.
class SharedHarnessPumpsOff : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo& /*test*/) override {
    if (g_shared != nullptr && g_running == g_shared) g_shared->InstallFramePump(false);
  }
};

intptr_t HarnessProc(platform::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  return platform::DefWindowProc(window, message, wParam, lParam);
}

}  // namespace

UiHarness::UiHarness() = default;

UiHarness::~UiHarness() {
  if (g_running == this) {
    SetFramePumpHook(nullptr);
    SetMessagePumpHook(nullptr);
    g_running = nullptr;
  }
  if (platform::GetFrameWindow() != platform::WindowHandle::kNone) {
    platform::DestroyWindow(platform::GetFrameWindow());
  }
  platform::KeyState::Reset();
  g_window_active = 0;
  g_app_active = 0;
}

std::string UiHarness::SampleInstallDir() {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  return sample != nullptr ? std::string(sample) + "/install" : std::string();
}

bool UiHarness::Start(const Options& options, std::string* error) {
  if (g_shared != nullptr && g_shared != this) ReleaseSharedHarness();
  // The shared harness's fake display, going, left the display system none.
  if (&platform::ActiveDisplayBackend() != &display_) platform::SetDisplayBackendForTesting(&display_);
  options_ = options;
  frame_ms_ = options.frame_ms;
  const std::string install = SampleInstallDir();
  if (install.empty() || !std::filesystem::is_directory(install)) {
    if (error != nullptr) *error = "no sample tree at $ORVEX_SAMPLE_DIR/install: build the sample_data target";
    return false;
  }
  setenv("ORVEX_PRESENTER", "headless", 1);
  OpenFrameWindow();
  platform::KeyState::Reset();
  g_window_active = 1;
  g_app_active = 1;
  graphics_bringup::Options bring;
  bring.install_dir = install;
  bring.width = options.width;
  bring.height = options.height;
  // The back buffer holds the screen (1920 x 1200 is taller than the
  // default mode).
  bring.mode_width = std::max(bring.mode_width, options.width);
  bring.mode_height = std::max(bring.mode_height, options.height);
  bring.clock = &clock_;
  if (!runtime_.Start(bring, error)) return false;
  script_.MoveTo(-1000, -1000);
  InstallFramePump(true);
  font_loads_ = FontImageLoads();
  started_ = true;
  return true;
}

void UiHarness::OpenFrameWindow() {
  platform::RegisterWindowClass(kHarnessClass, HarnessProc, 0);
  platform::Rect frame{0, 0, options_.width, options_.height};
  const uint32_t style = platform::WS_CAPTION | platform::WS_VISIBLE;
  platform::AdjustWindowRectEx(&frame, style, 0);
  platform::CreateWindowEx(0, kHarnessClass, "orvex ui test", style, 0, 0, frame.Width(), frame.Height());
}

UiHarness* UiHarness::Shared(std::string* error) {
  static std::string shared_error;
  static bool failed = false;
  if (g_shared == nullptr && !failed) {
    auto harness = std::make_unique<UiHarness>();
    if (harness->Start(&shared_error)) {
      g_shared = harness.release();
      // The fixtures that lay process-wide objects of their own take it
      // down first (tests/support/shared_runtime.h).
      SetSharedRuntimeRelease(ReleaseSharedHarness);
      static bool listening = false;
      if (!std::exchange(listening, true)) {
        ::testing::UnitTest::GetInstance()->listeners().Append(new SharedHarnessPumpsOff);
      }
      // Registered once it is up, so it goes at exit before what its
      // bring-up built.
      std::atexit(ReleaseSharedHarness);
    } else {
      failed = true;
    }
  }
  if (g_shared == nullptr && error != nullptr) *error = shared_error;
  if (g_shared != nullptr) g_shared->Reset();
  return g_shared;
}

void UiHarness::ReleaseShared() { ReleaseSharedHarness(); }

void UiHarness::Reset() {
  // One settings folder a test: a later reset within the same test keeps
  // it. The old folder goes first, so that its variables are restored
  // before the new one sets them.
  const void* test = ::testing::UnitTest::GetInstance()->current_test_info();
  if (settings_tree_ == nullptr || test == nullptr || test != settings_test_) {
    settings_tree_.reset();
    settings_tree_ = std::make_unique<TempTree>();
    settings_test_ = test;
    // Where the last pop-up was left is remembered for the next one; an
    // earlier test's pop-up must not place this test's.
    ResetPopupPosition();
  }
  // A test that made a fake display of its own installed it as the display
  // system's backend, which took our frame window with it, and left none
  // when it went: our input and window calls reached nothing.
  if (started_ && &platform::ActiveDisplayBackend() != &display_) {
    platform::SetDisplayBackendForTesting(&display_);
    OpenFrameWindow();
  }
  steps_.clear();
  every_frame_.clear();
  frames_ = 0;
  message_drains_ = 0;
  quit_frame_ = -1;
  frame_ms_ = options_.frame_ms;
  platform::SetClockForTesting(&clock_);
  display_.SetMouse(0, 0, 0);
  platform::KeyState::Reset();
  script_.MoveTo(-1000, -1000);
  if (runtime_.display() != nullptr) {
    g_p_display_manager = runtime_.display();
    runtime_.display()->m_input_flags &= ~kInputFlagDiscard;
    // Mouse moves just after a finger lifted are the touch's own and go
    // unrouted; a stroke that ended the last test is no touch of this one
    // (its list rows never saw the pointer arrive).
    runtime_.display()->m_touch_up_time = 0;
    // The glyph scratch surfaces are one set for the process. A test that
    // brought up a display manager of its own made its set in place of ours
    // and released it at its end, after which every text drew plain.
    const COrvexSurface* scratch = GlyphScratchSurface(0);
    if (scratch == nullptr || scratch->m_allocator != allocator()) CreateGlyphScratchSurfaces(allocator());
    // So is where sprites draw: such a test's manager took it at its start
    // and left none at its end.
    g_sprite_target.back_buffer = &runtime_.display()->m_back_buffer;
    g_sprite_target.time_base = runtime_.display()->m_time_base;
    // And whose presenter shows the frames: such a test's manager made its
    // own the active one and left none when it went.
    platform::SetActivePresenter(runtime_.display()->GetPresenter());
    // The font image is one buffer too; a test that loaded a font of its
    // own left it there.
    if (FontImageLoads() != font_loads_) {
      LoadFontFile(&runtime_.display()->m_font);
      font_loads_ = FontImageLoads();
    }
    // A fade that a test left going (a dialog's dim lifting after its loop)
    // would change the next test's frames for half a second: it ends here.
    if (COrvexSpriteScreen* screen = runtime_.display()->TopmostScreen()) {
      for (COrvexScreenEffect& effect : screen->m_effects) {
        if (effect.m_nesting == 0 && (effect.m_flags & kSpriteVisible) != 0) effect.Stop(0, true);
      }
    }
  }
  g_window_active = 1;
  g_app_active = 1;
  InstallFramePump(true);
}

COrvexDisplayManager* UiHarness::display() const { return runtime_.display(); }

hvgl::IMemoryAllocator* UiHarness::allocator() const {
  return runtime_.display() != nullptr ? runtime_.display()->m_p_allocator : nullptr;
}

void UiHarness::At(int frame, std::function<void()> step) { steps_[frame].push_back(std::move(step)); }

void UiHarness::InstallFramePump(bool on) {
  SetFramePumpHook(on ? &UiHarness::HookThunk : nullptr);
  SetMessagePumpHook(on ? &UiHarness::MessageHookThunk : nullptr);
  g_running = on ? this : nullptr;
}

int UiHarness::HookThunk() { return g_running != nullptr ? g_running->PumpFrame() : 0; }

int UiHarness::MessageHookThunk() { return g_running != nullptr ? g_running->PumpMessages() : 0; }

int UiHarness::PumpMessages() {
  ++message_drains_;
  platform::PlatformMessage m;
  while (platform::PeekMessage(&m)) {
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
    if (m.message == platform::WM_QUIT) return 1;
  }
  return 0;
}

void UiHarness::WhenModalRoot(int32_t id, std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  EveryFrame([this, id, action = std::move(action), done] {
    COrvexDisplayManager* dm = display();
    if (*done || dm->m_p_modal_root == nullptr || dm->m_p_modal_root->m_id != id) return;
    if (dm->m_input_flags & kInputFlagDiscard) return;
    *done = true;
    action();
  });
}

int UiHarness::PumpFrame() {
  // Steps may run nested modal loops, which pump later frames before this
  // one ends, and may queue more steps for this same frame.
  const int frame = ++frames_;
  COrvexDisplayManager* manager = runtime_.display();
  if (manager != nullptr) PresentFrame(manager);
  for (size_t i = 0; i < steps_[frame].size(); ++i) {
    std::function<void()> step = steps_[frame][i];
    step();
  }
  steps_.erase(frame);
  for (auto& step : every_frame_) step();
  if (manager != nullptr) manager->m_input_flags &= ~kInputFlagDiscard;
  clock_.Advance(frame_ms_);
  if (manager != nullptr) {
    manager->TickWindows();
    manager->RunTimers();
  }
  TickCallbacks();
  return frame == quit_frame_ ? 1 : 0;
}

}  // namespace orvex::test
