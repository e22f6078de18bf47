/*
 * Keeps recently transferred file bytes in caller-provided memory, cut by Setup into descriptors
 * and equal blocks. Lookup and Store copy the path out of the file object first and then work on
 * that text alone, so a cached run belongs to a path and not to a handle. StorePath cuts data at
 * window borders and StorePiece widens, merges or creates runs; LookupPath chains runs until it
 * meets a gap. Each descriptor is in either the used or the free list, and one cache lock guards
 * both lists and the block contents.
 */
#include "foundation/hvgl/file_read_cache.h"

#include <algorithm>
#include <cstring>

#include "foundation/hvgl/file_device.h"

namespace hvgl {

namespace {

constexpr uintptr_t kBlockAlign = 64;

// Works only for a power of two `a`, since the mask clears the low bits: AlignUp(100, 64) is 163
// with the low six bits cleared, 128.
uintptr_t AlignUp(uintptr_t v, uintptr_t a) { return (v + a - 1) & ~(a - 1); }

// The key is a quick filter and the string compare decides, because different paths can share a
// key: in "abcdabcd" and "efghefgh" alike the two halves cancel to 0.
bool SameFile(const ReadCacheDescriptor* d, uint32_t key, const char* path) {
  return d->key == key && std::strcmp(d->path, path) == 0;
}

// Copies the native path of a file object (file lock taken briefly, before
// the cache lock: no other lock is taken while the cache lock is held).
bool CopyPath(const FileObject* file, char (&out)[kFilePathCapacity]) {
  if (!file) return false;
  auto* f = const_cast<FileObject*>(file);
  f->lock.Enter();
  // The bound leaves one byte for the terminator, so even an unterminated path fits `out`. A file
  // object without a path makes the caller skip the cache.
  size_t n = strnlen(f->path, sizeof(f->path) - 1);
  std::memcpy(out, f->path, n);
  out[n] = '\0';
  f->lock.Leave();
  return n != 0;
}

}  // namespace

// For "abcde" the fifth byte falls on the first again: 0x61 ^ 0x65 = 0x04 in the low byte, and the
// key is 0x64636204. A null path gives 0, as does an empty one.
uint32_t ReadCachePathKey(const char* path) {
  uint32_t key = 0;
  if (!path) return key;
  const auto* p = reinterpret_cast<const unsigned char*>(path);
  for (size_t i = 0; p[i] != '\0'; ++i) key ^= static_cast<uint32_t>(p[i]) << (8 * (i % 4));
  return key;
}

bool FileSystemReadCache::Setup(void* memory, size_t size) {
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  // The old layout is dropped before the arguments are checked, so a failed call leaves no cache
  // rather than the previous one.
  memory_ = nullptr;
  most_recent_ = least_recent_ = last_free_ = nullptr;
  block_size_ = scan_length_ = descriptor_count_ = 0;
  block_area_ = nullptr;
  if (!memory || size == 0) return false;

  const auto block = static_cast<size_t>(AlignUp(kRequestedBlockSize, kBlockAlign));
  const uintptr_t begin = AlignUp(reinterpret_cast<uintptr_t>(memory), alignof(ReadCacheDescriptor));
  const uintptr_t end = reinterpret_cast<uintptr_t>(memory) + size;
  if (begin >= end) return false;
  // This first estimate ignores the padding between the descriptors and the aligned blocks; the
  // loop lowers n until both areas fit. `blocks <= end` is tested first because the unsigned
  // difference would otherwise wrap.
  size_t n = (end - begin) / (block + sizeof(ReadCacheDescriptor));
  uintptr_t blocks = 0;
  for (; n >= 1; --n) {
    blocks = AlignUp(begin + n * sizeof(ReadCacheDescriptor), kBlockAlign);
    if (blocks <= end && end - blocks >= n * block) break;
  }
  if (n < 1 || n > static_cast<size_t>(INT32_MAX)) return false;

  auto* descriptors = reinterpret_cast<ReadCacheDescriptor*>(begin);
  for (size_t i = 0; i < n; ++i) {
    ReadCacheDescriptor* d = &descriptors[i];
    std::memset(static_cast<void*>(d), 0, sizeof(*d));
    d->data = reinterpret_cast<unsigned char*>(blocks + i * block);
  }
  memory_ = reinterpret_cast<unsigned char*>(begin);
  block_size_ = static_cast<int>(block);
  descriptor_count_ = static_cast<int>(n);
  block_area_ = reinterpret_cast<unsigned char*>(blocks);
  // A fifth of the descriptors, within limits: 100 give 20, 3 give 1 and 1000 give 128. The
  // minimum of 1 guarantees that an eviction scan looks at something.
  scan_length_ = std::clamp(descriptor_count_ / 5, 1, kMaxScanLength);
  for (size_t i = n; i-- > 0;) PushFree(&descriptors[i]);  // the first descriptor is taken first
  return true;
}

void FileSystemReadCache::Reset() {
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  memory_ = nullptr;
  most_recent_ = least_recent_ = last_free_ = nullptr;
  block_area_ = nullptr;
  descriptor_count_ = scan_length_ = 0;
}

int FileSystemReadCache::CountUsedForTesting() {
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  int n = 0;
  for (ReadCacheDescriptor* d = most_recent_; d; d = d->next) ++n;
  return n;
}

// For used descriptors only: a missing neighbour is taken to mean the end of the used list, so the
// head or tail pointer is moved. The free list is singly linked and must not come through here.
void FileSystemReadCache::Unlink(ReadCacheDescriptor* d) {
  if (d->prev)
    d->prev->next = d->next;
  else
    most_recent_ = d->next;
  if (d->next)
    d->next->prev = d->prev;
  else
    least_recent_ = d->prev;
  d->prev = d->next = nullptr;
}

void FileSystemReadCache::PushMostRecent(ReadCacheDescriptor* d) {
  d->prev = nullptr;
  d->next = most_recent_;
  if (most_recent_)
    most_recent_->prev = d;
  else
    least_recent_ = d;
  most_recent_ = d;
}

// Clears the run and path but keeps `data`, which ties the descriptor to its block for the life of
// the layout.
void FileSystemReadCache::PushFree(ReadCacheDescriptor* d) {
  d->length = 0;
  d->start = 0;
  d->use_count = 0;
  d->path[0] = '\0';
  d->key = 0;
  d->prev = nullptr;
  d->next = last_free_;
  last_free_ = d;
}

// A free descriptor, or the one evicted by the scan.
ReadCacheDescriptor* FileSystemReadCache::TakeDescriptor() {
  if (ReadCacheDescriptor* d = last_free_) {
    last_free_ = d->next;
    d->next = nullptr;
    return d;
  }
  ReadCacheDescriptor* victim = nullptr;
  int scanned = 0;
  // Every scanned descriptor loses one use, so old popularity fades. Counts of 3, 1, 1 from the
  // least recent end become 2, 0, 0 and the second is taken: the strict comparison lets the less
  // recent one win a tie.
  for (ReadCacheDescriptor* d = least_recent_; d && scanned < scan_length_; d = d->prev, ++scanned) {
    --d->use_count;
    if (!victim || d->use_count < victim->use_count) victim = d;
  }
  if (victim) Unlink(victim);
  return victim;
}

int64_t FileSystemReadCache::Lookup(const FileObject* file, int64_t offset, void* buffer, int64_t size) {
  char path[kFilePathCapacity];
  if (!CopyPath(file, path)) return 0;
  return LookupPath(path, offset, buffer, size);
}

void FileSystemReadCache::Store(const FileObject* file, int64_t offset, const void* data, int64_t size, bool written) {
  char path[kFilePathCapacity];
  if (!CopyPath(file, path)) return;
  StorePath(path, offset, data, size, written);
}

int64_t FileSystemReadCache::LookupPath(const char* path, int64_t offset, void* buffer, int64_t size) {
  if (!path || !buffer || offset < 0 || size <= 0 || strnlen(path, kFilePathCapacity) >= kFilePathCapacity) {
    return 0;
  }
  const uint32_t key = ReadCachePathKey(path);
  auto* out = static_cast<unsigned char*>(buffer);
  int64_t copied = 0;
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  if (!memory_) return 0;
  // Each round serves one run and moves `offset` to its end, where the next window may continue.
  // The first gap ends the loop, so the result is a prefix of the request and the caller has to
  // get the rest elsewhere.
  while (size > 0) {
    ReadCacheDescriptor* found = nullptr;
    for (ReadCacheDescriptor* d = most_recent_; d; d = d->next) {
      if (SameFile(d, key, path) && d->start <= offset && offset < d->start + d->length) {
        found = d;
        break;
      }
    }
    if (!found) break;
    Unlink(found);
    PushMostRecent(found);
    ++found->use_count;
    int64_t n = std::min(size, found->start + found->length - offset);
    // With blocks of 32768 bytes, file offset 40000 lies at 7232 in its block. The run stays
    // inside one window, so the copy cannot leave the block.
    std::memcpy(out, found->data + offset % block_size_, static_cast<size_t>(n));
    out += n;
    offset += n;
    size -= n;
    copied += n;
  }
  return copied;
}

void FileSystemReadCache::StorePath(const char* path, int64_t offset, const void* data, int64_t size, bool written) {
  if (!path || !data || offset < 0 || size <= 0 || offset > INT64_MAX - size) return;
  if (strnlen(path, kFilePathCapacity) >= kFilePathCapacity) return;
  const uint32_t key = ReadCachePathKey(path);
  const auto* src = static_cast<const unsigned char*>(data);
  std::lock_guard<platform::RecursiveLock> guard(lock_);
  if (!memory_) return;
  // One piece per window.
  while (size > 0) {
    // With 32768-byte windows, 2000 bytes at offset 32000 become a piece of 768 and one of 1232.
    int64_t window_end = (offset / block_size_ + 1) * block_size_;
    auto n = static_cast<int>(std::min(size, window_end - offset));
    StorePiece(path, key, offset, src, n, written);
    offset += n;
    src += n;
    size -= n;
  }
}

void FileSystemReadCache::StorePiece(const char* path, uint32_t key, int64_t start, const unsigned char* src,
                                     int length, bool written) {
  const int64_t end = start + length;
  const int64_t window = start / block_size_;
  auto same_run = [&](const ReadCacheDescriptor* d, int64_t from, int64_t to) {
    // Both comparisons include equality, so runs that merely touch also count. The window test
    // keeps apart neighbours on either side of a border, which could not share a block.
    return SameFile(d, key, path) && d->start / block_size_ == window && d->start <= to && from <= d->start + d->length;
  };
  // Copies file bytes [from, to) of `source` (file offset `source_start`)
  // into d's block.
  auto copy_in = [&](ReadCacheDescriptor* d, int64_t from, int64_t to, const unsigned char* source,
                     int64_t source_start) {
    if (from >= to) return;
    std::memmove(d->data + from % block_size_, source + (from - source_start), static_cast<size_t>(to - from));
  };

  ReadCacheDescriptor* d = nullptr;
  for (ReadCacheDescriptor* e = most_recent_; e; e = e->next) {
    if (same_run(e, start, end)) {
      d = e;
      break;
    }
  }
  if (d) {
    int64_t lo = d->start;
    int64_t hi = d->start + d->length;
    if (written) {
      copy_in(d, start, end, src, start);
    } else {
      // Only the parts outside the held run are copied. With [100, 200) held and [150, 300) read,
      // the first call copies nothing and the second copies [200, 300).
      copy_in(d, start, std::min(end, lo), src, start);
      copy_in(d, std::max(start, hi), end, src, start);
    }
    lo = std::min(lo, start);
    hi = std::max(hi, end);
    // Fold in every other run of the window that now overlaps or touches.
    for (bool merged = true; merged;) {
      // Freeing `e` relinks its `next` into the free list, so the scan restarts from the head
      // after each merge. The widened range may also reach runs that were passed over before.
      merged = false;
      for (ReadCacheDescriptor* e = most_recent_; e; e = e->next) {
        if (e == d || !same_run(e, lo, hi)) continue;
        int64_t e_lo = e->start;
        int64_t e_hi = e->start + e->length;
        const unsigned char* e_bytes = e->data + e_lo % block_size_;
        // Only bytes of `e` outside [lo, hi) are taken, so bytes just written into `d` are not
        // replaced by older ones.
        copy_in(d, e_lo, std::min(e_hi, lo), e_bytes, e_lo);
        copy_in(d, std::max(e_lo, hi), e_hi, e_bytes, e_lo);
        lo = std::min(lo, e_lo);
        hi = std::max(hi, e_hi);
        d->use_count = std::max(d->use_count, e->use_count);
        Unlink(e);
        PushFree(e);
        merged = true;
        break;
      }
    }
    d->start = lo;
    d->length = static_cast<int32_t>(hi - lo);
    Unlink(d);
    PushMostRecent(d);
    ++d->use_count;
    return;
  }

  // No run of this window touches the piece, so it gets its own descriptor, at the cost of another
  // run when none is free.
  d = TakeDescriptor();
  if (!d) return;
  d->start = start;
  d->length = length;
  std::strcpy(d->path, path);
  d->key = key;
  std::memcpy(d->data + start % block_size_, src, static_cast<size_t>(length));
  d->use_count = 1;
  PushMostRecent(d);
}

}  // namespace hvgl
