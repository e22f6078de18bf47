/*
 * Builds a small battle from generated officers and drives it step by step without the full battle
 * run. Build opens the world, creates and places the units and gives the first attack orders; Step
 * then advances the clock, updates the units, recomputes the side totals and asks CheckEnd whether
 * the battle is over. Run repeats Step and collects a digest per step. The world's state is shared
 * by all of these, and the functions that enter from outside put the world in scope first, since
 * helpers such as GetHeadQuarters take no world argument.
 */
#include "tests/battle/support/skirmish.h"

#include <cstdio>

#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/order_checks.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "tools/battle/mapgen.h"

namespace battle::test {

namespace {

CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

// The units of a side: types 0, 1, 2, 3, 4, 0, ... with routed branches
// that differ for the engines and siege units.
BtlSetupOfficer MakeEntry(int side, int index, int32_t troops) {
  BtlSetupOfficer e;
  e.m_in_use = 1;
  e.m_officer_id = side * 100 + index;
  e.m_unit_branch = index % 5;
  // Branch 3 routs as 0 and branch 4 as 2, so indices 0 to 5 get routed branches 0, 1, 2, 0, 2, 0.
  e.m_routed_branch = e.m_unit_branch == 3 ? 0 : (e.m_unit_branch == 4 ? 2 : e.m_unit_branch);
  e.m_tactic_id = (side * 7 + index * 3) % 69;
  // With 1200 troops, indices 0 to 5 get 1200 down to 700, and index 6 starts again at 1200.
  e.m_troops = troops - 100 * (index % 6);
  // Officers come in badly wounded (vitality 30..80 of 1000), so that a
  // broken unit's officer falls within the test bed's 3,000 steps.
  e.m_vitality_percent = 3 + index;
  e.m_leadership = 60 + 7 * index + 3 * side;
  e.m_war = 55 + 9 * index;
  e.m_intelligence = 50 + 11 * ((index + side) % 5);
  if (index == 1) e.m_skill[13] = 1;
  if (index == 2 && side == 1) e.m_skill[19] = 1;
  return e;
}

}  // namespace

std::map<uint32_t, std::string> SkirmishMapResources() {
  // The layout is copied, so turning the gates here leaves the one FindLayout returns as it was.
  battle_tools::MapLayout layout = *battle_tools::FindLayout(46);
  for (battle_tools::ObjectPlace& g : layout.gates) g.lying = !g.lying;
  return battle_tools::WriteMapResources(46, layout);
}

Skirmish::Skirmish(SkirmishConfig config) : config_(std::move(config)) {}

Skirmish::~Skirmish() {
  // The world is null when Build was never called. Otherwise the field is closed while the world
  // is still in scope; afterwards world_ is destroyed before the tallies and the arena it was
  // built on, because members go in reverse order of declaration.
  if (world_ != nullptr) {
    BattleWorldScope scope(world_.get());
    world_->CloseField();
  }
}

// Does nothing when CanUnitAttack refuses the pair. The goal object is set before the move is
// issued, but m_target changes only when IssueMoveTo accepts the move, so a refused move leaves
// the former target. PrepareAttackOrder runs in both cases.
void Skirmish::OrderAttack(CUnitFormation* unit, IBtlFocusableObj* target) {
  // As the attack command's handler does for each unit of its mask.
  if (CanUnitAttack(unit, target) == 0) return;
  // The straight-first flag needs three things together: the target is a unit, its leader stands
  // on a restricted cell, and the attacker's type is not 0.
  uint32_t flags = 0;
  if (target->GetKind() == kKindUnit &&
      (static_cast<CUnitFormation*>(target)->GetLeaderCellFlags() & CELLF_RESTRICTED) != 0 && unit->m_unit_type != 0)
    flags = PATHF_STRAIGHT_FIRST;
  unit->m_goal_object = target;
  if (unit->IssueMoveTo(flags, target->GetPosition(nullptr)) != 0) unit->m_target = target;
  PrepareAttackOrder(unit, 0);
}

// Returns false at the first step that fails. The order matters: the hooks and the AI are set
// before the field opens, the formation tables are loaded before units are created, and the attack
// orders come last because they need placed units.
bool Skirmish::Build() {
  ResetBattleTallies(&tallies_);
  world_ = std::make_unique<BattleWorld>(arena_.allocator(), &tallies_);
  BattleWorldScope scope(world_.get());
  BattleState& st = world_->state();
  st.m_map_no = config_.map;
  st.m_battle_mode = config_.mode;
  st.m_local_sides = config_.local_sides;
  st.m_view_sides = config_.view_sides;
  st.m_army_colour[0] = 0;
  st.m_army_colour[2] = 2;
  st.m_hq_strength[0] = st.m_hq_strength[1] = 1500;
  st.m_plans[0].m_plan = 14;
  st.m_plans[1].m_plan = 12;
  world_->links().presentation = config_.presentation;
  world_->links().advice = config_.advice;
  world_->links().duel = config_.duel;
  // The test bed plays no AI unless the case gives one.
  world_->SetAi(config_.ai != nullptr ? std::move(config_.ai) : std::make_unique<AbsentBattleAi>());
  if (world_->OpenField() == 0) return false;
  CUnitManager& units = world_->units();
  if (units.LoadFormationTables() == 0 || units.Open() == 0) return false;
  // Levels cycle through 1 to 3, shifted by side: side 0 gets 1, 2, 3, 1 and so on, side 1 gets 2,
  // 3, 1, 2.
  for (int side = 0; side < 2; ++side)
    for (int t = 0; t < 22; ++t) units.technology.level[side][t] = 1 + (t + side) % 3;
  entries_.clear();
  // All records are in the vector before the first CreateUnit takes the address of one, so no
  // later push_back can move them.
  entries_.reserve(2 * static_cast<std::size_t>(config_.units_per_side));
  for (int side = 0; side < 2; ++side)
    for (int i = 0; i < config_.units_per_side; ++i) entries_.push_back(MakeEntry(side, i, config_.troops));
  // Creation as the battle run does it: slots by army, a keyed list with
  // keys 1, 2, 3, 0, 0 by routed branch, sorted stably, placed in that
  // order at the headquarters' start points (or at the headquarters when
  // blocked).
  for (int side = 0; side < 2; ++side) {
    CKeyedList order;
    for (int i = 0; i < config_.units_per_side; ++i) {
      const BtlSetupOfficer& e = entries_[static_cast<std::size_t>(side * config_.units_per_side + i)];
      // Side 1 starts at slot 16, so more than 16 units a side would run into the other side's
      // slots. The commander passed below, 0 or 10, is the number by which CheckEnd finds the main
      // army.
      const int32_t slot = side * 16 + i;
      if (units.CreateUnit(slot, &e, side, side * 10) == 0) return false;
      static constexpr int32_t kKeys[5] = {1, 2, 3, 0, 0};
      order.Add(units.GetUnit(slot), kKeys[e.m_routed_branch], true);
      units.GetUnit(slot)->m_entry_index = i;
      st.m_troops_total[side] += e.m_troops;
      st.m_total_strength[side] += e.m_troops;
    }
    order.SortByKey(true);
    CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
    if (hq == nullptr) return false;
    int n = 0;
    for (KeyedListNode* node = order.m_head.m_next; node != nullptr; node = node->m_next, ++n) {
      CUnitFormation* u = AsUnit(node);
      // The tenth unit and those after it share start point 9. With 16 units a side, seven aim at
      // that point, and each one found blocked there goes to the headquarters' centre instead.
      const int i = n < 9 ? n : 9;
      u->PlaceAt(hq->m_deployPos[i], hq->m_deployFacing[i]);
      if (u->IsPlacementBlocked() != 0) u->PlaceAt(hq->m_centerPos, hq->m_deployFacing[i]);
    }
    // The headquarters is added once, after the loop. Six units from 1200 troops make 5700, and
    // with 1500 for the headquarters the side starts at 7200.
    st.m_total_strength[side] += st.m_hq_strength[side];
  }
  world_->directions().Reset();
  // Both sides are ordered to attack the nearest enemy unit.
  ReorderIdleUnits();
  return true;
}

// Gives each idle unit the nearest enemy as its target. Build calls it for the opening orders and
// Step calls it again every 50 steps, so a unit that lost its target waits at most that long for a
// new one.
void Skirmish::ReorderIdleUnits() {
  CUnitManager& units = world_->units();
  for (int side = 0; side < 2; ++side) {
    for (KeyedListNode* n = units.GetSideList(side)->m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n);
      if ((u->m_flags & (kUnitBroken | kUnitOut | kUnitLeftBattle)) != 0 || IsUnitWithdrawing(u)) continue;
      // A unit with a target, an order other than idle, or a lured target keeps what it is doing.
      if (u->m_target != nullptr || u->TopOrder() != kOrderIdle || u->m_lured_target != nullptr) continue;
      CUnitFormation* best = nullptr;
      int32_t best_d = 0;
      for (KeyedListNode* m = units.GetSideList(1 - side)->m_head.m_next; m != nullptr; m = m->m_next) {
        CUnitFormation* v = AsUnit(m);
        if ((v->m_flags & (kUnitBroken | kUnitOut | kUnitLeftBattle)) != 0 || IsUnitWithdrawing(v)) continue;
        const int32_t d = UnitDistance(u->LeaderPos(), v->LeaderPos());
        // The comparison is strict, so of two enemies at the same distance the one earlier in the
        // side's list wins, which keeps the choice repeatable.
        if (best == nullptr || d < best_d) {
          best = v;
          best_d = d;
        }
      }
      if (best != nullptr) {
        // With no enemy unit left to choose, the unit goes for the enemy headquarters.
        OrderAttack(u, best);
      } else if (CBtlObjHeadQuarters* hq = GetHeadQuarters(1 - side); hq != nullptr) {
        OrderAttack(u, hq);
      }
    }
  }
}

