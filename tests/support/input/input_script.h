// Scripted input for view tests: Win32-coded input messages routed to the
// display manager as the window procedure would, with the key state and the
// cursor updated first as the SDL translation would, on a fake clock.
//
// InputTestEnv brings up what the steps need: the system allocator (views
// live in it), a scripted display with a 1280x720 frame window and a display
// manager without a screen (views draw nothing).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "platform/testing/fake_display.h"
#include "platform/window_types.h"
#include "tests/support/fake_clock.h"

namespace orvex::test {

inline constexpr uint32_t kScriptStartMs = 1000000;

class InputScript {
 public:
  // Routes into g_p_display_manager.
  InputScript(FakeClock* clock, platform::FakeDisplay* display);

  InputScript& MoveTo(int x, int y);
  InputScript& LeftDown();
  InputScript& LeftUp();
  InputScript& RightDown();
  InputScript& RightUp();
  InputScript& MiddleDown();
  InputScript& MiddleUp();
  InputScript& Click(int x, int y);
  InputScript& DoubleClickMessage();
  InputScript& Wheel(int notches);
  // With Alt held the SYS forms.
  InputScript& KeyDown(int vk);
  InputScript& KeyUp(int vk);
  // One WM_CHAR per CP932 byte.
  InputScript& Type(const std::string& cp932);
  // Mouse messages that follow carry the touch extra info.
  InputScript& FromTouch(bool touch);
  InputScript& Post(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // One pump pass: ticks, timers and the discard bit cleared.
  InputScript& Frame();
  // Advances the clock with a Frame() every frame_ms, serving due window
  // timers as the message pump would.
  InputScript& Wait(uint32_t ms, uint32_t frame_ms = 16);

  int x() const { return x_; }
  int y() const { return y_; }

 private:
  void Route(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void SetButton(uint32_t bit, int vk, bool down);
  uintptr_t MouseFlags() const;
  intptr_t PointParam() const;

  FakeClock* clock_;
  platform::FakeDisplay* display_;
  int x_ = 0;
  int y_ = 0;
  uint32_t buttons_ = 0;
  bool touch_ = false;
};

class InputTestEnv {
 public:
  InputTestEnv(int width = 1280, int height = 720);
  ~InputTestEnv();
  InputTestEnv(const InputTestEnv&) = delete;
  InputTestEnv& operator=(const InputTestEnv&) = delete;

  COrvexDisplayManager& manager() { return *manager_; }
  FakeClock& clock() { return clock_; }
  platform::FakeDisplay& display() { return display_; }
  hvgl::IMemoryAllocator* allocator() { return &allocator_; }
  InputScript& script() { return script_; }

 private:
  FakeClock clock_{kScriptStartMs};
  platform::FakeDisplay display_;
  std::vector<unsigned char> system_block_;
  hvgl::CDX9System* system_ = nullptr;
  std::vector<unsigned char> memory_;
  hvgl::CMemoryAllocator allocator_;
  std::unique_ptr<COrvexDisplayManager> manager_;
  InputScript script_{&clock_, &display_};
};

}  // namespace orvex::test
