/*
 * Loads a battle map's four tables (mesh, heights, inverse grid, terrain) from resources into
 * fixed arrays, and converts between field coordinates, image pixels and heights with them.
 * LoadMap sends each table through ReloadTable, which keeps one bit per table in m_bad_tables
 * until that table has loaded in full. ReuseTables relies on those bits to take the same map again
 * without reading. The loaders share one byte buffer, so each must finish with its bytes before
 * the next read. Project reads the mesh, heights and attributes, and ImageToField the inverse
 * grid.
 */
#include "battle/field/battle_map_tables.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "battle/field/map_resources.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "platform/memory.h"

namespace battle {

namespace {

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

void BadMapData(int32_t map, const char* what) {
  char line[160];
  std::snprintf(line, sizeof(line), "bad map data %d: %s\n", map, what);
  g_err_log.Write(line);
}

}  // namespace

// Maps a kind of a "1002" terrain file to the numbering used in memory. It must run exactly once
// per word, because results are themselves inputs: 0 becomes 4, and a second pass would turn that
// 4 into 6. Several kinds share a result, so the step cannot be undone. Kinds above 17 pass
// unchanged.
uint8_t RecodeTerrainKind1002(uint8_t kind) {
  switch (kind) {
    case 0:
    case 2:
    case 5:
      return 4;
    case 3:
    case 4:
      return 6;
    case 6:
    case 7:
      return 0;
    case 8:
    case 10:
    case 13:
      return 7;
    case 12:
    case 14:
      return 16;
    case 15:
      return 19;
    case 16:
      return 11;
    case 1:
    case 9:
    case 11:
    case 17:
      return 8;
    default:
      return kind;
  }
}

// The world is built at start-up, long before a map loads: the tables'
// untouched pages are handed back rather than written, so they cost neither
// the writes nor resident memory until a battle fills them.
CBtlMap::CBtlMap() {
  platform::ClearMemory(mesh, sizeof(mesh));
  platform::ClearMemory(heights, sizeof(heights));
  platform::ClearMemory(attributes, sizeof(attributes));
  platform::ClearMemory(elevations, sizeof(elevations));
  platform::ClearMemory(inverse, sizeof(inverse));
}

// Reads a whole resource into m_table_bytes, which is kept and only grown between calls. The span
// points into that buffer and holds only until the next ReadTable. False means a negative id, a
// failed open or a size above the limit; a short read still answers true, with a shorter span.
bool CBtlMap::ReadTable(int id, std::span<const uint8_t>* out) {
  *out = {};
  CResManFileInputStream stream;
  if (id < 0 || !stream.OpenResource(id)) return false;
  const uint64_t size = stream.view().GetSize();
  // The 64 MiB limit also keeps the narrowing to 32 bits below from losing anything.
  if (size > (64u << 20)) return false;
  if (size > m_table_capacity) {
    m_table_bytes = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(size));
    m_table_capacity = static_cast<size_t>(size);
  }
  // The span gets the count actually read, not the resource's size, so the loaders' length checks
  // catch a short read.
  const uint32_t got = size == 0 ? 0 : stream.ReadBytes(m_table_bytes.get(), 0, static_cast<uint32_t>(size), false);
  stream.Close();
  *out = {m_table_bytes.get(), got};
  return true;
}

int CBtlMap::LoadMap(hvgl::IMemoryAllocator* allocator, int32_t map, int /*build_flag*/) {
  m_zoom = 0;
  m_mapNumber = map;
  m_allocator = allocator;
  m_tables_map = map;
  // Every table is marked bad before the first read, so a load that stops halfway leaves the
  // failed table and those after it marked, and TablesWhole refuses the map.
  m_bad_tables = kAllTables;
  // The tables below are written whole when a map loads (the mesh up to the
  // map's size; the sample maps fill it): their pages are committed in one
  // request, not one fault a page.
  platform::PrefaultMemory(
      mesh, reinterpret_cast<const uint8_t*>(inverse + kInverseColumns) - reinterpret_cast<const uint8_t*>(mesh));
  for (const Table table : {Table::kMesh, Table::kHeight, Table::kInverseGrid, Table::kTerrain}) {
    if (ReloadTable(table) == 0) return 0;
  }
  return 1;
}

