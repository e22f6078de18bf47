/*
 * Keeps one global atlas of picture parts, filled and emptied a group at a time. A load unpacks
 * the group's archive, checks its tables, builds the sheets from the container and copies the
 * group's rectangles into the shared part array; a lookup then goes from a part number to a loaded
 * group, its rectangle and its sheet. A non-null sheets pointer is what marks a group as loaded,
 * and reference counts decide when those sheets are freed. The atlas has to be created first:
 * until then loads return 0 and lookups return null.
 */
#include "graphics/images/image_atlas.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "data/resources/resource_cache.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "graphics/surface/texture_container.h"

ImagePartAtlas* g_image_part_atlas = nullptr;

namespace {

constexpr hvgl::AllocTag kGameTag{hvgl::kAllocCategoryGame, 0, 0};

// Compares against the space left after offset, so no sum can wrap; the count arrives widened to
// 64 bits, so the product cannot either. With size 100 and offset 40, five 12-byte entries fit
// exactly (60 <= 60) and six do not (72).
bool TableInside(uint64_t offset, uint64_t count, uint64_t entry_bytes, uint64_t size) {
  return offset <= size && count * entry_bytes <= size - offset;
}

bool GroupInRange(int group) { return group >= 0 && group < kImageGroupCount; }

// A group whose pictures could not be read is logged once, with its id and
// resource, so a screen drawn without them says why in the log.
bool g_failure_logged[kImageGroupCount] = {};

// Returns 0 on both paths so a loader can return the call itself. The flag is never cleared, so
// ImageGroupLoadFailed stays true even when a later attempt succeeds. The group indexes two arrays
// unchecked: callers test its range first.
int LogFailedLoad(int group, const char* why) {
  if (g_failure_logged[group]) return 0;
  g_failure_logged[group] = true;
  char line[160];
  std::snprintf(line, sizeof line, "image group %d (resource %d) not loaded: %s\n", group,
                static_cast<int>(ImageGroupTable[static_cast<size_t>(group)].resource_id), why);
  g_err_log.Write(line);
  return 0;
}

}  // namespace

// Decodes from the raw bytes at each call and does not check i; ParseLinkSubArchive has only
// proved that entries below the header's count lie inside the data.
SheetEntry LinkSubArchive::Sheet(uint32_t i) const {
  const uint8_t* p = data + header.sheet_table_offset + uint64_t{i} * kSheetEntryBytes;
  return {byte_order::LoadLe32(p), byte_order::LoadLe32(p + 4)};
}

ImagePartRect LinkSubArchive::Part(uint32_t i) const {
  const uint8_t* p = data + header.part_table_offset + uint64_t{i} * kPartEntryBytes;
  return {byte_order::LoadLe16(p), byte_order::LoadLe16(p + 2), byte_order::LoadLe16(p + 4),
          byte_order::LoadLe16(p + 6), byte_order::LoadLe32(p + 8)};
}

// The result is built in a local and copied out last, so a rejected archive leaves *out untouched.
// It keeps the caller's pointer, so the bytes must outlive it.
bool ParseLinkSubArchive(const uint8_t* bytes, size_t size, LinkSubArchive* out) {
  if (bytes == nullptr || out == nullptr || size < kLinkSubArchiveHeaderBytes) return false;
  if (std::memcmp(bytes, "LINK", 4) != 0) return false;
  LinkSubArchive a;
  std::memcpy(a.header.magic, bytes, 4);
  a.header.sheet_count = byte_order::LoadLe32(bytes + 4);
  a.header.sheet_table_offset = byte_order::LoadLe32(bytes + 8);
  a.header.part_count = byte_order::LoadLe32(bytes + 12);
  a.header.part_table_offset = byte_order::LoadLe32(bytes + 16);
  std::memcpy(a.header.reserved, bytes + 20, sizeof(a.header.reserved));
  if (!TableInside(a.header.sheet_table_offset, a.header.sheet_count, kSheetEntryBytes, size)) return false;
  if (!TableInside(a.header.part_table_offset, a.header.part_count, kPartEntryBytes, size)) return false;
  a.data = bytes;
  a.size = size;
  *out = a;
  return true;
}

// The zeroed allocation matters: null sheets pointers mean "not loaded", and ResetImagePartAtlas
// does not set them.
int CreateImagePartAtlas() {
  hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system ? hvgl::g_hvgl_system->allocator() : nullptr;
  g_image_part_atlas =
      system ? static_cast<ImagePartAtlas*>(system->AllocZeroed(sizeof(ImagePartAtlas), &kGameTag)) : nullptr;
  if (g_image_part_atlas == nullptr) return 0;
  return ResetImagePartAtlas();
}

int ResetImagePartAtlas() {
  ImagePartAtlas* atlas = g_image_part_atlas;
  if (atlas == nullptr) return 0;
  atlas->allocator = &g_memory_pool4;
  for (int32_t& r : atlas->ref_count) r = 0;
  return 1;
}

