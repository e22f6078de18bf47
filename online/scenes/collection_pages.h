// The card collection's paging: blocks of 144 cards in eight tabs of 18,
// the card number of a cell, the tab captions and which tabs and nav
// buttons can be clicked. The collection view calls these.
#pragma once

#include <string>

namespace online {

inline constexpr int kCollectionCells = 18;
inline constexpr int kCollectionTabs = 8;
inline constexpr int kCollectionBlockCards = kCollectionCells * kCollectionTabs;  // 144

enum CollectionNav { kNavPrevious = 0, kNavNext = 1, kNavFirst = 2, kNavLast = 3 };

// The card number (master index) of a cell.
int CollectionCardNumber(int block, int tab, int cell);
// (count - 1) div 144, 0 without cards.
int LastCollectionBlock(int card_count);
// "%d-%d": the tab's first and last card, counted from 1.
std::string CollectionTabCaption(int block, int tab);
bool IsCollectionTabClickable(int block, int tab, int card_count);
bool IsCollectionNavClickable(int nav, int block, int card_count);
// The block after a nav click, clamped to 0..last.
int NavigateCollection(int nav, int block, int card_count);

}  // namespace online
