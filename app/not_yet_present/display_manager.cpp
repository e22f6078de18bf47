// Provisional display manager: keeps the client size and the input flags;
// draws nothing and routes no input.
#include "app/not_yet_present/display_manager.h"

#include "app/not_yet_present.h"
#include "graphics/surface/sse2.h"

// The device name is ignored. The size is stored unchecked, and InitSystem later replaces it with
// the window size from the settings.
void COrvexDisplayManager::Init(int width, int height, hvgl::IMemoryAllocator* allocator, const char*) {
  NOT_YET_PRESENT("display manager");
  m_screen_w = width;
  m_screen_h = height;
  m_p_allocator = allocator;
  // Must run during set-up: InitSystem tests g_sse2Flag soon after the display manager is created,
  // and a flag still at 0 brings up the unsupported-processor message.
  DetectSse2();
}

void COrvexDisplayManager::Present(platform::WindowHandle) { NOT_YET_PRESENT("display manager"); }

bool COrvexDisplayManager::HasDeviceContext() const {
  NOT_YET_PRESENT("display manager");
  // Init creates no device context, so the answer is false even after it has run.
  return false;
}

void COrvexDisplayManager::TickWindows() { NOT_YET_PRESENT("display manager"); }

void COrvexDisplayManager::RunTimers() { NOT_YET_PRESENT("display manager"); }

void COrvexDisplayManager::RouteInput(uint32_t, uintptr_t, intptr_t) { NOT_YET_PRESENT("display manager"); }

void COrvexDisplayManager::ApplyPenFeedback() { NOT_YET_PRESENT("display manager"); }

void PresentFrame(COrvexDisplayManager*) { NOT_YET_PRESENT("display manager"); }
