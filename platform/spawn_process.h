// Starting a program file: argv = {path}, or an argument vector whose first
// entry is looked up on PATH; never through a shell, the environment
// inherited, the standard streams shared.
#pragma once

#include <string>
#include <vector>

namespace platform {

using ProcessId = int;

// Starts the program: 0 with its id, or the system error.
int StartProcess(const std::string& path, ProcessId* id);
// Starts argv[0] (looked up on PATH when it has no '/') with exactly these
// arguments: 0 with its id, or the system error (EINVAL for an empty
// vector).
int StartProcess(const std::vector<std::string>& argv, ProcessId* id);
// Waits for the program's end; its exit status, or -1 when it did not exit
// normally.
int WaitProcess(ProcessId id);
// Leaves the program running; a detached thread reaps it when it ends.
void ReapInBackground(ProcessId id);

}  // namespace platform
