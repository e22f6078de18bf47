/*
 * Exercises a heap allocator that hands out blocks from one caller-supplied buffer, then a set of
 * global memory pools built on top of it. Table-driven cases fix exact block sizes and addresses
 * on small heaps whose capacity is worked out in advance. Other tests feed it bad sizes,
 * parameters and pointers and compare a state snapshot taken before and after. Seeded random
 * sequences check every live block against a separate list of what was allocated. A buffer must
 * outlive the heap placed in it, and the global pools must be detached before the memory under
 * them goes away.
 */
#include "foundation/hvgl/memory_allocator.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "platform/memory.h"

namespace {

using hvgl::AllocTag;
using hvgl::CMemoryAllocator;
using hvgl::CSafeMemoryAllocator;

// The tag tests look these two categories up by number: 37 for this one and 2 for kLib.
constexpr AllocTag kGame{hvgl::kAllocCategoryGame, 0, 0};
constexpr AllocTag kLib{hvgl::kAllocCategoryLibrary, 0, 0};
// Bytes in front of each payload when the alignment shift is 4. A heap with one free block
// therefore offers capacity - 16 bytes.
constexpr int kHeader = 16;
constexpr int kBucketArray = 64;  // 16 buckets of u32 heads

// A 64-byte aligned buffer from the C heap.
class Buffer {
 public:
  // aligned_alloc wants a size that is a multiple of the alignment, so 100 bytes become 128.
  // size() still returns the 100 asked for, which is what the heaps are given as their limit.
  explicit Buffer(int size)
      : size_(size),
        data_(static_cast<uint8_t*>(std::aligned_alloc(64, (static_cast<size_t>(size) + 63) & ~size_t{63}))) {}
  ~Buffer() { std::free(data_); }
  // The destructor frees data_, so a copy would free the same memory twice.
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  uint8_t* data() const { return data_; }
  int size() const { return size_; }

