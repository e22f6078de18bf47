// The window icon and the colour cursors, drawn in code (no image files).
// Pixels are 0xAARRGGBB, rows top to bottom.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

inline constexpr int kIconSize = 32;
inline constexpr int kCursorSize = 32;

struct CursorImage {
  int hot_x = 0;
  int hot_y = 0;
  std::vector<uint32_t> argb;  // kCursorSize x kCursorSize
};

// Icon 107: a gold crest on a dark red shield.
std::vector<uint32_t> DrawWindowIcon();

// The colour cursors 134..138; false for any other id.
bool DrawColorCursor(int id, CursorImage* out);

}  // namespace platform
