// The battle-map writer: the battle-state resources of a map (facing table,
// inverse grid, part file, height file, mesh layers, terrain file and, with
// regiongen, the region table) from a layout of named areas, at the ids
// that battle::MapResources gives for the map number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace battle_tools {

// A rectangle of one terrain kind, in cell coordinates (inclusive).
struct Area {
  std::string name;
  uint8_t kind;
  int32_t x0, y0, x1, y1;
};

// A field object by its origin cell; gates are upright (orientation 0, in
// a wall running along y) or lying (orientation 2, in a wall along x).
struct ObjectPlace {
  std::string name;
  int32_t x, y;
  bool lying = false;
};

struct MapLayout {
  std::string name;
  uint8_t base_kind = 4;                  // plain ground
  std::vector<Area> areas;                // painted in order over the base
  std::vector<ObjectPlace> headquarters;  // file order (kinds 1/2 painted under them)
  std::vector<ObjectPlace> forts;         // kind 3
  std::vector<ObjectPlace> gates;         // kind 11
  // Extra part records (kind, cell) written after the objects.
  std::vector<std::pair<int32_t, ObjectPlace>> extra_parts;
  bool terrain_1002 = false;  // write the old terrain version (kinds recoded by the loader)
};

// The layouts of the sample maps (45, 46, 47) and of the normal
// battlefield 14, by map number; null for others.
const MapLayout* FindLayout(int32_t map);
std::vector<int32_t> LayoutMaps();

// The kind of every cell [column][row] (0..255) of a layout.
std::vector<uint8_t> PaintKinds(const MapLayout& layout);

// Headquarters of side 0 in file order: the one drawn lower (greater row),
// the first on a tie; reversed on map 36.
int SideZeroHeadquarters(const MapLayout& layout, int32_t map);

// Resource id -> bytes of the map's battle-state resources (the facing
// table at 50 included). Region table included.
std::map<uint32_t, std::string> WriteMapResources(int32_t map, const MapLayout& layout);

// The part records in file order: (part kind, object place); headquarters
// two parts each, forts three, gates three, then the extra parts.
std::vector<std::pair<int32_t, ObjectPlace>> PartPlaces(const MapLayout& layout);
// The square size in cells of a part of that kind (its picture is 12 x
// that wide and 21/2 x that high at zoom 0).
int32_t PartCells(int32_t kind);

// Single files, for tests that bend them.
std::string TerrainFile(const MapLayout& layout);
std::string MeshFile(int layer);
std::string HeightFile(const MapLayout& layout);
std::string InverseGridFile();
std::string PartFile(const MapLayout& layout);
// Stages 1..30: side 0 faces up (index 6), side 1 down (index 2).
std::string FacingTable();

}  // namespace battle_tools