// Records the end and returns true once one is reached. Side 0 is tested first, so when both sides
// fall in the same step side 0 is named the loser. The step limit is tested last and names no
// side, so a defeat on the final step still counts as a defeat.
bool Skirmish::CheckEnd() {
  BattleState& st = world_->state();
  CUnitManager& units = world_->units();
  for (int side = 0; side < 2; ++side) {
    const CKeyedList* main = units.GetCommanderList(side * 10);
    // An empty army does not count as gone; otherwise a battle with no units in the list would end
    // at once.
    bool gone = main->count() > 0;
    for (KeyedListNode* n = main->m_head.m_next; n != nullptr; n = n->m_next)
      gone = gone && (AsUnit(n)->m_flags & kUnitLeftBattle) != 0;
    if (gone) {
      end_ = {st.m_step, "main army gone", side};
      return true;
    }
    if (st.m_total_strength[side] <= 0) {
      end_ = {st.m_step, "strength exhausted", side};
      return true;
    }
  }
  if (st.m_step >= config_.steps) {
    end_ = {st.m_step, "time", -1};
    return true;
  }
  return false;
}

// Fills the display-only fields from a generator with a fixed start, so a scrambled run can be
// repeated exactly. Comparing its digests with a plain run's shows whether the simulation reads
// one of these fields.
void Skirmish::ScrambleDisplay() {
  auto next = [this] {
    // The low bits of such a generator repeat after short periods, so the lowest eight are
    // dropped.
    scramble_state_ = scramble_state_ * 1103515245u + 12345u;
    return scramble_state_ >> 8;
  };
  CUnitManager& units = world_->units();
  for (KeyedListNode* n = units.GetAllList()->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    // Only the bits in the display mask are replaced; the flags the simulation uses keep their
    // values. The next line likewise keeps bit 0x20 and scrambles the five bits below it.
    u->m_flags = (u->m_flags & ~kUnitDisplayFlags) | (next() & kUnitDisplayFlags);
    u->m_ui_flags = (u->m_ui_flags & 0x20u) | (next() & ~0x20u & 0x1Fu);
    u->m_goal_point = {static_cast<int32_t>(next()), static_cast<int32_t>(next())};
    u->m_goal_object = nullptr;
    u->m_alpha = static_cast<uint8_t>(next());
    u->m_alpha_prev = static_cast<uint8_t>(next());
    u->m_alpha_goal = static_cast<uint8_t>(next());
    u->m_blink.value = static_cast<int16_t>(next() & 0x3FF);
    u->m_offscreen_ms = static_cast<int32_t>(next() & 0xFFFF);
    for (int i = 0; i < u->m_soldier_capacity; ++i) {
      CUnitSoldier& s = u->m_soldiers[i];
      s.m_draw = {static_cast<int32_t>(next()), static_cast<int32_t>(next())};
      for (int f = 0; f < kMaxFigures; ++f) {
        s.m_figure_draw[f] = {static_cast<int32_t>(next()), static_cast<int32_t>(next())};
        s.m_figure_facing[f] = static_cast<int32_t>(next() % 12);
      }
      s.m_opacity_now = static_cast<uint8_t>(next());
      s.m_opacity_target = static_cast<uint8_t>(next());
    }
  }
  // The selection bit 0x10 decides nothing outside the tutorial; the card
  // hover and focus are local too.
}

