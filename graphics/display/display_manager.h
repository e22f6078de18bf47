// The display manager: the screen, the windows of views, their timers and
// the routing of input. The screen half (back buffer, sprite screens,
// presentation, font) is in screens.cpp and screen_stack.cpp; the window
// half in windows.cpp (window stack, timers, ticks), keys.cpp, router.cpp
// (input routing) and manipulation.cpp (touch panning and inertia).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite_composer.h"
#include "graphics/text/font.h"
#include "platform/window_types.h"

namespace platform {
class Presenter;
}
class CView;
class CWindow;
struct TouchManipulationRecord;

// Bits of COrvexDisplayManager::m_input_flags.
inline constexpr uint32_t kInputFlagRawTouch = 0x1;         // the main window takes raw touches
inline constexpr uint32_t kInputFlagPanGestures = 0x2;      // the root wants pan gestures
inline constexpr uint32_t kInputFlagPenFlicks = 0x4;        // pen flicks allowed
inline constexpr uint32_t kInputFlagPressAndHold = 0x8;     // press-and-hold allowed
inline constexpr uint32_t kInputFlagTwoFingerTouch = 0x10;  // a raw two-finger touch is in progress
inline constexpr uint32_t kInputFlagDiscard = 0x20;         // input reaches no view

// One interval timer owned by a view; a free slot is {-1, -1, 0xFFFFFFFF,
// null}.
struct ViewTimer {
  int32_t m_id = -1;
  int32_t m_period = -1;
  uint32_t m_due = 0xFFFFFFFFu;
  CView* m_p_owner = nullptr;
};

// One routed input message as the views receive it. wParam and lParam fit
// 32 bits: touch and gesture handles are small integers.
struct RoutedInput {
  uint32_t m_message = 0;
  uint32_t m_flags = 0;  // 1: a mouse message made by touch or pen; gesture or touch flags
  float m_arg = 0.0f;    // gesture argument
  int32_t m_x = 0;       // point in client coordinates, or a pan movement
  int32_t m_y = 0;
  int32_t m_x2 = 0;  // second touch point
  int32_t m_y2 = 0;
  uint32_t m_wparam = 0;
  uint32_t m_lparam = 0;
};
static_assert(sizeof(RoutedInput) == 36);

inline constexpr int kWindowStackSize = 5;
inline constexpr int kViewTimerCount = 8;

// Back buffers are at most this large.
inline constexpr int kMaxBackBufferWidth = 1920;
inline constexpr int kMaxBackBufferHeight = 1200;
inline constexpr uint32_t kMaxSpriteScreens = 2;

class COrvexDisplayManager {
 public:
  COrvexDisplayManager();
  ~COrvexDisplayManager();
  COrvexDisplayManager(const COrvexDisplayManager&) = delete;
  COrvexDisplayManager& operator=(const COrvexDisplayManager&) = delete;

  // Stores the screen size and the allocator and sets up the display.
  void Init(int width, int height, hvgl::IMemoryAllocator* allocator, const char* device_name);
  // Back buffer, presenter, first sprite screen and font; false when the
  // presenter, the first screen or the back buffer cannot be made.
  bool InitDisplay(hvgl::IMemoryAllocator* system_allocator, const char* device_name, int width, int height);
  // Back buffer, every sprite screen and the presenter go.
  void Release();

  bool CreateSpriteScreen();
  // Only a pushed screen goes; the first screen stays.
  void DestroySpriteScreen();
  void PushSpriteScreen();
  void PopSpriteScreen();
  COrvexSpriteScreen* TopmostScreen() const { return m_screens.Topmost(); }

  // Shows the dirty rectangles of the back buffer in the window.
  void Present(platform::WindowHandle window);
  bool HasDeviceContext() const { return m_presenter != nullptr; }
  platform::Presenter* GetPresenter() const { return m_presenter.get(); }

