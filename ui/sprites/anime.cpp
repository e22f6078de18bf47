/*
 * Turns animation definitions and unit sheets into data ready to draw. COrvexAnime reads one
 * definition, checks its counts and offsets against the cell table, then converts the cells'
 * fractions into pixels of one image; FindCell relies on those checks. COrvexAnimeManager first
 * tints and scales each wanted set's sheet into images, then loads one definition per image,
 * because the conversion needs the image's size. Both tables share the slot number 8 x set +
 * variant. A failed load keeps what it made, so ReleaseUnitAnimes must run before another try.
 */
#include "ui/sprites/anime.h"

#include <cmath>
#include <cstring>
#include <new>

#include "data/resources/resource_archives.h"
#include "data/resources/resource_cache.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_allocator.h"
#include "ui/sprites/sprite_kinds.h"

namespace {

constexpr hvgl::AllocTag kAnimeTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr double kMaxConverted = 1073741824.0;  // 2^30

// Indexed by set and not in numeric order: set 1 reads 24 and set 2 reads 23.
constexpr int kDefinitionResources[kUnitSetCount] = {22, 24, 23, 25, 26, 27};
constexpr uint32_t kColours[4] = {0x2080FF, 0x00C040, 0xFF4040, 0xC0C000};
constexpr uint32_t kLightColours[4] = {0x80C0FF, 0x60E080, 0xFF8080, 0xE0E000};

// A short read counts as failure, and a size of 0 succeeds without touching the stream.
bool ReadExactly(hvgl::IInputStream* stream, void* buffer, uint32_t size) {
  return size == 0 || stream->Read(static_cast<uint8_t*>(buffer), 0, size) == size;
}

// trunc(f x side + 0.5), the product in double; false beyond +-2^30 or
// for a non-finite value.
bool Convert(float f, float side, int32_t* out) {
  if (!std::isfinite(f)) return false;
  const double v = static_cast<double>(f) * static_cast<double>(side) + 0.5;
  // The range is tested while the value is still a double, since casting one that does not fit an
  // int32_t is undefined.
  if (!(v > -kMaxConverted && v < kMaxConverted)) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Stops at the first value refused, leaving the cell partly written. The pivot becomes an offset
// from the cell's corner: with W 256, u 0.25 and pivot u 0.375, x is 64 and the offset 32.
bool ConvertCell(const AimgCell& c, float W, float H, AnimeCell* out) {
  out->m_end_time = c.m_end_time;
  return Convert(c.m_u, W, &out->m_x) && Convert(c.m_v, H, &out->m_y) && Convert(c.m_w, W, &out->m_w) &&
         Convert(c.m_h, H, &out->m_h) && std::isfinite(c.m_pivot_u) && std::isfinite(c.m_pivot_v) &&
         Convert(c.m_pivot_u - c.m_u, W, &out->m_offset_x) && Convert(c.m_pivot_v - c.m_v, H, &out->m_offset_y);
}

// A key pixel's level is at least (96 + 0 + 96) / 3 = 64, so level 0 can stand for "no key found"
// in the tint.
bool IsKey(const uint8_t* p) { return p[0] > 95 && p[1] <= 128 && p[2] > 95; }
uint32_t Level(const uint8_t* p) { return (static_cast<uint32_t>(p[0]) + p[1] + p[2]) / 3u; }

}  // namespace

// ---- COrvexAnime ----

COrvexAnime::~COrvexAnime() { Free(); }

int COrvexAnime::Load(hvgl::IInputStream* stream, const COrvexSurface* image, hvgl::IMemoryAllocator* allocator,
                      int64_t stream_size) {
  if (stream == nullptr || allocator == nullptr || image == nullptr) return 0;
  m_p_allocator = allocator;
  char head[8];
  if (!ReadExactly(stream, head, 8) || std::memcmp(head, "AIMG0001", 8) != 0) return 0;
  uint32_t grid[2];
  if (!ReadExactly(stream, grid, 8) || grid[0] == 0 || grid[1] == 0) return 0;
  // Multiplied in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and pass the limit. The limit
  // also keeps the byte counts below inside an int.
  const uint64_t entries = static_cast<uint64_t>(grid[0]) * grid[1];
  if (entries > kMaxAnimeEntries) return 0;
  m_rows = grid[0];
  m_columns = grid[1];
  m_p_entries = static_cast<AimgEntry*>(allocator->Alloc(static_cast<int>(8 * entries), &kAnimeTag));
  if (m_p_entries == nullptr || !ReadExactly(stream, m_p_entries, static_cast<uint32_t>(8 * entries))) return 0;
  // The 16 bytes are the magic, the version and the two grid sizes; the cells start right after
  // the entries.
  m_cell_base_offset = static_cast<int32_t>(8 * entries + 16);
  int64_t total = 0;
  for (uint64_t i = 0; i < entries; ++i) {
    if (m_p_entries[i].m_cell_count < 0) return 0;
    total += m_p_entries[i].m_cell_count;
    if (total > kMaxAnimeCells) return 0;
  }
  // Every entry lies on a cell boundary inside the table.
  for (uint64_t i = 0; i < entries; ++i) {
    const AimgEntry& e = m_p_entries[i];
    // An empty entry's offset is not checked, so FindCell must return before using it.
    if (e.m_cell_count == 0) continue;
    const int64_t offset = static_cast<int64_t>(e.m_first_offset) - m_cell_base_offset;
    // With 6 entries the cells start at 8 x 6 + 16 = 64, so offset 120 is cell (120 - 64) / 28 =
    // 2; with a count of 3 the table needs at least 5 cells.
    if (offset < 0 || offset % 28 != 0 || offset / 28 + e.m_cell_count > total) return 0;
  }
  // Compares the promised size with the stream before the cell tables are allocated.
  if (stream_size >= 0 && stream_size < m_cell_base_offset + 28 * total) return 0;
  m_cell_count = static_cast<uint32_t>(total);
  if (total == 0) return 1;
  const int bytes = static_cast<int>(28 * total);
  m_p_file_cells = static_cast<AimgCell*>(allocator->Alloc(bytes, &kAnimeTag));
  if (m_p_file_cells == nullptr || !ReadExactly(stream, m_p_file_cells, static_cast<uint32_t>(bytes))) return 0;
  // The same byte count serves both tables, as a file cell and a converted cell are each seven
  // 4-byte values.
  m_p_cells = static_cast<AnimeCell*>(allocator->Alloc(bytes, &kAnimeTag));
  if (m_p_cells == nullptr) return 0;
  const auto W = static_cast<float>(image->m_width);
  const auto H = static_cast<float>(image->m_height);
  for (int64_t i = 0; i < total; ++i) {
    if (!ConvertCell(m_p_file_cells[i], W, H, &m_p_cells[i])) return 0;
  }
  return 1;
}

// Also cleans up after a Load that failed half way. The allocator is cleared last because the
// frees need it, and a second call finds nothing to free.
void COrvexAnime::Free() {
  if (m_p_allocator != nullptr) {
    if (m_p_entries != nullptr) m_p_allocator->Free(m_p_entries);
    if (m_p_file_cells != nullptr) m_p_allocator->Free(m_p_file_cells);
    if (m_p_cells != nullptr) m_p_allocator->Free(m_p_cells);
  }
  m_rows = 0;
  m_columns = 0;
  m_p_entries = nullptr;
  m_p_file_cells = nullptr;
  m_p_cells = nullptr;
  m_cell_base_offset = 0;
  m_cell_count = 0;
  m_p_allocator = nullptr;
}

const AnimeCell* COrvexAnime::FindCell(uint32_t row, uint32_t column, int32_t t, bool loop) const {
  if (m_p_entries == nullptr || m_p_cells == nullptr || row >= m_rows || column >= m_columns) return nullptr;
  const AimgEntry& e = m_p_entries[static_cast<size_t>(row) * m_columns + column];
  if (e.m_cell_count <= 0) return nullptr;
  const AnimeCell* cells = m_p_cells + (e.m_first_offset - m_cell_base_offset) / 28;
  // An entry's length is the end time of its last cell, so the cells are expected in ascending
  // time order.
  const int32_t length = cells[e.m_cell_count - 1].m_end_time;
  // Adding the length brings a negative time into range: with length 100, -30 becomes 70, and 100
  // becomes 0. The sum is made in 64 bits because it can pass the int32_t limit.
  if (loop) t = length > 0 ? static_cast<int32_t>(((static_cast<int64_t>(t) % length) + length) % length) : 0;
  for (int32_t i = 0; i < e.m_cell_count; ++i) {
    if (cells[i].m_end_time >= t) return &cells[i];
  }
  return nullptr;
}

// ---- unit images ----

int UnitAnimeResource(int set) { return set >= 0 && set < kUnitSetCount ? kDefinitionResources[set] : -1; }

// The low two bits pick the colour, so slots 5 and 13 both use index 1: slot 5 gets 0x00C040 and
// slot 13 the light 0x60E080.
uint32_t UnitSlotColour(int slot) {
  const int colour = slot & 3;
  return slot >= 8 && slot <= 14 ? kLightColours[colour] : kColours[colour];
}

void TintKeyColourImage(COrvexSurface* target, int target_w, int target_h, const COrvexSurface* source,
                        IntSize source_size, uint32_t colour) {
  if (target == nullptr || source == nullptr || target->m_pixels == nullptr || source->m_pixels == nullptr) return;
  if (target_w <= 0 || target_h <= 0 || target_w > target->m_width || target_h > target->m_height ||
      source_size.w <= 0 || source_size.h <= 0 || source_size.w > source->m_width || source_size.h > source->m_height) {
    return;
  }
  // Rounds down, so the last target pixel stays inside the source: scaling 100 wide to 75, column
  // 74 reads 74 x 100 / 75 = 98. The pitch counts pixels, not bytes.
  auto sample = [&](int j, int i) {
    const int sx = static_cast<int>(static_cast<int64_t>(j) * source_size.w / target_w);
    const int sy = static_cast<int>(static_cast<int64_t>(i) * source_size.h / target_h);
    return reinterpret_cast<const uint8_t*>(source->m_pixels + static_cast<size_t>(sy) * source->m_pitch + sx);
  };
  // The first pass looks only at pixels that will be drawn, so the brightest key in the result
  // gets the full tint even if the scaling skips a brighter one.
  uint32_t brightest = 0;
  for (int i = 0; i < target_h; ++i) {
    for (int j = 0; j < target_w; ++j) {
      const uint8_t* p = sample(j, i);
      if (IsKey(p) && Level(p) > brightest) brightest = Level(p);
    }
  }
  if (brightest == 0) brightest = 1;
  const uint32_t c[3] = {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
  target->MarkWritten();
  for (int i = 0; i < target_h; ++i) {
    auto* row = reinterpret_cast<uint8_t*>(target->m_pixels + static_cast<size_t>(i) * target->m_pitch);
    for (int j = 0; j < target_w; ++j) {
      const uint8_t* p = sample(j, i);
      uint8_t* out = row + 4 * j;
      if (!IsKey(p)) {
        std::memcpy(out, p, 4);
        continue;
      }
      const uint32_t e = Level(p);
      // No level exceeds the brightest, so the result fits a byte. Colour 0x2080FF at level 100 of
      // 200 gives the bytes 127, 64, 16, lowest colour byte first.
      for (int k = 0; k < 3; ++k) out[k] = static_cast<uint8_t>(c[k] * e / brightest);
      out[3] = p[3];
    }
  }
}

// The caller owns the returned surface and frees it with DeleteSurface. The sides are signed and
// checked before any size is computed from them.
COrvexSurface* ReadUnitSheet(hvgl::IInputStream* stream, hvgl::IMemoryAllocator* allocator, int64_t stream_size) {
  if (stream == nullptr || allocator == nullptr) return nullptr;
  int32_t size[2];
  if (!ReadExactly(stream, size, 8)) return nullptr;
  const int32_t w = size[0];
  const int32_t h = size[1];
  if (w < 1 || h < 1 || w > kMaxUnitSheetSide || h > kMaxUnitSheetSide) return nullptr;
  if (stream_size >= 0 && stream_size - 8 < static_cast<int64_t>(w) * h * 4) return nullptr;
  COrvexSurface* sheet = NewOwnSurface(allocator, {w, h});
  if (sheet == nullptr) return nullptr;
  sheet->MarkWritten();
  // Read row by row because the surface's pitch may differ from the sheet's width.
  for (int32_t y = 0; y < h; ++y) {
    if (!ReadExactly(stream, sheet->m_pixels + static_cast<size_t>(y) * sheet->m_pitch,
                     static_cast<uint32_t>(w) * 4u)) {
      DeleteSurface(sheet);
      return nullptr;
    }
  }
  return sheet;
}

// ---- COrvexAnimeManager ----

COrvexAnimeManager::~COrvexAnimeManager() {
  m_p_images = nullptr;
  m_p_animes = nullptr;
  m_p_allocator = nullptr;
}

int COrvexAnimeManager::LoadUnitAnimes(hvgl::IMemoryAllocator* allocator, int colour1, int colour3, int set3,
                                       int set4) {
  // The allocator doubles as the "in use" mark. It is set before the first allocation, so a failed
  // load also blocks the next one until ReleaseUnitAnimes.
  if (allocator == nullptr || m_p_allocator != nullptr) return 0;
  m_p_allocator = allocator;
  void* images = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface*)) * kUnitSlotCount, &kAnimeTag);
  if (images == nullptr) return 0;
  m_p_images = static_cast<COrvexSurface**>(images);
  // ReleaseUnitAnimes walks all 48 slots, so none may hold raw memory when a later step fails or a
  // slot is skipped.
  for (int i = 0; i < kUnitSlotCount; ++i) m_p_images[i] = nullptr;
  // Slot 29 is set 3, colour 1 (29 / 8 and 29 & 3), so it needs both set3 and colour1.
  auto wanted = [&](int slot) {
    const int set = slot / 8;
    const int colour = slot & 3;
    return !((set == 3 && set3 == 0) || (set == 4 && set4 == 0) || (colour == 1 && colour1 == 0) ||
             (colour == 3 && colour3 == 0));
  };
  for (int s = 0; s < kUnitSetCount; ++s) {
    if ((s == 3 && set3 == 0) || (s == 4 && set4 == 0)) continue;
    CArchiveInputStream stream;
    if (!stream.OpenResource(kUnitSheetResource + s)) return 0;
    COrvexSurface* sheet = ReadUnitSheet(&stream, allocator, stream.size());
    stream.Close();
    if (sheet == nullptr) return 0;
    for (int v = 0; v < 8; ++v) {
      const int slot = 8 * s + v;
      if (!wanted(slot)) continue;
      // Variants 4 to 7 repeat the four colours at three quarters of the size: a 100 x 60 sheet
      // gives 75 x 45. A side of 1 rounds down to 0, and the load fails below.
      const IntSize size =
          v >= 4 ? IntSize{sheet->m_width * 3 / 4, sheet->m_height * 3 / 4} : IntSize{sheet->m_width, sheet->m_height};
      COrvexSurface* image = size.w > 0 && size.h > 0 ? NewOwnSurface(allocator, size) : nullptr;
      if (image == nullptr) {
        DeleteSurface(sheet);
        return 0;
      }
      TintKeyColourImage(image, size.w, size.h, sheet, {sheet->m_width, sheet->m_height}, UnitSlotColour(slot));
      m_p_images[slot] = image;
    }
    DeleteSurface(sheet);
  }
  void* animes = allocator->Alloc(static_cast<int>(sizeof(COrvexAnime)) * kUnitSlotCount, &kAnimeTag);
  if (animes == nullptr) return 0;
  m_p_animes = static_cast<COrvexAnime*>(animes);
  // All 48 are constructed before any is loaded, because the release runs every destructor,
  // skipped slots included.
  for (int i = 0; i < kUnitSlotCount; ++i) new (&m_p_animes[i]) COrvexAnime();
  for (int slot = 0; slot < kUnitSlotCount; ++slot) {
    if (!wanted(slot)) continue;
    CResManFileInputStream stream;
    if (!stream.OpenResource(kDefinitionResources[slot / 8])) return 0;
    const int64_t size = stream.view().GetSize();
    // Slots of one set read the same resource but keep their own cells, as the pixel values depend
    // on the image's size.
    if (m_p_animes[slot].Load(&stream, m_p_images[slot], allocator, size) == 0) return 0;
  }
  return 1;
}

// Works after a full or a partial load. Each definition frees its own tables in its destructor, so
// the destructors run before their block is freed. Clearing the allocator at the end lets
// LoadUnitAnimes run again.
void COrvexAnimeManager::ReleaseUnitAnimes() {
  if (m_p_animes != nullptr) {
    for (int i = 0; i < kUnitSlotCount; ++i) m_p_animes[i].~COrvexAnime();
    m_p_allocator->Free(m_p_animes);
    m_p_animes = nullptr;
  }
  if (m_p_images != nullptr) {
    for (int i = 0; i < kUnitSlotCount; ++i) DeleteSurface(m_p_images[i]);
    m_p_allocator->Free(m_p_images);
    m_p_images = nullptr;
  }
  m_p_allocator = nullptr;
}
