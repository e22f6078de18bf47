// Sort comparators of the owned-card lists, for StableMergeSort (a result
// above 0 puts the right entry first; several stable passes give a
// multi-key order, the last pass being the main key).
//
// CompareUserCardsBy… take entries that are owned-card indexes (int32_t,
// the deck-edit list); CompareCardEntries… take ListEntry records whose
// item is an owned card (the compose and selection lists). A card is
// missing when it has no owned-card record or no card master.
#pragma once

// Readings in Japanese order; present cards before missing ones.
int CompareUserCardsByReading(const void* context, const void* left, const void* right);
// Descending: 1 when the left card's value is below the right one's; 0
// when a card is missing or both are the same owned card.
int CompareUserCardsByLeadership(const void* context, const void* left, const void* right);
int CompareUserCardsByWar(const void* context, const void* left, const void* right);
int CompareUserCardsByIntelligence(const void* context, const void* left, const void* right);
int CompareUserCardsByCost(const void* context, const void* left, const void* right);
int CompareUserCardsByTroops(const void* context, const void* left, const void* right);

// Ascending by the reading column.
int CompareCardEntriesByReading(const void* context, const void* left, const void* right);
// Descending by the column (cards without a value first).
int CompareCardEntriesByLeadership(const void* context, const void* left, const void* right);
int CompareCardEntriesByCost(const void* context, const void* left, const void* right);
int CompareCardEntriesByExpInLevel(const void* context, const void* left, const void* right);
int CompareCardEntriesByLevel(const void* context, const void* left, const void* right);
int CompareCardEntriesByRarity(const void* context, const void* left, const void* right);
// Cards that compose with the compose base card first.
int CompareCardEntriesComposableFirst(const void* context, const void* left, const void* right);
// Cards of the compose base card's master first; 0 without a base card.
int CompareCardEntriesSameMasterFirst(const void* context, const void* left, const void* right);
