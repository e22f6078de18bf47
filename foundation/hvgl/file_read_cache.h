// The file system's read cache: recently read (and written) bytes of files
// opened with a native path (kFileModeNative), kept in fixed blocks so that
// a repeated read of the same bytes does not reach the device.
//
// Each descriptor holds a run of valid bytes inside one aligned window of a
// file ([k * block size, (k + 1) * block size)); the byte at file offset x
// sits at data[x % block size]. Descriptors of the same window that overlap
// or touch are merged, so they never overlap. Used descriptors form a list
// from the most to the least recently used; when none is free, a short scan
// from the least recent end evicts the one with the lowest use count.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/hvgl/file_system.h"
#include "platform/recursive_lock.h"

namespace hvgl {

struct ReadCacheDescriptor {
  unsigned char* data;           // this descriptor's block in the block area
  int32_t length;                // valid bytes
  int64_t start;                 // file offset of the first valid byte
  int32_t use_count;             // raised on every hit, lowered while scanned for eviction
  char path[kFilePathCapacity];  // native path of the file
  uint32_t key;                  // ReadCachePathKey(path)
  ReadCacheDescriptor* prev;     // used list: towards the most recent end
  ReadCacheDescriptor* next;     // used list: towards the least recent end; free list: the next free one
};

// Exclusive or of the path's bytes taken four at a time as little-endian
// words; a last group of one to three bytes contributes just those bytes.
uint32_t ReadCachePathKey(const char* path);

class FileSystemReadCache final : public FileReadCache {
 public:
  static constexpr int kRequestedBlockSize = 0x8000;
  static constexpr int kMaxScanLength = 128;

  FileSystemReadCache() = default;
  ~FileSystemReadCache() override = default;
  FileSystemReadCache(const FileSystemReadCache&) = delete;
  FileSystemReadCache& operator=(const FileSystemReadCache&) = delete;

  // Lays the cache out in `size` bytes at `memory`: as many descriptors as
  // fit together with their blocks, the blocks 64-aligned after the
  // descriptors. False (and no cache) when not even one fits.
  bool Setup(void* memory, size_t size);

  // FileReadCache, keyed by the file's native path.
  int64_t Lookup(const FileObject* file, int64_t offset, void* buffer, int64_t size) override;
  void Store(const FileObject* file, int64_t offset, const void* data, int64_t size, bool written) override;
  // Forgets the memory; the cache serves nothing until set up again.
  void Reset() override;

  // Copies the cached bytes of `path` from `offset` on into `buffer`, through
  // as many descriptors as continue the run, at most `size` bytes; returns
  // the bytes copied.
  int64_t LookupPath(const char* path, int64_t offset, void* buffer, int64_t size);
  // Remembers bytes just read (written = false: bytes already held are kept)
  // or written (true: they replace what is held).
  void StorePath(const char* path, int64_t offset, const void* data, int64_t size, bool written);

  // Layout, for tests.
  bool IsSetUp() const { return memory_ != nullptr; }
  int block_size() const { return block_size_; }
  int descriptor_count() const { return descriptor_count_; }
  int scan_length() const { return scan_length_; }
  const unsigned char* block_area() const { return block_area_; }
  const void* memory() const { return memory_; }
  // Descriptors in the used list.
  int CountUsedForTesting();

 private:
  void Unlink(ReadCacheDescriptor* d);
  void PushMostRecent(ReadCacheDescriptor* d);
  void PushFree(ReadCacheDescriptor* d);
  ReadCacheDescriptor* TakeDescriptor();
  void StorePiece(const char* path, uint32_t key, int64_t start, const unsigned char* src, int length, bool written);

  platform::RecursiveLock lock_;
  unsigned char* memory_ = nullptr;
  ReadCacheDescriptor* most_recent_ = nullptr;
  ReadCacheDescriptor* least_recent_ = nullptr;
  ReadCacheDescriptor* last_free_ = nullptr;
  int block_size_ = 0;
  int scan_length_ = 0;
  int descriptor_count_ = 0;
  unsigned char* block_area_ = nullptr;
};

}  // namespace hvgl
