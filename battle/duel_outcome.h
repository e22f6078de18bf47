// How a duel ended, as the duel screen reports it: finished, the peer
// timed out, or the peer's play was invalid or a send failed.
#pragma once

#include <cstdint>

namespace battle {

enum class DuelOutcome : int32_t { Finished = -1, PeerTimeout = 0, PeerInvalid = 1 };

}  // namespace battle