 private:
  int size_;
  uint8_t* data_;
};

// A program-style heap (alignment 16, 16 buckets) whose capacity is exactly
// `capacity` bytes. The buffer outlives the heap.
struct Heap {
  // The bucket array sits in the buffer too, so its 64 bytes are added on top. That leaves exactly
  // `capacity` bytes for headers and payloads, which the cases below rely on when they fill a heap
  // to the last byte.
  explicit Heap(int capacity) : buffer(kBucketArray + capacity) {
    ok = heap.Initialize(buffer.data(), buffer.size(), 4, 4, 16);
  }
  Buffer buffer;
  CMemoryAllocator heap;
  bool ok = false;
};

// Turns the debug assert on refused pointers off for one scope.
struct QuietBadPointers {
  QuietBadPointers() : old(hvgl::SetBadPointerAssertsForTesting(false)) {}
  ~QuietBadPointers() { hvgl::SetBadPointerAssertsForTesting(old); }
  // What the setter returned on entry, put back on exit so that an enclosing scope keeps its own
  // choice.
  bool old;
};

// A null tag is what GetBlockTag gives for a refused pointer, so it counts as a mismatch instead
// of being dereferenced.
bool SameTag(const AllocTag* a, const AllocTag& b) {
  return a != nullptr && a->category == b.category && a->sub_category == b.sub_category && a->reserved == b.reserved;
}

// ---------------------------------------------------------------------------
// The documented edge cases, each on a heap laid out by code.

struct EdgeCase {
  const char* name;
  // Builds its own heap, so cases do not depend on each other or on their order. It returns void
  // because ASSERT macros leave the enclosing function with a plain return. A fatal failure thus
  // ends one case and the next still runs.
  std::function<void()> run;
};

const EdgeCase kEdgeCases[] = {
    {"alloc of 0 bytes gives a distinct 16-byte block",
     [] {
       Heap h(4096);
       void* a = h.heap.Alloc(0, &kGame);
       ASSERT_NE(a, nullptr);
       EXPECT_EQ(h.heap.GetUsedSize(), 16);
       void* b = h.heap.Alloc(0, &kGame);
       ASSERT_NE(b, nullptr);
       // Even empty requests need separate addresses, because each one is later freed by its
       // pointer.
       EXPECT_NE(a, b);
       EXPECT_EQ(h.heap.GetBlockSize(a), 16);
       EXPECT_EQ(h.heap.GetUsedSize(), 32);
     }},
    {"100 bytes round to 112, a 128-byte block is taken whole",
     [] {
       Heap big(4096);
       void* p = big.heap.Alloc(100, &kGame);
       EXPECT_EQ(big.heap.GetBlockSize(p), 112);
       EXPECT_EQ(big.heap.GetUsedSize(), 112);
       // One free block of exactly 112 + 16 bytes.
       Heap exact(kHeader + 128);
       ASSERT_EQ(exact.heap.GetMaxFreeBlockSize(), 128);
       // Splitting off 112 bytes would leave 128 - 112 = 16, just enough for a header and no
       // payload. The block is handed out whole and the used size grows by 128, not 112.
       void* q = exact.heap.Alloc(100, &kGame);
       ASSERT_NE(q, nullptr);
       EXPECT_EQ(exact.heap.GetBlockSize(q), 128);
       EXPECT_EQ(exact.heap.GetUsedSize(), 128);
       EXPECT_EQ(exact.heap.GetMaxFreeBlockSize(), 0);
     }},
    {"freeing everything leaves one block of capacity - 16",
     [] {
       Heap h(64 * 1024);
       std::vector<void*> blocks;
       for (int size : {1, 100, 4000, 17, 256, 300, 0, 9000}) blocks.push_back(h.heap.Alloc(size, &kGame));
       // Freeing every second block first means that each free in the next loop finds a free
       // neighbour on both sides, so merging backwards and forwards is exercised together.
       for (size_t i = 0; i < blocks.size(); i += 2) h.heap.Free(blocks[i]);
       for (size_t i = 1; i < blocks.size(); i += 2) h.heap.Free(blocks[i]);
       EXPECT_EQ(h.heap.GetUsedSize(), 0);
       EXPECT_EQ(h.heap.CountUsedBlocks(), 0);
       EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), h.heap.GetCapacity() - 16);
       EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
     }},
    {"freeing the middle of three free neighbours merges all three",
     [] {
       Heap h(3 * (kHeader + 48));
       void* a = h.heap.Alloc(48, &kGame);
       void* b = h.heap.Alloc(48, &kGame);
       void* c = h.heap.Alloc(48, &kGame);
       ASSERT_NE(c, nullptr);
       EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), 0);
       // a and c are not adjacent while b is in use, so two separate 48-byte blocks remain.
       h.heap.Free(a);
       h.heap.Free(c);
       EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), 48);
       h.heap.Free(b);
       // The headers of b and c turn into payload: 3 * 48 + 2 * 16 = 176, which is the capacity of
       // 192 less the one header left.
       EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), 3 * 48 + 2 * kHeader);
       EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
     }},
    {"requests are served from the highest non-empty bucket",
     [] {
       // Free 48, used 16, free 48, used 16, free 320, used 16.
       Heap h(3 * kHeader + 48 + 48 + 320 + 3 * (kHeader + 16));
       // The six blocks below use up the capacity of 560 exactly: 96 bytes of headers, 416 bytes
       // for the three larger payloads and 48 for the three small ones.
       void* f1 = h.heap.Alloc(48, &kGame);
       h.heap.Alloc(16, &kGame);
       void* f2 = h.heap.Alloc(48, &kGame);
       h.heap.Alloc(16, &kGame);
       void* big = h.heap.Alloc(320, &kGame);
       ASSERT_NE(h.heap.Alloc(16, &kGame), nullptr);
       ASSERT_EQ(h.heap.GetMaxFreeBlockSize(), 0);
       // The 16-byte blocks stay in use between these three, so the freed blocks cannot merge and
       // keep their sizes of 48, 48 and 320.
       h.heap.Free(f1);
       h.heap.Free(f2);
       h.heap.Free(big);
       const int used = h.heap.GetUsedSize();
       // Larger than every block of the top bucket: null, nothing changes.
       EXPECT_EQ(h.heap.Alloc(336, &kGame), nullptr);
       EXPECT_EQ(h.heap.GetUsedSize(), used);
       // A 16-byte request splits the 320-byte block, not a 48-byte one.
       EXPECT_EQ(h.heap.Alloc(16, &kGame), big);
       EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), 320 - 16 - kHeader);
       EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
     }},
    {"Realloc to a smaller size keeps the pointer and the block",
     [] {
       Heap h(4096);
       auto* p = static_cast<uint8_t*>(h.heap.Alloc(200, &kGame));
       std::memset(p, 0x5A, 200);
       EXPECT_EQ(h.heap.Realloc(p, 50, &kLib), p);
       // 200 was rounded up to 208, and shrinking to 50 gives nothing back to the heap. Only the
       // tag changes, to the one passed to Realloc.
       EXPECT_EQ(h.heap.GetBlockSize(p), 208);
       EXPECT_EQ(h.heap.GetUsedSize(), 208);
       EXPECT_TRUE(SameTag(h.heap.GetBlockTag(p), kLib));
       EXPECT_EQ(p[49], 0x5A);
     }},
    {"Realloc to a larger size moves and keeps the contents",
     [] {
       Heap h(4096);
       auto* p = static_cast<uint8_t*>(h.heap.Alloc(40, &kGame));
       h.heap.Alloc(16, &kGame);  // keeps p from growing in place
       for (int i = 0; i < 40; ++i) p[i] = static_cast<uint8_t>(i);
       auto* q = static_cast<uint8_t*>(h.heap.Realloc(p, 500, &kGame));
       ASSERT_NE(q, nullptr);
       EXPECT_NE(q, p);
       for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], i);
       // 500 rounds to 512, and the 16 is the blocking allocation. The old 48-byte block is absent
       // from the sum because a successful move frees it.
       EXPECT_EQ(h.heap.GetUsedSize(), 512 + 16);
       EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
     }},
    {"ReallocAligned of a misaligned block moves it and copies at most the new size",
     [] {
       Heap h(8192);
       h.heap.Alloc(16, &kGame);  // the next payload starts at +48: not 64-aligned
       auto* p = static_cast<uint8_t*>(h.heap.Alloc(200, &kGame));
       ASSERT_NE(reinterpret_cast<uintptr_t>(p) % 64, 0u);
       for (int i = 0; i < 200; ++i) p[i] = static_cast<uint8_t>(i + 1);
       // By size alone the block could stay, as its 208 bytes cover 40. The alignment forces the
       // move, which makes the new block smaller than the old one.
       auto* q = static_cast<uint8_t*>(h.heap.ReallocAligned(p, 40, 64, &kGame));
       ASSERT_NE(q, nullptr);
       EXPECT_NE(q, p);
       EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 64, 0u);
       EXPECT_EQ(h.heap.GetBlockSize(q), 48);
       for (int i = 0; i < 40; ++i) EXPECT_EQ(q[i], i + 1);
       // A copy of all 200 bytes would have run over the next header.
       EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
       // An aligned block that is large enough stays.
       EXPECT_EQ(h.heap.ReallocAligned(q, 48, 64, &kGame), q);
     }},
    {"AllocAligned cuts a free front piece off and keeps it usable",
     [] {
       Heap h(64 * 1024);
       h.heap.Alloc(16, &kGame);
       // One heap serves the whole loop, so the wider alignments run with the earlier blocks and
       // any pieces cut off in front of them already in place.
       for (int alignment : {32, 64, 256, 4096}) {
         void* p = h.heap.AllocAligned(100, alignment, &kGame);
         ASSERT_NE(p, nullptr) << alignment;
         EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(alignment), 0u);
         EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
       }
       EXPECT_NE(h.heap.AllocAligned(8, 16, &kGame), nullptr);  // plain alignment: Alloc
       // One block from the start, four from the loop and one plain request. The pieces cut off in
       // front are free and do not count.
       EXPECT_EQ(h.heap.CountUsedBlocks(), 6);
     }},
    {"GetUsedSizeByTag counts only its category",
     [] {
       Heap h(4096);
       h.heap.Alloc(100, &kGame);
       h.heap.Alloc(30, &kLib);
       void* p = h.heap.Alloc(1, &kGame);
       const AllocTag sound{15, 0, 0};
       h.heap.Alloc(64, &sound);
       // Sums rounded payload sizes without headers: 100 counts as 112 and 1 counts as 16.
       EXPECT_EQ(h.heap.GetUsedSizeByTag(37), 112 + 16);
       EXPECT_EQ(h.heap.GetUsedSizeByTag(2), 32);
       EXPECT_EQ(h.heap.GetUsedSizeByTag(15), 64);
       EXPECT_EQ(h.heap.GetUsedSizeByTag(37 + 0x10000), 112 + 16);  // low 16 bits
       h.heap.Free(p);
       EXPECT_EQ(h.heap.GetUsedSizeByTag(37), 112);
     }},
    {"AllocZeroed clears reused memory",
     [] {
       Heap h(4096);
       auto* p = static_cast<uint8_t*>(h.heap.Alloc(256, &kGame));
       std::memset(p, 0xAA, 256);
       h.heap.Free(p);
       auto* z = static_cast<uint8_t*>(h.heap.AllocZeroed(256, &kGame));
       // The freed block merged back into the single free block, so the same address comes out
       // again. Without this check the zeros could come from memory that was never filled with
       // 0xAA.
       ASSERT_EQ(z, p);
       for (int i = 0; i < 256; ++i) ASSERT_EQ(z[i], 0) << i;
       h.heap.Free(z);
       auto* a = static_cast<uint8_t*>(h.heap.AllocAlignedZeroed(200, 64, &kGame));
       ASSERT_NE(a, nullptr);
       for (int i = 0; i < 200; ++i) ASSERT_EQ(a[i], 0) << i;
     }},
    {"a heap without a buffer fails and reports zeros",
     [] {
       CMemoryAllocator heap;
       // -1 means there is no heap at all, as opposed to 0 for a heap with no blocks in use.
       EXPECT_EQ(heap.CountUsedBlocks(), -1);
       EXPECT_EQ(heap.Alloc(16, &kGame), nullptr);
       EXPECT_EQ(heap.AllocAligned(16, 64, &kGame), nullptr);
       EXPECT_EQ(heap.Realloc(nullptr, 16, &kGame), nullptr);
       EXPECT_EQ(heap.GetCapacity(), 0);
       EXPECT_EQ(heap.GetUsedSize(), 0);
       EXPECT_EQ(heap.GetMaxFreeBlockSize(), 0);
       EXPECT_EQ(heap.GetUsedSizeByTag(37), 0);
       heap.Free(nullptr);
       Heap h(4096);
       h.heap.Alloc(64, &kGame);
       // After Detach the heap must behave like one that was never initialised, even though a
       // block was still in use.
       h.heap.Detach();
       EXPECT_EQ(h.heap.CountUsedBlocks(), -1);
       EXPECT_EQ(h.heap.Alloc(16, &kGame), nullptr);
     }},
    {"Reset makes the heap one free block again",
     [] {
       Heap h(64 * 1024);
       for (int size : {10, 5000, 300}) h.heap.Alloc(size, &kGame);
       // The three blocks are never freed one by one. Reset drops them, and their pointers must
       // not be used afterwards.
       h.heap.Reset();
       EXPECT_EQ(h.heap.GetUsedSize(), 0);
       EXPECT_EQ(h.heap.GetPeakUsedSize(), 0);
       EXPECT_EQ(h.heap.CountUsedBlocks(), 0);
       EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), h.heap.GetCapacity() - 16);
       // The largest request an empty heap can serve takes everything except the one header.
       EXPECT_NE(h.heap.Alloc(h.heap.GetCapacity() - 16, &kGame), nullptr);
     }},
    {"exhaustion leaves used, peak and block count unchanged",
     [] {
       Heap h(1024);
       void* a = h.heap.Alloc(600, &kGame);
       h.heap.Alloc(100, &kGame);
       // This leaves free blocks of 608 and 256 bytes around the used 112. Neither can hold 900 or
       // 700, and they cannot merge.
       h.heap.Free(a);
       const int used = h.heap.GetUsedSize();
       const int peak = h.heap.GetPeakUsedSize();
       const int blocks = h.heap.CountUsedBlocks();
       EXPECT_EQ(h.heap.Alloc(900, &kGame), nullptr);
       EXPECT_EQ(h.heap.AllocAligned(700, 256, &kGame), nullptr);
       EXPECT_EQ(h.heap.GetUsedSize(), used);
       EXPECT_EQ(h.heap.GetPeakUsedSize(), peak);
       EXPECT_EQ(h.heap.CountUsedBlocks(), blocks);
       EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
       h.heap.ResetPeakUsedSize();
       // The peak falls to the current use, not to zero, because the 112-byte block is still
       // allocated.
       EXPECT_EQ(h.heap.GetPeakUsedSize(), used);
     }},
};

