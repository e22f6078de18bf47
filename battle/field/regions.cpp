// Regions and route distances: the per-map region table (anchors, the region
// of every cell, the region-to-region step table, area ids and gate-closure
// words) and the route questions over it.
#include <bit>
#include <cstdio>
#include <cstring>

#include "battle/field/field_objects.h"
#include "battle/field/map_resources.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"

namespace battle {

void CBtlTerrainGrid::LoadRegionTables() {
  const int32_t map = CurrentWorld()->state().m_map_no;
  const int id = MapResources(map).region;
  char line[96];
  CResManFileInputStream stream;
  // An archive entry without bytes is how a resource is absent.
  if (id < 0 || !stream.OpenResource(id) || stream.view().GetSize() == 0) {
    std::snprintf(line, sizeof(line), "region table %d missing\n", id);
    g_err_log.Write(line);
    return;
  }
  // The closure words are little-endian: such a host reads them in place.
  constexpr bool little_endian = std::endian::native == std::endian::little;
  struct Block {
    void* dst;
    uint32_t size;
  };
  const Block blocks[] = {{region_anchors, sizeof(region_anchors)},
                          {cell_regions, sizeof(cell_regions)},
                          {region_steps, sizeof(region_steps)},
                          {area_ids, sizeof(area_ids)},
                          {little_endian ? gate_closure : nullptr, sizeof(gate_closure)}};
  static_assert(sizeof(region_anchors) + sizeof(cell_regions) + sizeof(region_steps) + sizeof(area_ids) +
                    sizeof(gate_closure) ==
                kRegionResourceSize);
  uint8_t closure_bytes[little_endian ? 1 : sizeof(gate_closure)];
  bool whole = true;
  for (const Block& b : blocks) {
    void* dst = b.dst != nullptr ? b.dst : closure_bytes;
    if (stream.ReadBytes(dst, 0, b.size, false) != b.size) {
      whole = false;
      break;
    }
  }
  stream.Close();
  if (!whole) {
    // A short table would leave the blocks half from this map: keep the
    // state of a missing table instead.
    ClearRegionTables(true);
    std::snprintf(line, sizeof(line), "region table %d short\n", id);
    g_err_log.Write(line);
    return;
  }
  if constexpr (!little_endian) {
    for (int i = 0; i < kGridCellCount; ++i) gate_closure[i] = byte_order::LoadLe16(closure_bytes + 2 * i);
  }
}

void CBtlTerrainGrid::BuildRegionAnchors() {
  for (int r = 0; r < kRegionCount; ++r) {
    const uint8_t x = region_anchors[r][0];
    const uint8_t y = region_anchors[r][1];
    anchor_cells[r] = (x < 0x80 && y < 0x80) ? CellAtGrid(x, y) : nullptr;
  }
}

void CBtlTerrainGrid::ApplyGateClosure() {
  const CBtlObjManager* objects = ObjManager();
  uint32_t g = 0;
  for (int i = 0; objects != nullptr && i < objects->m_gateCount && i < kGateSlots; ++i) {
    const CBtlObjDoor* gate = objects->gates[i];
    if (gate != nullptr && gate->m_durability == 0) g |= 1u << i;
  }
  // The closure bit shifted onto the exposed flag: no branch a cell.
  static_assert(CELLF_EXPOSED == 1u << 24);
  for (int i = 0; i < kGridCellCount; ++i) {
    cells[i].m_flags |= ((static_cast<uint32_t>(gate_closure[i]) >> g) & 1u) << 24;
  }
}

int CBtlTerrainGrid::RegionOfCellIndex(int index) const {
  // Rows and columns are 0..31; the masks keep a corrupt table inside the
  // step table.
  return (cell_regions[index][0] & 31) * 32 + (cell_regions[index][1] & 31);
}

uint8_t CBtlTerrainGrid::LookupRegionSteps(CellPos a, CellPos b) const {
  const int ia = ClampGridIndex(a.x) * 128 + ClampGridIndex(a.y);
  const int ib = ClampGridIndex(b.x) * 128 + ClampGridIndex(b.y);
  return region_steps[RegionOfCellIndex(ia)][RegionOfCellIndex(ib)];
}

uint8_t GetRouteSteps(FieldPos a, FieldPos b) {
  return TerrainGrid()->LookupRegionSteps(PosToGridPos(a), PosToGridPos(b));
}

int32_t GetRouteDistance(FieldPos a, FieldPos b) { return GetRouteSteps(a, b) * kRouteStepDistance; }

int32_t GetCellRouteDistance(CellPos grid_a, CellPos grid_b) {
  return TerrainGrid()->LookupRegionSteps(grid_a, grid_b) * kRouteStepDistance;
}

}  // namespace battle
