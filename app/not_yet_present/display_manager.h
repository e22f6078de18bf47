// The display manager: the screen, the windows of views, their timers and
// the routing of input. Until the view framework lands, the object keeps
// only the client size and the input flags; nothing is drawn (the client
// area stays black) and no input reaches a view.
#pragma once

#include <cstdint>

#include "foundation/hvgl/memory_allocator.h"
#include "platform/window_types.h"

// Bits of COrvexDisplayManager::m_input_flags.
inline constexpr uint32_t kInputFlagPanGestures = 0x2;
inline constexpr uint32_t kInputFlagPenFlicks = 0x4;
inline constexpr uint32_t kInputFlagDiscard = 0x20;

class COrvexDisplayManager {
 public:
  // Stores the screen size and the allocator and sets up the display.
  void Init(int width, int height, hvgl::IMemoryAllocator* allocator, const char* device_name);
  // Copies the back buffer to the window.
  void Present(platform::WindowHandle window);
  bool HasDeviceContext() const;
  // Gives each open window its tick and runs the due view timers.
  void TickWindows();
  void RunTimers();
  // Hands a keyboard, mouse, touch, gesture or timer message to the views.
  void RouteInput(uint32_t message, uintptr_t wParam, intptr_t lParam);
  // Applies the pen flick and press-and-hold bits to the window.
  void ApplyPenFeedback();

  uint32_t m_input_flags = 0;
  int32_t m_screen_w = 0;
  int32_t m_screen_h = 0;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

// Draws the top sprite screen and presents the back buffer.
void PresentFrame(COrvexDisplayManager* manager);