TEST(MemoryAllocator, EdgeCases) {
  for (const EdgeCase& c : kEdgeCases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

TEST(MemoryAllocator, LockedAndRawHeapsShareState) {
  CMemoryAllocator plain;
  EXPECT_FALSE(plain.IsThreadSafe());
  EXPECT_EQ(plain.GetRawAllocator(), &plain);

  Buffer buffer(64 * 1024);
  CSafeMemoryAllocator safe;
  ASSERT_TRUE(safe.Initialize(buffer.data(), buffer.size(), 4, 4, 16));
  EXPECT_TRUE(safe.IsThreadSafe());
  // The raw view works on the same heap as the locked one, so a block allocated through either can
  // be measured and freed through the other.
  hvgl::IMemoryAllocator* raw = safe.GetRawAllocator();
  ASSERT_NE(raw, nullptr);
  EXPECT_FALSE(raw->IsThreadSafe());
  void* p = raw->Alloc(100, &kGame);
  EXPECT_EQ(safe.GetUsedSize(), 112);
  EXPECT_EQ(safe.GetBlockSize(p), 112);
  safe.Free(p);
  EXPECT_EQ(raw->GetUsedSize(), 0);
  EXPECT_EQ(safe.GetCapacity(), 64 * 1024 - 64);
  safe.Detach();
  EXPECT_EQ(safe.CountUsedBlocks(), -1);
}

// ---------------------------------------------------------------------------
// Bad requests: null (or ignored) with the state unchanged.

struct HeapState {
  int used, peak, blocks, max_free;
  // Member-wise comparison, so a refused call that disturbs a single counter fails the test.
  bool operator==(const HeapState&) const = default;
};

HeapState StateOf(const CMemoryAllocator& heap) {
  return {heap.GetUsedSize(), heap.GetPeakUsedSize(), heap.CountUsedBlocks(), heap.GetMaxFreeBlockSize()};
}

TEST(MemoryAllocator, BadSizesAndAlignmentsFailWithoutChange) {
  Heap h(64 * 1024);
  void* keep = h.heap.Alloc(300, &kGame);
  const int capacity = h.heap.GetCapacity();
  const HeapState before = StateOf(h.heap);
  // INT_MAX would overflow when rounded up to 16. INT_MAX - 15 is already a multiple of 16 but
  // would overflow once a header is added. capacity - 15 is one byte more than even an empty heap
  // can give.
  for (int size : {-1, INT_MIN, INT_MAX, INT_MAX - 15, capacity + 1, capacity - 15}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(h.heap.Alloc(size, &kGame), nullptr);
    EXPECT_EQ(h.heap.AllocZeroed(size, &kGame), nullptr);
    EXPECT_EQ(h.heap.AllocAligned(size, 64, &kGame), nullptr);
    // A failed Realloc must leave the old block allocated. `keep` is reused in every round and
    // still has its 304 bytes at the end.
    EXPECT_EQ(h.heap.Realloc(keep, size, &kGame), nullptr);
    EXPECT_EQ(h.heap.ReallocAligned(keep, size, 64, &kGame), nullptr);
    EXPECT_EQ(StateOf(h.heap), before);
  }
  for (int alignment : {0, 3, -16, 48, INT_MIN}) {
    SCOPED_TRACE(alignment);
    EXPECT_EQ(h.heap.AllocAligned(16, alignment, &kGame), nullptr);
    EXPECT_EQ(h.heap.ReallocAligned(keep, 16, alignment, &kGame), nullptr);
    EXPECT_EQ(h.heap.ReallocAligned(nullptr, 16, alignment, &kGame), nullptr);
    EXPECT_EQ(StateOf(h.heap), before);
  }
  EXPECT_EQ(h.heap.GetBlockSize(keep), 304);
  EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
  EXPECT_EQ(h.heap.GetRejectedPointerCount(), 0);
}

TEST(MemoryAllocator, RefusesBadParameters) {
  Buffer buffer(4096);
  struct Params {
    void* buffer;
    int size, alignment_shift, bucket_shift, bucket_count;
  };
  // Each row has one bad value. A size of 64 + 16 holds the bucket array and one header, which
  // leaves no payload.
  const Params bad[] = {
      {nullptr, 4096, 4, 4, 16},          {buffer.data(), 0, 4, 4, 16},     {buffer.data(), -5, 4, 4, 16},
      {buffer.data(), 64 + 16, 4, 4, 16}, {buffer.data(), 4096, 1, 4, 16},  {buffer.data(), 4096, 17, 4, 16},
      {buffer.data(), 4096, 4, -1, 16},   {buffer.data(), 4096, 4, 31, 16}, {buffer.data(), 4096, 4, 4, 0},
      {buffer.data(), 4096, 4, 4, 1025},
  };
  for (const Params& p : bad) {
    CMemoryAllocator heap;
    EXPECT_FALSE(heap.Initialize(p.buffer, p.size, p.alignment_shift, p.bucket_shift, p.bucket_count));
    EXPECT_EQ(heap.CountUsedBlocks(), -1);
    EXPECT_EQ(heap.Alloc(16, &kGame), nullptr);
  }
  // An unaligned buffer: the heap starts on the next boundaries.
  CMemoryAllocator heap;
  // The 4000 bytes counted from offset 3 still end inside the 4096-byte buffer.
  ASSERT_TRUE(heap.Initialize(buffer.data() + 3, 4000, 4, 4, 16));
  void* p = heap.Alloc(10, &kGame);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(heap.CheckHeapForTesting(), "");
}

TEST(MemoryAllocator, ForeignPointersAndDoubleFreesAreIgnoredAndCounted) {
  // Debug builds assert on a refused pointer, which would end the test before it could count the
  // refusals.
  QuietBadPointers quiet;
  Heap h(64 * 1024);
  Heap other(4096);
  auto* a = static_cast<uint8_t*>(h.heap.Alloc(100, &kGame));
  auto* b = static_cast<uint8_t*>(h.heap.Alloc(200, &kGame));
  auto* c = static_cast<uint8_t*>(h.heap.Alloc(64, &kGame));
  // Payload bytes that look like two headers of blocks in use, the second
  // with a consistent back link; only its successor gives it away.
  const auto b_header = static_cast<uint32_t>(b - 16 - h.buffer.data());
  // Four words make a header, and the first two are the offset of the previous header and the
  // negated payload size. The first fake lies at b with 16 bytes, so the next begins at b + 32.
  // That one points back to b at offset b_header + 16 and claims 48 bytes, which puts its
  // successor at b + 96, in the middle of the real payload.
  const int32_t fake[] = {0, -16, 0, 0, 0, 0, 0, 0, static_cast<int32_t>(b_header + 16), -48};
  std::memcpy(b, fake, sizeof fake);
  h.heap.Free(a);
  // Taken after the valid free of a, so the second free of a must leave exactly this state.
  const HeapState before = StateOf(h.heap);
  int stack_byte = 0;
  void* bad[] = {
      a,                                       // double free
      b + 16,                                  // the middle of a payload, on a block boundary
      b + 48,                                  // after bytes that look like used headers
      b + 1,                                   // unaligned
      &stack_byte,                             // not in any heap
      other.heap.Alloc(16, &kGame),            // another heap's block
      h.buffer.data() + 16,                    // the bucket array
      h.buffer.data() + h.buffer.size() + 16,  // past the end
  };
  int expected = 0;
  for (void* p : bad) {
    SCOPED_TRACE(expected);
    h.heap.Free(p);
    EXPECT_EQ(h.heap.GetRejectedPointerCount(), ++expected);
    EXPECT_EQ(h.heap.Realloc(p, 1000, &kGame), nullptr);
    EXPECT_EQ(h.heap.ReallocAligned(p, 10, 64, &kGame), nullptr);
    EXPECT_EQ(h.heap.GetBlockSize(p), 0);
    EXPECT_EQ(h.heap.GetBlockTag(p), nullptr);
    // Realloc, ReallocAligned, GetBlockSize and GetBlockTag each count one refusal. Together with
    // the Free above, every bad pointer adds five.
    expected += 4;
    EXPECT_EQ(h.heap.GetRejectedPointerCount(), expected);
    EXPECT_EQ(StateOf(h.heap), before);
    EXPECT_EQ(h.heap.CheckHeapForTesting(), "");
  }
  // The real blocks still free normally.
  h.heap.Free(b);
  h.heap.Free(c);
  EXPECT_EQ(h.heap.GetUsedSize(), 0);
  EXPECT_EQ(h.heap.GetMaxFreeBlockSize(), h.heap.GetCapacity() - 16);
  EXPECT_EQ(h.heap.GetRejectedPointerCount(), expected);

  // A fake header inside the last block that ends exactly at the heap's end.
  Heap last(kHeader + 64);
  auto* only = static_cast<uint8_t*>(last.heap.Alloc(64, &kGame));
  // Placed at only + 16 with 32 bytes, the fake block ends at only + 64, the end of the heap, so
  // there is no successor to test. What betrays it is the real header, whose 64 bytes lead to the
  // heap's end and not to the fake.
  const int32_t tail_fake[] = {kBucketArray, -32};  // back link to the real header
  std::memcpy(only + 16, tail_fake, sizeof tail_fake);
  last.heap.Free(only + 32);
  EXPECT_EQ(last.heap.GetRejectedPointerCount(), 1);
  EXPECT_EQ(last.heap.CountUsedBlocks(), 1);
  EXPECT_EQ(last.heap.CheckHeapForTesting(), "");
}

#ifndef NDEBUG
TEST(MemoryAllocatorDeathTest, DebugBuildsAssertOnDoubleFree) {
  // The threadsafe style runs the test binary again for the child process instead of continuing in
  // a plain fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Heap h(4096);
        void* p = h.heap.Alloc(32, &kGame);
        h.heap.Free(p);
        h.heap.Free(p);
      },
      "did not hand out");
}
#endif

