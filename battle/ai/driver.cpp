/*
 * Runs the computer player of one battle and decides which of ten strategies each side follows.
 * InitBattleAI builds the node pool, function sets, map information, strategies and tables.
 * ChooseInitialStrategy then picks a strategy for a side, and TickBattleAI refreshes the map
 * information, now and then re-examines the choice and lets the chosen strategy think. First
 * choices fill last_weights and draw from it, while later ones follow rules for leaving the
 * current strategy. Side 0 takes the attacker's rules and side 1 the defender's. What belongs to
 * the battle sits in battle_, and its allocator pointer marks the AI as set up.
 */
#include "battle/ai/driver.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "battle/ai/function_sets_access.h"
#include "battle/ai/map_info_access.h"
#include "battle/ai/strategy_factory.h"
#include "battle/commands.h"
#include "battle/delegation_table.h"
#include "battle/digest.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/scene_state.h"
#include "battle/state.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "battle/wrap.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/record_layouts.h"
#include "data/gamedata/seeded_random.h"
#include "data/resources/game_config.h"
#include "data/resources/resource_archives.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle::ai {

namespace {

// AI unit flags read by the strategy choice.
constexpr uint32_t kAiHeld = 0x01;
// A unit with this flag is left out when RechooseAttackerStrategy counts held and waiting units.
constexpr uint32_t kAiFree = 0x02;
// Read for the test of whether a gate's defenders are exposed, and cleared for the whole side when
// the defender gives up strategy 1 or 2.
constexpr uint32_t kAiOnPost = 0x40;

// Bits of LogOnce.
constexpr int kLogMapInfo = 10;
// InitBattleAI passes a strategy index straight to LogOnce, so bits 0 to 9 of the mask are taken
// and the named bits start at 10. Raising kStrategyCount means moving them.
constexpr int kLogFunctionSets = 11;

// The cast is unchecked, so the node must hold a unit. SumUnitPower tests the kind first because
// its list may hold other objects.
CUnitFormation* AsUnit(const KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

const CKeyedList* AllUnits(BattleWorld& world) { return world.units().GetAllList(); }

bool LeftBattle(const CUnitFormation* u) { return (u->m_flags & kUnitLeftBattle) != 0; }

// A unit without an officer gives 0 but is still counted as a unit, so it lowers the side's
// average.
int32_t FirstAbility(const CUnitFormation* u) { return u->m_officer != nullptr ? u->m_officer->m_leadership : 0; }
int32_t ThirdAbility(const CUnitFormation* u) { return u->m_officer != nullptr ? u->m_officer->m_intelligence : 0; }

// The setup entry holds no trait code yet: no officer has trait 3.
int32_t TraitCode(const CUnitFormation*) { return -1; }

// Gives 0 when the tactic or its record is missing, so such a unit never raises a maximum and
// never counts as expensive.
int32_t UnitTacticCost(const CUnitFormation* u) {
  const CTactics* t = GetTactics(u->GetTacticId());
  return t != nullptr && t->record() != nullptr ? TacticCost(t) : 0;
}

// A tactic that strikes an area of the enemy (area shape set, range kind 1).
bool HasEnemyAreaTactic(const CUnitFormation* u) {
  const CTactics* t = GetTactics(u->GetTacticId());
  if (t == nullptr || t->record() == nullptr) return false;
  return gamedata::tactic::AreaShape::Get(t->record()) != 0 && TacticRangeType(t) == 1;
}

// No cell reads as no flags, so a mask test on the result fails for a unit that stands nowhere.
int32_t LeaderCellFlags(const CUnitFormation* u) {
  const BtlTerrainCell* c = u->GetLeaderCell();
  return c != nullptr ? static_cast<int32_t>(c->m_flags) : 0;
}

// The -1 for a missing cell is compared like a real region: two missing cells count as the same
// region, a missing and a real one as different.
int32_t RegionOfCell(const CBtlTerrainGrid& grid, const BtlTerrainCell* c) {
  return c != nullptr ? grid.cell_regions[grid.IndexOf(c)][0] : -1;
}

// Reads resource `id` into `out` (exactly `size` bytes); false (out left
// alone) when it cannot be opened or holds another size.
bool ReadTable(int id, uint8_t* out, uint32_t size) {
  // The size is compared before anything is read, so a resource of another size leaves the buffer
  // alone. A short read may have filled part of it, which is why callers decode only after true.
  // The log line covers a wrong size or a short read; a resource that does not open returns false
  // without one.
  CResManFileInputStream stream;
  if (!stream.OpenResource(id)) return false;
  const bool right_size = stream.view().GetSize() == size;
  const uint32_t got = right_size ? stream.ReadBytes(out, 0, size, false) : 0;
  stream.Close();
  if (!right_size || got != size) {
    char line[96];
    std::snprintf(line, sizeof(line), "ai: resource %d: not %u bytes\n", id, size);
    g_err_log.Write(line);
    return false;
  }
  return true;
}

// Any value but 0 and 1 gives 2, which is no index into the two-element side arrays.
// RechooseAttackerStrategy tests for this before it indexes with the result.
int32_t OtherSide(int side) { return side == 0 ? 1 : side == 1 ? 0 : 2; }

}  // namespace

AiControl::AiControl()
    : strategy_factory(CreateBattleStrategy),
      command_sink([](int32_t type, const int32_t* params, int count, int side, int immediate) {
        IssueBattleCommand(type, params, count, side, immediate);
      }) {}

BattleAiDriver::BattleAiDriver(BattleWorld& world) : world_(world) {}

// The world must outlive the driver, because the release enters the world's scope and gives
// objects back to the allocator taken from it.
BattleAiDriver::~BattleAiDriver() {
  BattleWorldScope scope(&world_);
  ReleaseBattleAI();
}

// Pointers in the copied data are kept as addresses. The strategies, map information and function
// sets themselves are not in here, so a saved point is of use only while those objects stay where
// they were. The owner ties the copy to one driver.
struct BattleAiDriver::Saved final : SavedState {
  const BattleAiDriver* owner = nullptr;
  BattleData battle;
};

std::unique_ptr<BattleAi::SavedState> BattleAiDriver::SaveState() const {
  auto saved = std::make_unique<Saved>();
  saved->owner = this;
  saved->battle = battle_;
  return saved;
}

// Null, another kind of saved state or the state of another driver gives false and leaves the
// current data unchanged.
bool BattleAiDriver::RestoreState(const SavedState* saved) {
  const auto* s = dynamic_cast<const Saved*>(saved);
  if (s == nullptr || s->owner != this) return false;
  battle_ = s->battle;
  return true;
}

// An id out of range yields a zero record instead of an error, and its condition_kind of 0 matches
// neither kind that RechooseDefenderStrategy looks for.
const TacticAiRecord& BattleAiDriver::tactic_ai(int32_t id) const {
  static const TacticAiRecord kNone{};
  return id >= 0 && id < kTacticAiRecords ? battle_.tactic_ai[id] : kNone;
}

// The mask is part of the battle data: InitBattleAI clears it, and restoring a saved point brings
// back the mask of that point, so a line can be written again afterwards. The bit number must stay
// below 32.
void BattleAiDriver::LogOnce(int which, const char* line) {
  if ((battle_.logged >> which) & 1u) return;
  battle_.logged |= 1u << which;
  g_err_log.Write(line);
}

// Without an allocator it returns before touching anything, so an earlier set-up stays in place.
// Missing function sets, map information or strategies are logged and left null; the set-up still
// succeeds and the rest of the driver tests for null.
int BattleAiDriver::InitBattleAI(int32_t map) {
  BattleWorldScope scope(&world_);
  hvgl::IMemoryAllocator* allocator = world_.allocator();
  if (allocator == nullptr) return 0;
  // Must come before the state is reset below, since the old pointers and the allocator needed to
  // destroy them are held in that state.
  ReleaseBattleAI();
  const BattleState& st = world_.state();
  battle_.logged = 0;
  battle_.state = BtlAIState{};
  for (int s = 0; s < 2; ++s) battle_.state.hq_initial[s] = std::min(st.m_hq_strength[s], 2000);
  // A side gets level 2 when there is no commander code or when it is local; otherwise it takes
  // the difficulty setting. The level later selects tuning values.
  for (int s = 0; s < 2; ++s)
    battle_.state.level[s] = st.m_commander_code == -1 || IsSideLocal(st, s) ? 2 : GetDifficultySetting();
  for (AiUnitRecord& r : battle_.units) r = AiUnitRecord{};
  // The AI's own node pool: every list it keeps takes its nodes from here.
  battle_.node_pool.Create(allocator);
  battle_.function_sets = CreateFunctionSetsAccess(allocator);
  if (battle_.function_sets == nullptr) LogOnce(kLogFunctionSets, "ai: no function sets\n");
  // The map information receives the address of the pool, so the pool has to be created first. It
  // reaches the unit table through link_.
  battle_.state.map_info = CreateMapInfoAccess(map, allocator, &battle_.node_pool, &link_);
  battle_.map_info_owned = battle_.state.map_info != nullptr;
  if (battle_.state.map_info == nullptr) LogOnce(kLogMapInfo, "ai: no map information\n");
  // Each strategy is made on its own, so one that is missing leaves a null slot that TickBattleAI
  // passes over while the others still run.
  for (int i = 0; i < kStrategyCount; ++i) {
    CBtlAlgoBase* s = control_.strategy_factory ? control_.strategy_factory(i, allocator) : nullptr;
    battle_.state.strategies[i] = s;
    if (s != nullptr) {
      s->Init(map, allocator);
    } else {
      char line[48];
      std::snprintf(line, sizeof(line), "ai: no strategy %d\n", i);
      LogOnce(i, line);
    }
  }
  LoadResourceTables();
  battle_.state.besieged_from_start = battle_.state.counter_switched = battle_.state.counter_by_commander =
      battle_.state.offence_rechosen = 0;
  // Set last on purpose of order: set_up() tests this pointer, so ticks and strategy choices do
  // nothing until all of the above is in place.
  battle_.state.allocator = allocator;
  return 1;
}

// Both tables are zeroed before reading, so a failed read leaves zeros and not the values of an
// earlier battle. The numbers are decoded as little-endian, whatever the byte order of the
// machine.
void BattleAiDriver::LoadResourceTables() {
  for (TacticAiRecord& r : battle_.tactic_ai) r = TacticAiRecord{};
  uint8_t bytes[sizeof(TacticAiRecord) * kTacticAiRecords];
  if (ReadTable(kTacticAiResource, bytes, sizeof(bytes))) {
    // Records are 8 bytes, priority first. Record 3 starts at byte 24 and has its condition kind
    // at byte 28.
    for (int i = 0; i < kTacticAiRecords; ++i) {
      battle_.tactic_ai[i].priority = byte_order::LoadLeI32(bytes + i * 8);
      battle_.tactic_ai[i].condition_kind = byte_order::LoadLeI32(bytes + i * 8 + 4);
    }
  }
  for (auto& row : battle_.tactic_matrix)
    for (int32_t& v : row) v = 0;
  // The matrix is stored row by row with 4 bytes an entry: row 1, column 2 is entry 71 and starts
  // at byte 284. Its 19044 bytes are held on the heap, not on the stack.
  std::vector<uint8_t> matrix(kTacticMatrixBytes);
  const uint8_t* m = matrix.data();
  if (ReadTable(kTacticMatrixResource, matrix.data(), kTacticMatrixBytes)) {
    for (int i = 0; i < kTacticAiRecords; ++i)
      for (int j = 0; j < kTacticAiRecords; ++j)
        battle_.tactic_matrix[i][j] = byte_order::LoadLeI32(m + (i * kTacticAiRecords + j) * 4);
  }
}

// Uses the allocator recorded at set-up, not the one the world has now, because the objects came
// from the recorded one. After a release that pointer is null, so a second call destroys no
// strategy, map information or function sets.
void BattleAiDriver::ReleaseBattleAI() {
  BattleWorldScope scope(&world_);
  hvgl::IMemoryAllocator* allocator = battle_.state.allocator;
  for (CBtlAlgoBase*& s : battle_.state.strategies) {
    // Release() lets the strategy give up what it holds while it still exists; only then is the
    // object destroyed.
    if (s != nullptr && allocator != nullptr) {
      s->Release();
      DestroyBattleStrategy(s, allocator);
    }
    s = nullptr;
  }
  // A map information put in by SetMapInfoForTesting is not owned and is merely forgotten here.
  if (battle_.state.map_info != nullptr && battle_.map_info_owned && allocator != nullptr)
    DestroyMapInfoAccess(battle_.state.map_info, allocator);
  battle_.state.map_info = nullptr;
  battle_.map_info_owned = false;
  if (battle_.function_sets != nullptr && allocator != nullptr)
    DestroyFunctionSetsAccess(battle_.function_sets, allocator);
  battle_.function_sets = nullptr;
  for (AiUnitRecord& r : battle_.units) r = AiUnitRecord{};
  // The pool goes after the strategies and the map information, whose lists may still hold nodes
  // from it while they are being destroyed.
  battle_.node_pool.Destroy();
  battle_.state.allocator = nullptr;
}

// Acts on steps 10, 20, 30 and so on. The map information is updated before the hold and the side
// tests, so it stays current even when no strategy runs, and it sees the strategies as they stood
// before any re-choice in this step.
void BattleAiDriver::TickBattleAI() {
  if (!set_up()) return;
  BattleWorldScope scope(&world_);
  const BattleState& st = world_.state();
  const int32_t t = st.m_step;
  if (t == 0 || t % 10 != 0) return;
  if (battle_.state.map_info != nullptr) {
    battle_.state.map_info->Update(battle_.state.strategy);
    ++battle_.map_updates;
  }
  // While a hold is on, strategies neither change nor think until step m_hold_until.
  if (st.m_hold != 0 && t < st.m_hold_until) return;
  for (int side = 0; side < 2; ++side) {
    // In an online battle a machine thinks only for its local side; the mask in control_ can
    // switch a side off as well.
    if (IsOnlineBattle(st) && !IsSideLocal(st, side)) continue;
    if (((control_.strategy_sides >> side) & 1u) == 0) continue;
    // The first re-choice falls on step 450, since 400 itself fails the test, and the next on 500.
    // The strategy index is read afterwards, so a change takes effect in the same step.
    if (t > 400 && t % 50 == 0) RechooseStrategy(side);
    const int32_t k = battle_.state.strategy[side];
    if (k >= 0 && k < kStrategyCount && battle_.state.strategies[k] != nullptr)
      TimeStepPhase(&StepPhaseTimes::ai_think_ns, [&] { battle_.state.strategies[k]->Think(side); });
  }
}

// Maps 45 to 47 fix strategy 8 for either side without a draw, so last_weights keeps what it held
// before.
void BattleAiDriver::ChooseInitialStrategy(int side) {
  if (!set_up() || side < 0 || side > 1) return;
  BattleWorldScope scope(&world_);
  const int32_t map = world_.state().m_map_no;
  if (map >= 45 && map <= 47) {
    battle_.state.strategy[side] = 8;
  } else if (side == 0) {
    ChooseAttackerStrategy(0, &battle_.state, true);
  } else {
    ChooseDefenderStrategy(side, &battle_.state);
  }
}

// Opens no world scope of its own; TickBattleAI already holds one around the call, and another
// caller has to do the same.
void BattleAiDriver::RechooseStrategy(int side) {
  if (!set_up() || side < 0 || side > 1) return;
  const int32_t map = world_.state().m_map_no;
  if (map >= 45 && map <= 47) {
    battle_.state.strategy[side] = 8;
  } else if (side == 0) {
    RechooseAttackerStrategy(&battle_.state, 0);
  } else {
    RechooseDefenderStrategy(&battle_.state, side);
  }
}

// Weights must not be negative. With 10, 5, 5 and 2 at indices 6 to 9 the total is 22; an r of 12
// is not below 10 but is below 15, so index 7 is returned. An index of weight 0 adds nothing to
// the running sum and so cannot be picked.
int32_t WeightedDraw(const int32_t (&weights)[kStrategyCount], int32_t b, int32_t c, int32_t previous) {
  int32_t total = 0;
  for (int32_t w : weights) total += w;
  if (total <= 0) return previous;
  const int32_t r = SeededRandom(total - 1, b, c, 0, 0);
  int32_t sum = 0;
  for (int j = 0; j < kStrategyCount; ++j) {
    sum += weights[j];
    if (r < sum) return j;
  }
  return previous;
}

// The weights come from last_weights, which the caller must have filled, and the result goes into
// the state passed in. The two numbers b and c vary the draw with the strengths in the battle;
// with a total weight of 0 the old strategy stays.
int BattleAiDriver::Draw(BtlAIState* state, int side, int32_t b, int32_t c) {
  state->strategy[side] = WeightedDraw(battle_.last_weights, b, c, state->strategy[side]);
  return state->strategy[side];
}

void BattleAiDriver::SetMapInfoForTesting(MapInfoAccess* info) {
  if (battle_.state.map_info != nullptr && battle_.map_info_owned && battle_.state.allocator != nullptr)
    DestroyMapInfoAccess(battle_.state.map_info, battle_.state.allocator);
  battle_.state.map_info = info;
  // Keeps ReleaseBattleAI and a later call of this method from destroying the caller's object.
  battle_.map_info_owned = false;
}

// True while a marked gate exists and still stands. Without map information the battle counts as
// not gated.
bool BattleAiDriver::Gated() const {
  const MapInfoAccess* m = battle_.state.map_info;
  return m != nullptr && m->HasMarkedGate() && !m->MarkedGateFallen();
}

// Weighs strategies 0 to 4 and draws one, except in two cases that fix the result: an offline
// tutorial takes 2, and a standing marked gate with no way around it takes 4. Both still write a
// weight of 1, so last_weights agrees with the choice. The ratios below use indices 0 and 1
// directly and so count on the defender being side 1.
void BattleAiDriver::ChooseDefenderStrategy(int s, BtlAIState* state) {
  const BattleState& st = world_.state();
  for (int32_t& w : battle_.last_weights) w = 0;
  // 1.
  if (st.m_tutorial != 0 && !IsOnlineBattle(st)) {
    battle_.last_weights[2] = 1;
    state->strategy[s] = 2;
    return;
  }
  // 2.
  const MapInfoAccess* m = state->map_info;
  const int32_t e = OtherSide(s);
  const bool gated = Gated();
  bool open = false;
  if (gated) {
    if (!m->HasRouteAvoidingMarkedGate(e)) {
      battle_.last_weights[4] = 1;
      state->strategy[s] = 4;
      return;
    }
    // The enemy can go around the gate, which halves the upper limit of the weight for strategy 4
    // further down.
    open = true;
  }
  // 3.
  // (Summed wide: a gate that was never given a durability holds INT_MAX.)
  int64_t gate_sum[2] = {};
  for (const CBtlObjDoor* gate : world_.objects().gates) {
    if (gate == nullptr) continue;
    // Index 1 collects main gates and index 0 the others. The totals are cut to the 32-bit maximum
    // before narrowing, so a huge durability cannot turn negative.
    gate_sum[gate->m_isMainGate != 0 ? 1 : 0] += gate->m_durability;
  }
  const int32_t g0 = static_cast<int32_t>(std::min<int64_t>(gate_sum[0], INT32_MAX));
  const int32_t g1 = static_cast<int32_t>(std::min<int64_t>(gate_sum[1], INT32_MAX));
  // 4.
  int32_t p[2] = {}, a[2] = {}, n[2] = {};
  // Covers unit types 0 to 4; a unit of another type still adds to its side's total power.
  int32_t type_power[2][5] = {};
  if (const CKeyedList* all = AllUnits(world_); all != nullptr) {
    for (const KeyedListNode* node = all->m_head.m_next; node != nullptr; node = node->m_next) {
      const CUnitFormation* u = AsUnit(node);
      const int side = u->GetSide();
      if (side < 0 || side > 1) continue;
      const int32_t power = GetUnitPower(u);
      p[side] += power;
      if (u->m_unit_type >= 0 && u->m_unit_type < 5) type_power[side][u->m_unit_type] += power;
      a[side] += FirstAbility(u);
      ++n[side];
    }
  }
  // 5.
  for (int i = 0; i < 2; ++i) {
    // The headquarters count like one more unit, scaled by the side's average leadership: strength
    // 2000 with an average of 80 gives 160000 / 56250 = 2. A side without units skips this, which
    // also avoids a division by zero.
    if (n[i] > 0) p[i] += std::max(1, ScaleUnitPower(st.m_hq_strength[i], a[i] / n[i]));
    // Both powers are divisors in the ratios below, so neither may be 0.
    p[i] = std::max(p[i], 1);
  }
  // 6.
  const int32_t lvl = state->level[s];
  const int32_t bias = GetAILevelBias(lvl);
  const CUnitFormation* first = world_.units().GetUnit(16 * s);
  const int32_t cmd =
      first != nullptr && first->m_officer != nullptr && TraitCode(first) == 3 && ThirdAbility(first) <= 50
          ? GetAdjustParamValue(219)
          : 0;
  // 7.
  const int32_t k214 = GetAdjustParamValue(214);
  const int32_t k215 = GetAdjustParamValue(215);
  const uint32_t flags = m != nullptr ? m->MapFlags() : 0;
  const bool via_gate = m != nullptr && m->RouteViaGate();
  // Type 0 power per point of type 1 power, plus twice the type 2 power. Powers of 40, 10 and 15
  // give 4 + 30 = 34. The lower bound of 1 guards the division when the side has no type 1 unit.
  const int32_t tail = type_power[s][0] / std::max(1, type_power[s][1]) + 2 * type_power[s][2];
  int32_t* w = battle_.last_weights;
  // Strategies 0 and 1 come into the draw only on maps with this flag, and they share one weight.
  if ((flags & 0x1u) != 0) {
    w[0] = w[1] = std::max(0, std::min(wrap::Div(wrap::Mul(k214, p[1]), p[0]),
                                       wrap::Sub(wrap::Add(k215 / 2, wrap::Mul(2 * (3 - lvl), cmd)), bias)));
  }
  // Tuning values take part: the sums wrap in 32 bits.
  const int32_t along = wrap::Div(wrap::Mul(k214, p[1]), p[0]);
  // The two ratios pull in opposite directions. With k214 at 10 and powers of 20 for side 0 and 30
  // for side 1, along is 15 and against is 6: a strong defender favours strategy 2, a strong
  // attacker favours 3 or 4.
  const int32_t against = wrap::Div(wrap::Mul(k214, p[0]), p[1]);
  w[2] = std::max(0, std::min(k215 / 2, wrap::Add(along, n[s] + 3)));
  // Strategies 3 and 4 exclude each other through gated. When the route leads through a gate, the
  // one that applies has at least weight 1, so it can always be drawn. Each 200 points of gate
  // durability add 1 before the upper limit.
  if (via_gate && !gated) w[3] = std::max(1, std::min(k215, wrap::Add(against, tail + g0 / 200)));
  if (via_gate && gated) w[4] = std::max(1, std::min(k215 / (open ? 2 : 1), wrap::Add(against, tail + g1 / 200)));
  // 8.
  if (Draw(state, s, p[0], p[1]) == 3) state->besieged_from_start = 1;
}

// Weighs strategies 6 to 9. With allow_extremes false, as on a re-choice, 6 and 9 keep weight 0
// and the draw is between 7 and 8, whose weights are at least 5.
void BattleAiDriver::ChooseAttackerStrategy(int s, BtlAIState* state, bool allow_extremes) {
  const BattleState& st = world_.state();
  for (int32_t& w : battle_.last_weights) w = 0;
  // 1.
  int32_t expensive[2] = {}, mx[2] = {};
  if (const CKeyedList* all = AllUnits(world_); all != nullptr) {
    for (const KeyedListNode* node = all->m_head.m_next; node != nullptr; node = node->m_next) {
      const CUnitFormation* u = AsUnit(node);
      const int side = u->GetSide();
      if (side < 0 || side > 1) continue;
      // Costs are compared in whole tens: a cost of 60 gives 6 and counts as expensive, 59 gives 5
      // and does not.
      const int32_t c = UnitTacticCost(u) / 10;
      if (c >= 6) ++expensive[side];
      mx[side] = std::max(mx[side], c);
    }
  }
  // 2.
  const int32_t bias = GetAILevelBias(state->level[s]);
  // 3.
  const uint32_t flags = state->map_info != nullptr ? state->map_info->MapFlags() : 0;
  int32_t* w = battle_.last_weights;
  // Expensive enemy tactics speak against strategy 6 and for 7 and 8. With none the weights are
  // 10, 5 and 5, with two they are 3, 9 and 7, and from five on they are 0, 10 and 10. Map flag
  // 0x4 rules out strategy 6.
  if (allow_extremes && (flags & 0x4u) == 0) w[6] = expensive[1] == 0 ? 10 : std::max(0, 5 - expensive[1]);
  w[7] = std::min(10, 2 * expensive[1] + 5);
  w[8] = std::min(10, expensive[1] + 5);
  if (allow_extremes) w[9] = std::max(0, wrap::Sub(std::min(10, mx[0] + 2), bias));
  // 4.
  Draw(state, s, std::max(1, st.m_total_strength[0]), std::max(1, st.m_total_strength[1]));
}

// Gathers the position in one pass over the units, then moves from the current strategy to another
// when its rule is met. Nothing is drawn here; strategies without a case are kept.
void BattleAiDriver::RechooseDefenderStrategy(BtlAIState* state, int s) {
  const BattleState& st = world_.state();
  MapInfoAccess* m = state->map_info;
  const int32_t e = OtherSide(s);
  const bool special = m != nullptr && m->IsSpecialAiMap();
  const bool quiet = (m == nullptr || m->Front(1) == 0) && !special;
  // The defence counts as weak when it is quiet, or when one of the first nine key points is a
  // gate other than a main gate that has point flag 0x400000 or durability below 150.
  bool weak = quiet;
  for (int32_t i = 0; i < 9 && !weak && m != nullptr; ++i) {
    const IBtlFocusableObj* o = m->KeyPointObject(i);
    if (o == nullptr || o->GetKind() != kKindGate) continue;
    const auto* gate = static_cast<const CBtlObjDoor*>(o);
    if (gate->m_isMainGate == 0 && ((m->KeyPointFlags(i) & 0x400000u) != 0 || gate->m_durability < 150)) weak = true;
  }
  const bool gated = Gated();
  bool exposed = false;
  int32_t p[2] = {}, n[2] = {};
  int32_t ability[2] = {};
  bool big = false, ctac = false;
  int32_t ecmd = e * 10;
  if (const CKeyedList* all = AllUnits(world_); all != nullptr) {
    for (const KeyedListNode* node = all->m_head.m_next; node != nullptr; node = node->m_next) {
      const CUnitFormation* u = AsUnit(node);
      const int side = u->GetSide();
      if (side < 0 || side > 1) continue;
      // The mask keeps the index inside the 32 records; a slot of 33 would read record 1.
      const uint32_t ai_flags = battle_.units[u->m_slot & (kAiUnitSlots - 1)].flags;
      // Only looked for while the marked gate stands: a unit of this side fighting hand to hand at
      // its post, not moved, on a cell with neither of the 0xC000 flags. One such unit is enough
      // to make strategy 4 give way to 2.
      if (gated && side == s && !exposed && u->m_contacts[kMelee].count() > 0 && (ai_flags & kAiOnPost) != 0 &&
          (u->m_flags & kUnitMoved) == 0 && (LeaderCellFlags(u) & 0xC000) == 0)
        exposed = true;
      if (LeftBattle(u)) continue;
      p[side] += ScaleUnitPower(u->m_troops, FirstAbility(u));
      ability[side] += FirstAbility(u);
      ++n[side];
      if (side == e) {
        if ((u->m_flags & kUnitSpotted) != 0 && u->m_unit_type == 4) big = true;
        // The first unbroken enemy unit with an area tactic decides whose gauge is read below.
        // Without one, ecmd stays at the enemy's first commander code.
        if (!ctac && (u->m_flags & kUnitBroken) == 0 && HasEnemyAreaTactic(u)) {
          ctac = true;
          ecmd = u->m_commander;
        }
      }
    }
  }
  // The headquarters add at least 1, so a side with no units left still has a positive power in
  // the comparisons.
  for (int i = 0; i < 2; ++i) p[i] += ScaleUnitPower(st.m_hq_strength[i], ability[i] / std::max(1, n[i]));
  const bool tutorial = st.m_tutorial != 0 && !IsOnlineBattle(st);
  const int32_t egauge = ecmd >= 0 && ecmd < kCommanderCodes ? st.m_gauge[ecmd] : 0;
  const uint32_t flags = m != nullptr ? m->MapFlags() : 0;
  int32_t& current = state->strategy[s];
  switch (current) {
    case 1:
    case 2: {
      const int32_t target = gated && !exposed ? 4 : 3;
      bool change = false;
      // Leaving strategy 1 or 2 depends on how it was reached. An ordinary stay ends when the
      // defence is weak or the enemy has more than three times the power: 30 against 91 changes,
      // against 90 does not. A counter-attack set off by the enemy commander ends by its own test,
      // and one set off by superior power is not ended here.
      if (state->counter_switched == 0) {
        change = weak || (!tutorial && 3 * p[s] < p[e]);
      } else if (state->counter_by_commander != 0) {
        if (!ctac)
          change = !big;
        else
          change = egauge <= 40 || (!big && 3 * p[s] < p[e]);
        if (change) state->counter_switched = state->counter_by_commander = 0;
      }
      if (change) {
        current = target;
        // The post marks belong to the strategy being left; clearing them keeps old posts from
        // counting in the exposed test later.
        if (const CKeyedList* list = world_.units().GetSideList(s); list != nullptr)
          for (const KeyedListNode* node = list->m_head.m_next; node != nullptr; node = node->m_next)
            battle_.units[AsUnit(node)->m_slot & (kAiUnitSlots - 1)].flags &= ~kAiOnPost;
      }
      break;
    }
    case 3: {
      // A siege chosen at the start is held. When the defence turns weak the mark is dropped, but
      // the strategy stays for this pass and can change at the next re-choice; a tutorial keeps it
      // throughout.
      if (state->besieged_from_start != 0 || tutorial) {
        if (weak) state->besieged_from_start = 0;
        break;
      }
      // Answers a spotted unit of type 4 or an area tactic. In a quiet position it also needs more
      // than half the enemy's power and an enemy gauge of at least 70. With an area tactic present
      // the answer ends at a gauge of 40 or less, and the gap stops the choice from flipping back
      // and forth.
      if ((big && !quiet && !special) || ((ctac || big) && quiet && !special && 2 * p[s] > p[e] && egauge >= 70)) {
        current = 1;
        state->counter_switched = state->counter_by_commander = 1;
        break;
      }
      // Superior power: more than twice the enemy's on a map with flag 0x1 and a defence that is
      // not weak, or more than three times anywhere. Against 20 that means 41 or 61.
      // counter_by_commander is not set, so strategy 1 then stays.
      if ((!weak && (flags & 0x1u) != 0 && 2 * p[e] < p[s]) || 3 * p[e] < p[s]) {
        current = 1;
        state->counter_switched = 1;
        break;
      }
      if (!quiet && m != nullptr && m->HasClearRoute(s)) {
        const int32_t t = m->RateHomePower(e, 1, nullptr);
        int32_t units = 0, strong = 0, sum = 0;
        if (const CKeyedList* list = world_.units().GetSideList(s); list != nullptr) {
          for (const KeyedListNode* node = list->m_head.m_next; node != nullptr; node = node->m_next) {
            const CUnitFormation* u = AsUnit(node);
            if (LeftBattle(u)) continue;
            ++units;
            const int32_t power = GetUnitPower(u);
            const int32_t kind = tactic_ai(u->GetTacticId()).condition_kind;
            // Counts units fit for strategy 5: power above 2 and either type 1, type 2 with a
            // range of 18432 or more, or a tactic of condition kind 7 or 13.
            if (power > 2 &&
                (u->m_unit_type == 1 || (u->m_unit_type == 2 && u->m_range >= 18432) || kind == 7 || kind == 13)) {
              ++strong;
              sum += power;
            }
          }
        }
        const int32_t lvl = state->level[s];
        if (lvl >= 0 && lvl <= 2) {
          // The level picks tuning value 149, 150 or 151, a ratio in tenths. With k at 15 and a
          // home power of 10, the strong units must sum to more than 15, so 16 is enough.
          const int32_t k = GetAdjustParamValue(149 + lvl);
          if (units >= 2 && strong >= 1 && wrap::Mul(k, t) < 10 * sum) current = 5;
        }
      }
      break;
    }
    // Weakness is tested first, so a weak defence goes to 3 even when the gate has fallen or its
    // defenders are exposed.
    case 4:
      if (weak)
        current = 3;
      else if ((m != nullptr && m->MarkedGateFallen()) || exposed)
        current = 2;
      break;
    case 5:
      // Uses the same power thresholds as strategy 3, but here both need map flag 0x1.
      if ((flags & 0x1u) != 0 && ((!weak && 2 * p[e] < p[s]) || 3 * p[e] < p[s])) {
        current = 1;
        state->counter_switched = 1;
      }
      break;
    default:
      break;
  }
}

// Collects facts about both sides, then decides whether to keep the attack, fall back to strategy
// 9 or leave 9 again. Any draw goes through ChooseAttackerStrategy without the extremes.
void BattleAiDriver::RechooseAttackerStrategy(BtlAIState* state, int s) {
  const BattleState& st = world_.state();
  const MapInfoAccess* m = state->map_info;
  const int32_t e = OtherSide(s);
  const CKeyedList* all = AllUnits(world_);
  // plan13
  int32_t spotted_in_camp = 0;
  // While the enemy has plan 13 active, its spotted units on cells with flag 0x4000 are counted;
  // two or more are needed for plan13 to hold.
  if (e >= 0 && e < 2 && st.m_plans[e].m_plan_active == 13 && all != nullptr)
    for (const KeyedListNode* node = all->m_head.m_next; node != nullptr; node = node->m_next) {
      const CUnitFormation* u = AsUnit(node);
      if (u->GetSide() == e && (u->m_flags & kUnitSpotted) != 0 && (LeaderCellFlags(u) & 0x4000) != 0)
        ++spotted_in_camp;
    }
  const bool plan13 = spotted_in_camp > 1;
  // cmdr
  int32_t cmdr = s * 10;
  if (st.m_commander_code != -1 && GetPlayerSide(st) == s) {
    const DelegationTable table(st);
    bool main_marked = false, sub_marked = false;
    for (int32_t code : {st.m_commander_code, st.m_commander_code2}) {
      if (code == -1 || table.Get(code, 0) != 1) continue;
      (code % 10 == 0 ? main_marked : sub_marked) = true;
    }
    // The gauge and tactic costs are taken from the side's first commander, or from the second
    // when the table marks the main code and not the other.
    if (main_marked && !sub_marked) cmdr = s * 10 + 1;
  }
  int32_t mx = 0;
  bool sallied = false, engaged = false, waiting = false;
  int32_t held = 0, counted = 0;
  const CBtlObjHeadQuarters* ehq = e >= 0 && e < 2 ? GetHeadQuarters(e) : nullptr;
  CBtlTerrainGrid& grid = world_.grid();
  const int32_t ehq_region = ehq != nullptr ? RegionOfCell(grid, grid.GetCellAtPos(ehq->m_centerPos)) : -1;
  const bool special = m != nullptr && m->IsSpecialAiMap();
  if (all != nullptr) {
    for (const KeyedListNode* node = all->m_head.m_next; node != nullptr; node = node->m_next) {
      const CUnitFormation* u = AsUnit(node);
      const uint32_t ai_flags = battle_.units[u->m_slot & (kAiUnitSlots - 1)].flags;
      const int32_t top = u->TopOrder();
      const bool has_target = u->m_orders.Top().target != nullptr;
      if (u->m_commander == cmdr && top != kOrderInCamp && top != kOrderWithdrawing)
        mx = std::max(mx, UnitTacticCost(u));
      // An enemy unit with a target has sallied when it stands outside the region of its
      // headquarters; on a special map having a target is enough. The search ends at the first one
      // found.
      if (u->GetSide() == e && has_target && !sallied)
        sallied = special || RegionOfCell(grid, u->GetLeaderCell()) != ehq_region;
      if (u->GetSide() != s) continue;
      if (has_target || u->m_contacts[kMelee].count() > 0) engaged = true;
      if ((u->m_flags & kUnitMoved) != 0 && (ai_flags & kAiFree) == 0) waiting = true;
      if (!LeftBattle(u) && (ai_flags & kAiFree) == 0) {
        ++counted;
        // Counts a unit as held when it is broken, withdrawing, or both flagged as held and moved.
        if (((ai_flags & kAiHeld) != 0 && (u->m_flags & kUnitMoved) != 0) || (u->m_flags & kUnitBroken) != 0 ||
            top == kOrderWithdrawing)
          ++held;
      }
    }
  }
  const int32_t gauge = cmdr >= 0 && cmdr < kCommanderCodes ? st.m_gauge[cmdr] : 0;
  // The gauge must exceed three times the dearest tactic cost, capped at 150: a cost of 40 asks
  // for more than 120, a cost of 60 for more than 150.
  const bool high_gauge = gauge > std::min(3 * mx, 150);
  const bool late = st.m_remaining_ms < 100000;
  const bool gated = Gated();
  const bool idle = !engaged && !(state->strategy[s] == 9 && waiting);
  // More than half of the counted units must be held, and there must be at least two: 2 of 3
  // qualifies, 2 of 4 does not.
  const bool busy = 2 * held > counted && counted > 1;
  int32_t& current = state->strategy[s];
  switch (current) {
    case 6:
      if (gated) break;
      // The draw writes through the same state that current refers to, so the next test can still
      // replace its result with 9.
      if (sallied) ChooseAttackerStrategy(s, state, false);
      if (plan13 || busy || (idle && !high_gauge)) current = 9;
      break;
    case 7:
    case 8:
      if (late || gated || sallied || (high_gauge && !busy)) break;
      if (plan13 || busy || (idle && !high_gauge)) current = 9;
      break;
    case 9:
      // Cleared on each pass in strategy 9 and set again on the pass that leaves it. Little time
      // left or a standing marked gate ends 9 at once, while plan13 blocks the other reasons.
      state->offence_rechosen = 0;
      if (late || gated || (!plan13 && (sallied || (high_gauge && !busy && idle)))) {
        ChooseAttackerStrategy(s, state, false);
        state->offence_rechosen = 1;
      }
      break;
    default:
      break;
  }
}

CBtlAlgoMapInfo* BattleAiDriver::map_information() const {
  return battle_.state.map_info != nullptr ? battle_.state.map_info->info() : nullptr;
}

void BattleAiDriver::UnitLink::SetNearestPointObject(const CUnitFormation& unit, IBtlFocusableObj* object) {
  driver_->unit_record(unit.m_slot).nearest_point = object;
}

IBtlFocusableObj* BattleAiDriver::UnitLink::NearestPointObject(const CUnitFormation& unit) const {
  return driver_->unit_record(unit.m_slot).nearest_point;
}

const BtlAlgoRoute* BattleAiDriver::UnitLink::RouteOf(const CUnitFormation& unit) const {
  return driver_->unit_record(unit.m_slot).route;
}

int32_t BattleAiDriver::UnitLink::UnitPower(const CUnitFormation* unit) const { return GetUnitPower(unit); }

// The ai:: prefix matters: without it the name would find this method and call itself without end.
int32_t BattleAiDriver::UnitLink::ScaleUnitPower(int32_t a, int32_t b) const { return ai::ScaleUnitPower(a, b); }

void BattleAiDriver::ResetPointFlags() {
  if (battle_.state.map_info != nullptr) battle_.state.map_info->ResetPointFlags();
}

// Returns 0 for an index outside 0 to 9 and without map information, which a caller cannot tell
// from a point with no flags.
uint32_t BattleAiDriver::KeyPointFlags(int32_t index) const {
  if (index < 0 || index > 9 || battle_.state.map_info == nullptr) return 0;
  return battle_.state.map_info->KeyPointFlags(index);
}

void BattleAiDriver::IssueCommand(int32_t type, const int32_t* params, int count, int side, int immediate) {
  // With an empty sink the command is dropped without a message.
  if (control_.command_sink) control_.command_sink(type, params, count, side, immediate);
}

void BattleAiDriver::WriteState(StateWriter& w) const {
  const StateSection section = w.section();
  // The caller's section is saved above and put back at the end, so what is written after the AI
  // lands where the caller meant it to.
  w.SetSection(StateSection::kLocal);
  const BtlAIState& a = battle_.state;
  for (int s = 0; s < 2; ++s) {
    w.I32("ai.state", s, "strategy", a.strategy[s]);
    w.I32("ai.state", s, "hq_initial", a.hq_initial[s]);
    w.I32("ai.state", s, "level", a.level[s]);
  }
  w.I32("ai.state", -1, "besieged_from_start", a.besieged_from_start);
  w.I32("ai.state", -1, "counter_switched", a.counter_switched);
  w.I32("ai.state", -1, "counter_by_commander", a.counter_by_commander);
  w.I32("ai.state", -1, "offence_rechosen", a.offence_rechosen);
  for (int i = 0; i < kStrategyCount; ++i) w.I32("ai.state", i, "strategy_present", a.strategies[i] != nullptr);
  w.I32("ai.state", -1, "map_info_present", a.map_info != nullptr);
  w.I32("ai.state", -1, "set_up", a.allocator != nullptr);
  if (a.map_info != nullptr) a.map_info->WriteState(w);
  if (battle_.function_sets != nullptr) battle_.function_sets->WriteState(w);
  // Pointers are written as an object code or as present or absent, never as addresses, so the
  // output does not depend on where objects lie in memory.
  const auto object_code = [](const IBtlFocusableObj* o) { return o != nullptr ? TargetCodeOf(o) : -1; };
  for (int i = 0; i < kAiUnitSlots; ++i) {
    const AiUnitRecord& r = battle_.units[i];
    w.U32("ai.unit", i, "flags", r.flags);
    w.I32("ai.unit", i, "route", r.route != nullptr);
    w.I32("ai.unit", i, "timer_ms", r.timer_ms);
    w.I32("ai.unit", i, "home", object_code(r.home));
    w.I32("ai.unit", i, "target", object_code(r.target));
    w.U32("ai.unit", i, "group_mask", r.group_mask);
    w.I32("ai.unit", i, "nearest_point", object_code(r.nearest_point));
  }
  w.I32("ai.pool", -1, "in_use", battle_.node_pool.CountInUse());
  w.SetSection(section);
}

BattleAiDriver* CurrentAi() {
  BattleWorld* world = CurrentWorldOrNull();
  return world != nullptr ? dynamic_cast<BattleAiDriver*>(world->ai()) : nullptr;
}

int32_t GetStrategyIndex(int side) {
  const BattleAiDriver* d = CurrentAi();
  return d != nullptr ? d->GetStrategyIndex(side) : -1;
}

const BtlAIState* GetAIState() {
  const BattleAiDriver* d = CurrentAi();
  return d != nullptr ? &d->GetAIState() : nullptr;
}

int32_t GetAILevelBias(int32_t level) { return GetAdjustParamValue(level == 0 ? 216 : level == 1 ? 217 : 218); }

namespace {

// Takes 64 bits so that the value is limited before it is narrowed. The lower bound of 1 means
// even a unit without troops has some power.
int32_t Clamp255(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, 255)); }

}  // namespace

