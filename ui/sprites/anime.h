// Animation definitions ("AIMG" "0001") and the battle's 48 unit images:
// six unit sets, each tinted in four colours and drawn at two sizes from one
// sheet.
//
// "AIMG" file, little-endian: magic "AIMG", version "0001", u32 rows, u32
// columns, rows x columns entries {i32 first cell offset from the file's
// start, i32 cell count}, then N 28-byte cells {i32 end time, f32 u, v, w,
// h, pivot u, pivot v} (fractions of the image's size).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/blit_interface/surface.h"

namespace hvgl {
class IInputStream;
class IMemoryAllocator;
}  // namespace hvgl

struct AimgEntry {
  int32_t m_first_offset;
  int32_t m_cell_count;
};
static_assert(sizeof(AimgEntry) == 8);

struct AimgCell {
  int32_t m_end_time;
  float m_u;
  float m_v;
  float m_w;
  float m_h;
  float m_pivot_u;
  float m_pivot_v;
};
static_assert(sizeof(AimgCell) == 28);

struct AnimeCell {
  int32_t m_end_time;
  int32_t m_x;
  int32_t m_y;
  int32_t m_w;
  int32_t m_h;
  int32_t m_offset_x;  // the anchor relative to the cell's top-left
  int32_t m_offset_y;
};

inline constexpr uint64_t kMaxAnimeEntries = 65536;
inline constexpr int64_t kMaxAnimeCells = 1000000;

class COrvexAnime {
 public:
  COrvexAnime() = default;
  virtual ~COrvexAnime();
  COrvexAnime(const COrvexAnime&) = delete;
  COrvexAnime& operator=(const COrvexAnime&) = delete;

  // Reads a definition for an image of that size. 0 for a null stream,
  // image or allocator, a wrong magic or version, no rows or columns, a
  // short read, more than 65,536 entries or 1,000,000 cells, a negative
  // count, an entry outside the cell table or off a cell boundary, a
  // non-finite value or a converted value beyond 2^30. `stream_size`, when
  // not negative, is the bytes the stream holds. What a failure allocated
  // stays until Free.
  int Load(hvgl::IInputStream* stream, const COrvexSurface* image, hvgl::IMemoryAllocator* allocator,
           int64_t stream_size = -1);
  void Free();
  // The cell of entry (row, column) at time t: t is taken modulo the
  // entry's length when looping (0 for length 0); the first cell ending at
  // or after t; null beyond the length without looping, for an empty entry
  // or a row or column out of range.
  const AnimeCell* FindCell(uint32_t row, uint32_t column, int32_t t, bool loop) const;

  uint32_t m_rows = 0;
  uint32_t m_columns = 0;
  AimgEntry* m_p_entries = nullptr;
  AimgCell* m_p_file_cells = nullptr;
  AnimeCell* m_p_cells = nullptr;
  int32_t m_cell_base_offset = 0;
  uint32_t m_cell_count = 0;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
};

inline constexpr int kUnitSlotCount = 48;
inline constexpr int kUnitSetCount = 6;
inline constexpr int kUnitSheetResource = 9;  // + set
inline constexpr int kMaxUnitSheetSide = 4096;

// The definition resource of unit set 0..5.
int UnitAnimeResource(int set);
// The tint colour (0x00RRGGBB) of slot 0..47.
uint32_t UnitSlotColour(int slot);

class COrvexAnimeManager {
 public:
  COrvexAnimeManager() = default;
  // Clears the tables without freeing them.
  virtual ~COrvexAnimeManager();
  COrvexAnimeManager(const COrvexAnimeManager&) = delete;
  COrvexAnimeManager& operator=(const COrvexAnimeManager&) = delete;

  // Makes the unit images and definitions from the allocator; images of
  // colour 1 or 3 and sets 3 and 4 only with their flags. 0 when called
  // twice without a release or when any resource is missing or refused.
  int LoadUnitAnimes(hvgl::IMemoryAllocator* allocator, int colour1, int colour3, int set3, int set4);
  void ReleaseUnitAnimes();

  COrvexSurface** m_p_images = nullptr;
  COrvexAnime* m_p_animes = nullptr;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;
  void* m_p_reserved[4] = {};
};

// Scales the source into the target by nearest sampling and recolours its
// key pixels (b0 > 95, b1 <= 128, b2 > 95 in memory order): c x e / L per
// colour byte, with e the pixel's level and L the brightest key's; alpha
// and other pixels are copied.
void TintKeyColourImage(COrvexSurface* target, int target_w, int target_h, const COrvexSurface* source,
                        IntSize source_size, uint32_t colour);

// A unit sheet (i32 width, i32 height, pixels) into a new surface from the
// allocator: 1 <= sides <= 4096 and every pixel present, else null.
COrvexSurface* ReadUnitSheet(hvgl::IInputStream* stream, hvgl::IMemoryAllocator* allocator, int64_t stream_size = -1);
