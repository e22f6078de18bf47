// Writers of the animation files: "AIMG" animation definitions, effect kind
// files and unit sheets. Each takes raw overrides so that tests can build
// malformed files in code.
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

// ---- Effect kinds: frame count, fps, view-1 scale, flags, frames, size,
// pixels.
struct EffectFrame {
  float u = 0, v = 0, w = 0, h = 0, pivot_u = 0, pivot_v = 0;
};

struct EffectKindFile {
  std::optional<uint32_t> frame_count;  // written instead of frames.size()
  float fps = 20;
  float scale = 1;
  uint32_t flags = 0;
  std::vector<EffectFrame> frames;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;  // written as given
  std::optional<size_t> truncate_at;
};

std::string WriteEffectKind(const EffectKindFile& file);

// ---- Unit sheets: width, height, pixels (written as given).
std::string WriteUnitSheet(int32_t width, int32_t height, const std::vector<uint32_t>& pixels);

}  // namespace mkdata
