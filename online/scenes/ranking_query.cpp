/*
 * Builds the ranking request and the position arithmetic and labels for paging through its
 * results. A query is initialised first, then aimed at a name or a position, and last written
 * field by field into the 152 bytes that are sent. Page turns work on row positions counted from
 * 0, and the labels turn these into page numbers counted from 1.
 */
#include "online/scenes/ranking_query.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/byte_order.h"
#include "platform/sj.h"

namespace online {
namespace {

constexpr size_t kDateAt = 25;
constexpr size_t kDateChars = 11;

int32_t ClampToTotal(int64_t position, int32_t total) {
  // An empty ranking has no last row, and std::clamp must not be given an upper bound of -1 below
  // its lower bound of 0.
  if (total <= 0) return 0;
  return static_cast<int32_t>(std::clamp<int64_t>(position, 0, int64_t{total} - 1));
}

}  // namespace

void InitRankingQuery(RankingQuery* query) {
  std::memset(query, 0, sizeof(*query));
  query->minus_one = -1;
}

void ResetRankingQuery(RankingQuery* query) {
  InitRankingQuery(query);
  query->cleared = 0;
}

void SetRankingQueryByName(RankingQuery* query, const char* name, int32_t match_index) {
  // strnlen stops at the field's size, so a longer name is cut and one that fills the field is
  // stored without a terminator.
  const size_t n = name != nullptr ? strnlen(name, kRankingNameBytes) : 0;
  if (n > 0) std::memcpy(query->name, name, n);
  query->match_index = match_index;
  query->has_target = 1;
  query->zero = 0;
  query->minus_one = -1;
}

void SetRankingQueryByPosition(RankingQuery* query, int32_t position) {
  query->position = position;
  query->has_target = 1;
  query->zero = 0;
  query->minus_one = -1;
  // The name is emptied so that a search by name made earlier does not go out together with the
  // position.
  std::memset(query->name, 0, sizeof(query->name));
}

void WriteRankingQuery(const RankingQuery& query, uint8_t (&out)[152]) {
  // Zeroes the bytes between the fields too, so nothing undefined is sent. The numbers are stored
  // low byte first whatever the machine, and minus_one goes out as four FF bytes.
  std::memset(out, 0, sizeof(out));
  std::memcpy(out, query.name, kRankingNameBytes);
  out[129] = query.cleared;
  out[130] = query.has_target;
  std::memcpy(out + 131, query.reserved, sizeof(query.reserved));
  byte_order::StoreLe32(out + 136, static_cast<uint32_t>(query.position));
  byte_order::StoreLe32(out + 140, static_cast<uint32_t>(query.zero));
  byte_order::StoreLe32(out + 144, static_cast<uint32_t>(query.minus_one));
  byte_order::StoreLe32(out + 148, static_cast<uint32_t>(query.match_index));
}

int32_t RankingTurnPosition(int kind, int32_t position, int32_t total) {
  // Computed in 64 bits, since adding a page to a position near the int32 limit would overflow.
  const int64_t at = position;
  int64_t to = 0;
  switch (kind) {
    case kRankingPrevious:
      to = at > kRankingPageSize ? at - kRankingPageSize : 0;
      break;
    case kRankingNext:
      // When a full step would pass the end, the target is the last row and not the start of a
      // page: with 95 rows it is 94.
      to = at + kRankingPageSize < total ? at + kRankingPageSize : int64_t{total} - 1;
      break;
    case kRankingLast:
      to = int64_t{total} - 1;
      break;
    default:
      to = 0;
      break;
  }
  return ClampToTotal(to, total);
}

int32_t RankingCurrentPage(int32_t position) {
  return std::clamp<int32_t>(position / kRankingPageSize, 0, kRankingLastPageCap);
}

int32_t RankingLastPage(int32_t total) {
  // The last row decides the page, so a total that is an exact multiple of the page size does not
  // open an empty page. An empty ranking counts as one row and gives page 0.
  return std::min<int32_t>((std::max<int32_t>(total, 1) - 1) / kRankingPageSize, kRankingLastPageCap);
}

std::string RankingPageLabel(int32_t position, int32_t total) {
  char text[32];
  if (total <= 0) {
    std::snprintf(text, sizeof text, "%5d/%5d", 0, 0);
  } else {
    std::snprintf(text, sizeof text, "%5d/%5d", RankingCurrentPage(position) + 1, RankingLastPage(total) + 1);
  }
  return text;
}

std::string RankingUpdateLabel(const uint8_t* block, size_t size) {
  std::string date;
  // The date needs 25 + 11 = 36 bytes; a shorter or null block leaves just the heading.
  if (block != nullptr && size >= kDateAt + kDateChars) {
    const char* at = reinterpret_cast<const char*>(block + kDateAt);
    date.assign(at, strnlen(at, kDateChars));
    // The third character is replaced whatever it was, so "07-15" shows as "07/15". A shorter date
    // has none to replace.
    if (date.size() > 2) date[2] = '/';
  }
  return std::string("最終更新 "_sj) + date;
}

}  // namespace online
