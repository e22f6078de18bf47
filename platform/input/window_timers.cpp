/*
 * Keeps one list of timers that the caller polls: TakeDueWindowTimer hands out at most one
 * WM_TIMER per call and restarts that timer. Setting, killing and polling share the list without a
 * lock. The DPI query is independent of it and works its value out anew on each call unless an
 * override is set.
 */
#include "platform/input/window_timers.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/display_backend.h"
#include "platform/frame_window.h"
#include "platform/win_constants.h"

namespace platform {
namespace {

struct Timer {
  WindowHandle window;
  uintptr_t id;
  uint32_t period;
  uint32_t last;
};
std::vector<Timer> g_timers;
int g_dpi_override = 0;

}  // namespace

bool SetWindowTimer(WindowHandle window, uintptr_t id, uint32_t period_ms) {
  if (!IsWindow(window)) return false;
  const uint32_t period = std::max<uint32_t>(period_ms, 1);
  const uint32_t now = Clock::NowMs();
  for (Timer& t : g_timers) {
    if (t.window == window && t.id == id) {
      t.period = period;
      t.last = now;
      return true;
    }
  }
  g_timers.push_back(Timer{window, id, period, now});
  return true;
}

bool KillWindowTimer(WindowHandle window, uintptr_t id) {
  const auto before = g_timers.size();
  std::erase_if(g_timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  return g_timers.size() != before;
}

bool TakeDueWindowTimer(PlatformMessage* out) {
  const uint32_t now = Clock::NowMs();
  std::erase_if(g_timers, [](const Timer& t) { return !IsWindow(t.window); });
  for (Timer& t : g_timers) {
    // Unsigned subtraction stays right when the clock wraps: last 0xFFFFFFF0 and now 0x10 give 32
    // ms.
    if (now - t.last < t.period) continue;
    // Restarting from now rather than from last + period means a late poll yields one message, not
    // one for each period missed.
    t.last = now;
    *out = PlatformMessage{t.window, WM_TIMER, t.id, 0, now};
    return true;
  }
  return false;
}

void ResetWindowTimersForTesting() { g_timers.clear(); }

int GetLogicalDpi() {
  if (g_dpi_override > 0) return g_dpi_override;
  // Logical DPI follows the window's pixel scale, as a scaled display
  // reports it; the display's physical density plays no part.
  constexpr int kBaseDpi = 96;
  int pixels = 0, units = 0;
  if (GetFrameWindow() == WindowHandle::kNone || !ActiveDisplayBackend().WindowWidths(&pixels, &units)) {
    return kBaseDpi;
  }
  // Adding half the divisor rounds to the nearest: 1500 pixels over 1000 units give (144000 + 500)
  // / 1000 = 144.
  const int64_t dpi = (int64_t{kBaseDpi} * pixels + units / 2) / units;
  return static_cast<int>(std::clamp<int64_t>(dpi, 1, 96 * 64));
}
void SetDpiForTesting(int dpi) { g_dpi_override = dpi; }

}  // namespace platform
