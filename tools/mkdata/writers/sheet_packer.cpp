/*
 * Assigns rectangles to sheets by filling rows from left to right and top to bottom. PackSheets
 * places a pinned item first, then reduces a run of items to one bounding block, places that
 * block, and hands out positions inside it. Shelves holds the cursor and the extent used on each
 * sheet, from which the final sheet sizes are rounded up.
 */
#include "tools/mkdata/writers/sheet_packer.h"

#include <algorithm>

namespace mkdata {

namespace {

// Gives 300 -> 512 and 256 -> 256; anything below 2 gives 1.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

struct Shelves {
  int max_side = 1024;
  int sheet = -1;
  int x = 0;
  int y = 0;
  int shelf_h = 0;
  std::vector<int> used_w;
  std::vector<int> used_h;

  void NewSheet() {
    ++sheet;
    x = y = shelf_h = 0;
    // Starting at 1 keeps a sheet that holds just zero-sized items at 1 x 1.
    used_w.push_back(1);
    used_h.push_back(1);
  }
  // Top-left of a w x h block.
  PackPlacement Place(int w, int h) {
    if (sheet < 0) NewSheet();
    if (w > max_side || h > max_side) {
      // A sheet whose cursor has not moved is reused for the oversized block.
      if (x != 0 || y != 0 || shelf_h != 0) NewSheet();
      const PackPlacement at{sheet, 0, 0};
      used_w[static_cast<size_t>(sheet)] = w;
      used_h[static_cast<size_t>(sheet)] = h;
      // Moves the cursor off the oversized sheet, so the next block cannot land on top of it.
      NewSheet();
      return at;
    }
    // With max_side 1024, x = 1000 and w = 100, the block drops to a new shelf below the tallest
    // block of this one.
    if (x + w > max_side) {
      y += shelf_h;
      x = 0;
      shelf_h = 0;
    }
    if (y + h > max_side) NewSheet();
    const PackPlacement at{sheet, x, y};
    x += w;
    shelf_h = std::max(shelf_h, h);
    auto s = static_cast<size_t>(sheet);
    used_w[s] = std::max(used_w[s], x);
    used_h[s] = std::max(used_h[s], y + h);
    return at;
  }
};

}  // namespace

PackedSheets PackSheets(const std::vector<PackItem>& items, int max_side) {
  PackedSheets out;
  out.at.resize(items.size());
  Shelves shelves;
  shelves.max_side = max_side;
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].pinned) {
      out.at[i] = shelves.Place(items[i].w, items[i].h);
      break;
    }
  }
  for (size_t i = 0; i < items.size();) {
    if (items[i].pinned) {
      ++i;
      continue;
    }
    // A run length below 1 counts as 1, and a run reaching past the list is cut at its end.
    const size_t run = std::clamp<size_t>(static_cast<size_t>(std::max(items[i].run_length, 1)), 1, items.size() - i);
    const bool stacked = items[i].stacked;
    int w = 0;
    int h = 0;
    for (size_t k = i; k < i + run; ++k) {
      w = stacked ? std::max(w, items[k].w) : w + items[k].w;
      h = stacked ? h + items[k].h : std::max(h, items[k].h);
    }
    // Placing the run as one block is what keeps it from being split over shelves or sheets.
    PackPlacement at = shelves.Place(w, h);
    for (size_t k = i; k < i + run; ++k) {
      out.at[k] = at;
      if (stacked) {
        at.y += items[k].h;
      } else {
        at.x += items[k].w;
      }
    }
    i += run;
  }
  // A trailing sheet opened after an oversized item stays unused.
  int sheets = 0;
  for (const PackPlacement& p : out.at) sheets = std::max(sheets, p.sheet + 1);
  for (int s = 0; s < sheets; ++s) {
    out.sheet_w.push_back(PowerOfTwoAtLeast(shelves.used_w[static_cast<size_t>(s)]));
    out.sheet_h.push_back(PowerOfTwoAtLeast(shelves.used_h[static_cast<size_t>(s)]));
  }
  return out;
}

}  // namespace mkdata
