// The program's global allocation and release: blocks of the system
// allocator with the game's tag {37, 0}, for objects without an allocator of
// their own.
#pragma once

#include <cstddef>

namespace hvgl {

// Null when the block cannot be had (or no system object exists).
void* SystemAlloc(size_t size);
// Give a block back; null is ignored.
void SystemFree(void* block);
void SystemFreeChecked(void* block);

}  // namespace hvgl
