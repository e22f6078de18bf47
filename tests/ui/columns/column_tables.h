// The thirteen column tables as the tests walk them: accessor, row count,
// page arrays, the rows whose text is "%d" of their own value, and the
// records of the table's kind in the live game data.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "foundation/sjis_string.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/catalogue_columns.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/columns/petition_columns.h"
#include "ui/lists/columns/record_columns.h"
#include "ui/lists/columns/troop_columns.h"

namespace column_tests {

// Describes every column table as plain data so that a test can walk them all in one loop.
// AllTables builds a fresh vector of entries on each call, using WrappersOf, CountedOf and Range
// to fill them. An entry's items function reads g_game_data only when it is called, so the game
// data has to be loaded before that call, not before AllTables. WholeCharacters is separate from
// the list and checks the texts that the rows return.
struct Table {
  const char* name;
  ListColumnTableFn fn;
  // The sweep calls fn with 0 to rows - 1 only, so a row added to a table stays unchecked until
  // this count grows too.
  int rows;
  std::vector<const ListColumnSet*> pages;
  // Row numbers in no required order, since the sweep looks each row up with std::find.
  std::vector<int> number_rows;
  // Records of the table's kind: every wrapper of its game-data table (up
  // to the count of a counted table).
  std::vector<CObject*> (*items)();
};

// Takes Item(0) to Item(n - 1) without testing them, so records not in use are included. The
// caller keeps n within the table's capacity; an n of 0 gives an empty vector.
template <class T>
std::vector<CObject*> WrappersOf(T& table, int n) {
  std::vector<CObject*> out;
  for (int i = 0; i < n; ++i) out.push_back(table.Item(i));
  return out;
}
// Limits the count to the capacity so that Item is not asked for a record past the array. With a
// capacity of 100, a count of 40 gives 40 wrappers and a count of 120 gives 100.
template <class T>
std::vector<CObject*> CountedOf(T& table) {
  return WrappersOf(table, table.count() < T::kCapacity ? table.count() : T::kCapacity);
}
// Both ends are included, and more is appended as given, neither sorted nor checked for
// duplicates: Range(2, 9, {12}) gives the eight rows 2 to 9 and then 12.
inline std::vector<int> Range(int from, int to, std::vector<int> more = {}) {
  std::vector<int> out;
  for (int r = from; r <= to; ++r) out.push_back(r);
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

inline std::vector<Table> AllTables() {
  std::vector<const ListColumnSet*> officer_pages = {
      kOfficerMainPages,     kOfficerRelatedShortPages, kOfficerRelatedBasePages, kOfficerRelatedFullPages,
      kOfficerPersonalPages, kOfficerRelatedPages,      kOfficerPersonal2Pages,   kOfficerSinglePages,
      kOfficerRelated3Pages, kOfficerRelated4Pages,     kOfficerRelated5Pages,    kOfficerNamePages};
  // Command pages are numbered from 1, hence the inclusive upper bound.
  for (int c = 1; c <= kOfficerCommandPageCount; ++c) officer_pages.push_back(OfficerCommandPages(c));
  // The selection entry has no records of its own, so the sweep reaches its rows with the null
  // record alone. The lambdas capture nothing, which is what lets them convert to the plain
  // function pointer in items.
  return {
      {"selection", SelectionColumnTable, 2, {}, {}, [] { return std::vector<CObject*>{}; }},
      {"officer", OfficerColumnTable, 153, officer_pages,
       Range(15, 22, {11, 12, 13, 30, 34, 40, 46, 56, 57, 65, 66, 67, 80, 81, 86, 101, 104, 107, 112, 114, 147, 148}),
       [] { return WrappersOf(g_game_data.m_person, CPersonElement::kCapacity); }},
      {"owned card",
       UserCardColumnTable,
       24,
       {kUserCardPagesRelated1, kUserCardPagesRelated2, kUserCardPagesRelated3, kUserCardPagesRelated4, kUserCardPages},
       {2, 3, 4, 5, 6, 7, 9},
       [] { return CountedOf(g_game_data.m_net_user_card); }},
      {"card master",
       NetCardColumnTable,
       11,
       {kNetCardPages},
       {2, 3, 4, 5, 7},
       [] { return CountedOf(g_game_data.m_net_card); }},
      {"battle history",
       BattleHistoryColumnTable,
       3,
       {kBattleHistoryPages},
       {},
       [] { return CountedOf(g_game_data.m_net_history); }},
      {"ranking",
       RankingColumnTable,
       8,
       {kRankingPages},
       Range(1, 7),
       [] { return CountedOf(g_game_data.m_net_ranking); }},
      {"troop branch",
       HeikaColumnTable,
       13,
       {kHeikaPages},
       Range(2, 9, {12}),
       [] { return CountedOf(g_game_data.m_heika); }},
      {"tactic",
       TacticsColumnTable,
       23,
       {kTacticsPages},
       Range(6, 13, {15, 16, 17, 22}),
       [] { return CountedOf(g_game_data.m_tactics); }},
      {"skill",
       SkillColumnTable,
       6,
       {kSkillPages},
       {5},
       [] { return WrappersOf(g_game_data.m_skill, CSkillElement::kCapacity); }},
      {"technology",
       TechnologyColumnTable,
       13,
       {kTechnologyPages1, kTechnologyPages2},
       {12},
       [] { return WrappersOf(g_game_data.m_technology, CTechnologyElement::kCapacity); }},
      {"secret plan",
       SecretPlanColumnTable,
       38,
       {kSecretPlanPages1, kSecretPlanPages2, kSecretPlanPages3, kSecretPlanPages4},
       {3, 5, 7, 14, 18, 32, 35, 37},
       [] { return CountedOf(g_game_data.m_hisaku); }},
      {"army",
       ArmyColumnTable,
       12,
       {kArmyPages},
       {2, 3, 4, 11},
       [] { return WrappersOf(g_game_data.m_gunzei, CGunzeiElement::kCapacity); }},
      {"petition",
       PetitionColumnTable,
       8,
       {kPetitionPages},
       {7},
       [] { return WrappersOf(g_game_data.m_petition, CPetitionElement::kCapacity); }},
  };
}

// The text is made of whole characters: no lead byte right before the NUL.
inline bool WholeCharacters(const char* s) {
  // Shift-JIS lead bytes lie above 0x7F and would turn negative in a signed char.
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0, n = std::strlen(s);
  while (i < n) i += IsSjisLeadByte(p[i]) ? 2 : 1;
  // A lead byte at the end makes the last step overshoot. For a two-byte character followed by a
  // lone lead byte, n is 3 and i goes 0, 2, 4, so the test fails. An empty text passes.
  return i == n;
}

}  // namespace column_tests
