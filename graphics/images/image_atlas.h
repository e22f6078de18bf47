// The image-part atlas: every interface picture is a part, a rectangle on a
// texture sheet, addressed by its global number 0..2548. Parts come in
// reference-counted groups; a group is one packed LINK sub-archive holding
// the rectangles of its parts and a texture container with its sheets.
//
// Sub-archive (little-endian, offsets from its first byte):
//   LinkSubArchiveHeader, then a sheet table of {u32 offset, u32 size}
//   entries and a part table of ImagePartRect entries. For a group, sheet
//   entry 0 locates the one texture container with all of its sheets.
// Window's thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_group_table.h"

namespace hvgl {
class IMemoryAllocator;
}

struct LinkSubArchiveHeader {
  uint8_t magic[4];  // "LINK"
  uint32_t sheet_count;
  uint32_t sheet_table_offset;
  uint32_t part_count;
  uint32_t part_table_offset;
  uint8_t reserved[12];
};
static_assert(sizeof(LinkSubArchiveHeader) == 32);

struct ImagePartRect {
  uint16_t x;
  uint16_t y;
  uint16_t w;
  uint16_t h;
  uint32_t sheet;  // index into the group's sheet array
};
static_assert(sizeof(ImagePartRect) == 12);

inline constexpr uint32_t kLinkSubArchiveHeaderBytes = 32;
inline constexpr uint32_t kSheetEntryBytes = 8;
inline constexpr uint32_t kPartEntryBytes = 12;

struct SheetEntry {
  uint32_t offset;
  uint32_t size;
};

// A parsed sub-archive over bytes it does not own; both tables lie inside
// the data.
struct LinkSubArchive {
  LinkSubArchiveHeader header{};
  const uint8_t* data = nullptr;
  size_t size = 0;

  SheetEntry Sheet(uint32_t i) const;    // i < header.sheet_count
  ImagePartRect Part(uint32_t i) const;  // i < header.part_count
};

// Checks the magic and that both tables lie inside the data. True with
// *out filled.
bool ParseLinkSubArchive(const uint8_t* bytes, size_t size, LinkSubArchive* out);

struct ImagePartAtlas {
  int32_t sheet_count[kImageGroupCount];
  COrvexSurface* sheets[kImageGroupCount];  // null while the group is not loaded
  ImagePartRect part[kImagePartCount];
  int32_t ref_count[kImagePartCount];  // indexed by group
  hvgl::IMemoryAllocator* allocator;   // pool 4: sheet arrays and their planes
};

// Null before CreateImagePartAtlas or when it failed.
extern ImagePartAtlas* g_image_part_atlas;

// Allocates the record from the system allocator, clears it, publishes it
// and resets it. 1, or 0 with the global null.
int CreateImagePartAtlas();
// Allocator pool 4, every reference count 0. 1, or 0 without an atlas.
int ResetImagePartAtlas();
// Loads group 0..154, or adds a reference when it is loaded. 1 when it is
// loaded afterwards; 0 for a group out of range, an unreadable or malformed
// sub-archive, or a part table shorter than the group. The first failed
// load of a group writes one line to the error log naming it.
int LoadImageGroup(int group);
// Whether a load of the group has failed in this process.
bool ImageGroupLoadFailed(int group);
// The load of a group that is not loaded yet, from its unpacked
// sub-archive. 1 or 0.
int LoadImageGroupFromSubArchive(int group, const uint8_t* bytes, size_t size);
// Drops a reference; the last one frees the sheets. Ignores groups that are
// not loaded or out of range.
void ReleaseImageGroup(int group);
// The sheet of part p in the first loaded group (table order) that owns it,
// with the part's rectangle in *rect when rect is given. Null, rect
// untouched, when no loaded group owns p or its sheet index is out of range.
COrvexSurface* GetImagePart(int part, IntRect* rect);
// Releases every group and frees the record (the program never does).
void ReleaseImagePartAtlasForTesting();
