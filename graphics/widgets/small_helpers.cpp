/*
 * Stateless lookups, threshold arithmetic and rectangle tests; the record lookups check for a
 * missing record before reading from it.
 */
#include "graphics/widgets/small_helpers.h"

#include <algorithm>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/text/text_area.h"

static_assert(MakeZKey(1, 0) == 0x10001u);

namespace {

constexpr int kSkillCount = 20;
constexpr int kHighestRank = 29;
constexpr int kPointsPerRank = 1000;
constexpr int kSilverClassPoints = 5000;
constexpr int kGoldClassPoints = 20000;
constexpr int kShorterPeriodFrom = 312;  // tuning constant: x from here takes a month off
constexpr int kLongerPeriodBelow = 313;  // tuning constant: x below it adds a month

}  // namespace

const char* GetSkillNameText(int skill_id) {
  if (skill_id < 0 || skill_id >= kSkillCount) return nullptr;
  const CSkill* skill = GetSkill(skill_id);
  if (skill == nullptr || skill->record() == nullptr) return nullptr;
  return gamedata::ReadText<gamedata::skill::Name>(skill->record());
}

int GetMaxRankIndex() { return kHighestRank; }

int ValueFromRank(int rank) { return rank >= 0 && rank <= kHighestRank ? rank * kPointsPerRank : -1; }

int RankClassFromPoints(int points) {
  if (points < kSilverClassPoints) return 0;
  return points < kGoldClassPoints ? 1 : 2;
}

int AdjustedMonthCount(const CTechnology* technology, int x) {
  if (technology == nullptr || technology->record() == nullptr) return 0;
  const int months = gamedata::technology::DevelopmentMonths::Get(technology->record());
  // This test comes first and wins if both hold. With 12 stored months and constants of 70 and 30,
  // x = 70 gives 11, x = 30 gives 12 and x = 29 gives 13.
  if (x >= GetAdjustParamValue(kShorterPeriodFrom)) return months - 1;
  if (x < GetAdjustParamValue(kLongerPeriodBelow)) return months + 1;
  return months;
}

// The result is cleared before a and b are read, so out must not point to either of them.
void IntersectRect(IntRect* out, const IntRect& a, const IntRect& b) {
  *out = IntRect{};
  if (a.w == 0 || a.h == 0 || b.w == 0 || b.h == 0) return;
  const int64_t left = std::max(a.x, b.x);
  const int64_t top = std::max(a.y, b.y);
  // Edges are inclusive and 64-bit, so x + w cannot overflow. For spans 0..9 and 6..15 the overlap
  // is 6..9, centre 7, width 4. For 0..9 and 10..19 the centre is 19 / 2 = 9, which misses the
  // second span, and the result stays empty.
  const int64_t right = std::min(int64_t{a.x} + a.w - 1, int64_t{b.x} + b.w - 1);
  const int64_t bottom = std::min(int64_t{a.y} + a.h - 1, int64_t{b.y} + b.h - 1);
  const IntPoint centre{static_cast<int32_t>((left + right) / 2), static_cast<int32_t>((top + bottom) / 2)};
  if (!PointInRect(a, centre) || !PointInRect(b, centre)) return;
  *out = IntRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right - left + 1),
                 static_cast<int32_t>(bottom - top + 1)};
}

bool IsPointOutsideRect(const IntRect& rect, IntPoint point) { return !PointInRect(rect, point); }

bool IsPointStrictlyInsideRect(const IntRect& rect, IntPoint point) {
  if (rect.w == 0 || rect.h == 0) return false;
  // For x 0 and width 10 this accepts 1 to 8; a width of 1 or 2 has no inner point.
  return int64_t{rect.x} < point.x && point.x < int64_t{rect.x} + rect.w - 1 && int64_t{rect.y} < point.y &&
         point.y < int64_t{rect.y} + rect.h - 1;
}
