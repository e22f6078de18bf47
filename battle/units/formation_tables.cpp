/*
 * Fills the formation grids and soldier counts from two archive resources and derives from the
 * grids a mask of each column's front cell. The resource reader hands both buffers to the loader,
 * which takes each only at its exact byte size, logs a refusal and then rebuilds the mask, so that
 * the mask fits whatever grids are in place. The buffers are judged apart: one can be taken while
 * the other is refused, and success needs both. A separate lookup turns a troop count into the
 * size index.
 */
#include "battle/units/formation_tables.h"

#include <cstdio>
#include <vector>

#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"

namespace battle {

namespace {

bool ReadWholeResource(int id, std::vector<uint8_t>* out) {
  out->clear();
  CResManFileInputStream stream;
  if (!stream.OpenResource(id)) return false;
  const uint64_t size = stream.view().GetSize();
  if (size > (1u << 20)) {
    // Far larger than any formation resource: refused by its size below.
    out->resize(1);
    return true;
  }
  out->resize(static_cast<std::size_t>(size));
  // The buffer is cut to the bytes really read, so a short read fails the size check in Load.
  const uint32_t got = size == 0 ? 0 : stream.ReadBytes(out->data(), 0, static_cast<uint32_t>(size), false);
  stream.Close();
  out->resize(got);
  return true;
}

void LogRefused(int id, std::size_t size, std::size_t expected) {
  char line[128];
  std::snprintf(line, sizeof(line), "formation resource %d: %zu bytes, %zu expected\n", id, size, expected);
  g_err_log.Write(line);
}

void CopyLe32(int32_t* out, const uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = byte_order::LoadLeI32(bytes + i * 4);
  }
}

}  // namespace

int FormationTables::Load(const uint8_t* grid_bytes, std::size_t grid_size, const uint8_t* count_bytes,
                          std::size_t count_size) {
  int ok = 1;
  if (grid_bytes != nullptr && grid_size == kFormationGridBytes) {
    CopyLe32(&grid[0][0][0][0], grid_bytes, kFormationGridBytes / 4);
  } else {
    LogRefused(kFormationGridResource, grid_size, kFormationGridBytes);
    ok = 0;
  }
  if (count_bytes != nullptr && count_size == kSoldierCountBytes) {
    CopyLe32(&count[0][0], count_bytes, kSoldierCountBytes / 4);
  } else {
    LogRefused(kSoldierCountResource, count_size, kSoldierCountBytes);
    ok = 0;
  }
  BuildFrontMask();
  return ok;
}

int FormationTables::LoadFromResources() {
  std::vector<uint8_t> grid_bytes;
  std::vector<uint8_t> count_bytes;
  const bool have_grid = ReadWholeResource(kFormationGridResource, &grid_bytes);
  const bool have_count = ReadWholeResource(kSoldierCountResource, &count_bytes);
  if (!have_grid) g_err_log.Write("formation resource 7 missing\n");
  if (!have_count) g_err_log.Write("formation resource 8 missing\n");
  // A missing resource leaves its table as it was.
  int ok = Load(have_grid ? grid_bytes.data() : nullptr, have_grid ? grid_bytes.size() : 0,
                have_count ? count_bytes.data() : nullptr, have_count ? count_bytes.size() : 0);
  return ok != 0 && have_grid && have_count ? 1 : 0;
}

void FormationTables::BuildFrontMask() {
  for (auto& variant : front)
    for (auto& size : variant)
      for (auto& row : size)
        for (int32_t& cell : row) cell = 0;
  // Any non-zero code counts, negative ones included. A column whose rows 0 to 3 are all empty
  // gets no mark, even if a deeper row is filled.
  for (int v = 0; v < kFormationVariants; ++v) {
    for (int s = 0; s < kFormationSizes; ++s) {
      for (int c = 0; c < kFormationColumns; ++c) {
        for (int r = 0; r < 4; ++r) {
          if (grid[v][s][r][c] != 0) {
            front[v][s][r][c] = 1;
            break;
          }
        }
      }
    }
  }
}

int32_t FormationTables::Count(int type, int size) const {
  if (type < 0 || type >= kUnitTypes || size < 0 || size >= kFormationSizes) return 0;
  return count[type][size];
}

// The thresholds fall, so the first match is the largest one reached: 7000 troops miss 7500 and
// meet 5000, which gives 6. Negative counts match nothing and keep 9. In a skipped battle 26000
// troops of type 0 move from 0 to 9.
int32_t GetFormationSizeIndex(int32_t troops, int32_t unit_type, bool skip) {
  static constexpr int32_t kThresholds[kFormationSizes] = {26000, 22000, 18000, 14000, 10000, 7500, 5000, 2500, 1, 0};
  int32_t size = 9;
  for (int32_t i = 0; i < kFormationSizes; ++i) {
    if (troops >= kThresholds[i]) {
      size = i;
      break;
    }
  }
  if (skip) {
    const int32_t floor = unit_type == 3 || unit_type == 4 ? 8 : 9;
    if (size < floor) size = floor;
  }
  return size;
}

}  // namespace battle
