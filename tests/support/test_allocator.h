// An allocator for surface tests: every block is filled with 0xCD, framed by
// guard words that catch stray writes, recorded with its tag and alignment,
// and the allocator can be told to fail.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/hvgl/memory_allocator.h"

namespace orvex::test {

class TestAllocator final : public hvgl::IMemoryAllocator {
 public:
  struct Block {
    int size = 0;
    int alignment = 0;
    hvgl::AllocTag tag{};
    void* base = nullptr;  // the raw block with the guards
  };

  TestAllocator() = default;
  ~TestAllocator() override;

  // Requests fail from the n-th next one on (0: the next one); -1 never.
  void FailAfter(int n) { fail_after_ = n; }

  // Every guard word of every live block is intact.
  bool GuardsIntact() const;
  int LiveBlocks() const { return static_cast<int>(blocks_.size()); }
  int FreeCount() const { return frees_; }
  const Block* Find(const void* p) const;

  int GetMaxFreeBlockSize() const override { return INT32_MAX; }
  int GetUsedSizeByTag(int category) const override;
  int GetUsedSize() const override;
  int GetCapacity() const override { return INT32_MAX; }
  void* Alloc(int size, const hvgl::AllocTag* tag) override { return AllocAligned(size, 16, tag); }
  void* AllocAligned(int size, int alignment, const hvgl::AllocTag* tag) override;
  void* Realloc(void* p, int size, const hvgl::AllocTag* tag) override;
  void* ReallocAligned(void* p, int size, int alignment, const hvgl::AllocTag* tag) override;
  void Free(void* p) override;
  int CountUsedBlocks() const override { return LiveBlocks(); }
  int GetPeakUsedSize() const override { return peak_; }
  void ResetPeakUsedSize() override { peak_ = GetUsedSize(); }
  int GetBlockSize(const void* p) const override;
  bool IsThreadSafe() const override { return false; }
  hvgl::AllocTag* GetBlockTag(void* p) override;

 private:
  bool ShouldFail();

  std::map<const void*, Block> blocks_;
  int fail_after_ = -1;
  int frees_ = 0;
  int peak_ = 0;
};

}  // namespace orvex::test