// Loads one table again for the map last given to LoadMap. Its bit is set before the load and
// cleared only on success, since a loader may fail after overwriting part of its array. Returns 0
// when the load fails or no map was ever given.
int CBtlMap::ReloadTable(Table table) {
  const uint32_t bit = 1u << static_cast<int>(table);
  m_bad_tables |= bit;
  if (m_tables_map < 0) return 0;
  const int ok = table == Table::kMesh          ? LoadMesh(m_tables_map)
                 : table == Table::kHeight      ? LoadHeights(m_tables_map)
                 : table == Table::kInverseGrid ? LoadInverseGrid(m_tables_map)
                                                : LoadTerrain(m_tables_map);
  if (ok != 0) m_bad_tables &= ~bit;
  return ok;
}

// Compares with m_tables_map, not m_mapNumber, because ReleaseMap resets only the latter while the
// arrays keep their contents.
bool CBtlMap::TablesWhole(int32_t map) const { return map >= 0 && m_tables_map == map && m_bad_tables == 0; }

// Sets the same zoom, map number and allocator as LoadMap but reads nothing. On 0 no field has
// changed, and the caller has to load the map.
int CBtlMap::ReuseTables(hvgl::IMemoryAllocator* allocator, int32_t map) {
  if (!TablesWhole(map)) return 0;
  m_zoom = 0;
  m_mapNumber = map;
  m_allocator = allocator;
  return 1;
}

int CBtlMap::LoadMesh(int32_t map) {
  const MapResourceIds ids = MapResources(map);
  std::span<const uint8_t> b;
  uint32_t w = 0;
  uint32_t h = 0;
  for (int layer = 0; layer < 3; ++layer) {
    if (!ReadTable(ids.mesh[layer], &b)) return 0;
    if (b.size() < 8) return BadMapData(map, "mesh header"), 0;
    w = byte_order::LoadLe32(b.data() + 0);
    h = byte_order::LoadLe32(b.data() + 4);
    // Both sizes are bounded before they are multiplied, so the length check cannot overflow and
    // the copy stays inside one layer's array.
    if (w > kMeshSize || h > kMeshSize) return BadMapData(map, "mesh size"), 0;
    if (b.size() < 8 + static_cast<size_t>(w) * h * 8) return BadMapData(map, "mesh short"), 0;
    // Column-major W columns of H rows, in file order into 257 rows per
    // column: the file's points are the layer's first W x H points as they
    // lie in memory, which a little-endian host copies whole.
    if constexpr (std::endian::native == std::endian::little) {
      static_assert(sizeof(MeshPoint) == 8);
      std::memcpy(&mesh[layer][0][0][0], b.data() + 8, static_cast<size_t>(w) * h * 8);
    } else {
      for (uint32_t i = 0; i < w * h; ++i) {
        // Point 300 of the file lands in column 1, row 43, as 300 = 257 + 43; this matches the
        // whole copy above.
        const uint32_t col = i / kMeshSize;
        const uint32_t row = i % kMeshSize;
        mesh[layer][0][col][row] = {static_cast<int32_t>(byte_order::LoadLe32(b.data() + 8 + i * 8)),
                                    static_cast<int32_t>(byte_order::LoadLe32(b.data() + 12 + i * 8))};
      }
    }
  }
  // Zoom 1 is derived from zoom 0 and not stored in the file: both axes shrink by 0.625 (1920 /
  // 3072 and 1680 / 2688), truncated toward zero, so 100 becomes 62. The products are taken in 64
  // bits because a coordinate times 1920 can exceed 32.
  for (int layer = 0; layer < 3; ++layer) {
    for (uint32_t c = 0; c < w; ++c) {
      for (uint32_t r = 0; r < h; ++r) {
        const MeshPoint p = mesh[layer][0][c][r];
        mesh[layer][1][c][r] = {static_cast<int32_t>(static_cast<int64_t>(p.x) * 1920 / 3072),
                                static_cast<int32_t>(static_cast<int64_t>(p.y) * 1680 / 2688)};
      }
    }
  }
  return 1;
}

