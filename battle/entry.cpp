/*
 * Builds the setup records of the practice and tutorial battles and runs these, or an online
 * record handed in, through RunBattle in the caller's world. Each runner keeps the same order:
 * have a complete record, run it, then release the battle. The online path also fills the result
 * between run and release. A practice record that cannot be built ends the call before a battle is
 * opened.
 */
#include "battle/entry.h"

#include <cstring>
#include <string>

#include "battle/online_slot.h"
#include "battle/result.h"
#include "battle/run.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/seeded_random.h"
#include "foundation/err_log.h"
#include "foundation/sjis_string.h"
#include "platform/sj.h"

namespace battle {

namespace {

// Practice decks by rank: ranks 1..5, 6..10, 11..15, 16..20, 21..25, 26..
constexpr int32_t kPracticeDecks[6][6] = {
    {111, 120, 151, -1, -1, -1}, {147, 169, 148, 50, -1, -1}, {102, 106, 43, 82, -1, -1},
    {99, 30, 138, 84, -1, -1},   {176, 35, 118, 107, -1, -1}, {184, 0, 1, 2, 4, 5},
};

// The plan may be carried into a battle: 0..19, its record exists and it
// is not marked unusable.
bool IsPlanUsable(int32_t plan) {
  // The range check comes first so that GetHisaku is asked only for 0..19.
  if (plan < 0 || plan > 19) return false;
  const CHisaku* record = GetHisaku(plan);
  if (record == nullptr || !record->IsValid()) return false;
  return gamedata::hisaku::NotOffered::Get(record->record()) == 0;
}

// At most 20 bytes of a CP932 text, then the NUL.
void CopySideName(char* field, const char* text) {
  // The whole field is zeroed first, so the bytes behind a short name do not depend on what the
  // record held.
  std::memset(field, 0, kSideNameBytes);
  CopySjisStringBounded(text, field, nullptr, 20);
}

}  // namespace

const int32_t* PracticeDeckForRank(int rank) {
  // Rank 5 gives 4 / 5 = row 0, rank 6 gives row 1 and rank 30 row 5; the clamps below catch ranks
  // outside 1..30.
  int row = (rank - 1) / 5;
  if (row < 0) row = 0;
  if (row > 5) row = 5;
  return kPracticeDecks[row];
}

int BuildPracticeSetup(BattleOnlineService& service, int32_t now, BtlSetup* out) {
  using namespace gamedata;
  out->Init();
  out->Zero();
  out->m_battle_mode = 5;
  out->m_map_no = 45 + SeededRandom(2, now, 0, 0, 0);
  // Both requests must succeed before the deck and plans are read below; when the first fails, the
  // second is not sent.
  if (!service.RunGetUserDeckforEdit() || !service.RunGetUserSecretPlan()) {
    g_err_log.Write("practice battle: deck or secret plans not received\n");
    return 0;
  }
  for (int j = 0; j < 6; ++j) {
    const CNetUserCard* owned = GetNetUserCard(service.GetDeckCardId(j));
    // A deck place without an owned card is skipped and its entry stays as Init and Zero left it;
    // later cards do not move up.
    if (owned == nullptr || owned->record() == nullptr) continue;
    const int32_t master = net_user_card::MasterIndex::Get(owned->record());
    if (master >= 0 && master <= 999)
      FillSetupOfficerEntry(&out->m_officers[0][0][j], master, net_user_card::Experience::Get(owned->record()));
  }
  int32_t usable[20];
  int count = 0;
  for (int i = 0; i < service.GetOwnedSecretPlanCount() && count < 20; ++i) {
    const int32_t plan = service.GetOwnedSecretPlan(i);
    if (IsPlanUsable(plan)) usable[count++] = plan;
  }
  const int32_t chosen = service.GetChosenSecretPlan();
  // The player's chosen plan wins; otherwise the last usable owned one is taken, so plans 3, 7, 12
  // give 12.
  if (IsPlanUsable(chosen))
    out->m_secret_plan[0] = chosen;
  else if (count > 0)
    out->m_secret_plan[0] = usable[count - 1];
  else {
    g_err_log.Write("practice battle: no usable secret plan\n");
    return 0;
  }
  const int rank = RankFromValue(service.GetUserRankPoints()) + 1;
  const int32_t* deck = PracticeDeckForRank(rank);
  for (int j = 0; j < 6; ++j)
    if (deck[j] >= 0 && deck[j] <= 999) FillSetupOfficerEntry(&out->m_officers[1][0][j], deck[j], 0);
  // `count` can still be 0 here, when the chosen plan passed but no owned one did; the computer's
  // side then gets -1.
  out->m_secret_plan[1] = count > 0 ? usable[SeededRandom(count - 1, now, 0, 0, 0)] : -1;
  for (int side = 0; side < 2; ++side) {
    // Entry 0 of each side is its commander, so this must follow the filling of both decks.
    out->m_commander_officer[side] = out->m_officers[side][0][0].m_officer_id;
    out->m_hq_strength[side] = GetAdjustParamValue(461);
  }
  const std::string name = service.GetUserDisplayName();
  CopySideName(out->m_side_name[0], name.c_str());
  CopySideName(out->m_side_name[1], GetSetupOfficerName(out->m_officers[1][0][0]));
  return 1;
}

void BuildTutorialSetup(BtlSetup* out) {
  out->Init();
  out->Zero();
  out->m_battle_mode = 4;
  out->m_map_no = 45;
  CopySideName(out->m_side_name[0], "味方"_sj);
  CopySideName(out->m_side_name[1], "敵"_sj);
  out->m_secret_plan[0] = 17;
  out->m_secret_plan[1] = -1;
  out->m_commander_officer[0] = 1361;
  out->m_commander_officer[1] = 1364;
  out->m_hq_strength[0] = out->m_hq_strength[1] = 4000;
  struct Entry {
    int side, entry;
    int32_t officer, branch, troops;
  };
  static constexpr Entry kEntries[] = {
      {0, 0, 1361, 1, 6000}, {0, 1, 1362, 0, 5000}, {0, 2, 1363, 2, 5000},
      {1, 0, 1364, 1, 4000}, {1, 1, 1365, 0, 3000}, {1, 2, 1366, 2, 3000},
  };
  // Entries not listed stay as Init and Zero left them.
  for (const Entry& e : kEntries)
    FillSetupOfficerFromPerson(&out->m_officers[e.side][0][e.entry], e.officer, e.branch, e.troops);
}

int RunOnlineBattle(BattleWorld& world, int local_side, BtlResult* result, BtlSetup setup) {
  // Without a connection no online battle can run.
  if (world.lockstep_link()->Transport() == nullptr) {
    g_err_log.Write("online battle: no connection\n");
    return 0;
  }
  // The local side becomes a commander code, side * 10 + page 0: 0 or 10.
  const int ran = RunBattle(world, &setup, local_side * 10, 0, result);
  // The result is filled for a failed run too, with the last argument 1, and before the battle is
  // released.
  const int reported = FillBattleResult(world, result, ran == 0 ? 1 : 0);
  ReleaseBattleMemory(world);
  return ran != 0 && reported != 0 ? 1 : 0;
}

int RunPracticeBattle(BattleWorld& world) {
  BtlSetup setup;
  if (BuildPracticeSetup(*world.online(), static_cast<int32_t>(world.NowMs()), &setup) == 0) return 0;
  const int ran = RunBattle(world, &setup, 0, 0, nullptr);
  ReleaseBattleMemory(world);
  return ran;
}

int RunTutorialBattle(BattleWorld& world) {
  BtlSetup setup;
  BuildTutorialSetup(&setup);
  // RunBattle's answer is dropped: the caller gets the block count instead.
  RunBattle(world, &setup, 0, 1, nullptr);
  return ReleaseBattleMemory(world);
}

int ReleaseBattleMemory(BattleWorld& world) {
  ReleaseSprite(world);
  hvgl::IMemoryAllocator* allocator = world.allocator();
  return allocator != nullptr ? allocator->CountUsedBlocks() : 0;
}

}  // namespace battle
