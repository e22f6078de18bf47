// Messages posted to the frame window, from any thread. Each thread's posts
// arrive in the order they were made; the window's thread takes them with
// PeekMessage (platform/message_pump.h) ahead of window and input events.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// Posts wait here until taken; a post beyond this many is refused.
inline constexpr std::size_t kMaxPostedMessages = 10000;

// Queues a message for `window`. False when the window does not exist (any
// more) or kMaxPostedMessages are waiting.
bool PostMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Posts to whatever frame window exists now; false without one.
bool PostToFrameWindow(uint32_t message, uintptr_t wParam, intptr_t lParam);

// Posted messages not yet taken.
std::size_t PostedMessageCount();

}  // namespace platform
