/*
 * Hand-written map layouts become the binary resources of a battle map. A layout is a list of
 * rectangles and object places; PaintKinds flattens it into one grid of terrain kinds, from which
 * the terrain and height files are both derived, so their heights agree. The part file goes by the
 * object places, while the mesh and inverse grid depend on no layout: they share the scale of 12
 * by 10.5 pixels a cell that part positions use too. WriteMapResources gathers the files under the
 * resource numbers of a map, and FindLayout and LayoutMaps give access to the layouts.
 */
#include "tools/battle/mapgen.h"

#include <algorithm>
#include <cstring>

#include "battle/field/map_resources.h"
#include "battle/field/terrain_grid.h"
#include "tools/battle/regiongen.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle_tools {

namespace {

using mkdata::PutLe32;

void PutF32(std::string& out, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  PutLe32(out, bits);
}

void PutLe16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v));
  out.push_back(static_cast<char>(v >> 8));
}

// Raised ground of every height class, costly and restricted ground, in a
// row of 4 x 4 patches from (x, y) on, 6 cells apart.
void AddSampler(std::vector<Area>* areas, int32_t x, int32_t y) {
  static constexpr uint8_t kKinds[] = {9, 13, 14, 15, 16, 17, 21, 22, 27, 28, 29, 30, 10, 23, 24, 31, 6, 7};
  for (uint8_t kind : kKinds) {
    // Bounds are inclusive, so x + 3 makes a patch 4 cells wide, and the step of 6 leaves 2 cells
    // between patches. The eighteen kinds starting at x = 72 end at 177.
    areas->push_back({"sampler " + std::to_string(kind), kind, x, y, x + 3, y + 3});
    x += 6;
  }
}

// A barrier band along x at rows y (north) and y + 1 (south), impassable
// barrier (25) but for two fords: one crossed southward (entry north,
// exit south) and one crossed northward.
void AddRiver(std::vector<Area>* areas, int32_t y, int32_t south_ford, int32_t north_ford) {
  areas->push_back({"river", 25, 64, y, 191, y + 1});
  // The fords come after the band because PaintKinds lets later areas overwrite earlier ones. A
  // ford is 8 cells wide: 90 covers 90..97.
  areas->push_back({"ford south entry", 20, south_ford, y, south_ford + 7, y});
  areas->push_back({"ford south exit", 18, south_ford, y + 1, south_ford + 7, y + 1});
  areas->push_back({"ford north exit", 18, north_ford, y, north_ford + 7, y});
  areas->push_back({"ford north entry", 20, north_ford, y + 1, north_ford + 7, y + 1});
}

// Gates stand as the engine turns them: an upright gate (orientation 0/1,
// upright part kinds) closes a wall running along y, with kind-12 posts
// above and below it; a lying gate (orientation 2/3, lying part kinds) a
// wall running along x, with posts beside it.
void AddGatePosts(std::vector<Area>* areas, const ObjectPlace& g) {
  if (!g.lying) {
    // The gate fills rows y and y + 1, so the posts go to y - 1 and y + 2: a gate at y = 92 has
    // them at 91 and 94.
    areas->push_back({g.name + " post", 12, g.x, g.y - 1, g.x + 1, g.y - 1});
    areas->push_back({g.name + " post", 12, g.x, g.y + 2, g.x + 1, g.y + 2});
  } else {
    areas->push_back({g.name + " post", 12, g.x - 1, g.y, g.x - 1, g.y + 1});
    areas->push_back({g.name + " post", 12, g.x + 2, g.y, g.x + 2, g.y + 1});
  }
}