// ---------------------------------------------------------------------------
// Randomised sequences, checked after every step.

struct Live {
  uint8_t* p;
  // The size asked for, not the rounded block size. Only these bytes are filled and compared.
  int size;
  AllocTag tag;
  // The byte written over the whole payload. If another block or a header overlaps it, the pattern
  // breaks. Values wrap after 255, so blocks far apart in time can share one.
  uint8_t fill;
};

struct RandomRun {
  uint32_t seed;
  int capacity;
  int alignment_shift;
  // Two phases (growth, then shrinkage) in the always-on runs, eight in
  // the long ones (LongSeeds, label foundation_slow).
  int steps;
};

class MemoryAllocatorRandom : public ::testing::TestWithParam<RandomRun> {};

void Fill(const Live& b) {
  if (b.size > 0) std::memset(b.p, b.fill, static_cast<size_t>(b.size));
}

// `count` is separate from b.size because after a Realloc only the smaller of the old and new
// sizes has to survive.
bool Intact(const Live& b, int count) {
  for (int i = 0; i < count; ++i) {
    if (b.p[i] != b.fill) return false;
  }
  return true;
}

TEST_P(MemoryAllocatorRandom, InvariantsHoldAfterEveryStep) {
  const RandomRun run = GetParam();
  Buffer buffer(kBucketArray + run.capacity);
  CMemoryAllocator heap;
  ASSERT_TRUE(heap.Initialize(buffer.data(), buffer.size(), run.alignment_shift, 4, 16));
  const int unit = 1 << run.alignment_shift;
  // The header takes at least 16 bytes and grows with larger units to keep payloads aligned. A
  // shift of 6 gives 64-byte headers, a shift of 2 still gives 16.
  const int header = run.alignment_shift <= 4 ? 16 : unit;
  // The draws inside braces are evaluated left to right, so a seed replays the same sequence and a
  // reported step can be reproduced.
  std::mt19937 rng(run.seed);
  std::vector<Live> live;
  uint8_t next_fill = 1;
  // Six in ten sizes are below 64, three in ten below 600 and the rest below 8000, so small blocks
  // break up the space that the large ones need.
  auto random_size = [&] {
    const uint32_t r = rng() % 100;
    if (r < 60) return static_cast<int>(rng() % 64);
    if (r < 90) return static_cast<int>(rng() % 600);
    return static_cast<int>(rng() % 8000);
  };
  auto random_tag = [&] {
    return AllocTag{static_cast<int16_t>(rng() % 3 == 0 ? 2 : 37), static_cast<int16_t>(rng() % 4),
                    static_cast<int32_t>(rng())};
  };
  // Powers of two from 4 to 512, on both sides of the heap's own unit.
  auto random_alignment = [&] { return 4 << (rng() % 8); };
  int failures = 0;
  for (int step = 0; step < run.steps; ++step) {
    // Phases of growth and shrinkage, so the heap fills up and empties again.
    const bool growing = (step / 2500) % 2 == 0;
    const bool allocate = live.empty() || rng() % 100 < (growing ? 60u : 40u);
    if (allocate) {
      Live b{nullptr, random_size(), random_tag(), next_fill++};
      const bool aligned = rng() % 4 == 0;
      const int alignment = random_alignment();
      b.p = static_cast<uint8_t*>(aligned ? heap.AllocAligned(b.size, alignment, &b.tag) : heap.Alloc(b.size, &b.tag));
      if (b.p == nullptr) {
        ++failures;
      } else {
        if (aligned) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(b.p) % static_cast<uintptr_t>(alignment), 0u);
        }
        Fill(b);
        live.push_back(b);
      }
    } else {
      // The pattern is checked just before the block is freed or resized, which catches damage
      // done by any step since it was last written.
      const size_t i = rng() % live.size();
      Live& b = live[i];
      ASSERT_TRUE(Intact(b, b.size)) << "step " << step;
      const uint32_t op = rng() % 10;
      if (op < 6) {
        heap.Free(b.p);
        // Order in the list does not matter, so the last entry fills the gap. `b` must not be used
        // after this.
        live[i] = live.back();
        live.pop_back();
      } else {
        const int size = random_size();
        const AllocTag tag = random_tag();
        const bool aligned = op == 9;
        const int alignment = random_alignment();
        auto* q = static_cast<uint8_t*>(aligned ? heap.ReallocAligned(b.p, size, alignment, &tag)
                                                : heap.Realloc(b.p, size, &tag));
        // On failure the entry keeps its old pointer, size, tag and fill, and the checks below
        // then require the old block to be untouched.
        if (q == nullptr) {
          ++failures;
        } else {
          const int kept = size < b.size ? size : b.size;
          b.p = q;
          ASSERT_TRUE(Intact(b, kept)) << "step " << step;
          b.size = size;
          b.tag = tag;
          // A fresh byte over the new size makes stale contents from before the resize visible.
          b.fill = next_fill++;
          Fill(b);
        }
      }
    }
    const std::string problem = heap.CheckHeapForTesting();
    ASSERT_EQ(problem, "") << "step " << step;
    // Rebuilds the heap's totals from the list. The used size must equal the sum of the rounded
    // block sizes, and the block count must equal the number of entries.
    int64_t used = 0;
    for (const Live& b : live) {
      const int block = heap.GetBlockSize(b.p);
      ASSERT_GE(block, b.size);
      ASSERT_EQ(block % unit, 0);
      used += block;
      ASSERT_TRUE(SameTag(heap.GetBlockTag(b.p), b.tag)) << "step " << step;
    }
    ASSERT_EQ(used, heap.GetUsedSize());
    ASSERT_EQ(static_cast<int>(live.size()), heap.CountUsedBlocks());
  }
  EXPECT_EQ(heap.GetRejectedPointerCount(), 0);
  for (const Live& b : live) heap.Free(b.p);
  // Once the remaining blocks are freed, all space must have merged into one block again, whatever
  // order the run used.
  EXPECT_EQ(heap.GetMaxFreeBlockSize(), heap.GetCapacity() - header);
  // The small heap must have run full now and then.
  if (run.capacity < 100000) {
    // Applies to the 48 KiB runs. Without failed requests they would not have tested a full heap.
    EXPECT_GT(failures, 0);
  }
}

