// The duel screen's tables: the bout outcome codes with their movie
// segments, the duel movie's number, the result pictures and the matchup
// icons over the other side's cards.
#pragma once

#include <cstdint>

#include "battle/presentation/duel_rules/duel_rules.h"

namespace battle {

inline constexpr int kDuelOutcomeCodes = 16;

// The code 0..15 of a bout whose local side changed by `change_local` and
// the other side by `change_other`, from the two plays.
int DuelOutcomeCode(int32_t change_local, int32_t change_other, const DuelPlay& local, const DuelPlay& other);
// The movie segment of an outcome code, and the follow-up segment started
// right after it; -1 outside 0..15.
int DuelOutcomeSegment(int code);
int DuelFollowUpSegment(int code);

// The low two bits of byte 60 of an officer's person record; 0 without a
// record.
int32_t DuelOfficerKind(int32_t officer_id);
// 9 + 2 x (the local kind is not 0) + (the other kind is not 0).
int32_t DuelMovieNumber(int32_t local_kind, int32_t other_kind);

enum class DuelEnd { kOtherWins, kLocalWins, kDraw };
// The result picture of the two officers' kinds (0 or 1 each); -1 for any
// other kind.
int32_t DuelResultPicture(int32_t local_kind, int32_t other_kind, DuelEnd end);

// The matchup icon (parts 1207..1210) over an other side's card of kind
// `their_kind`, compared with `our_kind` (the pointed card, or the
// selection's kind); -1 hides it (either kind empty).
// `our_is_selection_kind`: the card compared is of the selection's kind.
int32_t DuelMatchupIcon(int32_t our_kind, int32_t their_kind, uint8_t special, bool our_is_selection_kind,
                        int32_t selection_count);

// The caption multiplier of the hand's values while a special is chosen:
// 2 for special 0, 0 for special 1, 1 for none.
int32_t DuelPreviewMultiplier(uint8_t special);

}  // namespace battle
