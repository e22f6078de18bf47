// The ranking's query (the "dt" blob of getUserRanking) and the page
// arithmetic of the ranking scene: which position a page button asks for,
// the page label, and the last-update label of a reply.
//
// Positions and totals come from the service: every sum is taken in 64
// bits and every position asked for lies within 0..total - 1 (0 when there
// is nobody ranked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace online {

inline constexpr int kRankingNameBytes = 129;
inline constexpr int kRankingPageSize = 100;
inline constexpr int32_t kRankingLastPageCap = 99998;

// Little-endian on the wire; the name travels without a terminator when it
// fills all 129 bytes.
struct RankingQuery {
  char name[kRankingNameBytes];
  uint8_t cleared;     // always 0
  uint8_t has_target;  // 1 for a position or a name
  uint8_t reserved[5];
  int32_t position;  // position queries
  int32_t zero;
  int32_t minus_one;    // -1
  int32_t match_index;  // name queries: 0 for a new name, then the next match
};
static_assert(sizeof(RankingQuery) == 152);
static_assert(offsetof(RankingQuery, position) == 136);
static_assert(offsetof(RankingQuery, match_index) == 148);

// Every byte 0, then int 144 = -1.
void InitRankingQuery(RankingQuery* query);
// The same, byte 129 cleared too.
void ResetRankingQuery(RankingQuery* query);
// min(strlen, 129) bytes of the name at 0; the match index; byte 130 = 1.
void SetRankingQueryByName(RankingQuery* query, const char* name, int32_t match_index);
// The position; byte 130 = 1; the name cleared.
void SetRankingQueryByPosition(RankingQuery* query, int32_t position);
// The 152 bytes as sent.
void WriteRankingQuery(const RankingQuery& query, uint8_t (&out)[152]);

// Page buttons: 1 previous, 2 next, 3 first, 4 last.
enum RankingPageTurn { kRankingPrevious = 1, kRankingNext = 2, kRankingFirst = 3, kRankingLast = 4 };
// The position a page turn asks for from `position` with `total` players.
int32_t RankingTurnPosition(int kind, int32_t position, int32_t total);
// The page of a position and the last page of a total, both capped at
// 99998 (a total below 1 counts as 1).
int32_t RankingCurrentPage(int32_t position);
int32_t RankingLastPage(int32_t total);
// "%5d/%5d" with the current and last page counted from 1; "    0/    0"
// when nobody is ranked.
std::string RankingPageLabel(int32_t position, int32_t total);
// "最終更新 " and the 11-character date of the reply block (bytes 25..35)
// with its third character made '/'.
std::string RankingUpdateLabel(const uint8_t* block, size_t size);

}  // namespace online