std::vector<RandomRun> RandomRuns(int steps) {
  return {RandomRun{1, 1 << 20, 4, steps}, RandomRun{2, 1 << 20, 4, steps}, RandomRun{3, 48 * 1024, 4, steps},
          RandomRun{4, 48 * 1024, 4, steps},
          // Small units: aligned requests need wider front cuts.
          RandomRun{5, 256 * 1024, 2, steps}, RandomRun{6, 256 * 1024, 6, steps}};
}

// 5000 steps are two phases of 2500, and the 20000 below are eight.
INSTANTIATE_TEST_SUITE_P(Seeds, MemoryAllocatorRandom, ::testing::ValuesIn(RandomRuns(5000)));
INSTANTIATE_TEST_SUITE_P(LongSeeds, MemoryAllocatorRandom, ::testing::ValuesIn(RandomRuns(20000)));

// ---------------------------------------------------------------------------
// Pools

struct ReservedBlock {
  explicit ReservedBlock(size_t bytes) : size(bytes), data(platform::ReserveMemory(bytes)) {}
  ~ReservedBlock() { platform::ReleaseMemory(data, size); }
  size_t size;
  void* data;
};

// The pools are globals and outlive the local memory they were created in. Each test that creates
// them calls this before that memory is released.
void DetachPools() {
  for (hvgl::CSafeMemoryAllocator* pool : g_memory_pools) pool->Detach();
}

