// The number of logical processors the system runs the program on.
#pragma once

namespace platform {

// Online logical processors; 2 when the system cannot tell.
int GetLogicalProcessorCount();

// Tests: the count GetLogicalProcessorCount answers; 0 restores the
// system's own.
void SetProcessorCountForTesting(int count);

}  // namespace platform
