// The resource cache: up to 50 resources kept in memory exactly as stored
// in the archives (packed), so they can be unpacked again without reading
// the disk; unpacking by id from the cache or the archives; and
// CArchiveInputStream, an in-memory stream over one unpacked resource.
// Window's thread only.
#pragma once

#include <cstdint>

#include "data/resources/preload_ids.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"

inline constexpr int kResourceCacheSlots = 50;
// What UnpackResource returns after reading the archive (not a slot).
inline constexpr int kUnpackedFromArchive = kResourceCacheSlots;

struct ResourceCache {
  int32_t count;                             // filled slots, 0..50, in order
  int32_t resource_id[kResourceCacheSlots];  // -1 for an empty slot
  uint8_t* block[kResourceCacheSlots];       // the stored bytes; null when empty
  uint32_t block_size[kResourceCacheSlots];  // their byte size
  hvgl::IMemoryAllocator* allocator;         // pool 2
};

// Null before CreateResourceCache or when it failed.
extern ResourceCache* g_resource_cache;

// Allocates the record from the system allocator (tag 37), publishes it and
// resets it. 1, or 0 with g_resource_cache null.
int CreateResourceCache();
// Empties the record without freeing anything: count 0, ids -1, blocks
// null, allocator pool 2. Returns 1.
int ResetResourceCache();
// Keeps the stored bytes of resource `id` in the next slot; returns the
// slot index, or -1 (cache missing or full, id not bindable, no memory,
// read failed) with nothing stored. Slots are never emptied; a second
// preload of an id takes a new slot.
int PreloadResource(int id);
// The start-up preload: PreloadResource for each of PRELOAD_RESOURCE_IDS in
// order. Returns how many were stored.
int PreloadStartupResources();
// The unpacked size in the header of a packed resource: from the first slot
// holding it, else read from the archive. 0 when the id cannot be read, the
// stored bytes are shorter than the 16-byte header, or the size exceeds
// INT32_MAX.
int GetResourceUnpackedSize(int id);
// Unpacks resource `id` into dest (capacity bytes). Returns the slot index
// 0..49 when it came from the cache, kUnpackedFromArchive after an archive
// read, -1 on any failure (including every decoder status but ok).
int UnpackResource(int id, void* dest, uint32_t capacity);
// Frees every block and the record (the program never does; tests do).
void ReleaseResourceCacheForTesting();

// An unpacked resource as a byte-array stream. The buffer comes from pool 3
// and belongs to the stream until Close or destruction.
class CArchiveInputStream : public hvgl::CByteArrayInputStream {
 public:
  CArchiveInputStream() = default;
  ~CArchiveInputStream() override;

  // Closes an open stream first. Fails when the cache is missing, the
  // unpacked size is 0 or not below pool 3's largest free block, memory
  // runs out or the unpacking fails; nothing is kept then.
  bool OpenResource(int id);
  // Frees the buffer and empties the stream.
  void Close() override;

 private:
  uint8_t* buffer_ = nullptr;
};
