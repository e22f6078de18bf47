// Tagged heaps over caller-supplied buffers.
//
// CMemoryAllocator is a boundary-tag heap with segregated free lists that
// manages one contiguous buffer handed to it by its owner; it never asks the
// operating system for memory and is used by one thread at a time.
// CSafeMemoryAllocator wraps one CMemoryAllocator and runs every operation
// under the process-wide allocator lock (AllocatorLock()).
//
// Bad requests never corrupt a heap: a negative size, a size above the
// capacity or an alignment that is not a positive power of two returns null
// and leaves the heap unchanged. A pointer the heap did not hand out (or one
// already freed) is ignored and counted (GetRejectedPointerCount); debug
// builds also assert.
//
// In AddressSanitizer builds headers, free payloads and the rounding slack of
// each block are poisoned, so overflows and use-after-free inside a heap are
// reported like heap errors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/recursive_lock.h"

#if defined(__SANITIZE_ADDRESS__)
#define HVGL_HEAP_POISONING 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HVGL_HEAP_POISONING 1
#endif
#endif
#ifndef HVGL_HEAP_POISONING
#define HVGL_HEAP_POISONING 0
#endif

namespace hvgl {

// Passed with every allocation and kept in the block's header.
struct AllocTag {
  int16_t category;      // kAllocCategoryGame or kAllocCategoryLibrary (others are kept as given)
  int16_t sub_category;  // 0
  int32_t reserved;      // 0
};
static_assert(sizeof(AllocTag) == 8);

inline constexpr int16_t kAllocCategoryLibrary = 2;  // threads, locks, file-system work memory
inline constexpr int16_t kAllocCategoryGame = 37;    // everything the game code allocates

class IMemoryAllocator {
 public:
  IMemoryAllocator() = default;
  IMemoryAllocator(const IMemoryAllocator&) = delete;
  IMemoryAllocator& operator=(const IMemoryAllocator&) = delete;

  // The operations keep this order.
  virtual ~IMemoryAllocator() = default;
  // Largest payload in the highest non-empty size bucket; 0 when none.
  virtual int GetMaxFreeBlockSize() const = 0;
  // Payload bytes in use whose tag category (low 16 bits) equals `category`.
  virtual int GetUsedSizeByTag(int category) const = 0;
  // Payload bytes in use (headers not counted).
  virtual int GetUsedSize() const = 0;
  virtual int GetCapacity() const = 0;
  virtual void* Alloc(int size, const AllocTag* tag) = 0;
  // Alloc, then the first `size` bytes are cleared.
  virtual void* AllocZeroed(int size, const AllocTag* tag);
  virtual void* AllocAligned(int size, int alignment, const AllocTag* tag) = 0;
  // AllocAligned, then the first `size` bytes are cleared.
  virtual void* AllocAlignedZeroed(int size, int alignment, const AllocTag* tag);
  // A block large enough stays where it is (blocks never shrink); otherwise
  // the payload moves to a new block. Null leaves the old block untouched.
  virtual void* Realloc(void* p, int size, const AllocTag* tag) = 0;
  virtual void* ReallocAligned(void* p, int size, int alignment, const AllocTag* tag) = 0;
  virtual void Free(void* p) = 0;
  // Blocks in use; -1 without a buffer.
  virtual int CountUsedBlocks() const = 0;
  virtual int GetPeakUsedSize() const = 0;
  // Sets the peak to the current used size.
  virtual void ResetPeakUsedSize() = 0;
  // Payload size of a block in use; 0 for a pointer this heap did not hand out.
  virtual int GetBlockSize(const void* p) const = 0;
  virtual bool IsThreadSafe() const = 0;
  // The tag stored in a block in use; null for a pointer this heap did not
  // hand out.
  virtual AllocTag* GetBlockTag(void* p) = 0;
  // The unlocked heap behind a locked one (use it only while holding
  // AllocatorLock() or as the only thread); the heap itself for an unlocked
  // heap.
  virtual IMemoryAllocator* GetRawAllocator() { return nullptr; }
};

// The first 16 bytes of every block; the payload follows after one header
// size. Positions are byte offsets from the start of the heap's buffer, so
// the header keeps its size on 64-bit machines.
struct MemoryBlockHeader {
  struct FreeLinks {
    uint32_t prev;  // previous free block in its bucket list, 0 at the head
    uint32_t next;  // next free block in its bucket list, 0 at the end
  };
  uint32_t prev_block;  // offset of the physically preceding block, 0 for the first
  int32_t size;         // payload bytes; negated while the block is in use
  union {
    FreeLinks links;  // free block
    AllocTag tag;     // block in use
  };
};
static_assert(sizeof(MemoryBlockHeader) == 16);
static_assert(offsetof(MemoryBlockHeader, size) == 4);
static_assert(offsetof(MemoryBlockHeader, links) == 8);
static_assert(offsetof(MemoryBlockHeader, tag) == 8);

class CMemoryAllocator final : public IMemoryAllocator {
 public:
  // A new heap has no buffer: every request fails and the queries report 0
  // (-1 from CountUsedBlocks).
  constexpr CMemoryAllocator() = default;
  ~CMemoryAllocator() override;

