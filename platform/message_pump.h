// Taking, translating, dispatching and sending window messages.
//
// PeekMessage never waits. It hands out, in this order: the characters
// TranslateMessage made, posted messages (platform/message_queue.h), the
// messages made from window and input events, and finally one WM_PAINT when
// the window needs painting. Events become messages as follows (positions in
// client coordinates):
//   key down/up      WM_KEYDOWN/UP, or WM_SYSKEYDOWN/UP with Alt and for F10
//   text             one WM_CHAR per CP932 byte, lead byte first
//   mouse            WM_MOUSEMOVE, WM_[LRM]BUTTONDOWN/UP (never double
//                    clicks), WM_MOUSEWHEEL / WM_MOUSEHWHEEL (lParam in
//                    screen coordinates), wParam with MK_* flags
//   minimised        WM_SIZE SIZE_MINIMIZED
//   restored         WM_QUERYOPEN is sent first; 0 minimises again, else
//                    WM_SIZE SIZE_RESTORED
//   focus gained     WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP, WM_SETFOCUS
//   focus lost       the same with 0 / WA_INACTIVE, then WM_KILLFOCUS
//   exposed          WM_PAINT (coalesced)
//   close request    WM_SYSCOMMAND SC_CLOSE
//   SIGINT, SIGTERM  WM_QUIT (window kNone)
// After a focus change or a display event, a changed desktop mode of the
// window's display adds WM_DISPLAYCHANGE (wParam depth, lParam w | h << 16).
//
// Window thread only.
#pragma once

#include <cstdint>

#include "platform/window_types.h"

namespace platform {

// Takes the next message of any window; false when there is none.
bool PeekMessage(PlatformMessage* out);

// For a WM_KEYDOWN, queues the WM_CHAR it makes (see
// platform/key_translation.h) to be taken next. True when it queued one.
bool TranslateMessage(const PlatformMessage& message);

// Calls the procedure of the message's window; 0 for a message without a
// live window.
intptr_t DispatchMessage(const PlatformMessage& message);

// Calls the window's procedure at once and returns its answer; 0 when the
// window does not exist.
intptr_t SendMessage(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// The default handling: WM_SYSCOMMAND SC_CLOSE sends WM_CLOSE, SC_MINIMIZE
// and SC_RESTORE minimise and restore; WM_SYSKEYDOWN F4 with Alt posts
// WM_SYSCOMMAND SC_CLOSE; WM_QUERYOPEN answers 1; everything else 0.
intptr_t DefWindowProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// State of a key or mouse button (VK_*) as of the last message taken: bit
// 0x8000 while it is down.
int16_t GetKeyState(int vk);
// State of a mouse button now: 0x8000 while it is down, bit 1 when it was
// pressed since the previous call for that button.
int16_t GetAsyncKeyState(int vk);

}  // namespace platform