MapLayout OpenField() {
  MapLayout l;
  l.name = "open field with a river";
  AddRiver(&l.areas, 100, 90, 150);
  AddSampler(&l.areas, 72, 140);
  l.areas.push_back({"void", 0, 70, 60, 73, 63});
  l.areas.push_back({"rocks", 19, 176, 60, 181, 66});
  l.areas.push_back({"crag", 26, 70, 170, 74, 174});
  // List order counts: PaintKinds marks the first headquarters with kind 1 and the second with
  // kind 2, and SideZeroHeadquarters returns an index into this list.
  l.headquarters = {{"south camp", 124, 176}, {"north camp", 124, 68}};
  l.forts = {{"west fort", 80, 116}, {"east fort", 166, 116}, {"hill fort", 124, 124}};
  return l;
}

MapLayout Castle() {
  MapLayout l;
  l.name = "walled castle";
  // Walls two cells thick around x 100..159, y 66..113.
  l.areas.push_back({"north wall", 8, 100, 66, 159, 67});
  l.areas.push_back({"south wall", 8, 100, 112, 159, 113});
  l.areas.push_back({"west wall", 8, 100, 66, 101, 113});
  l.areas.push_back({"east wall", 8, 158, 66, 159, 113});
  l.gates = {
      {"south gate", 128, 112, true}, {"north gate", 128, 66, true}, {"west gate", 100, 88}, {"east gate", 158, 88}};
  // Posts must follow the walls in the list to replace wall cells; the south gate at x = 128 gets
  // them at 127 and 130.
  for (const ObjectPlace& g : l.gates) AddGatePosts(&l.areas, g);
  AddRiver(&l.areas, 130, 70, 124);
  AddSampler(&l.areas, 70, 176);
  l.areas.push_back({"moat corner", 25, 64, 120, 66, 129});
  l.headquarters = {{"keep", 126, 76}, {"siege camp", 126, 160}};
  l.forts = {{"inner fort", 108, 94}, {"west outpost", 76, 146}, {"east outpost", 170, 146}};
  return l;
}

MapLayout Valley() {
  MapLayout l;
  l.name = "valley with two gates";
  l.areas.push_back({"west cliffs", 19, 64, 64, 87, 191});
  l.areas.push_back({"east cliffs", 19, 168, 64, 191, 191});
  l.areas.push_back({"west scree", 26, 88, 64, 89, 80});
  l.areas.push_back({"west slope low", 16, 88, 81, 91, 191});
  l.areas.push_back({"west slope high", 17, 92, 81, 93, 191});
  l.areas.push_back({"east slope", 21, 162, 64, 165, 191});
  l.areas.push_back({"east shelf", 22, 166, 64, 167, 191});
  // Runs from cliff to cliff and comes after the slopes, so it replaces them on rows 120 and 121.
  l.areas.push_back({"valley wall", 8, 88, 120, 167, 121});
  l.gates = {{"west gate", 110, 120, true}, {"east gate", 144, 120, true}};
  for (const ObjectPlace& g : l.gates) AddGatePosts(&l.areas, g);
  l.areas.push_back({"terrace", 13, 100, 100, 105, 104});
  l.areas.push_back({"ridge", 27, 150, 135, 153, 139});
  l.areas.push_back({"knoll", 15, 130, 96, 133, 99});
  l.areas.push_back({"marsh", 31, 100, 150, 104, 153});
  l.areas.push_back({"bog", 10, 140, 160, 146, 163});
  l.headquarters = {{"north camp", 124, 70}, {"south camp", 124, 170}};
  l.forts = {{"north fort", 100, 86}, {"south fort", 148, 148}};
  return l;
}

