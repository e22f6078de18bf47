// How a duel ended, as the duel screen reports it: finished, the peer
// timed out, or the peer's play was invalid or a send failed; and the
// duel's result record.
#pragma once

#include <cstdint>

namespace battle {

enum class DuelOutcome : int32_t { Finished = -1, PeerTimeout = 0, PeerInvalid = 1 };

// The result of a duel as the duel-result command carries it. A duel that
// gave none keeps the start values.
struct DuelResult {
  int32_t winner = -1;  // unit slot
  int32_t loser = -1;   // unit slot
  int32_t margin = INT32_MAX;
};

}  // namespace battle
