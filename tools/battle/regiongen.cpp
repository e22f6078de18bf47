/*
 * Derives the region table from the passable cells of the middle 128 x 128 part of the field. One
 * pass mask feeds all five tables, which lie back to back in a single string: block anchors, the
 * block of each cell, steps between blocks, area ids and gate-closure words. The area ids and the
 * closure words share one flood fill, while the steps come from a search over the graph of blocks.
 * Everything is indexed by ix * 128 + iy, column first, as in PaintKinds.
 */
#include "tools/battle/regiongen.h"

#include <algorithm>
#include <deque>

#include "battle/field/terrain_grid.h"

namespace battle_tools {

namespace {

constexpr int kGrid = 128;

bool Passable(uint8_t kind) { return (battle::ClassifyTerrainKind(kind).flags & battle::CELLF_IMPASSABLE) == 0; }

}  // namespace

std::string BuildRegionTable(const MapLayout& layout, int32_t map) {
  const std::vector<uint8_t> kinds = PaintKinds(layout);
  // Grid cell (ix, iy) is cell (ix + 64, iy + 64).
  auto kind_at = [&kinds](int ix, int iy) { return kinds[(ix + 64) * 256 + iy + 64]; };
  std::vector<uint8_t> pass(kGrid * kGrid);
  for (int ix = 0; ix < kGrid; ++ix) {
    for (int iy = 0; iy < kGrid; ++iy) pass[ix * kGrid + iy] = Passable(kind_at(ix, iy)) ? 1 : 0;
  }
  std::string out(battle::kRegionResourceSize, '\0');
  uint8_t* anchors = reinterpret_cast<uint8_t*>(out.data());
  // The offsets are running table sizes: 1024 anchors of 2 bytes, 16384 cells of 2 bytes, 1024 x
  // 1024 steps, 16384 area bytes, then 16384 closure words. Changing one table moves all those
  // behind it.
  uint8_t* regions = anchors + 2048;
  uint8_t* steps = regions + 32768;
  uint8_t* areas = steps + 1048576;
  uint8_t* closure = areas + 16384;
  // Regions: 4 x 4 blocks; the anchor is the block's first passable cell.
  for (int r = 0; r < 1024; ++r) {
    const int bx = r % 32;
    const int by = r / 32;
    // 0x80 is 128, one past the last grid coordinate, so it marks a block with no passable cell.
    // It also drives the search: the break leaves only the inner loop, and the changed anchor
    // stops the outer one.
    anchors[2 * r] = anchors[2 * r + 1] = 0x80;
    for (int ix = bx * 4; ix < bx * 4 + 4 && anchors[2 * r] == 0x80; ++ix) {
      for (int iy = by * 4; iy < by * 4 + 4; ++iy) {
        if (pass[ix * kGrid + iy]) {
          anchors[2 * r] = static_cast<uint8_t>(ix);
          anchors[2 * r + 1] = static_cast<uint8_t>(iy);
          break;
        }
      }
    }
  }
  for (int ix = 0; ix < kGrid; ++ix) {
    for (int iy = 0; iy < kGrid; ++iy) {
      // The row of blocks comes first: cell (5, 9) stores 2 and 1, which is region 2 * 32 + 1 =
      // 65.
      regions[2 * (ix * kGrid + iy)] = static_cast<uint8_t>(iy / 4);
      regions[2 * (ix * kGrid + iy) + 1] = static_cast<uint8_t>(ix / 4);
    }
  }
  // Neighbouring blocks are joined when a passable cell of one touches a
  // passable cell of the other across their border.
  std::vector<std::vector<int>> links(1024);
  for (int ix = 0; ix < kGrid; ++ix) {
    for (int iy = 0; iy < kGrid; ++iy) {
      if (!pass[ix * kGrid + iy]) continue;
      const int a = (iy / 4) * 32 + ix / 4;
      // Looking only right and down meets each pair of touching cells once; the link is then
      // entered on both sides, so testing links[a] for duplicates is enough.
      const int nx[2] = {ix + 1, ix};
      const int ny[2] = {iy, iy + 1};
      for (int k = 0; k < 2; ++k) {
        if (nx[k] >= kGrid || ny[k] >= kGrid || !pass[nx[k] * kGrid + ny[k]]) continue;
        const int b = (ny[k] / 4) * 32 + nx[k] / 4;
        if (a == b) continue;
        if (std::find(links[a].begin(), links[a].end(), b) == links[a].end()) {
          links[a].push_back(b);
          links[b].push_back(a);
        }
      }
    }
  }
  for (auto& l : links) std::sort(l.begin(), l.end());
  std::vector<int> dist(1024);
  for (int from = 0; from < 1024; ++from) {
    std::fill(dist.begin(), dist.end(), -1);
    std::deque<int> queue{from};
    dist[from] = 0;
    while (!queue.empty()) {
      const int r = queue.front();
      queue.pop_front();
      // A block is a single node here, whether or not its passable cells touch each other inside
      // it.
      for (int n : links[r]) {
        if (dist[n] < 0) {
          dist[n] = dist[r] + 1;
          queue.push_back(n);
        }
      }
    }
    for (int to = 0; to < 1024; ++to) {
      // A block is 0 steps from itself. A distance of 300 is stored as 254, because 255 is kept
      // for unreachable.
      steps[from * 1024 + to] = static_cast<uint8_t>(dist[to] < 0 ? 255 : std::min(dist[to], 254));
    }
  }
  // Areas: connected pieces of passable ground (4-neighbours), from 1.
  std::vector<int> area(kGrid * kGrid, 0);
  int next_area = 0;
  auto flood = [&](int start, auto open_fn, std::vector<int>& mark, int value) {
    std::deque<int> queue{start};
    // Cells are marked when queued, not when taken out, so none is queued twice. The value must
    // not be 0, which means unvisited, and the caller must have checked that start is open.
    mark[start] = value;
    while (!queue.empty()) {
      const int c = queue.front();
      queue.pop_front();
      const int ix = c / kGrid;
      const int iy = c % kGrid;
      const int d[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& s : d) {
        const int x = ix + s[0];
        const int y = iy + s[1];
        if (x < 0 || x >= kGrid || y < 0 || y >= kGrid) continue;
        const int n = x * kGrid + y;
        if (mark[n] == 0 && open_fn(n)) {
          mark[n] = value;
          queue.push_back(n);
        }
      }
    }
  };
  for (int c = 0; c < kGrid * kGrid; ++c) {
    if (pass[c] && area[c] == 0) {
      // Ids must fit a byte, so from the 255th piece on all share 255; 0 is left for impassable
      // cells.
      next_area = next_area < 255 ? next_area + 1 : 255;
      flood(
          c, [&pass](int n) { return pass[n] != 0; }, area, next_area);
    }
  }
  for (int c = 0; c < kGrid * kGrid; ++c) areas[c] = static_cast<uint8_t>(area[c]);
  // Gate closure: the cells a flood from side 0's headquarters reaches
  // with the gates outside g intact.
  std::vector<int> gate_of(kGrid * kGrid, -1);
  // Four gates at most, one for each bit of g. A gate covers 2 x 2 cells from its origin, and
  // where two overlap the later one owns the cell.
  for (size_t i = 0; i < layout.gates.size() && i < 4; ++i) {
    const ObjectPlace& g = layout.gates[i];
    for (int x = g.x; x <= g.x + 1; ++x) {
      for (int y = g.y; y <= g.y + 1; ++y) {
        if (x >= 64 && x <= 191 && y >= 64 && y <= 191) gate_of[(x - 64) * kGrid + y - 64] = static_cast<int>(i);
      }
    }
  }
  std::vector<uint16_t> words(kGrid * kGrid, 0);
  // Without two headquarters there is no side to start from, and all closure words stay 0.
  if (layout.headquarters.size() >= 2) {
    const ObjectPlace& hq = layout.headquarters[SideZeroHeadquarters(layout, map)];
    for (uint32_t g = 0; g < 16; ++g) {
      std::vector<int> reached(kGrid * kGrid, 0);
      // A set bit opens its gate: with g = 5 the flood passes gates 0 and 2 and stops at 1 and 3.
      // Gate cells must also be passable by kind.
      auto open_cell = [&](int n) { return pass[n] != 0 && (gate_of[n] < 0 || ((g >> gate_of[n]) & 1u)); };
      for (int x = hq.x; x < hq.x + 8; ++x) {
        for (int y = hq.y; y < hq.y + 8; ++y) {
          if (x < 64 || x > 191 || y < 64 || y > 191) continue;
          const int c = (x - 64) * kGrid + y - 64;
          // The flood starts from every open cell of the 8 x 8 headquarters, since walls may split
          // it; cells already reached are skipped.
          if (reached[c] == 0 && open_cell(c)) flood(c, open_cell, reached, 1);
        }
      }
      for (int c = 0; c < kGrid * kGrid; ++c) {
        // A cell that can be reached only through gate 0 gets the bits of all odd g, the word
        // 0xAAAA.
        if (reached[c]) words[c] = static_cast<uint16_t>(words[c] | (1u << g));
      }
    }
  }
  for (int c = 0; c < kGrid * kGrid; ++c) {
    closure[2 * c] = static_cast<uint8_t>(words[c]);
    closure[2 * c + 1] = static_cast<uint8_t>(words[c] >> 8);
  }
  return out;
}

}  // namespace battle_tools
