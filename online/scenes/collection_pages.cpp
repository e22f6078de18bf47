/*
 * Turns a block, tab and cell into a card number by plain arithmetic and derives tab captions,
 * clickable states and navigation from it. The functions keep no state: the caller passes the
 * block and the card count.
 */
#include "online/scenes/collection_pages.h"

#include <algorithm>
#include <cstdio>

namespace online {

// Block 1, tab 2, cell 3 gives 144 + 36 + 3 = 183.
int CollectionCardNumber(int block, int tab, int cell) {
  return block * kCollectionBlockCards + tab * kCollectionCells + cell;
}

// 144 cards stay in block 0; the 145th opens block 1.
int LastCollectionBlock(int card_count) { return card_count > 0 ? (card_count - 1) / kCollectionBlockCards : 0; }

std::string CollectionTabCaption(int block, int tab) {
  const int first = CollectionCardNumber(block, tab, 0) + 1;
  char caption[32];
  std::snprintf(caption, sizeof caption, "%d-%d", first, first + kCollectionCells - 1);
  return caption;
}

// One card is enough: 20 cards enable tabs 0 and 1 of block 0.
bool IsCollectionTabClickable(int block, int tab, int card_count) {
  return CollectionCardNumber(block, tab, 0) < card_count;
}

bool IsCollectionNavClickable(int nav, int block, int card_count) {
  if (nav == kNavPrevious || nav == kNavFirst) return block > 0;
  if (nav == kNavNext || nav == kNavLast) return block < LastCollectionBlock(card_count);
  return false;
}

int NavigateCollection(int nav, int block, int card_count) {
  const int last = LastCollectionBlock(card_count);
  switch (nav) {
    case kNavPrevious:
      --block;
      break;
    case kNavNext:
      ++block;
      break;
    case kNavFirst:
      block = 0;
      break;
    case kNavLast:
      block = last;
      break;
    default:
      break;
  }
  return std::clamp(block, 0, last);
}

}  // namespace online
