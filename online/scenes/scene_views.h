// The runners of the view-based scenes that the scene manager runs but
// whose views live in their own files: each constructs its view on the
// stack, runs it through COnlineMainManager::RunView over the top record
// and leaves the ring as its view does. The manager does everything around
// a runner (music, fetches, push, replace or pop after it).
//
// Window's thread only.
#pragma once

#include <cstdint>

namespace online {

class COnlineMainManager;
struct AfterBattleSummary;
struct BraveChangeInfo;

// Deck editor (scene 7): mode 1 below the home page, 0 below the match
// menu. Pops or replaces its own record.
void RunDeckEditView(COnlineMainManager* manager, int32_t mode);

// Card collection (scene 18) over the loaded card master records. Pops its
// own record.
void RunCollectionView(COnlineMainManager* manager, int32_t card_count);

// Customisation (scene 4). Pops its own record.
void RunCustomizeView(COnlineMainManager* manager);

// Card draw (scene 37) with the reward kind (0 normal, 1 after a win, 2
// anniversary).
void RunGetCardView(COnlineMainManager* manager, int32_t reward_kind);

// Card composition (scene 13), after the player's cards were loaded.
void RunComposeView(COnlineMainManager* manager);

// Detailed battle record of the record's user (scene 3). Pops its own
// record.
void RunDetailRecordView(COnlineMainManager* manager);

// Ranking (scene 25). Pops its own record.
void RunRankingView(COnlineMainManager* manager);

// After-battle result (scenes 36 and 31): the summary; `history` for a past
// battle.
void RunAfterBattleView(COnlineMainManager* manager, const AfterBattleSummary& summary, bool history);

// Fame change (scene 39).
void RunChangeBraveView(COnlineMainManager* manager, const BraveChangeInfo& info);

}  // namespace online
