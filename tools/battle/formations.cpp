#include "tools/battle/formations.h"

#include <cstdio>

namespace battle_tools {

namespace {

constexpr int32_t kCounts[5][10] = {
    {48, 44, 40, 36, 30, 24, 18, 12, 6, 4},  // foot
    {40, 36, 32, 28, 24, 20, 16, 10, 6, 4},  // horse
    {44, 40, 36, 32, 28, 22, 16, 12, 6, 4},  // bows
    {24, 22, 20, 18, 16, 12, 10, 8, 5, 3},   // engines
    {20, 18, 16, 14, 12, 10, 8, 6, 4, 3},    // siege
};

void PutLe32(std::string* out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<char>(u >> (8 * i) & 0xFF));
}

// The width of a formation of n soldiers: open formations are wide,
// routed (narrow) ones columns of at most five.
int Width(int n, bool routed) {
  int w = routed ? 3 : 4;
  if (!routed) {
    while (w < 13 && w * w < 3 * n) ++w;
  } else {
    while (w < 5 && w * w * 2 < n) ++w;
  }
  return w;
}

}  // namespace

int32_t SampleSoldierCount(int type, int size) {
  if (type < 0 || type >= 5 || size < 0 || size >= 10) return 0;
  return kCounts[type][size];
}

// Soldiers fill rows from the front, centred on column 8; the last soldier
// row holds the held-back soldiers (2); the leader (-1) stands behind the
// middle of the last row; engines and siege units (types 3 and 4) have a
// special soldier (4) in the middle of the front row.
int32_t SampleFormationCell(int variant, int size, int row, int column) {
  if (variant < 0 || variant >= 10 || size < 0 || size >= 10 || row < 0 || row >= 17 || column < 0 || column >= 17)
    return 0;
  const bool routed = variant >= 5;
  const int type = variant % 5;
  const int n = kCounts[type][size];
  const int soldiers = n - 1;  // the leader has his own cell
  const int w = Width(n, routed);
  const int rows = (soldiers + w - 1) / w;
  if (row == rows) return column == 8 ? -1 : 0;
  if (row > rows) return 0;
  // Soldiers in this row, centred.
  const int in_row = row < rows - 1 ? w : soldiers - w * (rows - 1);
  const int first = 8 - in_row / 2;
  if (column < first || column >= first + in_row) return 0;
  if (row == 0 && (type == 3 || type == 4) && column == 8) return 4;
  if (row == rows - 1 && rows > 1) return 2;
  return 1;
}

std::string FormationGridResource() {
  std::string out;
  out.reserve(115600);
  for (int v = 0; v < 10; ++v)
    for (int s = 0; s < 10; ++s)
      for (int r = 0; r < 17; ++r)
        for (int c = 0; c < 17; ++c) PutLe32(&out, SampleFormationCell(v, s, r, c));
  return out;
}

std::string SoldierCountResource() {
  std::string out;
  for (int t = 0; t < 5; ++t)
    for (int s = 0; s < 10; ++s) PutLe32(&out, kCounts[t][s]);
  return out;
}

std::string CheckFormationTables() {
  for (int v = 0; v < 10; ++v) {
    for (int s = 0; s < 10; ++s) {
      int positive = 0, leaders = 0;
      for (int r = 0; r < 17; ++r) {
        for (int c = 0; c < 17; ++c) {
          const int32_t cell = SampleFormationCell(v, s, r, c);
          positive += cell > 0 ? 1 : 0;
          leaders += cell < 0 ? 1 : 0;
        }
      }
      if (positive < kCounts[v % 5][s] - 1 || leaders != 1) {
        char line[96];
        std::snprintf(line, sizeof(line), "variant %d size %d: %d positive cells, %d leaders", v, s, positive, leaders);
        return line;
      }
    }
  }
  return "";
}

}  // namespace battle_tools
