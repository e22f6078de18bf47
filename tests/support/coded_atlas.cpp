/*
 * Draws the parts of an image group onto one sheet held in memory, encodes sheet and rectangles as
 * a group, and hands the bytes to the atlas loader. Load fills in the parts the caller left out,
 * so the rectangles cover the group's whole range in part order. Groups that load are remembered
 * and released by the destructor, so the object must outlive their use.
 */
#include "tests/support/coded_atlas.h"

#include <algorithm>
#include <map>

#include "graphics/images/image_atlas.h"
#include "graphics/images/image_group_table.h"
#include "tools/mkdata/writers/image_subarchive_writer.h"

namespace orvex::test {

CodedAtlas::~CodedAtlas() {
  for (int group : loaded_) ReleaseImageGroup(group);
}

namespace {

// Gives 16 for 10 and 8 for 8; anything up to 1 gives 1.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p *= 2;
  return p;
}

}  // namespace

bool CodedAtlas::Load(int group, const std::vector<CodedPartSpec>& parts, bool vertical, std::string* error) {
  const auto fail = [error](const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
  };
  if (group < 0 || group >= kImageGroupCount) return fail("group out of range");
  const ImageGroupEntry& entry = ImageGroupTable[static_cast<size_t>(group)];
  std::map<int, CodedPartSpec> sizes;
  for (const CodedPartSpec& p : parts) {
    if (p.part < entry.first_part || p.part > entry.last_part) return fail("part outside the group");
    // A part listed twice keeps its last size.
    sizes[p.part] = p;
  }
  std::vector<CodedPartSpec> all;
  for (int p = entry.first_part; p <= entry.last_part; ++p) {
    auto it = sizes.find(p);
    all.push_back(it != sizes.end() ? it->second : CodedPartSpec{p});
  }
  int extent = 0, across = 0;
  for (const CodedPartSpec& p : all) {
    extent += vertical ? p.h : p.w;
    across = std::max(across, vertical ? p.w : p.h);
  }
  // Parts of 10 x 6, 4 x 4 and 4 x 4 side by side have extent 18 and across 6, which makes a 32 x
  // 8 sheet; the unused area stays transparent.
  mkdata::HvtxImage sheet;
  sheet.width = PowerOfTwoAtLeast(vertical ? across : extent);
  sheet.height = PowerOfTwoAtLeast(vertical ? extent : across);
  sheet.pixels.assign(static_cast<size_t>(sheet.width) * static_cast<size_t>(sheet.height), 0);
  std::vector<mkdata::SubArchivePart> rects;
  int at = 0;
  for (const CodedPartSpec& p : all) {
    const int x0 = vertical ? 0 : at, y0 = vertical ? at : 0;
    rects.push_back({static_cast<uint16_t>(x0), static_cast<uint16_t>(y0), static_cast<uint16_t>(p.w),
                     static_cast<uint16_t>(p.h), 0});
    for (int y = 0; y < p.h; ++y) {
      for (int x = 0; x < p.w; ++x) {
        // A 4 x 4 part with margin 1 keeps a 2 x 2 coded centre; margin 2 leaves nothing visible.
        const bool edge = x < p.margin || y < p.margin || x >= p.w - p.margin || y >= p.h - p.margin;
        uint32_t pixel = edge ? 0 : CodedPixel(p.part, x, y);
        if (!edge && p.half) pixel = (pixel & 0x00FFFFFFu) | 0x80000000u;
        sheet.pixels[static_cast<size_t>(y0 + y) * static_cast<size_t>(sheet.width) + static_cast<size_t>(x0 + x)] =
            pixel;
      }
    }
    at += vertical ? p.h : p.w;
  }
  const std::optional<std::string> bytes = mkdata::WriteImageGroup(rects, {sheet});
  if (!bytes) return fail("the group could not be written");
  if (LoadImageGroupFromSubArchive(group, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()) == 0) {
    return fail("the group could not be loaded (loaded already?)");
  }
  // Recorded only after success, so a group loaded by someone else is never released here.
  loaded_.push_back(group);
  return true;
}

}  // namespace orvex::test
