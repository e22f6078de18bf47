// The column tables of the player's owned cards (CNetUserCard) and of the
// card master records (CNetCard), with their pages and the card functions
// the card panels and card image lists call directly.
#pragma once

#include <cstdint>

#include "ui/lists/columns/list_column.h"

// Owned cards (24 rows).
inline constexpr int kUserCardColumnCount = 24;
extern const ListColumn UserCardListColumns[kUserCardColumnCount + 1];
const ListColumn* UserCardColumnTable(int n);
// The owned-card pages: "関連" in one of its four variants, then "能力",
// "戦法", "特技" and "状態". A card list picks one array.
extern const ListColumnSet kUserCardPagesRelated1[];
extern const ListColumnSet kUserCardPagesRelated2[];
extern const ListColumnSet kUserCardPagesRelated3[];
extern const ListColumnSet kUserCardPagesRelated4[];
// "能力", "戦法", "特技" and "状態" without a "関連" page.
extern const ListColumnSet kUserCardPages[];

// Row texts the card panels and the card details dialog draw directly.
const char* UserCardTacticText(const CObject* card);         // row 10: tactic name
const char* UserCardTacticDescription(const CObject* card);  // row 12

// The row orders the card image lists sort with (ascending forms).
int CompareUserCardReading(const ListEntry* left, const ListEntry* right);     // rows 0 and 1
int CompareUserCardCost(const ListEntry* left, const ListEntry* right);        // row 2
int CompareUserCardLevel(const ListEntry* left, const ListEntry* right);       // row 3
int CompareUserCardExpInLevel(const ListEntry* left, const ListEntry* right);  // row 4
int CompareUserCardLeadership(const ListEntry* left, const ListEntry* right);  // row 5
int CompareUserCardRarity(const ListEntry* left, const ListEntry* right);      // row 13
int CompareUserCardComposable(const ListEntry* left, const ListEntry* right);  // row 14

// The battle skill of card skill column k (1..9): 10..15, 17, 18, 19; -1
// for any other k (skill 16 has no card column).
int CardSkillOfKind(int kind);
// The message id of a battle skill's card text: skills 10..15, 17, 18, 19
// give 6303..6311 in that order; any other skill 0.
int CardSkillTextId(int skill);

// Card master records (11 rows).
inline constexpr int kNetCardColumnCount = 11;
extern const ListColumn NetCardListColumns[kNetCardColumnCount + 1];
const ListColumn* NetCardColumnTable(int n);
extern const ListColumnSet kNetCardPages[];
// Row 8: the master card's tactic name.
const char* NetCardTacticText(const CObject* card);
