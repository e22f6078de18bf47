// Where the ranking scene stands between its runs: the position of the page
// on show and the list's scroll, both -1 when reset (at start, and by the
// home page before it opens the ranking).
#pragma once

#include <cstdint>

namespace online {

extern int32_t g_rankingPosition;
extern int32_t g_rankingScroll;

// Both become -1.
void ResetRankingView();

}  // namespace online
