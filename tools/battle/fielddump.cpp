// fielddump: prints a battle map of an install tree as the battle sees it
// (the terrain grid by flag class, the region of every 4 x 4 block) and,
// asked for, a route between two cells; optionally the same as a PPM
// picture.
//
//   fielddump [--install DIR] --map N [--route cx0,cy0:cx1,cy1 --flags 0x1140
//             --unit-side 0|1|none] [--ppm out.ppm]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "platform/memory.h"
#include "tools/common/tool_session.h"

namespace {

using battle::BtlTerrainCell;

// The usage: on standard error for a wrong argument (exit 2), on standard
// output for --help (exit 0).
int Usage(std::FILE* out = stderr) {
  std::fprintf(out,
               "usage: fielddump [--install DIR] --map N [--route cx0,cy0:cx1,cy1 --flags HEX "
               "--unit-side 0|1|none] [--ppm FILE]\n");
  return out == stderr ? 2 : 0;
}

// One character per flag class.
char CellChar(const BtlTerrainCell& c) {
  // A cell can carry several flags, and the first test that matches decides the character, so the
  // order is a ranking: an impassable gate cell shows as '|' and not as '#'.
  const uint32_t f = c.m_flags;
  if (f & battle::CELLF_HQ0) return 'A';
  if (f & battle::CELLF_HQ1) return 'B';
  if (f & battle::CELLF_GATE) return (f & battle::CELLF_IMPASSABLE) ? '|' : 'G';
  if (f & battle::CELLF_VOID) return ' ';
  if (f & battle::CELLF_BARRIER_ENTRY) return 'v';
  if (f & battle::CELLF_BARRIER_EXIT) return 'w';
  if (f & battle::CELLF_BARRIER) return '~';
  if (f & battle::CELLF_IMPASSABLE) return '#';
  if (f & battle::CELLF_FORT) return 'F';
  if (f & battle::CELLF_RESTRICTED) return 'r';
  // Height 3 gives '3'; these digits have no entry in Colour's table.
  if (f & battle::CELLF_RAISED) return static_cast<char>('0' + c.m_height);
  if (f & battle::CELLF_COSTLY) return '$';
  return '.';
}

// Digits are missing from the table, so raised ground of whatever height keeps the colour set
// before the loop. rgb must have room for three bytes.
void Colour(char ch, unsigned char* rgb) {
  struct Entry {
    char ch;
    unsigned char r, g, b;
  };
  static constexpr Entry kColours[] = {
      {'A', 60, 90, 220},  {'B', 220, 60, 60},  {'G', 250, 200, 0},   {'|', 120, 90, 0},  {' ', 0, 0, 0},
      {'v', 80, 160, 255}, {'w', 40, 120, 220}, {'~', 20, 60, 160},   {'#', 70, 70, 70},  {'F', 200, 120, 200},
      {'r', 150, 110, 60}, {'$', 170, 200, 90}, {'.', 200, 230, 180}, {'*', 255, 0, 255},
  };
  rgb[0] = 140, rgb[1] = 170, rgb[2] = 120;  // raised ground
  for (const Entry& e : kColours) {
    if (e.ch == ch) rgb[0] = e.r, rgb[1] = e.g, rgb[2] = e.b;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Help works only as the sole argument; in the loop below a word without a value, or an unknown
  // one, ends in the usage error.
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout);
  std::string install;
  // The environment supplies a default that --install replaces.
  if (const char* sample = std::getenv("ORVEX_SAMPLE_DIR")) install = std::string(sample) + "/install";
  int map = -1;
  bool want_route = false;
  int cx0 = 0, cy0 = 0, cx1 = 0, cy1 = 0;
  unsigned long flags = 0;
  int unit_side = -1;
  std::string ppm;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Each option takes one value, read here and skipped by the ++i at the end of the loop.
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (v == nullptr) return Usage();
    if (a == "--install") {
      install = v;
    } else if (a == "--map") {
      map = std::atoi(v);
    } else if (a == "--route") {
      if (std::sscanf(v, "%d,%d:%d,%d", &cx0, &cy0, &cx1, &cy1) != 4) return Usage();
      want_route = true;
    } else if (a == "--flags") {
      // Base 0 takes the radix from the prefix: 0x1140 is hexadecimal, 1140 is decimal.
      flags = std::strtoul(v, nullptr, 0);
    } else if (a == "--unit-side") {
      unit_side = std::strcmp(v, "none") == 0 ? -1 : std::atoi(v);
    } else if (a == "--ppm") {
      ppm = v;
    } else {
      return Usage();
    }
    ++i;
  }
  if (map < 0 || install.empty()) return Usage();
  if (install.back() != '/') install += '/';
  // The folder is passed to no later call except the messages, so this variable is how it reaches
  // the code that opens the archives; it has to be set before that.
  setenv("ORVEX_INSTALL_DIR", install.c_str(), 1);

