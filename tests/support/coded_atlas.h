// Image groups built in memory (mkdata::WriteImageGroup) and loaded into the
// running atlas (LoadImageGroupFromSubArchive), without an install tree.
// Part p's pixel at its local (x, y) is CodedPixel(p, x, y), so every drawn
// pixel names the part and the source pixel it came from. Needs the atlas
// and its pool (UiHarness brings both up).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvex::test {

constexpr uint32_t CodedPixel(int part, int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>(part) & 0xFFFu) << 12 | (static_cast<uint32_t>(x) & 0x3Fu) << 6 |
         (static_cast<uint32_t>(y) & 0x3Fu);
}
// The part and local point a coded pixel names (alpha ignored).
constexpr int CodedPart(uint32_t pixel) { return static_cast<int>((pixel >> 12) & 0xFFFu); }
constexpr int CodedX(uint32_t pixel) { return static_cast<int>((pixel >> 6) & 0x3Fu); }
constexpr int CodedY(uint32_t pixel) { return static_cast<int>(pixel & 0x3Fu); }

struct CodedPartSpec {
  int part = 0;
  int w = 4;
  int h = 4;
  int margin = 0;     // a fully transparent frame this many pixels wide
  bool half = false;  // alpha 128 instead of 255
};

class CodedAtlas {
 public:
  CodedAtlas() = default;
  // Releases every group it loaded.
  ~CodedAtlas();
  CodedAtlas(const CodedAtlas&) = delete;
  CodedAtlas& operator=(const CodedAtlas&) = delete;

  // Loads `group` with the listed parts at their sizes (every other part
  // of the group 4 x 4), laid out left to right on one sheet row, or top to
  // bottom when vertical. False with *error when the group cannot be
  // written or loaded (for instance when it is loaded already).
  bool Load(int group, const std::vector<CodedPartSpec>& parts, bool vertical, std::string* error);

 private:
  std::vector<int> loaded_;
};

}  // namespace orvex::test