TEST(MemoryPools, CreatedOverTheLibraryBlock) {
  ReservedBlock block(0x2B700000);
  ASSERT_NE(block.data, nullptr);
  {
    // The inner scope ends the system heap before `block` releases the memory it lies in.
    CSafeMemoryAllocator system;
    ASSERT_TRUE(system.Initialize(block.data, 0x2B700000, 4, 4, 16));
    ASSERT_TRUE(CreateMemoryPools(&system));
    for (int i = 0; i < kMemoryPoolCount; ++i) {
      SCOPED_TRACE(i + 1);
      const int size = kMemoryPoolSizes[static_cast<size_t>(i)];
      // Each pool is a heap of its own inside one system block. It loses 64 bytes to its bucket
      // array, and its single free block loses another 16 to a header.
      EXPECT_EQ(g_memory_pools[static_cast<size_t>(i)]->GetCapacity(), size - 64);
      EXPECT_EQ(g_memory_pools[static_cast<size_t>(i)]->GetMaxFreeBlockSize(), size - 80);
      EXPECT_EQ(system.GetBlockSize(g_memory_pool_buffers[static_cast<size_t>(i)]), size);
    }
    EXPECT_EQ(g_memory_pool7.GetCapacity(), 1474496);
    EXPECT_EQ(g_memory_pool7.GetMaxFreeBlockSize(), 1474480);
    // Payload bytes only, as with every tagged total. The system heap's own headers are not part
    // of the sum.
    EXPECT_EQ(system.GetUsedSizeByTag(hvgl::kAllocCategoryGame), 670466160);
    EXPECT_GT(system.GetMaxFreeBlockSize(), 55 << 20);
    // The general pool serves requests.
    void* p = g_memory_pool8.Alloc(100 << 20, &kGame);
    EXPECT_NE(p, nullptr);
    g_memory_pool8.Free(p);
    DetachPools();
  }
}

