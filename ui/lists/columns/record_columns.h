// The column tables of the online records: the last battles (CNetHistory)
// and the ranking (CNetRanking), with their pages.
#pragma once

#include "ui/lists/columns/list_column.h"

inline constexpr int kBattleHistoryColumnCount = 3;
extern const ListColumn BattleHistoryListColumns[kBattleHistoryColumnCount + 1];
const ListColumn* BattleHistoryColumnTable(int n);
extern const ListColumnSet kBattleHistoryPages[];

inline constexpr int kRankingColumnCount = 8;
extern const ListColumn RankingListColumns[kRankingColumnCount + 1];
const ListColumn* RankingColumnTable(int n);
extern const ListColumnSet kRankingPages[];
