// Hooks that let waiting loops of lower layers keep frames running without
// calling up into the application shell, which installs both at start-up.
#pragma once

// Non-zero while a file wait is pumping frames.
extern int g_file_wait_active;

using FileWaitHook = void (*)();
// Installs the hook; nullptr removes it.
void SetFileWaitHook(FileWaitHook hook);
// Calls the hook; does nothing when none is installed.
void CallFileWaitHook();

using FramePumpHook = int (*)();
void SetFramePumpHook(FramePumpHook hook);
// Pumps one frame through the hook: 1 when a quit message was taken; 0 with
// no hook installed.
int CallFramePumpHook();
// Whether CallFramePumpHook would call a hook on this thread.
bool HasFramePumpHook();

// Drains the window's message queue (keyboard and mouse state included)
// without drawing a frame, so held-key reads below the shell are current.
using MessagePumpHook = int (*)();
void SetMessagePumpHook(MessagePumpHook hook);
// Drains once through the hook: its answer (1 when a quit message was
// taken); 0 with no hook installed, nothing drained.
int CallMessagePumpHook();
