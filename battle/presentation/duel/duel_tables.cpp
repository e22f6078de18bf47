/*
 * Turns the result of a duel bout, and the kinds of the officers and cards in it, into the numbers
 * the duel screen shows: movie segments, a movie number, result pictures and icons.
 * DuelOutcomeCode reduces a bout to one code, and the two segment lookups index their tables with
 * that code. The picture and movie numbers are plain arithmetic on the officers' kinds. Nothing
 * here keeps state between calls.
 */
#include "battle/presentation/duel/duel_tables.h"

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/seeded_random.h"

namespace battle {

namespace {

constexpr int kOutcomeSegment[kDuelOutcomeCodes] = {10, 8, 6, 11, 9, 7, 10, 11, 8, 6, 9, 7, 8, 6, 9, 7};
constexpr int kFollowUpSegment[kDuelOutcomeCodes] = {15, 15, 15, 14, 14, 14, 13, 12, 13, 12, 13, 12, 13, 12, 13, 12};

// The first icon part, "even" (neither card wins).
constexpr int32_t kIconEven = 1207;
constexpr int32_t kIconOurs = 1208;
constexpr int32_t kIconBeats = 1209;
constexpr int32_t kIconTheirs = 1210;

bool UsesSpecial(const DuelPlay& p) { return p.special != kDuelNothing; }

}  // namespace

int DuelOutcomeCode(int32_t change_local, int32_t change_other, const DuelPlay& local, const DuelPlay& other) {
  const int32_t sum_local = SumDuelPlayValues(local);
  const int32_t sum_other = SumDuelPlayValues(other);
  // A play with special 1 can gain although its cards lost, so the special is tested before the
  // sum.
  if (change_local > change_other) return UsesSpecial(local) ? 0 : sum_local >= 10 ? 1 : 2;
  if (change_local < change_other) return UsesSpecial(other) ? 3 : sum_other >= 10 ? 4 : 5;
  if (UsesSpecial(local)) return 6;
  if (UsesSpecial(other)) return 7;
  int code;
  if (sum_local > sum_other)
    code = 8;
  else if (sum_local < sum_other)
    code = 10;
  else
    code = SeededRandom(1, change_local, change_other, 0, 0) == 1 ? 12 : 14;
  // The other side's sum alone picks the odd code. With equal changes, no special, sums of 7 and 7
  // and a draw of 1, code 12 becomes 13, which gives segment 6 and follow-up 12.
  return sum_other < 10 ? code + 1 : code;
}

int DuelOutcomeSegment(int code) { return code >= 0 && code < kDuelOutcomeCodes ? kOutcomeSegment[code] : -1; }

int DuelFollowUpSegment(int code) { return code >= 0 && code < kDuelOutcomeCodes ? kFollowUpSegment[code] : -1; }

int32_t DuelOfficerKind(int32_t officer_id) {
  CPerson* person = officer_id >= 0 ? GetPerson(officer_id) : nullptr;
  if (person == nullptr || person->record() == nullptr) return 0;
  return person->record()[60] & 3;
}

int32_t DuelMovieNumber(int32_t local_kind, int32_t other_kind) {
  return 9 + 2 * (local_kind != 0 ? 1 : 0) + (other_kind != 0 ? 1 : 0);
}

int32_t DuelResultPicture(int32_t local_kind, int32_t other_kind, DuelEnd end) {
  // DuelOfficerKind can return 0 to 3, so kinds 2 and 3 have to be turned away here.
  if (local_kind < 0 || local_kind > 1 || other_kind < 0 || other_kind > 1) return -1;
  // Rows (1, 1), (1, 0), (0, 1), (0, 0) from 453 in steps of 4.
  const int32_t row = (1 - local_kind) * 2 + (1 - other_kind);
  // Local kind 1 against kind 0 is row 1, so a draw gives 453 + 4 + 2 = 459.
  return 453 + row * 4 + static_cast<int32_t>(end);
}

int32_t DuelMatchupIcon(int32_t our_kind, int32_t their_kind, uint8_t special, bool our_is_selection_kind,
                        int32_t selection_count) {
  if (our_kind < 0 || their_kind < 0) return -1;
  int32_t ours = 0, theirs = 0;
  ResolveDuelMatchup(our_kind, their_kind, &ours, &theirs);
  if (special == 1) return theirs > 0 ? kIconOurs : kIconEven;
  if (theirs <= 0) return ours > 0 ? kIconBeats : kIconOurs;
  if (special == kDuelNothing || our_is_selection_kind || selection_count > 1) return kIconTheirs;
  return kIconEven;
}

int32_t DuelPreviewMultiplier(uint8_t special) {
  // Must agree with PlayMultiplier in the duel rules, or the caption would differ from the total
  // that ResolveDuelBout scores.
  if (special == 0) return GetAdjustParamValue(241);
  return special == 1 ? 0 : 1;
}

}  // namespace battle
