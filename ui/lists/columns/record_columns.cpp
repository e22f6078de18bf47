/*
 * Defines the columns and pages of two lists of online records, battle history and ranking. Each
 * list casts the generic object to its own record type, and its text cells are empty when the cast
 * yields null. Table rows join a text function, a comparator and an integer value, and the pages
 * choose rows by index, so row order and page lists must change together.
 */
#include "ui/lists/columns/record_columns.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/text/short_texts.h"
#include "platform/sj.h"
#include "ui/lists/columns/column_rows.h"
#include "ui/lists/columns/list_cells.h"
#include "ui/lists/columns/list_sort.h"

using namespace column_rows;

// ---------------------------------------------------------- battle history
namespace {

namespace nh = gamedata::net_history;
using HistoryNumber = gamedata::S32<160>;

const CNetHistory* History(const CObject* o) { return As<CNetHistory>(o); }
const char* OpponentText(const CObject* o) { return History(o) ? GetNetHistoryName(History(o)) : ""; }
// Sorting reads the name field itself, while the cell shows what GetNetHistoryName returns.
constexpr auto Opponent = TextOrNull<CNetHistory, nh::Name>;
constexpr auto Number = Field<CNetHistory, HistoryNumber>;
const char* ResultText(const CObject* o) { return History(o) ? GetNetHistoryResultText(History(o)) : ""; }
constexpr auto Result = Field<CNetHistory, nh::Result>;
const char* DateText(const CObject* o) { return History(o) ? GetNetHistoryDate(History(o)) : ""; }
constexpr auto Date = TextOrNull<CNetHistory, nh::Date>;
// Carries no date: 0 means a history record is present and -1 that there is none. Ordering by date
// comes from comparing the Date text.
int32_t DateValue(const CObject* o) { return History(o) ? 0 : -1; }

}  // namespace

const ListColumn BattleHistoryListColumns[kBattleHistoryColumnCount + 1] = {
    CentredTitleRow(L, 320, "対戦相手"_sj, OpponentText, CompareTextNonEmpty<Opponent>, nullptr, Number),
    CentredTitleRow(L, 40, "勝敗"_sj, ResultText, CompareByValue<Result>, nullptr, Result),
    CentredTitleRow(L, 110, "日時"_sj, DateText, CompareTextNonEmpty<Date>, nullptr, DateValue),
    kEndRow,
};

const ListColumn* BattleHistoryColumnTable(int n) { return ColumnTableRow(BattleHistoryListColumns, n); }

namespace {
constexpr int kHistoryBasic[] = {0, 1, 2, -1};
}  // namespace
const ListColumnSet kBattleHistoryPages[] = {{kHistoryBasic, "基本"_sj, nullptr}, kEndPage};

// ----------------------------------------------------------------- ranking
namespace {

namespace nr = gamedata::net_ranking;

const CNetRanking* Ranking(const CObject* o) { return As<CNetRanking>(o); }
const char* ForceName(const CObject* o) { return Ranking(o) ? GetNetRankingName(Ranking(o)) : ""; }
constexpr auto EntryNumber = Field<CNetRanking, nr::EntryNumber>;

// One field F supplies the shown number, the sort key and the value, so the three can't drift
// apart within a column.
template <class F>
constexpr ListColumn NumberRow(const char* title) {
  return CentredTitleRow(R, 80, title, ValueText<CNetRanking, Field<CNetRanking, F>>,
                         CompareByValue<Field<CNetRanking, F>>, nullptr, Field<CNetRanking, F>);
}

}  // namespace

// The force name column sorts by entry number, not alphabetically.
const ListColumn RankingListColumns[kRankingColumnCount + 1] = {
    CentredTitleRow(L, 120, "勢力名"_sj, ForceName, CompareByValue<EntryNumber>, nullptr, EntryNumber),
    NumberRow<nr::Position>("順位"_sj),
    NumberRow<nr::Fame>("勇名"_sj),
    NumberRow<nr::Matches>("対戦数"_sj),
    NumberRow<nr::Wins>("勝利数"_sj),
    NumberRow<nr::Losses>("敗北数"_sj),
    NumberRow<nr::Parameter>("パラム"_sj),
    NumberRow<nr::EntryNumber>("番号"_sj),
    kEndRow,
};

const ListColumn* RankingColumnTable(int n) { return ColumnTableRow(RankingListColumns, n); }

namespace {
// The page shows just the name column; rows 1 to 7 stay in the table, where RankingColumnTable can
// look them up by index.
constexpr int kRankingName[] = {0, -1};
}  // namespace
const ListColumnSet kRankingPages[] = {{kRankingName, "ランキング"_sj, nullptr}, kEndPage};
