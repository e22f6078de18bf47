// A heap for the online manager's memory callbacks in tests: a locked pool
// heap over a buffer of its own that counts allocations and frees and can
// fail the k-th allocation. Thread-safe like the program's pools (the
// peer-to-peer library allocates on its own threads).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "foundation/hvgl/memory_allocator.h"

namespace orvex::test {

class NetHeap final : public hvgl::IMemoryAllocator {
 public:
  explicit NetHeap(int size = 2 << 20);
  ~NetHeap() override;

  // 0 = never; otherwise the k-th allocation from now on returns null.
  void FailAt(int64_t k);
  // Allocations (successful ones) and frees since construction.
  int64_t allocations() const { return allocations_.load(); }
  int64_t frees() const { return frees_.load(); }
  // Allocation calls since the last FailAt (failed ones included).
  int64_t calls() const { return calls_.load(); }
  int64_t Outstanding() const { return allocations() - frees(); }

  int GetMaxFreeBlockSize() const override { return heap_.GetMaxFreeBlockSize(); }
  int GetUsedSizeByTag(int category) const override { return heap_.GetUsedSizeByTag(category); }
  int GetUsedSize() const override { return heap_.GetUsedSize(); }
  int GetCapacity() const override { return heap_.GetCapacity(); }
  void* Alloc(int size, const hvgl::AllocTag* tag) override;
  void* AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) override;
  void* Realloc(void*, int, const hvgl::AllocTag*) override { return nullptr; }
  void* ReallocAligned(void*, int, int, const hvgl::AllocTag*) override { return nullptr; }
  void Free(void* p) override;
  int CountUsedBlocks() const override { return heap_.CountUsedBlocks(); }
  int GetPeakUsedSize() const override { return heap_.GetPeakUsedSize(); }
  void ResetPeakUsedSize() override { heap_.ResetPeakUsedSize(); }
  int GetBlockSize(const void* p) const override { return heap_.GetBlockSize(p); }
  bool IsThreadSafe() const override { return true; }
  hvgl::AllocTag* GetBlockTag(void* p) override { return heap_.GetBlockTag(p); }

 private:
  bool Fails();

  std::unique_ptr<unsigned char[]> buffer_;
  hvgl::CSafeMemoryAllocator heap_;
  std::atomic<int64_t> allocations_{0};
  std::atomic<int64_t> frees_{0};
  std::atomic<int64_t> calls_{0};
  std::atomic<int64_t> fail_at_{0};
};

}  // namespace orvex::test