  // ---- the window half ----
  // Activates the window, registers the sprites of its subtree and stores
  // it in the first free slot of the stack (a sixth is active but not
  // stored); nothing for null.
  void OpenWindow(CWindow* window);
  // Deactivates it when active, removes it from the stack, detaches its
  // sprites; the earliest opened window left becomes active.
  void CloseWindow(CWindow* window);
  // Window may be null.
  void ActivateWindow(CWindow* window);
  // Index where the window was found (kWindowStackSize when absent); later
  // entries move down one slot.
  int RemoveFromWindowStack(CWindow* window);
  // Ticks each window of the stack with the seconds since the previous call
  // (0 for the first).
  void TickWindows();
  // Fires each due timer once with the number of periods that passed.
  void RunTimers();
  void SetTimer(CView* view, int32_t id, int32_t period_ms);
  // id -1 frees every slot of the view.
  void KillTimer(CView* view, int32_t id);
  ViewTimer* FindTimer(CView* view, int32_t id);

  // Cursor in client coordinates of the main window; (-1, -1) when it
  // cannot be read.
  IntPoint GetCursorClientPos() const;

  // Input routing (router.cpp).
  void RouteInput(uint32_t message, uintptr_t wParam, intptr_t lParam);
  CView* FindInputTarget(const RoutedInput& input, bool has_point);
  int HandleGesture(RoutedInput* input);
  int HandleTouchInput(RoutedInput* input);
  void ApplyTouchRegistration();
  void ApplyPenFeedback();

  // Touch manipulation record (manipulation.cpp); false leaves m_p_touch
  // null.
  bool InitTouch();
  void ReleaseTouch();

  // The view that takes keys and characters while it is enabled and
  // visible (text entry), or null.
  CView* GetTextFocus() const { return m_p_text_focus; }
  void SetTextFocus(CView* view) { m_p_text_focus = view; }

  // Clears every reference to a view that is going away: hover, capture,
  // gesture target, active window, modal root, text focus, dragged window,
  // its timers, its slot in the window stack (without events) and the
  // capture holder's previous capture.
  void ForgetView(CView* view);

  // Window part.
  CWindow* m_p_active_window = nullptr;
  CView* m_p_modal_root = nullptr;
  CView* m_p_hover = nullptr;
  CView* m_p_capture = nullptr;
  CView* m_p_gesture_target = nullptr;
  TouchManipulationRecord* m_p_touch = nullptr;
  uint32_t m_gesture_arg = 0;
  int32_t m_gesture_last_x = 0;
  int32_t m_gesture_last_y = 0;
  int32_t m_gesture_cur_x = 0;
  int32_t m_gesture_cur_y = 0;
  CWindow* m_window_stack[kWindowStackSize] = {};
  ViewTimer m_timers[kViewTimerCount];
  RoutedInput m_last_input;
  uint32_t m_last_tick = 0;
  uint32_t m_touch_up_time = 0;
  uint32_t m_input_flags = 0;
  int32_t m_screen_w = 0;
  int32_t m_screen_h = 0;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

  // Screen part.
  int32_t m_display_w = 0;
  int32_t m_display_h = 0;
  COrvexSurface m_back_buffer;
  COrvexSpriteScreenManager m_screens;
  FontData m_font;
  IntRect m_dirty[3] = {};
  int32_t m_frame_skip = 0;
  uint32_t m_dirty_count = 1;
  uint32_t m_time_base = 0;
  // Draws the topmost screen each frame, redrawing only what changed.
  SpriteComposer m_composer;
  hvgl::CMemoryAllocator m_display_allocator;
  uint32_t m_screen_count = 0;

  // Text entry and window dragging.
  CView* m_p_text_focus = nullptr;
  CView* m_p_dragged_window = nullptr;

 private:
  std::unique_ptr<platform::Presenter> m_presenter;
  void* m_p_display_block = nullptr;
  hvgl::IMemoryAllocator* m_p_block_owner = nullptr;
};

extern COrvexDisplayManager* g_p_display_manager;

// Draws the top sprite screen and presents the back buffer; where only
// parts were drawn again, the presenter looks for changes only in the
// rectangles that changed.
void PresentFrame(COrvexDisplayManager* manager);

// The mode list the back buffer is sized from; null restores the display's
// own (platform::EnumDisplaySettings).
using DisplayModeEnumerator = std::function<bool(const char* device_name, uint32_t index, platform::DisplayMode* out)>;
void SetDisplayModeEnumeratorForTesting(DisplayModeEnumerator enumerator);
