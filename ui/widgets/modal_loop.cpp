#include "ui/widgets/modal_loop.h"

#include <utility>
#include <vector>

#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/keys.h"
#include "platform/clock.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/widgets/ui_trace.h"

int g_modalResult = -1;
int g_modalCancel = 0;

namespace {

struct SavedModalState {
  int cancel;
  int result;
};

// Every push is popped by the loop that made it, however deep loops nest.
std::vector<SavedModalState>& ModalStack() {
  static std::vector<SavedModalState> stack = [] {
    std::vector<SavedModalState> s;
    s.reserve(10);
    return s;
  }();
  return stack;
}

bool g_logged_no_pump = false;

[[maybe_unused]] const bool g_modal_state_ready = (InitModalState(), true);

void SetDiscardBit() {
  if (g_p_display_manager != nullptr) g_p_display_manager->m_input_flags |= kInputFlagDiscard;
}

}  // namespace

void InitModalState() {
  g_logged_no_pump = false;
  g_modalResult = -1;
  g_modalCancel = 0;
  ModalStack().clear();
}

void PushModalState() { ModalStack().push_back({g_modalCancel, g_modalResult}); }

void PopModalState() {
  std::vector<SavedModalState>& stack = ModalStack();
  if (stack.empty()) return;
  g_modalCancel = stack.back().cancel;
  g_modalResult = stack.back().result;
  stack.pop_back();
}

int ModalStateDepth() { return static_cast<int>(ModalStack().size()); }

void WaitMouseButtonsUp() {
  for (;;) {
    if (!g_app_active) return;
    if (IsKeyDown(platform::VK_LBUTTON) != 0) {
      platform::Clock::SleepMs(1);
      continue;
    }
    if (!g_app_active) return;
    if (IsKeyDown(platform::VK_RBUTTON) == 0) return;
    platform::Clock::SleepMs(1);
  }
}

int RunModalLoop(int wait_mouse_up) {
  if (!HasFramePumpHook()) {
    if (!g_logged_no_pump) {
      g_logged_no_pump = true;
      g_err_log.Write("modal loop without a frame pump\n");
    }
    return -1;
  }
  SetDiscardBit();
  PushModalState();
  g_modalCancel = 0;
  g_modalResult = -1;
  const int depth = ModalStateDepth();
  bool first_frame = true;
  int result = -1;
  bool quit = false;
  while (g_modalResult == -1) {
    // A quit returns at once, without the mouse wait or the discard bit:
    // the callers unwind and the run ends.
    if (CallFramePumpHook() != 0) {
      quit = true;
      break;
    }
    if (std::exchange(first_frame, false)) TraceModalOpened(depth);
    if (g_modalCancel != 0) break;
  }
  if (!quit) {
    if (wait_mouse_up != 0) WaitMouseButtonsUp();
    result = g_modalResult;
    SetDiscardBit();
  }
  // Quit or not, the saved values come back, so the loops that unwind after
  // a quit each pop their own level.
  PopModalState();
  TraceModalEnded(depth, result);
  return result;
}