// A normal battlefield (stage 14, whose gate 1 is the main gate): side
// 1's keep inside walls with a side gate in the west wall (gate 0) and the
// main gate in the south wall (gate 1); side 0's camp lower on the picture;
// three forts and, in the key-point records, two points outside the walls.
// The outer row and column of the walls by the gates are ramparts (27:
// passable, restricted), where the approach points of both gates fall.
MapLayout Keep() {
  MapLayout l;
  l.name = "keep with a main gate";
  // Walls two cells thick around x 100..155, y 72..117.
  l.areas.push_back({"north wall", 8, 100, 72, 155, 73});
  l.areas.push_back({"south wall", 8, 100, 116, 155, 117});
  l.areas.push_back({"west wall", 8, 100, 72, 101, 117});
  l.areas.push_back({"east wall", 8, 154, 72, 155, 117});
  // Being later than the walls, the ramparts turn just the outer column and row; the posts added
  // below are later still and take back (100, 91) and (100, 94).
  l.areas.push_back({"west rampart", 27, 100, 74, 100, 115});
  l.areas.push_back({"south rampart", 27, 102, 117, 153, 117});
  l.gates = {{"side gate", 100, 92}, {"main gate", 126, 116, true}};
  for (const ObjectPlace& g : l.gates) AddGatePosts(&l.areas, g);
  l.areas.push_back({"hill", 15, 84, 130, 89, 135});
  l.areas.push_back({"marsh", 31, 160, 130, 164, 133});
  l.headquarters = {{"keep", 124, 84}, {"siege camp", 124, 168}};
  l.forts = {{"west fort", 76, 96}, {"east fort", 168, 96}, {"field fort", 150, 146}};
  return l;
}

const std::map<int32_t, MapLayout>& Layouts() {
  // Built on the first call and not changed afterwards, so pointers into it stay valid. The key is
  // the map number, and LayoutMaps returns the keys in ascending order.
  static const std::map<int32_t, MapLayout> layouts = {{14, Keep()}, {45, OpenField()}, {46, Castle()}, {47, Valley()}};
  return layouts;
}

}  // namespace

const MapLayout* FindLayout(int32_t map) {
  const auto it = Layouts().find(map);
  return it == Layouts().end() ? nullptr : &it->second;
}

std::vector<int32_t> LayoutMaps() {
  std::vector<int32_t> maps;
  for (const auto& [map, layout] : Layouts()) maps.push_back(map);
  return maps;
}

std::vector<uint8_t> PaintKinds(const MapLayout& layout) {
  // The grid is column-major, x * 256 + y, and its readers must index it the same way. Paint order
  // decides overlaps: areas in list order, then forts, gates and headquarters, each over what was
  // there.
  std::vector<uint8_t> kinds(256 * 256, layout.base_kind);
  auto paint = [&kinds](uint8_t kind, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Bounds are inclusive and clamped, so an area reaching past the grid is cut and one lying
    // outside paints nothing.
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, 255); ++x) {
      for (int32_t y = std::max(y0, 0); y <= std::min(y1, 255); ++y) kinds[x * 256 + y] = kind;
    }
  };
  for (const Area& a : layout.areas) paint(a.kind, a.x0, a.y0, a.x1, a.y1);
  for (size_t i = 0; i < layout.forts.size(); ++i) {
    const ObjectPlace& f = layout.forts[i];
    // 6 x 6 cells, as PartCells gives for fort parts; gates are 2 x 2 and headquarters 8 x 8. The
    // sizes here and there have to change together.
    paint(3, f.x, f.y, f.x + 5, f.y + 5);
  }
  for (const ObjectPlace& g : layout.gates) paint(11, g.x, g.y, g.x + 1, g.y + 1);
  for (size_t i = 0; i < layout.headquarters.size(); ++i) {
    const ObjectPlace& h = layout.headquarters[i];
    paint(static_cast<uint8_t>(i == 0 ? 1 : 2), h.x, h.y, h.x + 7, h.y + 7);
  }
  return kinds;
}

// The headquarters with the greater y is chosen, the first on a tie: 176 against 68 gives 0, 76
// against 160 gives 1. Map 36 takes the other one. With fewer than two, the answer is 0.
int SideZeroHeadquarters(const MapLayout& layout, int32_t map) {
  if (layout.headquarters.size() < 2) return 0;
  // The affine mesh draws a greater row lower on the picture.
  int first = layout.headquarters[0].y >= layout.headquarters[1].y ? 0 : 1;
  if (map == 36) first = 1 - first;
  return first;
}