// Ratings of 60 defence, 80 power and 70 attack give 290 / 4 = 72; with 5000 troops that is 360000
// / 56250, cut to 6.
int32_t GetUnitPower(const CUnitFormation* unit) {
  if (unit == nullptr) return 1;
  // Each division truncates on its own; the product is taken in 64 bits so
  // that no rating overflows it.
  const int64_t rating = (static_cast<int64_t>(unit->m_defence) + 2 * static_cast<int64_t>(unit->m_power) +
                          static_cast<int64_t>(unit->m_attack)) /
                         4;
  return Clamp255(rating * unit->m_troops / 56250);
}

// For example 20000 and 75 give 1500000 / 56250, cut to 26.
int32_t ScaleUnitPower(int32_t a, int32_t b) { return Clamp255(static_cast<int64_t>(a) * b / 56250); }

// Entries that are null or not units are passed over. An empty list gives 0, and the 255 limit
// applies to each unit, not to the sum.
int32_t SumUnitPower(const CKeyedList& list) {
  int32_t sum = 0;
  for (const KeyedListNode* n = list.m_head.m_next; n != nullptr; n = n->m_next)
    if (n->m_ptr != nullptr && n->m_ptr->GetKind() == kKindUnit) sum += GetUnitPower(AsUnit(n));
  return sum;
}

}  // namespace battle::ai
