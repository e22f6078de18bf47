/*
 * Stands in for the display manager by recording its calls instead of drawing. Init also stores
 * the size and allocator, so code that reads those members afterwards sees what it passed in.
 * HasDeviceContext is the exception: it records nothing and answers from the shared settings.
 */
#include "app/not_yet_present/display_manager.h"

#include <string>

#include "tests/support/doubles/doubles.h"

using orvex::test::Doubles;
using orvex::test::RecordDoubleCall;

void COrvexDisplayManager::Init(int width, int height, hvgl::IMemoryAllocator* allocator, const char* device_name) {
  // A null device name is recorded as "(primary)", for example "COrvexDisplayManager::Init 800 600
  // (primary)".
  RecordDoubleCall("COrvexDisplayManager::Init " + std::to_string(width) + " " + std::to_string(height) + " " +
                   (device_name ? device_name : "(primary)"));
  m_screen_w = width;
  m_screen_h = height;
  m_p_allocator = allocator;
}

void COrvexDisplayManager::Present(platform::WindowHandle) { RecordDoubleCall("COrvexDisplayManager::Present"); }

bool COrvexDisplayManager::HasDeviceContext() const { return Doubles().device_context; }

void COrvexDisplayManager::TickWindows() { RecordDoubleCall("COrvexDisplayManager::TickWindows"); }

void COrvexDisplayManager::RunTimers() { RecordDoubleCall("COrvexDisplayManager::RunTimers"); }

void COrvexDisplayManager::RouteInput(uint32_t message, uintptr_t wParam, intptr_t lParam) {
  RecordDoubleCall("COrvexDisplayManager::RouteInput " + std::to_string(message) + " " + std::to_string(wParam) + " " +
                   std::to_string(lParam));
}

void COrvexDisplayManager::ApplyPenFeedback() { RecordDoubleCall("COrvexDisplayManager::ApplyPenFeedback"); }

// Doesn't go through Present, so one call leaves a single entry.
void PresentFrame(COrvexDisplayManager*) { RecordDoubleCall("PresentFrame"); }
