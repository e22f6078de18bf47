// Writes "AIMG" animation definitions, with raw overrides so that tests can
// build malformed files in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mkdata {

// ---- "AIMG" definitions: magic, version, rows, columns, entries (first
// offset, cell count) and 28-byte cells.
struct AimgCell {
  int32_t end_time = 0;
  float u = 0, v = 0, w = 0, h = 0, pivot_u = 0, pivot_v = 0;
};

struct AimgOptions {
  std::string magic = "AIMG";
  std::string version = "0001";
  std::optional<uint32_t> rows;            // written instead of the real count
  std::optional<uint32_t> columns;         // written instead of the real count
  std::map<size_t, int32_t> first_offset;  // entry index -> offset written
  std::map<size_t, int32_t> cell_count;    // entry index -> count written
  std::optional<float> first_u;            // the first cell's u (a NaN, say)
  std::optional<size_t> truncate_at;
};

// Entries row by row (rows x columns of them); cells packed in entry order.
std::string WriteAimg(uint32_t rows, uint32_t columns, const std::vector<std::vector<AimgCell>>& entries,
                      const AimgOptions& options = {});

}  // namespace mkdata
