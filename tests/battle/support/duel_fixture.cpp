/*
 * Sets up worlds and scripted play for duel tests. DuelWorldTest::SetUp loads the sample data,
 * lays the duel cards and tuning values over it, and opens archives with map 46 and the formation
 * resources. Open then makes a world from them and Make puts units in it, so Open comes before any
 * Make that names no world. ScriptedDuelWindow keeps the state from the last ShowHands, and
 * PollPlay answers for that state from the time limit, the chooser or the script.
 */
#include "tests/battle/support/duel_fixture.h"

#include <cstring>
#include <map>
#include <string>

#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/units/orders.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "data/gamedata/adjust_param.h"
#include "tests/battle/support/unit_data.h"
#include "tools/gamedata/sample_content.h"

namespace battle::test {

void LoadDuelCards() {
  const gamedata_tools::ScenarioWriter scenario = gamedata_tools::SampleScenario();
  const std::string* cards = scenario.Block(150);
  auto& table = g_game_data.m_single_combat_card;
  // A missing block or one of another size leaves the card table unchanged; the exact match keeps
  // every copy below inside the block.
  if (cards == nullptr || cards->size() != static_cast<std::size_t>(table.kCapacity) * table.kRecordBytes) return;
  for (int i = 0; i < table.kCapacity; ++i)
    std::memcpy(table.Record(i), cards->data() + static_cast<std::size_t>(i) * table.kRecordBytes,
                static_cast<std::size_t>(table.kRecordBytes));
  g_game_data.LinkAll();
}

void SetDuelTuning() {
  // The values the duel reads: acceptance, card values, specials, the bout
  // time and the peer time-out.
  constexpr int kDuelValues[] = {229, 230, 233, 234, 235, 236, 237, 238, 239, 241, 242, 247, 385};
  const gamedata_tools::AdjustParamValues values = gamedata_tools::SampleAdjustParamValues();
  for (int n : kDuelValues) SetTuningValue(n, values[static_cast<std::size_t>(n)]);
}

DuelPlay Play(int kind, std::vector<int> values, int special) {
  DuelPlay p;
  p.kind = static_cast<uint8_t>(kind);
  // Values beyond kDuelHandMax are dropped, and positions without a value keep what DuelPlay
  // starts with.
  for (std::size_t i = 0; i < values.size() && i < kDuelHandMax; ++i) p.values[i] = static_cast<uint8_t>(values[i]);
  p.special = static_cast<uint8_t>(special);
  return p;
}

void ScriptedDuelWindow::Open(const DuelState&, const BtlSetupOfficer*, const BtlSetupOfficer*, int32_t sl,
                              int32_t so) {
  calls.push_back("open " + std::to_string(sl) + " " + std::to_string(so));
}

void ScriptedDuelWindow::ShowHands(const DuelState& s) {
  calls.push_back("hands");
  hands.push_back(DescribeHands(s));
  // PollPlay gets no state of its own, so it works from this copy. Clearing the flag below stops a
  // time-out in one bout from confirming the next at once.
  shown_ = s;
  polls_ = 0;
  time_up_ = false;
}

bool ScriptedDuelWindow::PollPlay(DuelPlay* play) {
  // Expired time wins over everything else and leaves the script untouched, so a step still
  // waiting is used in the next bout.
  if (time_up_) {
    DuelPlay p;
    const int side = shown_.m_local_side;
    if (shown_.m_hand_count[side] > 0) AddCardToDuelPlay(&p, shown_.m_hand[side][0]);
    *play = p;
    ++timed_out;
    return true;
  }
  if (wait_for_time) return false;
  if (script.empty() && chooser) {
    *play = chooser(shown_);
    return true;
  }
  if (script.empty()) return false;
  // With polls = 2 the first two calls return false and the third confirms. The count restarts
  // only in ShowHands, not when a step is taken.
  if (polls_++ < script.front().polls) return false;
  *play = script.front().play;
  script.pop_front();
  return true;
}

void ScriptedDuelWindow::TickTimer(uint32_t elapsed_ms) {
  const int32_t limit = GetAdjustParamValue(247);
  // A limit of zero or less means no time-out; without the first test, a limit of 0 would expire
  // on the first tick.
  if (limit > 0 && elapsed_ms >= static_cast<uint32_t>(limit)) time_up_ = true;
}

void ScriptedDuelWindow::ShowOutcome(const DuelState&, int32_t change_local, int32_t change_other, int32_t hp_local) {
  calls.push_back("outcome " + std::to_string(change_local) + " " + std::to_string(change_other) + " " +
                  std::to_string(hp_local));
}

// Cards 1:5 and 2:3 with specials 0 and 1, against an empty hand with specials 0 and 0, give " 1:5
// 2:3 s01 | s00 ".
std::string DescribeHands(const DuelState& s) {
  std::string out;
  for (int side = 0; side < 2; ++side) {
    if (side == 1) out += "|";
    for (int i = 0; i < s.m_hand_count[side]; ++i)
      out += " " + std::to_string(s.m_hand[side][i].kind) + ":" + std::to_string(s.m_hand[side][i].value);
    out += " s" + std::to_string(s.m_special[side][0]) + std::to_string(s.m_special[side][1]) + " ";
  }
  return out;
}

void DuelWorldTest::SetUp() {
  FieldTest::SetUp();
  LoadSampleBattleData();
  LoadDuelCards();
  SetDuelTuning();
  std::map<uint32_t, std::string> resources = SampleMap(46);
  // A formation resource replaces a map resource of the same id in this copy; the cached map stays
  // as it was.
  for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
  OpenArchives(resources);
}

void DuelWorldTest::TearDown() {
  // The scope refers to a world held in worlds_, so it ends before FieldTest::TearDown destroys
  // them. The fields are closed before the battle data is reset.
  scope_.reset();
  for (auto& owned : worlds_) owned->world->CloseField();
  ResetBattleData();
  FieldTest::TearDown();
}

BattleWorld* DuelWorldTest::Open(int32_t mode, bool current) {
  BattleWorld* world = OpenWorld(46, mode);
  if (world == nullptr) return nullptr;
  // Set even when `current` is false, so a later Make without a world uses this one.
  world_ = world;
  // Scopes restore the world before them: the fixture's goes first.
  std::unique_ptr<BattleWorldScope> local;
  if (current) {
    // A plain assignment would build the new scope first and then end the old one, whose restore
    // would undo the switch.
    scope_.reset();
    scope_ = std::make_unique<BattleWorldScope>(world);
  } else {
    local = std::make_unique<BattleWorldScope>(world);
  }
  world->state().m_battle_mode = mode;
  world->state().m_battle_mode_at_start = mode;
  world->state().m_local_sides = 1;
  world->state().m_state_flags = kStateFlagRunning;
  EXPECT_EQ(1, world->units().LoadFormationTables());
  EXPECT_EQ(1, world->units().Open());
  SetDuelLock(0);
  return world;
}

CUnitFormation* DuelWorldTest::Make(int32_t slot, int32_t war, int32_t troops, int32_t duel, BattleWorld* world) {
  if (world == nullptr) world = world_;
  BattleWorldScope scope(world);
  // Each entry has its own allocation, so the address given to CreateUnit holds while the vector
  // grows.
  entries_.push_back(std::make_unique<BtlSetupOfficer>());
  BtlSetupOfficer& e = *entries_.back();
  e.m_in_use = 1;
  e.m_officer_id = slot;
  e.m_troops = troops;
  e.m_vitality_percent = 100;
  e.m_leadership = e.m_intelligence = 50;
  e.m_war = war;
  e.m_duel_inclination = duel;
  // Slot 18 gives side 1 and deploy position 8. Slots 16 and 26 are both side 1 at position 6, so
  // they would be placed on the same spot.
  const int side = slot >> 4 & 1;
  EXPECT_EQ(1, world->units().CreateUnit(slot, &e, side, side * 10));
  CUnitFormation* u = world->units().GetUnit(slot);
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  u->PlaceAt(hq->m_deployPos[slot % 10], hq->m_deployFacing[slot % 10]);
  return u;
}

BtlSetupOfficer& DuelWorldTest::EntryOf(CUnitFormation* u) { return const_cast<BtlSetupOfficer&>(*u->m_officer); }

void DuelWorldTest::Face(CUnitFormation* a, CUnitFormation* b) {
  a->m_orders.Push(kOrderMelee, nullptr, nullptr, b);
  b->m_orders.Push(kOrderMelee, nullptr, nullptr, a);
}

}  // namespace battle::test
