/*
 * Carves one caller-supplied buffer into blocks that lie end to end, each a header followed by a
 * payload, and finds free ones through bucketed lists kept by size. Blocks refer to each other by
 * offset from the buffer, and the sign of the stored size tells a used block (negative) from a
 * free one. Allocation searches the highest non-empty bucket and splits what it takes; Free merges
 * with free neighbours, so two free blocks never touch. Initialize must succeed before memory can
 * be handed out. CSafeMemoryAllocator forwards its calls to such a heap under one process-wide
 * lock.
 */
#include "foundation/hvgl/memory_allocator.h"

#include <atomic>
#include <cassert>
#include <cstring>
#include <mutex>
#include <new>

#if HVGL_HEAP_POISONING
#include <sanitizer/asan_interface.h>
// Headers stay poisoned for everyone but the heap: it reads and writes them
// only through the accessors below, which are exempt from address checking.
#define HVGL_HEADER_ACCESS __attribute__((no_sanitize_address, noinline))
#define HVGL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HVGL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HVGL_HEADER_ACCESS inline
#define HVGL_POISON(p, n) ((void)(p), (void)(n))
#define HVGL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace hvgl {

namespace {

#ifdef NDEBUG
std::atomic<bool> g_bad_pointer_asserts{false};
#else
std::atomic<bool> g_bad_pointer_asserts{true};
#endif

using Header = MemoryBlockHeader;

HVGL_HEADER_ACCESS uint32_t PrevBlock(const Header* h) { return h->prev_block; }
HVGL_HEADER_ACCESS void SetPrevBlock(Header* h, uint32_t v) { h->prev_block = v; }
// Below zero means a used block of -size payload bytes, zero or above a free one. Zero itself
// occurs when AllocAligned cuts off a front piece that is only a header.
HVGL_HEADER_ACCESS int32_t SizeOf(const Header* h) { return h->size; }
HVGL_HEADER_ACCESS void SetSize(Header* h, int32_t v) { h->size = v; }
HVGL_HEADER_ACCESS uint32_t PrevFree(const Header* h) { return h->links.prev; }
HVGL_HEADER_ACCESS uint32_t NextFree(const Header* h) { return h->links.next; }
HVGL_HEADER_ACCESS void SetPrevFree(Header* h, uint32_t v) { h->links.prev = v; }
HVGL_HEADER_ACCESS void SetNextFree(Header* h, uint32_t v) { h->links.next = v; }
// Callers pass a size of zero or more, so the block reads as free; it is on no list until
// FileFreeBlock links it.
HVGL_HEADER_ACCESS void InitHeader(Header* h, uint32_t prev_block, int32_t size) {
  h->prev_block = prev_block;
  h->size = size;
  h->links.prev = 0;
  h->links.next = 0;
}
// A null tag stores zeros, so such a block is counted under category 0 by GetUsedSizeByTag.
HVGL_HEADER_ACCESS void SetTag(Header* h, const AllocTag* tag) {
  h->tag.category = tag ? tag->category : int16_t{0};
  h->tag.sub_category = tag ? tag->sub_category : int16_t{0};
  h->tag.reserved = tag ? tag->reserved : 0;
}
HVGL_HEADER_ACCESS uint16_t TagCategory(const Header* h) { return static_cast<uint16_t>(h->tag.category); }

// Works only for a power-of-two alignment: 33 with 16 gives (33 + 15) & ~15 = 48.
constexpr int64_t RoundUp(int64_t value, int64_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

bool IsValidAlignment(int alignment) { return alignment > 0 && (alignment & (alignment - 1)) == 0; }

}  // namespace

// Returns the former setting so a test can put it back. Where NDEBUG removes assert, the flag has
// no effect in RejectPointer.
bool SetBadPointerAssertsForTesting(bool enabled) { return g_bad_pointer_asserts.exchange(enabled); }

// ---------------------------------------------------------------------------
// IMemoryAllocator

void* IMemoryAllocator::AllocZeroed(int size, const AllocTag* tag) {
  void* p = Alloc(size, tag);
  // Clears the requested bytes only; the rounding tail of the block stays poisoned, and writing
  // there would trip the address checker.
  if (p != nullptr && size > 0) std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void* IMemoryAllocator::AllocAlignedZeroed(int size, int alignment, const AllocTag* tag) {
  void* p = AllocAligned(size, alignment, tag);
  if (p != nullptr && size > 0) std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

// ---------------------------------------------------------------------------
// CMemoryAllocator: set-up

CMemoryAllocator::~CMemoryAllocator() { Detach(); }

// Detaches first, so a refused set-up leaves the allocator without a heap. For example, a buffer
// at a multiple of 16 with size 1024, alignment shift 4 and 4 buckets gives a 16-byte bucket
// array, first_ 16, heap_size_ 1008, end_ 1024 and one free payload of 992.
bool CMemoryAllocator::Initialize(void* buffer, int size, int alignment_shift, int bucket_shift, int bucket_count) {
  Detach();
  if (buffer == nullptr || size <= 0 || alignment_shift < 2 || alignment_shift > 16 || bucket_shift < 0 ||
      bucket_shift > 30 || bucket_count < 1 || bucket_count > 1024) {
    return false;
  }
  const int64_t alignment = int64_t{1} << alignment_shift;
  // Rounds 16 bytes up to whole alignment units, so the payload behind an aligned header is
  // aligned too: 16 for an alignment of 4, 8 or 16, and 32 for 32.
  const int64_t header = (alignment + 15) / alignment * alignment;
  const auto base = reinterpret_cast<uintptr_t>(buffer);
  // The bucket array holds u32 heads; keep it on a 4-byte boundary.
  const int64_t buckets_at = RoundUp(static_cast<int64_t>(base), 4) - static_cast<int64_t>(base);
  // Alignment is worked out on the real address and turned back into an offset, since the buffer
  // may start anywhere. At least one bucket lies in front, so first_ is above 0 and offset 0 can
  // stand for no block.
  const int64_t first = RoundUp(static_cast<int64_t>(base) + buckets_at + 4 * int64_t{bucket_count}, alignment) -
                        static_cast<int64_t>(base);
  if (first >= size) return false;
  const int64_t heap = (size - first) & ~(alignment - 1);
  if (heap < header + alignment) return false;

  buffer_ = static_cast<uint8_t*>(buffer);
  buffer_size_ = size;
  alignment_ = static_cast<int>(alignment);
  header_size_ = static_cast<int>(header);
  buckets_ = reinterpret_cast<uint32_t*>(buffer_ + buckets_at);
  bucket_shift_ = bucket_shift > alignment_shift ? bucket_shift : alignment_shift;
  bucket_count_ = bucket_count;
  first_ = static_cast<uint32_t>(first);
  heap_size_ = static_cast<int>(heap);
  end_ = static_cast<uint32_t>(first + heap);
  rejected_pointers_ = 0;
  Reset();
  return true;
}

// Turns the heap back into one free block without looking at blocks in use, so pointers handed out
// earlier must not be used again. The rejected-pointer count is kept.
void CMemoryAllocator::Reset() {
  if (buffer_ == nullptr) return;
  used_ = 0;
  peak_used_ = 0;
  for (int i = 0; i < bucket_count_; ++i) buckets_[i] = 0;
  // Everything past the bucket array belongs to the blocks.
  uint8_t* blocks = reinterpret_cast<uint8_t*>(buckets_ + bucket_count_);
  HVGL_POISON(blocks, static_cast<size_t>(buffer_ + buffer_size_ - blocks));
  InitHeader(HeaderAt(first_), 0, heap_size_ - header_size_);
  top_bucket_ = FileFreeBlock(first_);
}

void CMemoryAllocator::Detach() {
  if (buffer_ == nullptr) return;
  // Gives the owner readable memory back; this must run while buffer_ and buffer_size_ still
  // describe it.
  HVGL_UNPOISON(buffer_, static_cast<size_t>(buffer_size_));
  buffer_ = nullptr;
  buffer_size_ = 0;
  buckets_ = nullptr;
  alignment_ = heap_size_ = header_size_ = 0;
  first_ = end_ = 0;
  bucket_shift_ = bucket_count_ = top_bucket_ = 0;
  used_ = peak_used_ = 0;
}

// ---------------------------------------------------------------------------
// CMemoryAllocator: block and list helpers

MemoryBlockHeader* CMemoryAllocator::HeaderAt(uint32_t offset) const {
  return reinterpret_cast<Header*>(buffer_ + offset);
}

uint32_t CMemoryAllocator::OffsetOf(const MemoryBlockHeader* header) const {
  return static_cast<uint32_t>(reinterpret_cast<const uint8_t*>(header) - buffer_);
}

// Clamps the shifted size to 1..bucket_count_ and then counts from 0. With shift 8 and 4 buckets,
// 100 and 400 go to bucket 0, 600 to bucket 1, and 1024 or more to bucket 3, the open-ended last
// one.
int CMemoryAllocator::BucketOf(int32_t size) const {
  int b = size >> bucket_shift_;
  if (b < 1) b = 1;
  if (b > bucket_count_) b = bucket_count_;
  return b - 1;
}

// Files a free block at the head of its bucket; returns the bucket.
int CMemoryAllocator::FileFreeBlock(uint32_t offset) {
  Header* h = HeaderAt(offset);
  const int b = BucketOf(SizeOf(h));
  const uint32_t head = buckets_[b];
  SetPrevFree(h, 0);
  SetNextFree(h, head);
  if (head != 0) SetPrevFree(HeaderAt(head), offset);
  buckets_[b] = offset;
  return b;
}

// `size` is the size the block was filed with.
void CMemoryAllocator::UnlinkFreeBlock(uint32_t offset, int32_t size) {
  Header* h = HeaderAt(offset);
  const uint32_t prev = PrevFree(h);
  const uint32_t next = NextFree(h);
  if (prev != 0) {
    SetNextFree(HeaderAt(prev), next);
  } else {
    // A block without a predecessor is its bucket's head, and the bucket is recomputed from the
    // size; callers therefore unlink before they store a new size in the header.
    buckets_[BucketOf(size)] = next;
  }
  if (next != 0) SetPrevFree(HeaderAt(next), prev);
}

// Lowers the top-bucket hint to the highest non-empty bucket and returns that
// bucket's head, or 0 when every bucket is empty (the hint becomes 0).
uint32_t CMemoryAllocator::FindHighestBucket() {
  // Starting at the hint is enough because it is kept at or above the highest non-empty bucket.
  int b = top_bucket_;
  while (b >= 0 && buckets_[b] == 0) --b;
  if (b < 0) {
    top_bucket_ = 0;
    return 0;
  }
  top_bucket_ = b;
  return buckets_[b];
}

// Payload size for a request: rounded up to the alignment, at least one
// unit; -1 when the request can never be served.
int64_t CMemoryAllocator::RoundedRequest(int size) const {
  if (size < 0 || size > heap_size_) return -1;
  int64_t rounded = RoundUp(size, alignment_);
  // A request of 0 gets one unit, so a used block never has size 0, which would read as free.
  if (rounded == 0) rounded = alignment_;
  if (rounded > heap_size_ - header_size_) return -1;
  return rounded;
}

// Unpoisons exactly the requested bytes of a payload; the rest of the block
// stays poisoned.
void CMemoryAllocator::ExposePayload(uint8_t* payload, int requested, int32_t block_size) {
  // Closing the whole payload first matters when Realloc reuses a block for a smaller size: bytes
  // exposed earlier are poisoned again.
  HVGL_POISON(payload, static_cast<size_t>(block_size));
  HVGL_UNPOISON(payload, static_cast<size_t>(requested));
}

// Marks a free block (unlinked from its list when `linked`) as used with a
// payload of `rounded` bytes, splitting off the rest when it can hold a header
// and one alignment unit.
void* CMemoryAllocator::TakeBlock(uint32_t offset, int32_t rounded, bool linked, int size, const AllocTag* tag) {
  Header* h = HeaderAt(offset);
  const int32_t block_size = SizeOf(h);
  if (linked) UnlinkFreeBlock(offset, block_size);
  int32_t taken = block_size;
  // The comparison is strict and both sides are multiples of the alignment, so the rest has at
  // least one unit of payload. With 16-byte headers, taking 48 from 992 leaves a block of 928;
  // taking 48 from 64 splits nothing and uses all 64.
  if (header_size_ + rounded < block_size) {
    const uint32_t rest = offset + static_cast<uint32_t>(header_size_ + rounded);
    InitHeader(HeaderAt(rest), offset, block_size - header_size_ - rounded);
    const uint32_t next = offset + static_cast<uint32_t>(header_size_ + block_size);
    // The block behind must name the new piece as its predecessor, or Free and FindUsedBlock would
    // follow a stale offset.
    if (next < end_) SetPrevBlock(HeaderAt(next), rest);
    // No merge is needed, since the block behind a free one is in use. The hint can stay too: the
    // rest is smaller than the block it came from and cannot belong to a higher bucket.
    FileFreeBlock(rest);
    taken = rounded;
  }
  SetSize(h, -taken);
  used_ += taken;
  if (used_ > peak_used_) peak_used_ = used_;
  SetTag(h, tag);
  uint8_t* payload = buffer_ + offset + header_size_;
  ExposePayload(payload, size, taken);
  return payload;
}

// True when `p` is the payload of a block in use: its header lies inside the
// heap on a block boundary, is marked used, and both physical neighbours
// point back at it.
bool CMemoryAllocator::FindUsedBlock(const void* p, uint32_t* offset) const {
  if (buffer_ == nullptr || p == nullptr) return false;
  const auto addr = reinterpret_cast<uintptr_t>(p);
  const auto base = reinterpret_cast<uintptr_t>(buffer_);
  // Both limits are shifted by the header because p points behind it; the resulting offset lies in
  // first_..end_ - 1.
  if (addr < base + first_ + header_size_ || addr >= base + end_ + header_size_) return false;
  const auto off = static_cast<uint32_t>(addr - base - header_size_);
  if ((off - first_) % static_cast<uint32_t>(alignment_) != 0) return false;
  const Header* h = HeaderAt(off);
  const int32_t size = SizeOf(h);
  if (size >= 0) return false;
  const int64_t payload = -static_cast<int64_t>(size);
  if (payload % alignment_ != 0) return false;
  const int64_t next = int64_t{off} + header_size_ + payload;
  if (next > end_) return false;
  // A stray pointer into a payload may meet bytes that look like a used header; agreement with the
  // neighbours helps tell a real one apart.
  if (next < end_ && PrevBlock(HeaderAt(static_cast<uint32_t>(next))) != off) return false;
  const uint32_t prev = PrevBlock(h);
  if (off == first_) {
    if (prev != 0) return false;
  } else {
    // Range and boundary of prev are tested before its header is read, because the value may be
    // mere payload bytes.
    if (prev < first_ || prev >= off || (prev - first_) % static_cast<uint32_t>(alignment_) != 0) {
      return false;
    }
    const int32_t prev_size = SizeOf(HeaderAt(prev));
    const int64_t prev_payload = prev_size < 0 ? -int64_t{prev_size} : prev_size;
    if (int64_t{prev} + header_size_ + prev_payload != off) return false;
  }
  *offset = off;
  return true;
}

// The count goes up whether or not the assert is enabled; callers then return without changing any
// block.
void CMemoryAllocator::RejectPointer() const {
  ++rejected_pointers_;
  if (g_bad_pointer_asserts.load(std::memory_order_relaxed)) {
    assert(!"heap was given a pointer it did not hand out");
  }
}

// ---------------------------------------------------------------------------
// CMemoryAllocator: queries

int CMemoryAllocator::GetMaxFreeBlockSize() const {
  if (buffer_ == nullptr) return 0;
  // Repeats the search of FindHighestBucket without storing the hint, as this method is const. The
  // largest block is in that bucket but need not be its head, hence the full walk.
  int b = top_bucket_;
  while (b >= 0 && buckets_[b] == 0) --b;
  if (b < 0) return 0;
  int32_t largest = 0;
  for (uint32_t off = buckets_[b]; off != 0; off = NextFree(HeaderAt(off))) {
    const int32_t size = SizeOf(HeaderAt(off));
    if (size > largest) largest = size;
  }
  return largest;
}

int CMemoryAllocator::GetUsedSizeByTag(int category) const {
  if (buffer_ == nullptr) return 0;
  // Compared as 16 bits, so -1 and 65535 select the same tags.
  const auto wanted = static_cast<uint16_t>(category);
  int64_t sum = 0;
  for (uint32_t off = first_; off < end_;) {
    const Header* h = HeaderAt(off);
    const int32_t size = SizeOf(h);
    const int64_t payload = size < 0 ? -int64_t{size} : size;
    if (size < 0 && TagCategory(h) == wanted) sum += payload;
    // Header plus payload leads to the next block, used or free, until the walk lands exactly on
    // end_.
    off = static_cast<uint32_t>(off + header_size_ + payload);
  }
  return static_cast<int>(sum);
}

int CMemoryAllocator::GetUsedSize() const { return buffer_ ? used_ : 0; }

// Headers are included here but not in GetUsedSize, so the used size cannot reach this figure.
int CMemoryAllocator::GetCapacity() const { return buffer_ ? heap_size_ : 0; }

// -1 tells a detached allocator from a heap with nothing in use, which gives 0.
int CMemoryAllocator::CountUsedBlocks() const {
  if (buffer_ == nullptr) return -1;
  int count = 0;
  for (uint32_t off = first_; off < end_;) {
    const int32_t size = SizeOf(HeaderAt(off));
    const int64_t payload = size < 0 ? -int64_t{size} : size;
    if (size < 0) ++count;
    off = static_cast<uint32_t>(off + header_size_ + payload);
  }
  return count;
}

int CMemoryAllocator::GetPeakUsedSize() const { return buffer_ ? peak_used_ : 0; }

void CMemoryAllocator::ResetPeakUsedSize() { peak_used_ = used_; }

// Reports the payload the block really has, which can exceed the request: 20 bytes at alignment 16
// give 32, or more when the block was not split. Null gives 0 and is not counted as rejected.
int CMemoryAllocator::GetBlockSize(const void* p) const {
  uint32_t off = 0;
  if (!FindUsedBlock(p, &off)) {
    if (p != nullptr && buffer_ != nullptr) RejectPointer();
    return 0;
  }
  return -SizeOf(HeaderAt(off));
}

AllocTag* CMemoryAllocator::GetBlockTag(void* p) {
  uint32_t off = 0;
  if (!FindUsedBlock(p, &off)) {
    if (p != nullptr && buffer_ != nullptr) RejectPointer();
    return nullptr;
  }
  Header* h = HeaderAt(off);
  // The caller reads and writes the tag directly; it is poisoned again when
  // the block is freed.
  HVGL_UNPOISON(&h->tag, sizeof(AllocTag));
  return &h->tag;
}

// ---------------------------------------------------------------------------
// CMemoryAllocator: allocation

void* CMemoryAllocator::Alloc(int size, const AllocTag* tag) {
  if (buffer_ == nullptr) return nullptr;
  const int64_t rounded = RoundedRequest(size);
  if (rounded < 0) return nullptr;
  // First fit in the highest non-empty bucket only: lower buckets hold
  // smaller blocks.
  for (uint32_t off = FindHighestBucket(); off != 0; off = NextFree(HeaderAt(off))) {
    if (SizeOf(HeaderAt(off)) >= rounded) {
      return TakeBlock(off, static_cast<int32_t>(rounded), true, size, tag);
    }
  }
  return nullptr;
}

void* CMemoryAllocator::AllocAligned(int size, int alignment, const AllocTag* tag) {
  if (buffer_ == nullptr || !IsValidAlignment(alignment)) return nullptr;
  // Payloads already sit on the heap's own alignment, so an equal or smaller one needs no gap.
  if (alignment <= alignment_) return Alloc(size, tag);
  const int64_t rounded = RoundedRequest(size);
  if (rounded < 0) return nullptr;
  const int64_t header = header_size_;
  const auto base = reinterpret_cast<uintptr_t>(buffer_);
  for (uint32_t off = FindHighestBucket(); off != 0; off = NextFree(HeaderAt(off))) {
    const int64_t block_size = SizeOf(HeaderAt(off));
    if (block_size < rounded) continue;
    const auto payload = static_cast<int64_t>(base + off + header);
    // With 16-byte headers, a payload at 0x1010 and alignment 64, the gap is 0x30 = 48: the front
    // keeps its header and 32 bytes, and the new payload starts at 0x1040. With heap alignment 4
    // and a request for 8, a gap of 4 is too short for a header and grows by 16 to 20.
    int64_t gap = RoundUp(payload, alignment) - payload;
    // The front piece needs room for a header of its own. With the program's
    // heaps (header = alignment = 16) a positive gap always has it.
    if (gap > 0 && gap < header) gap += RoundUp(header - gap, alignment);
    // What remains after the gap must hold the request plus one header's length; with 16-byte
    // headers, 64 bytes need 80 here.
    if (block_size - gap < rounded + header) continue;

    uint32_t chosen = off;
    bool linked = true;
    if (gap > 0) {
      // Cut the front off: it stays free with a payload of gap - header.
      chosen = static_cast<uint32_t>(off + gap);
      InitHeader(HeaderAt(chosen), off, static_cast<int32_t>(block_size - gap));
      const uint32_t next = static_cast<uint32_t>(off + header + block_size);
      if (next < end_) SetPrevBlock(HeaderAt(next), chosen);
      UnlinkFreeBlock(off, static_cast<int32_t>(block_size));
      // Stored only after the unlink, which needs the old size to find the bucket. A gap equal to
      // the header leaves a free block with payload 0, which waits in bucket 0 until the Free of a
      // neighbour absorbs it.
      SetSize(HeaderAt(off), static_cast<int32_t>(gap - header));
      FileFreeBlock(off);
      linked = false;
    }
    return TakeBlock(chosen, static_cast<int32_t>(rounded), linked, size, tag);
  }
  return nullptr;
}

void* CMemoryAllocator::Realloc(void* p, int size, const AllocTag* tag) {
  if (buffer_ == nullptr || size < 0) return nullptr;
  if (p == nullptr) return Alloc(size, tag);
  uint32_t off = 0;
  if (!FindUsedBlock(p, &off)) {
    RejectPointer();
    return nullptr;
  }
  Header* h = HeaderAt(off);
  const int32_t payload = -SizeOf(h);
  // A block that is large enough stays whole and in place, so used_ does not change. A size of 0
  // also lands here and does not free the block.
  if (payload >= size) {
    SetTag(h, tag);
    ExposePayload(static_cast<uint8_t*>(p), size, payload);
    return p;
  }
  // The old block is freed only after the copy, so both must fit at once; on failure p stays valid
  // with its contents.
  void* moved = Alloc(size, tag);
  if (moved == nullptr) return nullptr;
  // Only the requested bytes were exposed, but the copy reads the whole payload.
  HVGL_UNPOISON(p, static_cast<size_t>(payload));
  std::memcpy(moved, p, static_cast<size_t>(payload));
  Free(p);
  return moved;
}

void* CMemoryAllocator::ReallocAligned(void* p, int size, int alignment, const AllocTag* tag) {
  if (buffer_ == nullptr || size < 0 || !IsValidAlignment(alignment)) return nullptr;
  if (p == nullptr) return AllocAligned(size, alignment, tag);
  uint32_t off = 0;
  if (!FindUsedBlock(p, &off)) {
    RejectPointer();
    return nullptr;
  }
  Header* h = HeaderAt(off);
  const int32_t payload = -SizeOf(h);
  if (reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(alignment) == 0 && payload >= size) {
    SetTag(h, tag);
    ExposePayload(static_cast<uint8_t*>(p), size, payload);
    return p;
  }
  void* moved = AllocAligned(size, alignment, tag);
  if (moved == nullptr) return nullptr;
  HVGL_UNPOISON(p, static_cast<size_t>(payload));
  // A misaligned block moves even when it is larger than the request, so the smaller size counts:
  // payload 96 and size 50 copy 50 bytes.
  std::memcpy(moved, p, static_cast<size_t>(payload < size ? payload : size));
  Free(p);
  return moved;
}

void CMemoryAllocator::Free(void* p) {
  if (p == nullptr || buffer_ == nullptr) return;
  uint32_t off = 0;
  if (!FindUsedBlock(p, &off)) {
    RejectPointer();
    return;
  }
  Header* h = HeaderAt(off);
  const int32_t size = -SizeOf(h);
  used_ -= size;
  // Covers header and payload, so a tag opened by GetBlockTag is closed again.
  HVGL_POISON(h, static_cast<size_t>(header_size_ + size));

  const uint32_t next = off + static_cast<uint32_t>(header_size_ + size);
  uint32_t block = off;
  const uint32_t prev = PrevBlock(h);
  if (prev != 0 && SizeOf(HeaderAt(prev)) >= 0) {
    Header* ph = HeaderAt(prev);
    const int32_t prev_size = SizeOf(ph);
    UnlinkFreeBlock(prev, prev_size);
    // The freed block's header becomes payload of the merged block: 32 free in front, a 16-byte
    // header and 48 freed make 96.
    SetSize(ph, prev_size + header_size_ + size);
    if (next < end_) SetPrevBlock(HeaderAt(next), prev);
    block = prev;
  } else {
    SetSize(h, size);
  }
  if (next < end_) {
    Header* nh = HeaderAt(next);
    const int32_t next_size = SizeOf(nh);
    if (next_size >= 0) {
      UnlinkFreeBlock(next, next_size);
      Header* bh = HeaderAt(block);
      // block is the freed one or its merged predecessor, so free space on both sides ends up in a
      // single block; 96 so far, a 16-byte header and 64 behind make 176.
      SetSize(bh, SizeOf(bh) + header_size_ + next_size);
      const uint32_t after = next + static_cast<uint32_t>(header_size_ + next_size);
      if (after < end_) SetPrevBlock(HeaderAt(after), block);
    }
  }
  const int b = FileFreeBlock(block);
  // Merging can yield a block in a higher bucket than before; without raising the hint,
  // FindHighestBucket would start below it and Alloc would miss it.
  if (b > top_bucket_) top_bucket_ = b;
}

// ---------------------------------------------------------------------------
// CMemoryAllocator: invariant walker

std::string CMemoryAllocator::CheckHeapForTesting() const {
  // An empty text means no rule is broken, and is also the answer for a detached allocator. The
  // first pass walks the blocks in address order, the second follows the free lists and compares
  // them with what the first one counted.
  if (buffer_ == nullptr) return {};
  auto fail = [](const char* what, uint32_t off) { return std::string(what) + " at offset " + std::to_string(off); };
  int64_t used = 0;
  int free_blocks = 0;
  uint32_t prev = 0;
  bool prev_free = false;
  uint32_t off = first_;
  while (off < end_) {
    const Header* h = HeaderAt(off);
    if (PrevBlock(h) != prev) return fail("previous-block offset does not match", off);
    const int32_t size = SizeOf(h);
    const int64_t payload = size < 0 ? -int64_t{size} : size;
    if (payload % alignment_ != 0) return fail("payload size not a multiple of the alignment", off);
    if (size < 0 && payload == 0) return fail("used block without payload", off);
    const int64_t next = int64_t{off} + header_size_ + payload;
    if (next > end_) return fail("block runs past the end of the heap", off);
    const bool is_free = size >= 0;
    if (is_free && prev_free) return fail("two adjacent free blocks", off);
    if (is_free) {
      ++free_blocks;
    } else {
      used += payload;
    }
    prev_free = is_free;
    prev = off;
    off = static_cast<uint32_t>(next);
  }
  if (off != end_) return fail("blocks do not tile the heap", off);
  if (used != used_) return "used count " + std::to_string(used_) + " but blocks hold " + std::to_string(used);
  if (peak_used_ < used_) return "peak below the used count";

  int listed = 0;
  int highest = -1;
  for (int b = 0; b < bucket_count_; ++b) {
    uint32_t back = 0;
    for (uint32_t f = buckets_[b]; f != 0; f = NextFree(HeaderAt(f))) {
      if (f < first_ || f >= end_ || (f - first_) % static_cast<uint32_t>(alignment_) != 0) {
        return fail("free-list link outside the heap", f);
      }
      const Header* h = HeaderAt(f);
      if (SizeOf(h) < 0) return fail("block in use on a free list", f);
      if (BucketOf(SizeOf(h)) != b) return fail("free block in the wrong bucket", f);
      if (PrevFree(h) != back) return fail("free-list back link broken", f);
      // Also bounds the walk, so a damaged list cannot keep it running.
      if (++listed > free_blocks) return "free lists hold more entries than free blocks";
      back = f;
      highest = b;
    }
  }
  if (listed != free_blocks) return "a free block is missing from the free lists";
  // A hint that is too high is accepted, since FindHighestBucket lowers it on the next search.
  if (top_bucket_ < highest) return "top-bucket hint below the highest non-empty bucket";
  return {};
}

// ---------------------------------------------------------------------------
// Allocator lock and CSafeMemoryAllocator

platform::RecursiveLock& AllocatorLock() {
  // Built in place and never destroyed: pools are used and torn down by
  // static objects whose order is unknown.
  alignas(platform::RecursiveLock) static unsigned char storage[sizeof(platform::RecursiveLock)];
  // A function-local static is initialised once even when several threads make the first call.
  static platform::RecursiveLock* lock = new (storage) platform::RecursiveLock();
  return *lock;
}

namespace {
using Guard = std::lock_guard<platform::RecursiveLock>;
}

// Instances share the lock from AllocatorLock(), so work on one heap also waits for work on
// another.
bool CSafeMemoryAllocator::Initialize(void* buffer, int size, int alignment_shift, int bucket_shift, int bucket_count) {
  Guard g(AllocatorLock());
  return heap_.Initialize(buffer, size, alignment_shift, bucket_shift, bucket_count);
}

void CSafeMemoryAllocator::Detach() {
  Guard g(AllocatorLock());
  heap_.Detach();
}

int CSafeMemoryAllocator::GetMaxFreeBlockSize() const {
  Guard g(AllocatorLock());
  return heap_.GetMaxFreeBlockSize();
}

int CSafeMemoryAllocator::GetUsedSizeByTag(int category) const {
  Guard g(AllocatorLock());
  return heap_.GetUsedSizeByTag(category);
}

int CSafeMemoryAllocator::GetUsedSize() const {
  Guard g(AllocatorLock());
  return heap_.GetUsedSize();
}

int CSafeMemoryAllocator::GetCapacity() const {
  Guard g(AllocatorLock());
  return heap_.GetCapacity();
}

void* CSafeMemoryAllocator::Alloc(int size, const AllocTag* tag) {
  Guard g(AllocatorLock());
  return heap_.Alloc(size, tag);
}

void* CSafeMemoryAllocator::AllocZeroed(int size, const AllocTag* tag) {
  Guard g(AllocatorLock());
  // The clearing runs under the lock too, so a large request holds up other heaps until it is
  // done.
  return heap_.AllocZeroed(size, tag);
}

void* CSafeMemoryAllocator::AllocAligned(int size, int alignment, const AllocTag* tag) {
  Guard g(AllocatorLock());
  return heap_.AllocAligned(size, alignment, tag);
}

void* CSafeMemoryAllocator::AllocAlignedZeroed(int size, int alignment, const AllocTag* tag) {
  Guard g(AllocatorLock());
  return heap_.AllocAlignedZeroed(size, alignment, tag);
}

void* CSafeMemoryAllocator::Realloc(void* p, int size, const AllocTag* tag) {
  Guard g(AllocatorLock());
  // Look-up, allocation, copy and free form one locked step, so other threads never see the heap
  // between them.
  return heap_.Realloc(p, size, tag);
}

void* CSafeMemoryAllocator::ReallocAligned(void* p, int size, int alignment, const AllocTag* tag) {
  Guard g(AllocatorLock());
  return heap_.ReallocAligned(p, size, alignment, tag);
}

void CSafeMemoryAllocator::Free(void* p) {
  Guard g(AllocatorLock());
  heap_.Free(p);
}

int CSafeMemoryAllocator::CountUsedBlocks() const {
  Guard g(AllocatorLock());
  return heap_.CountUsedBlocks();
}

int CSafeMemoryAllocator::GetPeakUsedSize() const {
  Guard g(AllocatorLock());
  return heap_.GetPeakUsedSize();
}

void CSafeMemoryAllocator::ResetPeakUsedSize() {
  Guard g(AllocatorLock());
  heap_.ResetPeakUsedSize();
}

int CSafeMemoryAllocator::GetBlockSize(const void* p) const {
  Guard g(AllocatorLock());
  return heap_.GetBlockSize(p);
}

AllocTag* CSafeMemoryAllocator::GetBlockTag(void* p) {
  Guard g(AllocatorLock());
  // The lock ends with this call; the caller uses the returned tag pointer without it.
  return heap_.GetBlockTag(p);
}

int CSafeMemoryAllocator::GetRejectedPointerCount() const {
  Guard g(AllocatorLock());
  return heap_.GetRejectedPointerCount();
}

std::string CSafeMemoryAllocator::CheckHeapForTesting() const {
  Guard g(AllocatorLock());
  // The lock is held across both passes, because blocks, lists and counters must not change
  // between them.
  return heap_.CheckHeapForTesting();
}

}  // namespace hvgl
