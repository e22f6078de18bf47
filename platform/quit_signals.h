// SIGINT and SIGTERM as quit requests, taken by a thread of their own.
//
// TakeQuitSignals() blocks both signals in the calling thread, so in every
// thread started after it (threads inherit the mask), and starts one
// thread that takes them with sigwait. No signal handler runs: a request
// sent while the display layer starts, or while every other thread is busy
// or asleep, stays pending in the kernel until that thread takes it, and
// PeekMessage (platform/message_pump.h) hands out one WM_QUIT (window
// kNone) per request taken. SDL then installs no handlers of its own. Processes started through
// platform/spawn_process.h begin with no signal blocked.
//
// Call it first thing in main, before any other thread exists: a thread
// started earlier keeps the signals unblocked and would take them with the
// default action (the process ends). Without the call the display layer's
// own handlers turn the signals into WM_QUIT, as before.
#pragma once

namespace platform {

// False when the thread could not be started (the signals are unblocked
// again then). A second call does nothing and answers the first's result.
bool TakeQuitSignals();

// Takes one quit request that arrived and was not yet handed out (window
// thread; the message pump calls it).
bool TakeQuitRequest();

}  // namespace platform