bool Skirmish::Step() {
  BattleWorldScope scope(world_.get());
  BattleState& st = world_->state();
  if (!end_.reason.empty()) return false;
  // As the fast-forward driver sets them.
  st.m_step += 1;
  st.m_step_due = 1;
  // In mode 0 each step closes a turn; in the other modes every second one does. There step 7
  // belongs to turn 3 with no turn due, and step 8 makes turn 4 due.
  const int32_t per_turn = st.m_battle_mode == 0 ? 1 : 2;
  st.m_turn_due = st.m_step % per_turn == 0 ? 1 : 0;
  st.m_turn = st.m_step / per_turn;
  st.m_step_fraction = 0;
  world_->directions().Tick(100);
  if (config_.scramble_display) ScrambleDisplay();
  CUnitManager& units = world_->units();
  // While a direction is playing the units and plans stand still, but the step count has already
  // gone up, so the time limit keeps running.
  if (!world_->directions().busy()) {
    units.Update(st.m_paused, 0);
    TickSecretPlans();
  }
  for (int p = 0; p < config_.extra_presentation_passes; ++p) units.UpdatePresentation();
  if (config_.scramble_display) ScrambleDisplay();
  // Per-side totals.
  for (int side = 0; side < 2; ++side) {
    int32_t troops = 0, wounded = 0;
    for (KeyedListNode* n = units.GetSideList(side)->m_head.m_next; n != nullptr; n = n->m_next) {
      // Units that have left the battle no longer count towards the totals. These are summed
      // afresh each step, and CheckEnd below decides on the resulting strength, so they must be
      // done before it.
      if ((AsUnit(n)->m_flags & kUnitLeftBattle) != 0) continue;
      troops += AsUnit(n)->m_troops;
      wounded += AsUnit(n)->m_wounded;
    }
    st.m_troops_total[side] = troops;
    st.m_wounded_total[side] = wounded;
    st.m_total_strength[side] = troops + st.m_hq_strength[side];
  }
  // The plans are triggered as the secret-plan command would.
  if (st.m_step == 600) world_->directions().Request(1, 0, 0, st.m_plans[0].m_plan, 0);
  if (st.m_step == 900) world_->directions().Request(1, 0, 1, st.m_plans[1].m_plan, 0);
  if (st.m_step % 50 == 0) ReorderIdleUnits();
  if (config_.verbose && st.m_step % 500 == 0) std::printf("%s", Summary().c_str());
  st.m_step_due = 0;
  return !CheckEnd();
}