// Heights are indexed [row][column], the reverse of the mesh and attributes. The first 8 bytes are
// skipped unread, and the file must hold all 256 x 256 values after them.
int CBtlMap::LoadHeights(int32_t map) {
  std::span<const uint8_t> b;
  if (!ReadTable(MapResources(map).height, &b)) return 0;
  if (b.size() < 8 + 256 * 256 * 4) return BadMapData(map, "height short"), 0;
  // Row-major as in memory: a little-endian host copies them whole.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(heights, b.data() + 8, sizeof(heights));
  } else {
    for (int r = 0; r < 256; ++r) {
      for (int c = 0; c < 256; ++c)
        heights[r][c] = static_cast<int32_t>(byte_order::LoadLe32(b.data() + 8 + (r * 256 + c) * 4));
    }
  }
  return 1;
}

int CBtlMap::LoadInverseGrid(int32_t map) {
  std::span<const uint8_t> b;
  if (!ReadTable(MapResources(map).inverse_grid, &b)) return 0;
  if (b.size() < 16 || std::memcmp(b.data(), "OVXF", 4) != 0) return BadMapData(map, "inverse grid magic"), 0;
  // The full table must be present, as the copy below always takes all of it.
  if (b.size() < 16 + static_cast<size_t>(kInverseColumns) * kInverseRows * 4) {
    return BadMapData(map, "inverse grid short"), 0;
  }
  // Column-major as in memory: a little-endian host copies them whole.
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(sizeof(InversePoint) == 4 && sizeof(inverse) == size_t{kInverseColumns} * kInverseRows * 4);
    std::memcpy(inverse, b.data() + 16, sizeof(inverse));
  } else {
    for (int c = 0; c < kInverseColumns; ++c) {
      for (int r = 0; r < kInverseRows; ++r) {
        const size_t off = 16 + (static_cast<size_t>(c) * kInverseRows + r) * 4;
        inverse[c][r] = {byte_order::LoadLeI16(b.data() + off), byte_order::LoadLeI16(b.data() + off + 2)};
      }
    }
  }
  return 1;
}