TEST(MemoryPools, PoolWithoutMemoryFailsEveryAllocation) {
  // Room for pools 1..3 but not for pool 4 (90 MiB).
  Buffer buffer(80 << 20);
  CSafeMemoryAllocator system;
  ASSERT_TRUE(system.Initialize(buffer.data(), buffer.size(), 4, 4, 16));
  // Running out of memory at one pool reports failure but does not undo the pools already created.
  // Pool 1 still serves requests.
  EXPECT_FALSE(CreateMemoryPools(&system));
  EXPECT_NE(g_memory_pool_buffers[0], nullptr);
  EXPECT_EQ(g_memory_pool_buffers[3], nullptr);
  EXPECT_NE(g_memory_pool1.Alloc(64, &kGame), nullptr);
  // A pool that got no memory acts like a heap that was never initialised: null, capacity 0 and a
  // block count of -1.
  EXPECT_EQ(g_memory_pool4.Alloc(64, &kGame), nullptr);
  EXPECT_EQ(g_memory_pool4.GetCapacity(), 0);
  EXPECT_EQ(g_memory_pool4.CountUsedBlocks(), -1);
  // The pools lie inside blocks of `system`, so they are detached first, and both before `buffer`
  // is freed.
  DetachPools();
  system.Detach();
}

// ---------------------------------------------------------------------------
// AddressSanitizer reports misuse inside a heap.