  // The program's system object (allocator only), its file system over the
  // current folder and pool 1 for the archive directories.
  const size_t system_size = 8u << 20;
  void* system_block = platform::ReserveMemory(system_size);
  const hvgl::SystemParams system_params{0, 5, 0, 1, 0, 0, nullptr};
  hvgl::CDX9System* system = hvgl::CreateSystem(system_block, system_size, &system_params);
  tools::ToolSession session{g_memory_pool1, kMemoryPoolSizes[0]};
  if (system == nullptr || !session.Start()) {
    std::fprintf(stderr, "fielddump: cannot set up the file system\n");
    return 1;
  }
  if (OpenResourceArchives() == 0) {
    std::fprintf(stderr, "fielddump: no resource archives in %s\n", install.c_str());
    return 1;
  }
  // From here on failures are kept in status instead of returning, so that the world is destroyed
  // and the archives are released on the way out.
  int status = 0;
  {
    // The world takes its allocator from this arena, so the arena is declared first and outlives
    // it.
    battle::HeadlessArena arena;
    auto world = std::make_unique<battle::BattleWorld>(arena.allocator(), nullptr);
    // OpenField takes no arguments; the map number and mode have to be in the state beforehand.
    world->state().m_map_no = map;
    world->state().m_battle_mode = 4;
    if (world->OpenField() == 0) {
      std::fprintf(stderr, "fielddump: map %d does not load from %s\n", map, install.c_str());
      status = 1;
    } else {
      battle::BattleWorldScope scope(world.get());
      battle::CBtlTerrainGrid& grid = world->grid();
      const battle::CBtlObjManager& objects = world->objects();
      int forts = 0;
      for (const auto* f : objects.forts) forts += f != nullptr ? 1 : 0;
      std::printf("map %d: headquarters side 0 at (%d,%d), side 1 at (%d,%d); %d forts, %d gates\n", map,
                  objects.hq_by_side[0]->m_origin.x, objects.hq_by_side[0]->m_origin.y,
                  objects.hq_by_side[1]->m_origin.x, objects.hq_by_side[1]->m_origin.y, forts, objects.m_gateCount);
      // Grid indexes of the route's cells, shared by the text grid and the picture; the set stays
      // empty without --route. Indexes remain usable after ResetUnitRoute.
      std::set<int> route_cells;
      if (want_route) {
        battle::UnitView unit;
        unit.side = unit_side;
        battle::UnitRoute route;
        // Cells are given and printed in map coordinates 64..191, while the grid counts from 0: 64
        // becomes 0 and 191 becomes 127.
        const battle::FieldPos start = battle::GridCellCenterPos({cx0 - 64, cy0 - 64});
        battle::FieldPos target = battle::GridCellCenterPos({cx1 - 64, cy1 - 64});
        const int result = battle::BuildUnitPath(start, &route, &target, unit_side >= 0 ? &unit : nullptr,
                                                 static_cast<uint32_t>(flags), nullptr);
        std::printf("route (%d,%d) -> (%d,%d) flags 0x%04lx unit %s: returns %d, %d cells\n", cx0, cy0, cx1, cy1, flags,
                    unit_side < 0 ? "none" : (unit_side == 0 ? "side 0" : "side 1"), result, route.m_cells.m_count);
        int n = 0;
        for (const battle::BtlPathNode* p = route.m_cells.First(); p != nullptr; p = p->m_next) {
          route_cells.insert(grid.IndexOf(p->m_cell));
          // Twelve cells to a line: n = 0 opens with the indent and n = 11 closes the line, so the
          // test after the loop ends a partly filled one.
          std::printf("%s(%d,%d)%s", n % 12 == 0 ? "  " : " ", p->m_cell->m_x + 64, p->m_cell->m_y + 64,
                      n % 12 == 11 ? "\n" : "");
          ++n;
        }
        if (n % 12 != 0) std::printf("\n");
        int gates_crossed = 0;
        for (const battle::BtlPathNode* p = route.m_cells.First(); p != nullptr; p = p->m_next) {
          gates_crossed += (p->m_cell->m_flags & battle::CELLF_GATE) ? 1 : 0;
        }
        std::printf("  gate cells on the route: %d\n", gates_crossed);
        // This has to follow the last walk of the list, because both loops above read the route's
        // nodes.
        ResetUnitRoute(&route);
      }
      std::printf(
          "grid (x 64..191 across, y 64..191 down): A/B headquarters, G gate, | gate post, # impassable,\n"
          "  ~ barrier, v/w barrier entry/exit, F fort, r restricted, 1-4 raised by height, $ costly, * route\n");
      for (int iy = 0; iy < 128; ++iy) {
        std::string line;
        for (int ix = 0; ix < 128; ++ix) {
          const BtlTerrainCell& c = *grid.CellAtGrid(ix, iy);
          line += route_cells.count(grid.IndexOf(&c)) ? '*' : CellChar(c);
        }
        std::printf("%3d %s\n", iy + 64, line.c_str());
      }
      const battle::CellPos hq0{objects.hq_by_side[0]->m_origin.x - 64, objects.hq_by_side[0]->m_origin.y - 64};
      std::printf("regions of the 4 x 4 blocks: region id / area id / steps from side 0's headquarters (-- none)\n");
      for (int by = 0; by < 32; ++by) {
        std::string line;
        for (int bx = 0; bx < 32; ++bx) {
          // Each block is represented by its lowest cell. The arrays run down a column first, x *
          // 128 + y, so block (1, 2) reads index 4 * 128 + 8 = 520.
          const int cell = (bx * 4) * 128 + by * 4;
          const int steps = grid.LookupRegionSteps(hq0, {bx * 4, by * 4});
          char item[32];
          // 255 stands for no step count and is shown as --.
          if (steps == 255) {
            // The two region numbers join into one id as first * 32 + second: 2 and 5 give 69.
            std::snprintf(item, sizeof(item), " %4d/%3d/--",
                          grid.cell_regions[cell][0] * 32 + grid.cell_regions[cell][1], grid.area_ids[cell]);
          } else {
            std::snprintf(item, sizeof(item), " %4d/%3d/%2d",
                          grid.cell_regions[cell][0] * 32 + grid.cell_regions[cell][1], grid.area_ids[cell], steps);
          }
          line += item;
        }
        std::printf("%s\n", line.c_str());
      }
      if (!ppm.empty()) {
        constexpr int kScale = 4;
        // A binary PPM header for 512 x 512 pixels, 4 along each side of a cell.
        std::string image = "P6\n" + std::to_string(128 * kScale) + " " + std::to_string(128 * kScale) + "\n255\n";
        for (int py = 0; py < 128 * kScale; ++py) {
          for (int px = 0; px < 128 * kScale; ++px) {
            // Integer division repeats a cell over 4 x 4 pixels: px 4 to 7 read column 1.
            const BtlTerrainCell& c = *grid.CellAtGrid(px / kScale, py / kScale);
            unsigned char rgb[3];
            Colour(route_cells.count(grid.IndexOf(&c)) ? '*' : CellChar(c), rgb);
            // The explicit length keeps zero bytes, at which a C string append would stop.
            image.append(reinterpret_cast<char*>(rgb), 3);
          }
        }
        FILE* f = std::fopen(ppm.c_str(), "wb");
        // The write is tried only after a successful open, and a short write counts as a failure
        // too.
        if (f == nullptr || std::fwrite(image.data(), 1, image.size(), f) != image.size()) {
          std::fprintf(stderr, "fielddump: cannot write %s\n", ppm.c_str());
          status = 1;
        }
        if (f != nullptr) std::fclose(f);
      }
    }
    // The scope object above has ended by now; the world goes before its arena and before the
    // archives are released.
    world.reset();
  }
  ReleaseResourceArchivesForTesting();
  return status;
}
