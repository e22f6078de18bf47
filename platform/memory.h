// Large blocks of address space for the library's heaps.
#pragma once

#include <cstddef>

namespace platform {

// Reserves `size` bytes of zeroed, readable and writable memory. Pages are
// committed on first touch, so an untouched reservation costs no memory.
// Null when the system refuses or `size` is 0.
void* ReserveMemory(std::size_t size);

// Asks the system to back the whole pages of `size` bytes at `block` with
// large pages where it offers them, so that a heap of big blocks (whole
// pictures) faults in a few hundred times, not tens of thousands. Advice
// only: a refusal changes nothing. Every touched large page commits all of
// it, so this is for a heap whose memory is written in large pieces (the
// battle's), not for the program's start-up block. Null does nothing.
void AdviseLargePages(void* block, std::size_t size);

// Sets `size` bytes at `block` to zero. Whole pages of a large block are
// handed back to the system instead of written (memory from ReserveMemory
// and the C heap is private and anonymous): they read as zero and take no
// memory until they are written again, so clearing a block whose pages were
// never touched costs neither the writes nor the page faults. Null does
// nothing.
void ClearMemory(void* block, std::size_t size);

// Commits the whole pages of `size` bytes at `block` in one request, where
// the system offers it, for a block that is about to be written whole: the
// writes then take no page fault each. The contents do not change. Advice
// only: a refusal changes nothing. Null does nothing.
void PrefaultMemory(void* block, std::size_t size);

// Returns a block from ReserveMemory; `size` is the size it was reserved
// with. Null does nothing.
void ReleaseMemory(void* block, std::size_t size);

// A leak checker reads the heap and the program's variables for pointers,
// not reserved blocks: a heap block that only an object living in a
// reserved block points to reads as leaked when the checker runs while that
// object lives (a fuzzer checks after inputs). Marks `size` bytes at `block`
// as memory the checker reads, until UnmarkLeakCheckRoots with the same
// range. Without a leak checker both do nothing.
void MarkLeakCheckRoots(void* block, std::size_t size);
void UnmarkLeakCheckRoots(void* block, std::size_t size);

}  // namespace platform
