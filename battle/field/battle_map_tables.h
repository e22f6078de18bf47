// The battle map's tables, loaded without pictures: the projection mesh
// (three height layers, two zoom levels), the height table, the cell
// attribute words, the elevations and the inverse lookup grid; and the
// projection between field points (map units) and map picture pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

struct MeshPoint {
  int32_t x;
  int32_t y;
};

struct InversePoint {
  int16_t x;
  int16_t y;
};

inline constexpr int kMeshSize = 257;
inline constexpr int kInverseColumns = 384;
inline constexpr int kInverseRows = 336;
inline constexpr int32_t kFieldExtent = 12800;  // map units

class CBtlMap {
 public:
  CBtlMap();
  CBtlMap(const CBtlMap&) = delete;
  CBtlMap& operator=(const CBtlMap&) = delete;

  // Reads the three mesh layers, the height file, the inverse grid and the
  // terrain file of the map. Pictures (build flag 1) belong to the
  // presentation and are not read here. 1 on success; 0 on the first
  // missing or malformed resource ("bad map data %d: %s\n" for a header that
  // does not fit the tables, a short resource or a bad elevation).
  int LoadMap(hvgl::IMemoryAllocator* allocator, int32_t map, int build_flag);
  void ReleaseMap();

  // The tables as LoadMap reads them, one stage each (the mesh stage reads
  // all three layers).
  enum class Table { kMesh, kHeight, kInverseGrid, kTerrain };
  // Reads one table of the map LoadMap loaded last again from its resource,
  // as LoadMap reads it, and keeps the others as they stand: for a process
  // that opens one map many times with one resource changed between the
  // opens (the field's fuzz targets). 1 on success; 0 as LoadMap fails,
  // and the tables are not whole until that table reads again.
  int ReloadTable(Table table);
  // Every table of `map` read and none failed since (LoadMap, ReloadTable);
  // ReleaseMap leaves them so.
  bool TablesWhole(int32_t map) const;
  // Takes the tables as they stand for a battle on `map`, as LoadMap would
  // after reading them: 1 when they are whole for that map, else 0 and
  // nothing changes.
  int ReuseTables(hvgl::IMemoryAllocator* allocator, int32_t map);

  int32_t GetImageWidth(int zoom) const { return zoom == 0 ? 3072 : 1920; }
  int32_t GetImageHeight(int zoom) const { return zoom == 0 ? 2688 : 1680; }

  // Picture pixel of a field point (map units) through the mesh of a layer.
  void ProjectToImage(MeshPoint* out, int zoom, int layer, int32_t x, int32_t y) const;
  // The same pixel and the height interpolated on the same triangle.
  void ProjectWithHeight(MeshPoint point, int zoom, int layer, MeshPoint* out, int32_t* height) const;
  // Field point (map units) of a picture pixel, through the inverse grid.
  void ImageToField(MeshPoint pixel, int zoom, MeshPoint* out) const;

  int32_t m_zoom = 0;
  int32_t m_mapNumber = -1;
  hvgl::IMemoryAllocator* m_allocator = nullptr;

  MeshPoint mesh[3][2][kMeshSize][kMeshSize];  // [layer][zoom][column][row]
  int32_t heights[256][256];                   // [row][column]
  uint32_t attributes[256][256];               // [column][row]
  int32_t elevations[kMeshSize * kMeshSize];   // [x * 257 + y]
  InversePoint inverse[kInverseColumns][kInverseRows];

 private:
  // The resource's bytes into the table buffer, which is kept from table to
  // table and from map to map (the tables are of about one size): a load
  // neither clears nor faults in fresh pages for each table.
  bool ReadTable(int id, std::span<const uint8_t>* out);
  int LoadMesh(int32_t map);
  int LoadHeights(int32_t map);
  int LoadInverseGrid(int32_t map);
  int LoadTerrain(int32_t map);
  void Project(int zoom, int layer, int32_t x, int32_t y, MeshPoint* out, int32_t* height) const;

  std::unique_ptr<uint8_t[]> m_table_bytes;
  size_t m_table_capacity = 0;
  static constexpr uint32_t kAllTables = 0xF;
  int32_t m_tables_map = -1;           // the map LoadMap read last
  uint32_t m_bad_tables = kAllTables;  // a bit per Table not read whole
};

// The current world's map.
CBtlMap* BattleMap();

// Draw level (0..2) of the grid cell at cell coordinates (clamped).
int32_t GetCellLayer(int32_t cx, int32_t cy);

// The "1002" terrain kinds recoded to the "2002" kinds.
uint8_t RecodeTerrainKind1002(uint8_t kind);

}  // namespace battle
