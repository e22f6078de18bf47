#include "tests/fuzz/battle/field_fuzz_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "battle/field/battle_map_tables.h"
#include "battle/field/field_objects.h"
#include "battle/field/line_walks.h"
#include "battle/field/map_resources.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "platform/memory.h"
#include "tools/battle/mapgen.h"
#include "tools/common/tool_session.h"
#include "tools/mkdata/writers/link_archive_writer.h"
#include "tests/fuzz/fuzz_check.h"

namespace battle::fuzz {

namespace {

constexpr int32_t kMap = 46;
// The archives' ids: 0..501 in the first, 502..1329 in the second; each
// archive's directory follows its 16-byte head.
constexpr uint32_t kFirstArchiveIds = 502;
constexpr uint32_t kArchiveIds = 1330;
constexpr uint64_t kLinkHeadBytes = 16;

struct Environment {
  Environment() {
    std::map<uint32_t, std::string> base = battle_tools::WriteMapResources(kMap, *battle_tools::FindLayout(kMap));
    // Small stand-ins for the big tables the target does not feed, so that
    // a run reads little: 3 x 3 mesh layers, and no region table (a map
    // without one loads, with every cell in region 0).
    std::string small_mesh;
    for (uint32_t v : {3u, 3u}) small_mesh.append(reinterpret_cast<const char*>(&v), 4);
    for (int col = 0; col < 3; ++col) {
      for (int row = 0; row < 3; ++row) {
        const int32_t xy[2] = {12 * col, 21 * row / 2};
        small_mesh.append(reinterpret_cast<const char*>(xy), 8);
      }
    }
    for (int layer = 0; layer < 3; ++layer) base[MeshId(layer)] = small_mesh;
    base.erase(RegionId());
    archives.WriteArchives(base);
    // The map's tables read once; an input reads again only the table it
    // feeds (and the one the input before fed, back to the written one).
    FUZZ_CHECK(OpenResourceArchives() == 1);
    ResetBattleState(&world.state());
    world.state().m_map_no = kMap;
    world.state().m_battle_mode = 4;
    FUZZ_CHECK(world.OpenField() == 1);
    written_side0_hq = world.objects().hq_by_side[0]->m_origin;
    world.CloseField();
    ReleaseResourceArchivesForTesting();
  }
  // The map's resources with small stand-ins; a run feeds its input in.
  ArchiveFolder archives{"field-fuzz"};
  // One world for every run (opened and closed per input), as the program
  // keeps its battle objects across battles.
  HeadlessArena arena{64u << 20};
  BattleWorld world{arena.allocator(), nullptr};
  // The map table the input before read from its bytes.
  std::optional<CBtlMap::Table> fed_table;
  // Where side 0's headquarters stand on the written map.
  CellPos written_side0_hq;
};

// The map table a resource of map 46 is read into; none for the part file
// and the region table (the objects and the grid read them at each open).
std::optional<CBtlMap::Table> MapTableOf(uint32_t id) {
  if (id == MeshId(0) || id == MeshId(1) || id == MeshId(2)) return CBtlMap::Table::kMesh;
  if (id == HeightId()) return CBtlMap::Table::kHeight;
  if (id == InverseGridId()) return CBtlMap::Table::kInverseGrid;
  if (id == TerrainId()) return CBtlMap::Table::kTerrain;
  return std::nullopt;
}

Environment& Env() {
  static Environment env;
  return env;
}

// What a fed resource can change of the opened field: the projections
// read the mesh, height, inverse-grid and terrain tables; the cells read the
// terrain file (attributes and elevations), the part file (objects) and the
// region table (and the mesh the headquarters' sides, checked at the open).
struct Reach {
  bool projections;
  bool cells;
};

Reach ReachOf(uint32_t id) {
  if (id == TerrainId()) return {true, true};
  if (id == PartFileId() || id == RegionId()) return {false, true};
  return {true, false};
}

// The queries over the map's projection tables.
void SweepProjections(const CBtlMap& map) {
  for (int i = 0; i < 128; i += 7) {
    for (int j = 0; j < 128; j += 5) {
      MeshPoint p{};
      int32_t h = 0;
      map.ProjectWithHeight({i * 100 - 50, j * 101}, i & 1, j % 3, &p, &h);
      MeshPoint f{};
      map.ImageToField({i * 24 - 40, j * 21}, j & 1, &f);
    }
  }
}

// Of the swept cells, one in kLineStride also walks a line to its mirror
// cell; which ones the input picks. (Walking from every swept cell was
// about half of a region input's time.)
constexpr uint32_t kLineStride = 8;
// A line pick that walks from every swept cell.
constexpr uint32_t kEveryLine = kLineStride;

uint32_t LinePick(std::string_view bytes) {
  // 64 bytes spread over the input, so that a change anywhere can move it.
  uint32_t h = 2166136261u ^ static_cast<uint32_t>(bytes.size());
  for (size_t k = 0; k < 64 && !bytes.empty(); ++k) {
    h = (h ^ static_cast<uint8_t>(bytes[k * (bytes.size() - 1) / 63])) * 16777619u;
  }
  return h % kLineStride;
}

// The queries over the grid's cells and regions, the path searches and the
// gates' fall.
void SweepCells(BattleWorld& world, uint32_t line_pick) {
  CBtlTerrainGrid& grid = world.grid();
  UnitView unit;
  unit.side = 0;
  uint32_t swept = 0;
  for (int i = 0; i < 128; i += 7) {
    for (int j = 0; j < 128; j += 5, ++swept) {
      const BtlTerrainCell* c = grid.CellAtGrid(i, j);
      FUZZ_CHECK(c->m_x == i && c->m_y == j);
      FUZZ_CHECK(c->m_object == 255 || (c->m_object >= 0 && c->m_object < 6));
      IsCellBlockedForUnit(&unit, c, 0x7FFF, 2);
      IsCellCostlyForUnit(nullptr, c, PATHF_GATES_COSTLY);
      grid.LookupRegionSteps({i, j}, {127 - i, 127 - j});
      if (line_pick != kEveryLine && swept % kLineStride != line_pick) continue;
      int32_t extra = 0;
      IsLineCrossable(&grid, c, grid.CellAtGrid(j, i), &extra);
    }
  }
  UnitRoute route;
  FieldPos target = GridCellCenterPos({66, 40});
  BuildUnitPath(GridCellCenterPos({66, 100}), &route, &target, &unit, PATHF_HEIGHT_STEP | PATHF_GATES, nullptr);
  FieldPos straight = GridCellCenterPos({10, 10});
  BuildUnitPath(GridCellCenterPos({100, 120}), &route, &straight, nullptr, PATHF_STRAIGHT_FIRST, nullptr);
  ResetUnitRoute(&route);
  for (int i = 0; i < 4; ++i) {
    if (CBtlObjDoor* gate = GetGate(i)) gate->m_durability = 0;
  }
  world.state().m_step_due = 1;
  world.objects().UpdateObjects();
  FUZZ_CHECK(grid.node_pool->InUse() == 0);
}

// Runs the query sweep over the opened field. A group of queries whose
// tables the input cannot change answers alike for every input: it runs
// at the first input that reaches it and is skipped afterwards (it was the
// larger part of a mesh input's time).
void Sweep(BattleWorld& world, Reach reach, bool cells_as_written, uint32_t line_pick) {
  static bool projections_swept = false;
  static bool cells_swept = false;
  BattleWorldScope scope(&world);
  if (reach.projections || !projections_swept) SweepProjections(world.map());
  projections_swept |= !reach.projections;
  if (!cells_as_written) {
    SweepCells(world, line_pick);
  } else if (!cells_swept) {
    SweepCells(world, kEveryLine);
  }
  cells_swept |= cells_as_written;
}

}  // namespace

ArchiveFolder::ArchiveFolder(const char* name) {
  std::string pattern = std::string("/tmp/orvex-") + name + "-XXXXXX";
  const char* dir = mkdtemp(pattern.data());
  FUZZ_CHECK(dir != nullptr);
  folder_ = std::string(dir) + "/";
  setenv("ORVEX_INSTALL_DIR", folder_.c_str(), 1);
  system_block_ = platform::ReserveMemory(kSystemSize);
  const hvgl::SystemParams params{0, 5, 0, 1, 0, 0, nullptr};
  FUZZ_CHECK(hvgl::CreateSystem(system_block_, kSystemSize, &params) != nullptr);
  FUZZ_CHECK(session_.Start());
}

ArchiveFolder::~ArchiveFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

void ArchiveFolder::WriteArchives(const std::map<uint32_t, std::string>& resources) {
  const auto files = mkdata::WriteResourceArchives(resources);
  const std::pair<const char*, const std::string*> outputs[] = {{"resfiles_00.bin", &files.first},
                                                                {"resfiles_01.bin", &files.second}};
  for (int k = 0; k < 2; ++k) {
    const auto& [name, bytes] = outputs[k];
    std::ofstream out(folder_ + name, std::ios::binary | std::ios::trunc);
    out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    FUZZ_CHECK(out.good());
    const uint32_t count = k == 0 ? kFirstArchiveIds : kArchiveIds - kFirstArchiveIds;
    written_[k] = {folder_ + name, bytes->size(), bytes->substr(kLinkHeadBytes, size_t{8} * count)};
  }
  fed_before_.clear();
}

void ArchiveFolder::Feed(const std::map<uint32_t, std::string_view>& fed) {
  int fd[2];
  for (int k = 0; k < 2; ++k) {
    fd[k] = open(written_[k].path.c_str(), O_WRONLY);
    FUZZ_CHECK(fd[k] >= 0);
    // The fed resources of the call before go.
    FUZZ_CHECK(ftruncate(fd[k], static_cast<off_t>(written_[k].end)) == 0);
  }
  const auto put = [&](int k, const void* bytes, size_t size, uint64_t at) {
    FUZZ_CHECK(pwrite(fd[k], bytes, size, static_cast<off_t>(at)) == static_cast<ssize_t>(size));
  };
  const auto archive = [](uint32_t id) { return id < kFirstArchiveIds ? 0 : 1; };
  const auto index = [](uint32_t id) { return id < kFirstArchiveIds ? id : id - kFirstArchiveIds; };
  for (const uint32_t id : fed_before_) {
    if (fed.count(id) != 0) continue;
    const int k = archive(id);
    put(k, written_[k].entries.data() + 8 * index(id), 8, kLinkHeadBytes + 8 * index(id));
  }
  uint64_t end[2] = {written_[0].end, written_[1].end};
  for (const auto& [id, bytes] : fed) {
    FUZZ_CHECK(id < kArchiveIds);
    const int k = archive(id);
    uint32_t entry[2] = {0, 0};
    if (!bytes.empty()) {
      entry[0] = static_cast<uint32_t>(end[k] / mkdata::kLinkBlockSize);
      entry[1] = static_cast<uint32_t>(bytes.size());
      put(k, bytes.data(), bytes.size(), end[k]);
      end[k] += (bytes.size() + mkdata::kLinkBlockSize - 1) / mkdata::kLinkBlockSize * mkdata::kLinkBlockSize;
    }
    uint8_t le[8];
    byte_order::StoreLe32(le, entry[0]);
    byte_order::StoreLe32(le + 4, entry[1]);
    put(k, le, 8, kLinkHeadBytes + 8 * index(id));
  }
  for (int k = 0; k < 2; ++k) {
    // Zero padding to the block, as the writer leaves it.
    FUZZ_CHECK(ftruncate(fd[k], static_cast<off_t>(end[k])) == 0);
    close(fd[k]);
  }
  fed_before_.clear();
  for (const auto& entry : fed) fed_before_.push_back(entry.first);
}

void RunFieldWith(uint32_t id, std::string_view bytes) {
  Environment& env = Env();
  env.archives.Feed({{id, bytes}});
  FUZZ_CHECK(OpenResourceArchives() == 1);
  BattleWorld& world = env.world;
  // The field opens over the tables as a whole load would leave them: the
  // table the input feeds read from its bytes, every other one as written
  // (the one fed before read again, now from the written resource).
  const std::optional<CBtlMap::Table> table = MapTableOf(id);
  if (env.fed_table && env.fed_table != table) FUZZ_CHECK(world.map().ReloadTable(*env.fed_table) == 1);
  env.fed_table = table;
  if (table) world.map().ReloadTable(*table);
  // Only the terrain file (the cell attributes) and the part file (the
  // objects) change the grid's classification: for the other resources
  // the grid copies back the cells it classified at the first such open.
  const bool keep_cells = id != TerrainId() && id != PartFileId();
  world.grid().KeepClassifiedCells(keep_cells);
  const auto open = [&world] {
    ResetBattleState(&world.state());
    world.state().m_map_no = kMap;
    world.state().m_battle_mode = 4;
    return world.OpenFieldOverLoadedTables() == 1;
  };
  if (open()) {
    // Mesh layer 2 decides which headquarters is side 0's (also through
    // the points a smaller mesh leaves in the table from the one before),
    // and the cells carry the sides' marks: an open on other sides than the
    // written map's classifies afresh, and the grid keeps again from the
    // next open.
    const bool written_sides = world.objects().hq_by_side[0]->m_origin == env.written_side0_hq;
    if (keep_cells && !written_sides) {
      world.grid().KeepClassifiedCells(false);
      FUZZ_CHECK(open());
    }
    const Reach reach = ReachOf(id);
    Sweep(world, reach, !reach.cells && written_sides, LinePick(bytes));
  }
  world.CloseField();
  ReleaseResourceArchivesForTesting();
}

uint32_t PartFileId() { return static_cast<uint32_t>(MapResources(kMap).part_file); }
uint32_t TerrainId() { return static_cast<uint32_t>(MapResources(kMap).terrain); }
uint32_t MeshId(int layer) { return static_cast<uint32_t>(MapResources(kMap).mesh[layer]); }
uint32_t HeightId() { return static_cast<uint32_t>(MapResources(kMap).height); }
uint32_t InverseGridId() { return static_cast<uint32_t>(MapResources(kMap).inverse_grid); }
uint32_t RegionId() { return static_cast<uint32_t>(MapResources(kMap).region); }

}  // namespace battle::fuzz