std::string TerrainFile(const MapLayout& layout) {
  const std::vector<uint8_t> kinds = PaintKinds(layout);
  std::string out = layout.terrain_1002 ? "OVXF1002" : "OVXF2002";
  out.reserve(16 + 257 * 257 * 4 + 8 + 256 * 256 * 4);
  PutLe32(out, 257);
  PutLe32(out, 257);
  for (int x = 0; x < 257; ++x) {
    for (int y = 0; y < 257; ++y) {
      // There is one more corner than cells along each axis. Corners at index 256 have no cell to
      // read, so they get height 0.
      const int32_t h = (x < 256 && y < 256) ? battle::ClassifyTerrainKind(kinds[x * 256 + y]).height : 0;
      PutF32(out, static_cast<float>(h * 100) + 0.25f);
    }
  }
  PutLe32(out, 256);
  PutLe32(out, 256);
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      // Bit 28 alternates like a chessboard, set where x + y is odd, and the kind starts at bit
      // 16: kind 8 gives 0x00080000 at (0, 0) and 0x10080000 at (0, 1).
      const uint32_t split = ((x + y) & 1) ? 0x10000000u : 0u;
      PutLe32(out, split | (static_cast<uint32_t>(kinds[x * 256 + y]) << 16));
    }
  }
  return out;
}

std::string MeshFile(int layer) {
  std::string out;
  out.reserve(8 + 257 * 257 * 8);
  PutLe32(out, 257);
  PutLe32(out, 257);
  for (int col = 0; col < 257; ++col) {
    for (int row = 0; row < 257; ++row) {
      PutLe32(out, static_cast<uint32_t>(12 * col));
      // The division drops halves: row 1 gives 10, row 2 gives 21. Each layer is shifted by -6, so
      // layer 2 starts at -12, stored in two's complement.
      PutLe32(out, static_cast<uint32_t>(21 * row / 2 - 6 * layer));
    }
  }
  return out;
}

std::string HeightFile(const MapLayout& layout) {
  const std::vector<uint8_t> kinds = PaintKinds(layout);
  std::string out;
  out.reserve(8 + 256 * 256 * 4);
  PutLe32(out, 256);
  PutLe32(out, 256);
  // This file runs row by row, unlike the terrain file, so the loops are swapped while the index
  // into kinds keeps its column first. Height 3 is written as 24.
  for (int row = 0; row < 256; ++row) {
    for (int col = 0; col < 256; ++col) {
      PutLe32(out, static_cast<uint32_t>(8 * battle::ClassifyTerrainKind(kinds[col * 256 + row]).height));
    }
  }
  return out;
}

std::string InverseGridFile() {
  std::string out = "OVXF";
  out.reserve(16 + 384 * 336 * 4);
  PutLe32(out, 384);
  PutLe32(out, 336);
  PutLe32(out, 8);
  // The squares of 8 pixels span the mesh, 3072 by 2688. Each entry is the map position of a
  // square's centre at 50 units a cell, the inverse of MeshFile's layer 0: pixel 4 gives 4 * 50 /
  // 12 = 16 across and 4 * 100 / 21 = 19 down.
  for (int c = 0; c < 384; ++c) {
    for (int r = 0; r < 336; ++r) {
      const int32_t px = 8 * c + 4;
      const int32_t py = 8 * r + 4;
      PutLe16(out, static_cast<uint16_t>(std::min(px * 50 / 12, 12800)));
      PutLe16(out, static_cast<uint16_t>(std::min(py * 100 / 21, 12800)));
    }
  }
  return out;
}