// The file holds a 16-byte header, an elevation block of fixed size, two cell counts and then the
// cell words. The header's two sizes say how much of the elevation block is used, not how long it
// is, so the cell counts lie at a fixed offset. All sizes are checked before either array is
// touched.
int CBtlMap::LoadTerrain(int32_t map) {
  std::span<const uint8_t> b;
  if (!ReadTable(MapResources(map).terrain, &b)) return 0;
  if (b.size() < 16 || std::memcmp(b.data(), "OVXF", 4) != 0) return BadMapData(map, "terrain magic"), 0;
  const bool v1002 = std::memcmp(b.data() + 4, "1002", 4) == 0;
  if (!v1002 && std::memcmp(b.data() + 4, "2002", 4) != 0) return BadMapData(map, "terrain version"), 0;
  const uint32_t a = byte_order::LoadLe32(b.data() + 8);
  const uint32_t bb = byte_order::LoadLe32(b.data() + 12);
  if (a > kMeshSize || bb > kMeshSize) return BadMapData(map, "elevation size"), 0;
  constexpr size_t kElevBytes = kMeshSize * kMeshSize * 4;
  if (b.size() < 16 + kElevBytes + 8) return BadMapData(map, "terrain short"), 0;
  const uint32_t cc = byte_order::LoadLe32(b.data() + 16 + kElevBytes);
  const uint32_t dd = byte_order::LoadLe32(b.data() + 20 + kElevBytes);
  if (cc > 256 || dd > 256) return BadMapData(map, "cell table size"), 0;
  const size_t words_at = 24 + kElevBytes;
  if (b.size() < words_at + static_cast<size_t>(cc) * dd * 4) return BadMapData(map, "terrain short"), 0;
  // Clearing first leaves 0, not the previous map's values, in elevations outside the file's used
  // size.
  std::memset(elevations, 0, sizeof(elevations));
  for (uint32_t x = 0; x < a; ++x) {
    // A column's words at once (a little-endian host copies them whole).
    uint32_t column[kMeshSize];
    // Columns are kMeshSize words apart in the file even when only `bb` of them are used.
    const uint8_t* from = b.data() + 16 + static_cast<size_t>(x) * kMeshSize * 4;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(column, from, size_t{bb} * 4);
    } else {
      for (uint32_t y = 0; y < bb; ++y) column[y] = byte_order::LoadLe32(from + size_t{y} * 4);
    }
    int32_t* out = &elevations[static_cast<size_t>(x) * kMeshSize];
    for (uint32_t y = 0; y < bb; ++y) {
      float f;
      std::memcpy(&f, &column[y], 4);
      // Converting a float outside the int32 range is undefined, so such values, NaN and
      // infinities fail the load. -2147483904 is the next float below -2147483648, which itself is
      // still accepted. Columns already written stay, and the table's bad bit remains set.
      if (!std::isfinite(f) || f <= -2147483904.0f || f >= 2147483648.0f) {
        return BadMapData(map, "elevation out of range"), 0;
      }
      out[y] = static_cast<int32_t>(f);
    }
  }
  std::memset(attributes, 0, sizeof(attributes));
  for (uint32_t c = 0; c < cc; ++c) {
    uint32_t* row = attributes[c];
    // Unlike the elevations, cell words are packed: a column starts every `dd` words, not every
    // 256.
    const uint8_t* from = b.data() + words_at + static_cast<size_t>(c) * dd * 4;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(row, from, size_t{dd} * 4);
    } else {
      for (uint32_t r = 0; r < dd; ++r) row[r] = byte_order::LoadLe32(from + size_t{r} * 4);
    }
    if (!v1002) continue;
    for (uint32_t r = 0; r < dd; ++r) {
      // Only bits 16..23 hold the kind and the other bits are kept: 0x10050003 has kind 5, which
      // becomes 4, giving 0x10040003.
      const uint8_t kind = RecodeTerrainKind1002(static_cast<uint8_t>(row[r] >> 16));
      row[r] = (row[r] & 0xFF00FFFFu) | (static_cast<uint32_t>(kind) << 16);
    }
  }
  return 1;
}

// Only the map number is dropped. The arrays and their bookkeeping stay, so ReuseTables can take
// the same map again.
void CBtlMap::ReleaseMap() { m_mapNumber = -1; }

