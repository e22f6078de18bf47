// A deterministic shelf packer for texture sheets: items go in order onto
// shelves of power-of-two sheets of at most max_side x max_side; an item
// larger than that gets a sheet of its own. An item that starts a run keeps
// the next run_length - 1 items on its shelf (the three parts of a slice row
// are drawn from one sheet); a stacked run goes into one column, top to
// bottom (a vertical three-slice). A pinned item goes first, at (0, 0) of
// sheet 0.
#pragma once

#include <vector>

namespace mkdata {

struct PackItem {
  int w = 0;
  int h = 0;
  int run_length = 1;  // items kept together from this one on
  bool pinned = false;
  bool stacked = false;  // the run's items in one column instead of one row
};

struct PackPlacement {
  int sheet = 0;
  int x = 0;
  int y = 0;
};

struct PackedSheets {
  std::vector<PackPlacement> at;  // one per item
  std::vector<int> sheet_w;       // powers of two
  std::vector<int> sheet_h;
};

PackedSheets PackSheets(const std::vector<PackItem>& items, int max_side = 1024);

}  // namespace mkdata