std::vector<std::pair<int32_t, ObjectPlace>> PartPlaces(const MapLayout& layout) {
  // The order sets the index that PartFile writes for each part, so extra parts come last and
  // leave the other numbers alone. The castle has 25 parts: 4 for headquarters, 9 for forts and 12
  // for gates.
  std::vector<std::pair<int32_t, ObjectPlace>> parts;
  for (const ObjectPlace& h : layout.headquarters) {
    for (int k = 0; k < 2; ++k) parts.push_back({k, h});
  }
  for (const ObjectPlace& f : layout.forts) {
    for (int k = 2; k <= 4; ++k) parts.push_back({k, f});
  }
  for (const ObjectPlace& g : layout.gates) {
    for (int k = 0; k < 3; ++k) parts.push_back({(g.lying ? 25 : 22) + k, g});
  }
  for (const auto& extra : layout.extra_parts) parts.push_back(extra);
  return parts;
}

// Kinds 0 and 1 belong to headquarters and 2 to 4 to forts; the gate kinds, 22 to 27, fall through
// to 2.
int32_t PartCells(int32_t kind) { return kind <= 1 ? 8 : (kind <= 7 ? 6 : 2); }

std::string PartFile(const MapLayout& layout) {
  const std::vector<std::pair<int32_t, ObjectPlace>> parts = PartPlaces(layout);
  std::string out = "OVXF1002";
  PutLe32(out, static_cast<uint32_t>(parts.size()));
  int32_t index = 0;
  for (const auto& [kind, place] : parts) {
    const int32_t size = PartCells(kind);
    // Positions are written in cells, in mesh pixels and in pixels scaled by 5/8: x = 124 gives
    // 1488 and 930. The multiplication by 1920 must precede the division by 3072, since the
    // quotient alone is 0 in integers. Sizes are scaled the same way, and the part's index is
    // stored twice.
    const uint32_t fields[16] = {static_cast<uint32_t>(index),
                                 static_cast<uint32_t>(kind),
                                 static_cast<uint32_t>(place.x),
                                 static_cast<uint32_t>(place.y),
                                 static_cast<uint32_t>(12 * place.x),
                                 static_cast<uint32_t>(21 * place.y / 2),
                                 static_cast<uint32_t>(12 * place.x * 1920 / 3072),
                                 static_cast<uint32_t>(21 * place.y / 2 * 1680 / 2688),
                                 static_cast<uint32_t>(12 * size),
                                 static_cast<uint32_t>(12 * size * 1920 / 3072),
                                 static_cast<uint32_t>(21 * size / 2),
                                 static_cast<uint32_t>(21 * size / 2 * 1680 / 2688),
                                 static_cast<uint32_t>(index),
                                 0,
                                 0,
                                 0};
    for (uint32_t f : fields) PutLe32(out, f);
    ++index;
  }
  return out;
}

std::string FacingTable() {
  std::string out;
  for (int stage = 1; stage <= 30; ++stage) {
    PutLe32(out, 6);
    PutLe32(out, 2);
  }
  return out;
}

std::map<uint32_t, std::string> WriteMapResources(int32_t map, const MapLayout& layout) {
  const battle::MapResourceIds ids = battle::MapResources(map);
  std::map<uint32_t, std::string> out;
  // This number does not depend on the map, so writing several maps yields the same entry with the
  // same bytes.
  out[static_cast<uint32_t>(battle::kFacingTableResource)] = FacingTable();
  out[static_cast<uint32_t>(ids.inverse_grid)] = InverseGridFile();
  out[static_cast<uint32_t>(ids.part_file)] = PartFile(layout);
  out[static_cast<uint32_t>(ids.height)] = HeightFile(layout);
  for (int layer = 0; layer < 3; ++layer) out[static_cast<uint32_t>(ids.mesh[layer])] = MeshFile(layer);
  out[static_cast<uint32_t>(ids.terrain)] = TerrainFile(layout);
  // With a negative number the map gets no region entry, and no table is built.
  if (ids.region >= 0) out[static_cast<uint32_t>(ids.region)] = BuildRegionTable(layout, map);
  return out;
}

}  // namespace battle_tools