// A group that is already loaded costs only a reference, so each successful call needs its own
// ReleaseImageGroup. A failed load is not remembered as final: the next call reads the resource
// again, only without a second log line.
int LoadImageGroup(int group) {
  ImagePartAtlas* atlas = g_image_part_atlas;
  if (atlas == nullptr || !GroupInRange(group)) return 0;
  if (atlas->sheets[group] != nullptr) {
    ++atlas->ref_count[group];
    return 1;
  }
  CArchiveInputStream stream;
  if (!stream.OpenResource(ImageGroupTable[static_cast<size_t>(group)].resource_id)) {
    return LogFailedLoad(group, "its resource could not be read");
  }
  if (!LoadImageGroupFromSubArchive(group, stream.data(), static_cast<size_t>(stream.size()))) {
    return LogFailedLoad(group, "its picture archive is damaged");
  }
  return 1;
}

bool ImageGroupLoadFailed(int group) { return GroupInRange(group) && g_failure_logged[group]; }

int LoadImageGroupFromSubArchive(int group, const uint8_t* bytes, size_t size) {
  ImagePartAtlas* atlas = g_image_part_atlas;
  // A loaded group is refused rather than replaced, since overwriting its pointer would lose the
  // sheets others still use.
  if (atlas == nullptr || !GroupInRange(group) || atlas->sheets[group] != nullptr) return 0;
  const ImageGroupEntry& entry = ImageGroupTable[static_cast<size_t>(group)];
  LinkSubArchive archive;
  if (!ParseLinkSubArchive(bytes, size, &archive)) return 0;
  const uint32_t n = static_cast<uint32_t>(ImageGroupPartCount(group));
  if (archive.header.sheet_count == 0 || archive.header.part_count < n) return 0;
  // Entry 0's size is not used: the container is taken to run from its offset to the end of the
  // archive. The limit on the archive size keeps both casts to int below in range.
  const uint32_t container = archive.Sheet(0).offset;
  if (container > archive.size || archive.size > INT32_MAX) return 0;

  hvgl::CByteArrayInputStream sheets_stream;
  if (!sheets_stream.Open(archive.data, static_cast<int>(container), static_cast<int>(archive.size - container))) {
    return 0;
  }
  COrvexSurface* sheets = nullptr;
  int count = 0;
  // The atlas is written only after this succeeds, so a failure leaves the group unloaded and its
  // rectangles unchanged.
  if (!LoadSurfaceArrayFromStream(&sheets_stream, &sheets, &count, atlas->allocator)) {
    ReleaseSurfaceArray(&sheets, &count);
    return 0;
  }
  // A part table longer than the group: its last n entries belong to it.
  const uint32_t skip = archive.header.part_count - n;
  // With 12 entries in the table and a group of 10 parts, skip is 2: entries 2 to 11 fill the
  // slots first_part to first_part + 9.
  for (uint32_t i = 0; i < n; ++i) atlas->part[entry.first_part + static_cast<int>(i)] = archive.Part(skip + i);
  atlas->sheets[group] = sheets;
  atlas->sheet_count[group] = count;
  ++atlas->ref_count[group];
  return 1;
}

void ReleaseImageGroup(int group) {
  ImagePartAtlas* atlas = g_image_part_atlas;
  if (atlas == nullptr || !GroupInRange(group) || atlas->sheets[group] == nullptr) return;
  // The check above returns for a group without sheets, so surplus releases cannot drive the count
  // below zero.
  if (--atlas->ref_count[group] > 0) return;
  ReleaseSurfaceArray(&atlas->sheets[group], &atlas->sheet_count[group]);
  atlas->sheets[group] = nullptr;
  atlas->sheet_count[group] = 0;
  atlas->ref_count[group] = 0;
}

// The sheet returned still belongs to the atlas and is valid only until the group's last reference
// goes.
COrvexSurface* GetImagePart(int part, IntRect* rect) {
  const ImagePartAtlas* atlas = g_image_part_atlas;
  if (atlas == nullptr || part < 0 || part >= kImagePartCount) return nullptr;
  for (int g = 0; g < kImageGroupCount; ++g) {
    const ImageGroupEntry& entry = ImageGroupTable[static_cast<size_t>(g)];
    if (atlas->sheets[g] == nullptr || part < entry.first_part || part > entry.last_part) continue;
    const ImagePartRect& r = atlas->part[part];
    // The index comes straight from the archive and is checked only here; with 2 sheets, index 2
    // gives null.
    if (r.sheet >= static_cast<uint32_t>(atlas->sheet_count[g])) return nullptr;
    if (rect != nullptr) *rect = IntRect{r.x, r.y, r.w, r.h};
    return &atlas->sheets[g][r.sheet];
  }
  return nullptr;
}

// Frees sheets whatever their reference counts, and before the record, which holds the pointers to
// them.
void ReleaseImagePartAtlasForTesting() {
  ImagePartAtlas* atlas = g_image_part_atlas;
  if (atlas == nullptr) return;
  for (int g = 0; g < kImageGroupCount; ++g) {
    ReleaseSurfaceArray(&atlas->sheets[g], &atlas->sheet_count[g]);
    atlas->sheets[g] = nullptr;
  }
  hvgl::IMemoryAllocator* system = hvgl::g_hvgl_system ? hvgl::g_hvgl_system->allocator() : nullptr;
  if (system != nullptr) system->Free(atlas);
  g_image_part_atlas = nullptr;
}
