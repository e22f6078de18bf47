// The detailed record's rules apart from its view: the points to the next
// title and the latest results' codes and marks.
#include <algorithm>
#include <cstdint>

#include "data/gamedata/online_tables.h"
#include "graphics/widgets/small_helpers.h"
#include "online/scenes/detail_record_view.h"
#include "platform/sj.h"

namespace online {
namespace {

constexpr int kResults = 220;
constexpr int kResultCount = 230;

}  // namespace

int32_t NextTitleDistance(int32_t fame) {
  const int next = ValueFromRank(RankFromValue(fame) + 1);
  return static_cast<int32_t>(std::clamp<int64_t>(int64_t{next} - fame, 0, 99999));
}

int DetailResultCode(const uint8_t* block, int k) {
  const int valid = block[kResultCount];
  const uint8_t code = block[kResults + k];
  return k < valid && code < 3 ? code : 3;
}

const char* DetailResultMark(int code) {
  switch (code) {
    case 0:
      return "×"_sj;
    case 1:
      return "○"_sj;
    case 2:
      return "△"_sj;
    default:
      return "－"_sj;
  }
}

int DetailResultStyle(int code) {
  constexpr int kStyles[4] = {72, 71, 73, 0};
  return kStyles[code >= 0 && code < 3 ? code : 3];
}

}  // namespace online
