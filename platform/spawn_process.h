// Starting a program file: argv = {path}, no shell, the environment
// inherited, the standard streams shared.
#pragma once

#include <string>

namespace platform {

using ProcessId = int;

// Starts the program: 0 with its id, or the system error.
int StartProcess(const std::string& path, ProcessId* id);
// Waits for the program's end; its exit status, or -1 when it did not exit
// normally.
int WaitProcess(ProcessId id);
// Leaves the program running; a detached thread reaps it when it ends.
void ReapInBackground(ProcessId id);

}  // namespace platform