// Gives one digest per step. Step returns false on the step that ends the battle, so that step's
// digest is added after the loop: a battle that runs to step 3000 gives 2999 digests in the loop
// and one more here.
std::vector<uint64_t> Skirmish::Run() {
  std::vector<uint64_t> trace;
  while (Step()) trace.push_back(Digest());
  trace.push_back(Digest());
  if (config_.verbose)
    std::printf("%sskirmish end at step %d: %s (side %d)\n", Summary().c_str(), end_.steps, end_.reason.c_str(),
                end_.losing_side);
  return trace;
}

// Only the simulation section is taken from the written state, so display fields do not enter the
// comparison.
uint64_t Skirmish::Digest() const {
  BattleWorldScope scope(world_.get());
  DigestWriter w;
  world_->WriteState(w);
  return w.Digest(StateSection::kSim);
}

std::string Skirmish::Summary() const {
  BattleWorldScope scope(world_.get());
  const BattleState& st = world_->state();
  CUnitManager& units = world_->units();
  char line[512];
  int broken[2] = {}, out[2] = {};
  for (int side = 0; side < 2; ++side) {
    for (KeyedListNode* n = units.GetSideList(side)->m_head.m_next; n != nullptr; n = n->m_next) {
      broken[side] += (AsUnit(n)->m_flags & kUnitBroken) != 0 ? 1 : 0;
      out[side] += (AsUnit(n)->m_flags & kUnitLeftBattle) != 0 ? 1 : 0;
    }
  }
  // Forts are counted by side value 0 to 2 and others are skipped; the line prints only the counts
  // for sides 0 and 1.
  int forts[3] = {};
  for (int f = 0; f < 6; ++f) {
    const CBtlObjFort* fort = world_->objects().forts[f];
    if (fort != nullptr && fort->m_side >= 0 && fort->m_side <= 2) ++forts[fort->m_side];
  }
  std::snprintf(line, sizeof(line),
                "step %5d  troops %6d %6d  hq %6d %6d  broken %d %d  captured/killed %d %d  forts %d %d  "
                "digest %016llx\n",
                st.m_step, st.m_troops_total[0], st.m_troops_total[1], st.m_hq_strength[0], st.m_hq_strength[1],
                broken[0], broken[1], out[0], out[1], forts[0], forts[1], static_cast<unsigned long long>(Digest()));
  return line;
}

}  // namespace battle::test