  // Attaches `buffer` (size bytes) and resets the heap. Payloads start on
  // 1 << alignment_shift bytes; free blocks are filed in `bucket_count` lists
  // by payload size >> max(alignment_shift, bucket_shift). The program uses
  // (4, 4, 16): a 64-byte bucket array, then the first block; the capacity of
  // a 16-aligned buffer is size - 64. False (and no buffer) when the
  // parameters are out of range (alignment shift 2..16, bucket shift 0..30,
  // 1..1024 buckets) or the buffer cannot hold one block.
  bool Initialize(void* buffer, int size, int alignment_shift, int bucket_shift, int bucket_count);
  // Makes the whole heap one free block and clears the used and peak counts.
  void Reset();
  // Forgets the buffer; every block vanishes without individual frees.
  void Detach();

  int GetMaxFreeBlockSize() const override;
  int GetUsedSizeByTag(int category) const override;
  int GetUsedSize() const override;
  int GetCapacity() const override;
  void* Alloc(int size, const AllocTag* tag) override;
  void* AllocAligned(int size, int alignment, const AllocTag* tag) override;
  void* Realloc(void* p, int size, const AllocTag* tag) override;
  void* ReallocAligned(void* p, int size, int alignment, const AllocTag* tag) override;
  void Free(void* p) override;
  int CountUsedBlocks() const override;
  int GetPeakUsedSize() const override;
  void ResetPeakUsedSize() override;
  int GetBlockSize(const void* p) const override;
  bool IsThreadSafe() const override { return false; }
  AllocTag* GetBlockTag(void* p) override;
  IMemoryAllocator* GetRawAllocator() override { return this; }

  // Pointers refused by Free, Realloc, ReallocAligned, GetBlockSize and
  // GetBlockTag since the last Initialize.
  int GetRejectedPointerCount() const { return rejected_pointers_; }

  // Walks the whole heap and every free list; empty when every invariant
  // holds, else a description of the first violation.
  std::string CheckHeapForTesting() const;

 private:
  MemoryBlockHeader* HeaderAt(uint32_t offset) const;
  uint32_t OffsetOf(const MemoryBlockHeader* header) const;
  int BucketOf(int32_t size) const;
  int FileFreeBlock(uint32_t offset);
  void UnlinkFreeBlock(uint32_t offset, int32_t size);
  uint32_t FindHighestBucket();
  void* TakeBlock(uint32_t offset, int32_t rounded, bool linked, int size, const AllocTag* tag);
  int64_t RoundedRequest(int size) const;
  bool FindUsedBlock(const void* p, uint32_t* offset) const;
  void RejectPointer() const;
  void ExposePayload(uint8_t* payload, int requested, int32_t block_size);

  int alignment_ = 0;
  int heap_size_ = 0;
  int header_size_ = 0;
  uint8_t* buffer_ = nullptr;
  int buffer_size_ = 0;
  uint32_t first_ = 0;  // offset of the first block
  uint32_t end_ = 0;    // offset of the first byte past the heap
  uint32_t* buckets_ = nullptr;
  int bucket_shift_ = 0;
  int bucket_count_ = 0;
  int top_bucket_ = 0;  // at or above the highest non-empty bucket
  int peak_used_ = 0;
  int used_ = 0;
  mutable int rejected_pointers_ = 0;
};

// The process-wide allocator lock. Every CSafeMemoryAllocator (the system
// allocator and the seventeen pools) runs each operation under it, so at most
// one locked allocation or free runs at any moment in the process. The system
// object hands out this same lock as its allocator lock. It is never
// destroyed, so heaps stay usable while static objects are torn down.
platform::RecursiveLock& AllocatorLock();

class CSafeMemoryAllocator final : public IMemoryAllocator {
 public:
  constexpr CSafeMemoryAllocator() = default;
  ~CSafeMemoryAllocator() override = default;

  // CMemoryAllocator::Initialize and Detach, under the allocator lock.
  bool Initialize(void* buffer, int size, int alignment_shift, int bucket_shift, int bucket_count);
  void Detach();

  int GetMaxFreeBlockSize() const override;
  int GetUsedSizeByTag(int category) const override;
  int GetUsedSize() const override;
  int GetCapacity() const override;
  void* Alloc(int size, const AllocTag* tag) override;
  void* AllocZeroed(int size, const AllocTag* tag) override;
  void* AllocAligned(int size, int alignment, const AllocTag* tag) override;
  void* AllocAlignedZeroed(int size, int alignment, const AllocTag* tag) override;
  void* Realloc(void* p, int size, const AllocTag* tag) override;
  void* ReallocAligned(void* p, int size, int alignment, const AllocTag* tag) override;
  void Free(void* p) override;
  int CountUsedBlocks() const override;
  int GetPeakUsedSize() const override;
  void ResetPeakUsedSize() override;
  int GetBlockSize(const void* p) const override;
  bool IsThreadSafe() const override { return true; }
  AllocTag* GetBlockTag(void* p) override;
  IMemoryAllocator* GetRawAllocator() override { return &heap_; }

  int GetRejectedPointerCount() const;
  std::string CheckHeapForTesting() const;

 private:
  CMemoryAllocator heap_;
};

// Debug builds assert when a heap refuses a pointer; tests that feed bad
// pointers on purpose switch that off. Returns the previous setting.
bool SetBadPointerAssertsForTesting(bool enabled);

}  // namespace hvgl
