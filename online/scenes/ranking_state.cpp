/*
 * Defines the ranking's position and scroll as globals, so they outlive each view.
 */
#include "online/scenes/ranking_state.h"

namespace online {

int32_t g_rankingPosition = -1;
int32_t g_rankingScroll = -1;

void ResetRankingView() {
  g_rankingPosition = -1;
  g_rankingScroll = -1;
}

}  // namespace online