// Projects a field point onto the image of one zoom and layer, and gives its height. The field is
// cut into cells of 50 units, each made of two triangles, and the result is interpolated inside
// the triangle holding the point. Arguments out of range are clamped, not refused. Either output
// may be null and is then skipped.
void CBtlMap::Project(int zoom, int layer, int32_t x, int32_t y, MeshPoint* out, int32_t* height) const {
  zoom = Clamp(zoom, 0, 1);
  layer = Clamp(layer, 0, 2);
  x = Clamp(x, 0, kFieldExtent);
  y = Clamp(y, 0, kFieldExtent);
  const int32_t cx = x / 50;
  const int32_t cy = y / 50;
  const int32_t fx = x - 50 * cx;
  const int32_t fy = y - 50 * cy;
  // On the far edges both triangles give the same point: no word is read.
  const bool split = cx < 256 && cy < 256 && (attributes[cx][cy] & 0x10000000u) != 0;
  int32_t bx, by, ax, ay, qx, qy, u, v;  // B, A, C corners and weights
  // Bit 0x10000000 of the cell's word picks the diagonal. In all four cases B is the right-angled
  // corner, A its neighbour along x and C its neighbour along y, while u and v are the distances
  // from B along x and y. Without the bit, the point (120, 60) lies in cell (2, 1) with fx 20 and
  // fy 10, so B is (3, 1), A (2, 1), C (3, 2), u 30 and v 10.
  if (split) {
    if (fx + fy < 50) {
      bx = cx, by = cy, ax = cx + 1, ay = cy, qx = cx, qy = cy + 1, u = fx, v = fy;
    } else {
      bx = cx + 1, by = cy + 1, ax = cx, ay = cy + 1, qx = cx + 1, qy = cy, u = 50 - fx, v = 50 - fy;
    }
  } else if (fx < fy) {
    bx = cx, by = cy + 1, ax = cx + 1, ay = cy + 1, qx = cx, qy = cy, u = fx, v = 50 - fy;
  } else {
    bx = cx + 1, by = cy, ax = cx, ay = cy, qx = cx + 1, qy = cy + 1, u = 50 - fx, v = fy;
  }
  // On a far edge the cell index is already 256, so its +1 neighbour would lie past the mesh.
  bx = Clamp(bx, 0, 256), by = Clamp(by, 0, 256), ax = Clamp(ax, 0, 256), ay = Clamp(ay, 0, 256);
  qx = Clamp(qx, 0, 256), qy = Clamp(qy, 0, 256);
  // Adds 25 before dividing by 50 to round to the nearest for sums not below zero. With u 30, v 10
  // and corners B 100, A 111, C 100, the sum is 330 + 0 + 5000 + 25 = 5355, giving 107 for 106.6.
  auto mix = [u, v](int64_t pb, int64_t pa, int64_t pc) {
    return static_cast<int32_t>(((pa - pb) * u + (pc - pb) * v + 50 * pb + 25) / 50);
  };
  if (out != nullptr) {
    const MeshPoint& pb = mesh[layer][zoom][bx][by];
    const MeshPoint& pa = mesh[layer][zoom][ax][ay];
    const MeshPoint& pc = mesh[layer][zoom][qx][qy];
    out->x = mix(pb.x, pa.x, pc.x);
    out->y = mix(pb.y, pa.y, pc.y);
  }
  if (height != nullptr) {
    // There are 257 mesh points but 256 heights a side, so corner 256 takes the height of 255.
    auto hat = [this](int32_t col, int32_t row) { return heights[Clamp(row, 0, 255)][Clamp(col, 0, 255)]; };
    *height = mix(hat(bx, by), hat(ax, ay), hat(qx, qy));
  }
}

void CBtlMap::ProjectToImage(MeshPoint* out, int zoom, int layer, int32_t x, int32_t y) const {
  Project(zoom, layer, x, y, out, nullptr);
}

void CBtlMap::ProjectWithHeight(MeshPoint point, int zoom, int layer, MeshPoint* out, int32_t* height) const {
  Project(zoom, layer, point.x, point.y, out, height);
}

// Finds the field point by table lookup, without interpolation. The pixel is scaled to the 3072 x
// 2688 image and divided into squares of 8, so all pixels of a square give the same point. In an
// image 1920 wide, x 100 scales to 160 and falls in column 20. Pixels outside the image take the
// nearest edge entry.
void CBtlMap::ImageToField(MeshPoint pixel, int zoom, MeshPoint* out) const {
  const int64_t w = GetImageWidth(zoom);
  const int64_t h = GetImageHeight(zoom);
  const int64_t col = (pixel.x * int64_t{3072} / w) / 8;
  const int64_t row = (pixel.y * int64_t{2688} / h) / 8;
  const InversePoint& p = inverse[col < 0 ? 0 : (col > 383 ? 383 : col)][row < 0 ? 0 : (row > 335 ? 335 : row)];
  out->x = p.x;
  out->y = p.y;
}

// Asks for the current world on each call, so a pointer kept by a caller does not follow a change
// of world.
CBtlMap* BattleMap() { return &CurrentWorld()->map(); }

int32_t GetCellLayer(int32_t cx, int32_t cy) { return TerrainGrid()->GetCell({cx, cy})->m_draw_level; }

}  // namespace battle
