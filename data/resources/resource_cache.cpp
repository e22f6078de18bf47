/*
 * Looks resources up by id in a small table of packed blocks and falls back to the archives on a
 * miss. Preloading copies stored bytes into the table; size queries and unpacking search it first,
 * then bind a temporary CFileResMan view. The stream chains the two: it asks for the unpacked
 * size, allocates that much and has the resource decoded into it. Archives must be open and the
 * record created before preloading.
 */
#include "data/resources/resource_cache.h"

#include <climits>
#include <cstring>

#include "data/resources/resource_archives.h"
#include "data/resources/resource_lz.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"

ResourceCache* g_resource_cache = nullptr;

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};

// The lowest matching slot wins, so a second preload of an id is never the one found. A missing
// cache also gives -1, which sends the callers to the archive.
int FindSlot(int id) {
  const ResourceCache* cache = g_resource_cache;
  if (!cache) return -1;
  for (int i = 0; i < cache->count; ++i) {
    if (cache->resource_id[i] == id && cache->block[i]) return i;
  }
  return -1;
}

// Sizes travel as int from here on, so a header value such as 0x80000000 becomes 0 instead of a
// negative number.
int UnpackedSizeOf(const uint8_t* bytes, uint32_t size) {
  if (size < kPackedResourceHeaderSize) return 0;
  const uint32_t unpacked = PackedResourceUnpackedSize(bytes);
  return unpacked > INT_MAX ? 0 : static_cast<int>(unpacked);
}

}  // namespace

int CreateResourceCache() {
  hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system ? hvgl::g_hvgl_system->allocator() : nullptr;
  g_resource_cache =
      system ? static_cast<ResourceCache*>(system->AllocZeroed(sizeof(ResourceCache), &kGameTag)) : nullptr;
  if (!g_resource_cache) return 0;
  // Zeroed memory is not yet an empty cache: 0 is a real resource id, and PreloadResource refuses
  // a null allocator.
  return ResetResourceCache();
}

int ResetResourceCache() {
  ResourceCache* cache = g_resource_cache;
  if (!cache) return 0;
  cache->count = 0;
  for (int i = 0; i < kResourceCacheSlots; ++i) {
    cache->resource_id[i] = -1;
    cache->block[i] = nullptr;
    cache->block_size[i] = 0;
  }
  cache->allocator = &g_memory_pool2;
  return 1;
}

int PreloadResource(int id) {
  ResourceCache* cache = g_resource_cache;
  if (!cache || cache->count >= kResourceCacheSlots || !cache->allocator) return -1;
  CFileResMan view;
  if (!view.BindResource(id)) return -1;
  const uint32_t size = view.GetSize();
  if (size > INT_MAX) return -1;
  // A 0-byte resource still gets a real block, so the slot is well-formed.
  auto* block = static_cast<uint8_t*>(cache->allocator->Alloc(size > 0 ? static_cast<int>(size) : 1, &kGameTag));
  if (!block) return -1;
  uint32_t count = 0;
  if (size > 0 && (!view.ReadAsync(block, size, &count, false) || count != size)) {
    cache->allocator->Free(block);
    return -1;
  }
  // The slot is claimed only after the full read, so a failure leaves count unchanged and FindSlot
  // never meets a half-filled entry.
  const int slot = cache->count++;
  cache->resource_id[slot] = id;
  cache->block[slot] = block;
  cache->block_size[slot] = size;
  return slot;
}

int PreloadStartupResources() {
  int stored = 0;
  for (int id : PRELOAD_RESOURCE_IDS) {
    if (PreloadResource(id) >= 0) ++stored;
  }
  return stored;
}

int GetResourceUnpackedSize(int id) {
  const int slot = FindSlot(id);
  if (slot >= 0) return UnpackedSizeOf(g_resource_cache->block[slot], g_resource_cache->block_size[slot]);
  CFileResMan view;
  if (!view.BindResource(id)) return 0;
  uint8_t header[kPackedResourceHeaderSize];
  uint32_t count = 0;
  // Only the header is fetched. A 10-byte resource fails here, since a read larger than the
  // resource is refused.
  if (!view.ReadAsync(header, sizeof(header), &count, false) || count != sizeof(header)) return 0;
  return UnpackedSizeOf(header, count);
}

int UnpackResource(int id, void* dest, uint32_t capacity) {
  if (!dest) return -1;
  auto* out = static_cast<uint8_t*>(dest);
  const int slot = FindSlot(id);
  if (slot >= 0) {
    // A cached block that fails to decode gives -1 with no second try from the archive; dest may
    // already be partly written.
    const LzResult r =
        DecodeResourceLz(g_resource_cache->block[slot], g_resource_cache->block_size[slot], out, capacity);
    return r.status == LzStatus::kOk ? slot : -1;
  }
  CFileResMan view;
  if (!view.BindResource(id)) return -1;
  const uint32_t size = view.GetSize();
  if (size < kPackedResourceHeaderSize || size > INT_MAX) return -1;
  // The packed copy shares pool 3 with the stream's buffer. Opening an uncached resource of 1000
  // bytes that unpacks to 4000 holds both blocks until the decode ends.
  auto* temp = static_cast<uint8_t*>(g_memory_pool3.Alloc(static_cast<int>(size), &kGameTag));
  if (!temp) return -1;
  uint32_t count = 0;
  int result = -1;
  if (view.ReadAsync(temp, size, &count, false) && count == size) {
    const LzResult r = DecodeResourceLz(temp, size, out, capacity);
    if (r.status == LzStatus::kOk) result = kUnpackedFromArchive;
  }
  g_memory_pool3.Free(temp);
  return result;
}

void ReleaseResourceCacheForTesting() {
  ResourceCache* cache = g_resource_cache;
  if (!cache) return;
  // The global is cleared first, while the record itself goes last because the loop still reads
  // its blocks and allocator.
  g_resource_cache = nullptr;
  for (int i = 0; i < cache->count && i < kResourceCacheSlots; ++i) {
    if (cache->block[i] && cache->allocator) cache->allocator->Free(cache->block[i]);
  }
  if (hvgl::g_hvgl_system) hvgl::g_hvgl_system->allocator()->Free(cache);
}

// ---------------------------------------------------------------------------
// CArchiveInputStream

CArchiveInputStream::~CArchiveInputStream() { Close(); }

bool CArchiveInputStream::OpenResource(int id) {
  // Closing first returns the old buffer to pool 3 before the largest free block is measured.
  Close();
  if (!g_resource_cache) return false;
  const int size = GetResourceUnpackedSize(id);
  if (size <= 0 || size >= g_memory_pool3.GetMaxFreeBlockSize()) return false;
  buffer_ = static_cast<uint8_t*>(g_memory_pool3.Alloc(size, &kGameTag));
  if (!buffer_) return false;
  // Slot 0 is a success, so the result is compared with -1 and not tested as a truth value.
  if (UnpackResource(id, buffer_, static_cast<uint32_t>(size)) == -1 || !Open(buffer_, 0, size)) {
    g_memory_pool3.Free(buffer_);
    buffer_ = nullptr;
    return false;
  }
  return true;
}

// Nulling buffer_ lets OpenResource, the owner and the destructor all call this without a double
// free.
void CArchiveInputStream::Close() {
  if (buffer_) {
    g_memory_pool3.Free(buffer_);
    buffer_ = nullptr;
  }
  CByteArrayInputStream::Close();
}