#if HVGL_HEAP_POISONING
struct Misuse {
  const char* name;
  void (*run)(CSafeMemoryAllocator& pool);
};

// The pointers are volatile so that the compiler cannot drop the bad accesses as having no effect.
const Misuse kMisuses[] = {
    {"write into the rounding slack",
     [](CSafeMemoryAllocator& pool) {
       volatile char* p = static_cast<char*>(pool.Alloc(100, &kGame));
       // The block holds 112 bytes, but only the 100 asked for may be touched. Offset 100 is the
       // first byte of the slack.
       p[100] = 0;
     }},
    {"read of a freed block",
     [](CSafeMemoryAllocator& pool) {
       volatile char* p = static_cast<char*>(pool.Alloc(64, &kGame));
       p[0] = 1;
       pool.Free(const_cast<char*>(p));
       std::printf("%d\n", p[0]);
     }},
    {"write over a block header",
     [](CSafeMemoryAllocator& pool) {
       volatile char* p = static_cast<char*>(pool.Alloc(64, &kGame));
       p[-4] = 0;
     }},
    {"read beyond a shrunk block",
     [](CSafeMemoryAllocator& pool) {
       volatile char* p = static_cast<char*>(pool.Alloc(64, &kGame));
       pool.Realloc(const_cast<char*>(p), 8, &kGame);
       // The block keeps its 64 bytes after shrinking, yet the usable part now ends at 8, so
       // offset 8 must be reported.
       std::printf("%d\n", p[8]);
     }},
};

TEST(MemoryAllocatorDeathTest, AddressSanitizerCatchesMisuse) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Misuse& m : kMisuses) {
    SCOPED_TRACE(m.name);
    // The heap is built inside the statement, so each misuse runs on a fresh one in the child
    // process. The pattern is the name AddressSanitizer gives to an access to memory that was
    // poisoned by hand.
    EXPECT_DEATH(
        {
          Buffer buffer(1 << 20);
          CSafeMemoryAllocator pool;
          pool.Initialize(buffer.data(), buffer.size(), 4, 4, 16);
          m.run(pool);
        },
        "use-after-poison");
  }
}

TEST(MemoryAllocator, LegalAccessesAreNotReported) {
  Buffer buffer(1 << 20);
  CSafeMemoryAllocator pool;
  ASSERT_TRUE(pool.Initialize(buffer.data(), buffer.size(), 4, 4, 16));
  auto* p = static_cast<char*>(pool.Alloc(100, &kGame));
  std::memset(p, 1, 100);
  auto* q = static_cast<char*>(pool.Realloc(p, 1000, &kGame));
  std::memset(q, 2, 1000);
  AllocTag* tag = pool.GetBlockTag(q);
  ASSERT_NE(tag, nullptr);
  // Writing through the returned pointer must be allowed, although it reaches the tag stored for
  // the block, and a second lookup has to see the change.
  tag->sub_category = 5;
  EXPECT_EQ(pool.GetBlockTag(q)->sub_category, 5);
  pool.Free(q);
  pool.Detach();
  // Detach must lift the poisoning from the whole buffer, headers and bucket array included,
  // because the owner may reuse the memory for something else.
  std::memset(buffer.data(), 0, static_cast<size_t>(buffer.size()));  // all addressable again
}
#endif

}  // namespace
