// Writes effect kind files (header, frames, size, pixels), with raw
// overrides so that tests can build malformed files in code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mkdata {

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

}  // namespace mkdata
