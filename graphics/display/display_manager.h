// The display manager: the screen, the windows of views, their timers and
// the routing of input. The screen half lives here (back buffer, sprite
// screens, presentation, font); the window half (view windows, timers,
// input routing) is not yet present and its operations do nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/hvgl/memory_allocator.h"
#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/text/font.h"
#include "platform/window_types.h"

namespace platform {
class Presenter;
}
class CWindow;

// Bits of COrvexDisplayManager::m_input_flags.
inline constexpr uint32_t kInputFlagPanGestures = 0x2;
inline constexpr uint32_t kInputFlagPenFlicks = 0x4;
inline constexpr uint32_t kInputFlagDiscard = 0x20;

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

  // The window half (not yet present).
  void TickWindows();
  void RunTimers();
  void RouteInput(uint32_t message, uintptr_t wParam, intptr_t lParam);
  void ApplyPenFeedback();
  void ActivateWindow(CWindow* window);

  // Window part.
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
  hvgl::CMemoryAllocator m_display_allocator;
  uint32_t m_screen_count = 0;

 private:
  std::unique_ptr<platform::Presenter> m_presenter;
  void* m_p_display_block = nullptr;
  hvgl::IMemoryAllocator* m_p_block_owner = nullptr;
};

extern COrvexDisplayManager* g_p_display_manager;

// Draws the top sprite screen and presents the back buffer.
void PresentFrame(COrvexDisplayManager* manager);

// The mode list the back buffer is sized from; null restores the display's
// own (platform::EnumDisplaySettings).
using DisplayModeEnumerator = std::function<bool(const char* device_name, uint32_t index, platform::DisplayMode* out)>;
void SetDisplayModeEnumeratorForTesting(DisplayModeEnumerator enumerator);
