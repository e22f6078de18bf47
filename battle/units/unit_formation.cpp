/*
 * Holds one battle unit: its soldiers, combat state, tactic effects and passage from fighting to
 * broken, withdrawn or out. Create fills it from a setup entry and a formation grid; StepPass then
 * advances it by 100 ms a call, with effects and state changes first, orders next, and the soldier
 * count and combat values last. Update commits the step's troops and falls. Soldiers live in one
 * array, and the front and reserve lists point into it, so moving a soldier between the lists
 * copies nothing. WriteState and GetChecksumTerm expose the state for comparison.
 */
#include "battle/units/unit_formation.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <string>
#include <type_traits>

#include "battle/digest.h"
#include "battle/field/line_walks.h"
#include "battle/tallies.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/units/formation_tables.h"
#include "battle/units/unit_manager.h"
#include "battle/units/unit_math.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/seeded_random.h"

namespace battle {

namespace {

const BattleState& State() { return CurrentWorld()->state(); }
int32_t AP(int n) { return GetAdjustParamValue(n); }

}  // namespace

int32_t UnitDistance(FieldPos a, FieldPos b) {
  // The subtraction wraps like the 32-bit original for far-apart points.
  int32_t dx = wrap::Sub(a.x, b.x);
  int32_t dy = wrap::Sub(a.y, b.y);
  // INT_MIN has no positive counterpart, so it becomes INT_MAX.
  dx = dx == INT_MIN ? INT_MAX : (dx < 0 ? -dx : dx);
  dy = dy == INT_MIN ? INT_MAX : (dy < 0 ? -dy : dy);
  int shift = 0;
  // Once both parts are at most 32766, the sum of their squares is at most 2147221512 and fits 32
  // bits. A dx of 100003 with dy = 0 is halved twice to 25000 and comes back as 100000, so long
  // distances lose their low bits.
  while (dx >= 32767 || dy >= 32767) {
    dx >>= 1;
    dy >>= 1;
    ++shift;
  }
  return IntSqrt(dx * dx + dy * dy) << shift;
}

// UpdateBattleState picks the scene for a unit with no vitality by this value, and with 512 the
// captor does not carry the unit off.
int32_t GetDefeatKind() {
  const BattleState& s = State();
  if (IsTutorialBattle(s)) return 128;
  if (s.m_battle_mode != 0) return 256;
  return 512;
}

CUnitFormation::CUnitFormation() { Init(); }

CUnitFormation::~CUnitFormation() { ReleaseAll(); }

// Resets plain fields only; soldiers, lists and routes are let go by ReleaseAll.
void CUnitFormation::Init() {
  m_sight_range = 400;
  m_officer = nullptr;
  m_troops = m_wounded = m_slot = m_unit_type = 0;
  m_flags = 0;
  m_return_countdown = 0;
  m_move_goal = m_heading = m_anchor_prev = m_anchor = {};
  for (int i = 0; i < kFormationRowCount; ++i) {
    m_rows_draw[i] = m_rows_goal[i] = m_rows_heading[i] = m_rows_prev[i] = m_rows_pos[i] = {};
  }
  m_return_point = m_placed_anchor = m_placed_heading = {};
  m_target = nullptr;
  m_attack_offset = m_attack_interval = 0;
  for (UnitEffectSlot& e : m_effects) e = UnitEffectSlot{};
  m_power = m_attack = m_defence = m_ranged_attack = m_range = m_siege = m_speed = 0;
  m_base_power = m_base_attack = m_base_defence = m_base_ranged_attack = m_base_siege = 0;
  m_damage_window = 0;
  for (int32_t& e : m_endurance) e = 32767;
  m_endurance_index = m_endangered = 0;
  m_reserved_a = m_reserved_b = 255;
  m_vitality = 1000;
  m_commander = m_troops_prev = m_troops_start = m_special_level = m_speed_column = 0;
  m_attack_clock = m_attack_cooldown = m_volley_interval = m_volley_period = 0;
  m_confusion_ms = 0;
  m_entry_index = 0;
  m_alpha = m_alpha_prev = m_alpha_goal = 255;
  m_blink = PingPong16{0, 1000, 1};
  m_duel = UnitDuelResult{};
}

// Returns 1 when the unit is complete. A 0 from one of the later steps leaves the fields set so
// far in place.
int CUnitFormation::Create(int32_t slot, int32_t side, int32_t commander, const BtlSetupOfficer* entry,
                           const FormationTables* tables) {
  if (entry == nullptr || tables == nullptr || KeyedListPool() == nullptr) return 0;
  // 2.
  Init();
  m_tables = tables;
  m_officer = entry;
  for (UnitEffectSlot& e : m_effects) e = UnitEffectSlot{};
  m_slot = slot;
  IBtlFocusableObj::m_side = side;
  m_commander = commander;
  m_troops = m_troops_prev = m_troops_start = m_troops_max = entry->m_troops;
  m_wounded = entry->m_wounded;
  // Vitality counts in thousandths, so 75 percent becomes 750. The minimum is 1 because
  // UpdateBattleState takes a unit at 0 out of the battle.
  m_vitality = std::max(1, entry->m_vitality_percent * 1000 / 100);
  m_unit_type = entry->m_unit_branch;
  if (m_unit_type < 0 || m_unit_type >= kUnitTypes) return 0;
  const int32_t routed =
      entry->m_routed_branch >= 0 && entry->m_routed_branch < kUnitTypes ? entry->m_routed_branch : m_unit_type;
  // Skill 13 selects the second group of five columns: type 2 uses column 2 without it and column
  // 7 with it.
  m_speed_column = 5 * (entry->HasSkill(13) ? 1 : 0) + m_unit_type;
  // 3: the rows and waypoint lists are members; the overhead panel is the
  // presentation's.
  BattleHooks* hooks = CurrentWorld()->presentation();
  if (hooks->CreateUnitPart(this, BattleHooks::kUnitPanel) == 0) return 0;
  // 4.
  const bool skip = State().m_skip != 0;
  m_formation_size = GetFormationSizeIndex(m_troops, m_unit_type, skip);
  m_soldier_count = tables->Count(m_unit_type, m_formation_size);
  // Rout changes the unit type without allocating again, so the array must hold the larger of the
  // two types' counts. With counts of 20 and 30, 30 soldiers are made and the surplus starts in
  // the reserve.
  m_soldier_capacity = std::max(m_soldier_count, tables->Count(routed, m_formation_size));
  m_front_count = m_soldier_count;
  // 5.
  if (m_soldier_capacity <= 0) return 0;
  // The lists and the leader pointer refer into this array, so it must not be replaced while they
  // are filled.
  m_soldiers = std::make_unique<CUnitSoldier[]>(static_cast<std::size_t>(m_soldier_capacity));
  int32_t placed = 0;
  const auto& grid = tables->grid[m_unit_type][m_formation_size];
  auto setup = [&](CUnitSoldier* s, int kind) {
    s->Setup(kind, this);
    s->m_side = side;
  };
  // 6: one special soldier per row that holds a 4.
  if (m_unit_type == 3 || m_unit_type == 4) {
    // These soldiers are made before the others and so take the lowest keys; step 7 passes over
    // their cells so that none is made twice.
    for (int r = 0; r < kFormationRows && placed < m_soldier_capacity; ++r) {
      for (int c = 0; c < kFormationColumns; ++c) {
        if (grid[r][c] != kCellSpecial) continue;
        CUnitSoldier* s = &m_soldiers[placed];
        setup(s, m_unit_type);
        s->m_flags = (s->m_flags & ~0xc00u) | kSoldierRanged;
        m_front.Add(s, placed + 1, true);
        ++placed;
        s->m_row = r;
        // Columns are stored relative to grid column 8, which becomes 0; Rout uses the same shift.
        s->m_column = c - 8;
        m_special_soldier = s;
        break;
      }
    }
  }
  // 7. The placement kind of ordinary soldiers.
  const int ordinary_kind = m_unit_type == 3 ? 0 : (m_unit_type == 4 ? 2 : m_unit_type);
  for (int r = 0; r < kFormationRows; ++r) {
    for (int c = 0; c < kFormationColumns; ++c) {
      const int32_t v = grid[r][c];
      if (v == 0) continue;
      if ((m_unit_type == 3 || m_unit_type == 4) && v == kCellSpecial) continue;
      if (placed >= m_soldier_capacity) break;
      CUnitSoldier* s = &m_soldiers[placed];
      // A negative cell marks the leader's place; he carries the banner with animation set 5.
      if (v < 0) {
        setup(s, 5);
        s->m_flags |= kSoldierBannerBearer;
        m_leader = s;
      } else if (v == kCellHeldBack) {
        setup(s, ordinary_kind);
        s->m_flags = (s->m_flags | kSoldierHeldBack) & ~0x800u;
      } else {
        setup(s, ordinary_kind);
        s->m_flags &= ~0xc00u;
      }
      m_front.Add(s, placed + 1, true);
      ++placed;
      s->m_row = r;
      s->m_column = c - 8;
    }
  }
  // 8. The rest waits in the reserve at the headquarters.
  FieldPos hq_pos;
  if (CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr) hq_pos = hq->m_centerPos;
  const int32_t reserve_key = placed;
  for (; placed < m_soldier_capacity; ++placed) {
    CUnitSoldier* s = &m_soldiers[placed];
    setup(s, m_unit_type);
    s->PlaceAt(hq_pos, {32768, 0});
    // 0x402 is down and held back. Reserve soldiers start down because Revive refuses a soldier
    // who is neither falling nor down.
    s->m_flags |= 0x402;
    m_reserve.Add(s, reserve_key, true);
  }
  // A grid without a leader cell makes the first soldier the leader.
  if (m_leader == nullptr) m_leader = &m_soldiers[0];
  // 9.
  int32_t deepest = -1;
  // Takes in both variants and the sizes from the present one up, so the row count also covers
  // formations the unit may change to later. A deepest used row of 5 gives a count of 6.
  auto scan_rows = [&](int type) {
    for (int variant = 0; variant < 2; ++variant) {
      for (int size = m_formation_size; size < kFormationSizes; ++size) {
        const auto& g = tables->grid[variant * 5 + type][size];
        for (int r = 0; r < kFormationRows; ++r)
          for (int c = 0; c < kFormationColumns; ++c)
            if (g[r][c] != 0) deepest = std::max(deepest, r);
      }
    }
  };
  scan_rows(m_unit_type);
  if (m_unit_type == 3 || m_unit_type == 4) scan_rows(routed);
  m_row_count = deepest + 1;
  // 10, 11: the order stack and lists are members; the marker sprites and
  // pop-up holders are the presentation's.
  m_orders.Init();
  if (hooks->CreateUnitPart(this, BattleHooks::kUnitMarkerSprites) == 0) return 0;
  m_duel = UnitDuelResult{};
  if (hooks->CreateUnitPart(this, BattleHooks::kUnitPopupHolders) == 0) return 0;
  // 12.
  if (!IsSideViewed(State(), side)) m_alpha = m_alpha_prev = m_alpha_goal = 0;
  // 13.
  SyncView();
  RecomputeCombatValues();
  // Skill 19 conceals without an effect slot, so RemoveEffect spares the flag for its holders,
  // while RemoveKind28Effects clears it for them too.
  if (entry->HasSkill(19)) m_flags |= kUnitConcealed;
  return 1;
}

// The lists are emptied before the soldier array goes, as their nodes point into it.
void CUnitFormation::ReleaseAll() {
  m_front.Clear();
  m_reserve.Clear();
  for (CKeyedList& l : m_contacts) l.Clear();
  ResetUnitRoute(&m_route);
  m_waypoints.Clear();
  m_local_waypoints.Clear();
  m_soldiers.reset();
  m_leader = nullptr;
  m_special_soldier = nullptr;
}

// The battle-state half of the frame update: the troops of the step start
// are committed in step frames, then the soldiers commit their falls. The
// blink, the loop sounds and the markers are the presentation's.
void CUnitFormation::Update() {
  if (CurrentWorld()->state().m_step_due != 0) m_troops_prev = m_troops;
  // The whole capacity is visited, not just the front, because a soldier is moved to the reserve
  // while still falling and goes down here.
  for (int i = 0; i < m_soldier_capacity; ++i) m_soldiers[i].Update();
}

FieldPos CUnitFormation::GetPosition(FieldPos* out) const {
  const FieldPos p = LeaderPos();
  if (out != nullptr) *out = p;
  return p;
}

BtlTerrainCell* CUnitFormation::GetLeaderCell() const { return CurrentWorld()->grid().GetCellAtPos(LeaderPos()); }

uint32_t CUnitFormation::GetLeaderCellFlags() const {
  const BtlTerrainCell* c = GetLeaderCell();
  return c != nullptr ? c->m_flags : 0;
}

// Adds bonus 0 of the occupied effect slots to the officer's own value; the two methods below do
// the same with bonuses 1 and 2. A value of 80 with a bonus of -90 comes out as 1, since the
// result does not go below that.
int CUnitFormation::GetLeadership() const {
  int32_t v = m_officer != nullptr ? m_officer->m_leadership : 0;
  for (const UnitEffectSlot& e : m_effects)
    if (e.tactic != nullptr) v += e.bonus[0];
  return std::max(1, v);
}

int CUnitFormation::GetStrength() const {
  int32_t v = m_officer != nullptr ? m_officer->m_war : 0;
  for (const UnitEffectSlot& e : m_effects)
    if (e.tactic != nullptr) v += e.bonus[1];
  return std::max(1, v);
}

int CUnitFormation::GetIntelligence() const {
  int32_t v = m_officer != nullptr ? m_officer->m_intelligence : 0;
  for (const UnitEffectSlot& e : m_effects)
    if (e.tactic != nullptr) v += e.bonus[2];
  return std::max(1, v);
}

void CUnitFormation::ResetRoute() {
  ResetUnitRoute(&m_route);
  // Clearing the flag is enough to end a soldier's detour, because CUnitSoldier::Move follows the
  // stored cells only while it is set.
  for (int i = 0; i < m_soldier_count && i < m_soldier_capacity; ++i) m_soldiers[i].m_flags &= ~kSoldierDetour;
}

// The line walks are handed this unit as a view, so the copies must be renewed after a change of
// flags or type and before a walk, as the chase test in UpdateBattleState does.
void CUnitFormation::SyncView() {
  UnitView::side = IBtlFocusableObj::m_side;
  UnitView::slot = m_slot;
  UnitView::unit_type = m_unit_type;
  UnitView::flags = m_flags;
  UnitView::link_mask = m_link_mask;
  UnitView::row_count = m_row_count;
}

int32_t CUnitFormation::GetChecksumTerm() const {
  int32_t sum = 0;
  // Wrapping addition makes the sum independent of order, so equal sums do not show that two
  // states are equal; the fields of WriteState tell which value differs.
  auto add = [&sum](int32_t v) { sum = wrap::Add(sum, v); };
  add(m_troops);
  add(m_wounded);
  add(m_anchor.x);
  add(m_anchor.y);
  add(m_anchor_prev.x);
  add(m_anchor_prev.y);
  add(m_move_goal.x);
  add(m_move_goal.y);
  add(m_heading.x);
  add(m_heading.y);
  add(m_vitality);
  const FieldPos leader = LeaderPos();
  add(leader.x);
  add(leader.y);
  add(m_return_countdown);
  add(m_sight_range);
  for (int i = 0; i < m_soldier_capacity; ++i) {
    const CUnitSoldier& s = m_soldiers[i];
    add(s.m_row);
    add(s.m_column);
    // Only two flags enter the sum: falling adds 1 and down adds 4.
    add(static_cast<int32_t>((s.m_flags & 0x1) + 2 * (s.m_flags & 0x2)));
    add(s.m_current.x);
    add(s.m_current.y);
    add(s.m_next.x);
    add(s.m_next.y);
  }
  return sum;
}

// ---------------------------------------------------------------------------
// Effects and abilities.

void CUnitFormation::CollectModifiers(UnitModifiers* out) const {
  out->m_lead_sum = out->m_str_sum = out->m_int_sum = 0;
  out->m_power_add = out->m_attack_add = out->m_defence_add = 0;
  // Factors count in tenths, so 10 leaves a value unchanged. They are chained with truncation: two
  // bonuses of 15 give 15, then 225 / 10 = 22.
  out->m_speed_mul = 10;
  out->m_siege_add = 0;
  out->m_range_mul = 10;
  out->m_interval_add = 0;
  out->m_sight_mul = 10;
  for (const UnitEffectSlot& e : m_effects) {
    if (e.tactic == nullptr) continue;
    out->m_lead_sum += e.bonus[0];
    out->m_str_sum += e.bonus[1];
    out->m_int_sum += e.bonus[2];
    // The additive bonuses are stored small and scaled up here, by 5 for combat values and by 100
    // for the interval: a stored 3 adds 15 to the power.
    out->m_power_add += 5 * e.bonus[3];
    out->m_attack_add += 5 * e.bonus[4];
    out->m_defence_add += 5 * e.bonus[5];
    out->m_speed_mul = e.bonus[6] * out->m_speed_mul / 10;
    out->m_siege_add += 5 * e.bonus[7];
    out->m_range_mul = e.bonus[8] * out->m_range_mul / 10;
    out->m_interval_add += 100 * e.bonus[10];
    out->m_sight_mul = e.bonus[9] * out->m_sight_mul / 10;
  }
}

int CUnitFormation::HasTacticEffect(int32_t id) const {
  for (const UnitEffectSlot& e : m_effects)
    if (e.tactic != nullptr && TacticId(e.tactic) == id) return 1;
  return 0;
}

// Gives the slot used, or -1 when there is no tactic or no room. The slot may be empty again on
// return, as ApplyEffect removes an effect whose time is not positive.
int CUnitFormation::AddTacticEffect(CUnitFormation* source, const CTactics* tactic) {
  if (tactic == nullptr) return -1;
  // The search for the same tactic covers all slots before a free one is taken; otherwise one
  // tactic could fill two slots.
  for (int i = 0; i < kEffectSlots; ++i) {
    if (m_effects[i].tactic == tactic) {
      ApplyEffect(i, source, tactic, true);
      return i;
    }
  }
  for (int i = 0; i < kEffectSlots; ++i) {
    if (m_effects[i].tactic == nullptr) {
      m_effects[i] = UnitEffectSlot{};
      ApplyEffect(i, source, tactic, false);
      return i;
    }
  }
  return -1;
}

void ApplyTacticDamage(const CTactics* tactic, CUnitFormation* target, CUnitFormation* source);

// Runs for a new effect and for a renewed one. A null source counts as the unit itself, hence as
// its own side. Tactics marked as per step do no damage here and leave it to TickEffects.
void CUnitFormation::ApplyEffect(int slot, CUnitFormation* source, const CTactics* tactic, bool refresh) {
  UnitEffectSlot& e = m_effects[slot];
  CUnitFormation* src = source != nullptr ? source : this;
  // 1.
  e.tactic = tactic;
  e.source = source;
  const int32_t value = ComputeTacticEffect(*src, tactic, *this);
  // A renewal adds to the time left: 3000 ms remaining and 5000 new make 8000.
  e.remaining = refresh ? wrap::Add(e.remaining, value) : value;
  // 2.
  for (int k = 0; k < 11; ++k) e.bonus[k] = TacticBonus(tactic, k);
  e.damage = ComputeTacticDamage(*src, tactic, *this);
  // 3.
  if (src->GetSide() != GetSide()) RemoveKind28Effects();
  // 4.
  if (TacticPerStep(tactic) == 0) ApplyTacticDamage(tactic, this, source);
  const uint32_t bits = TacticEffectBits(tactic);
  // Cures and concealment work only when they come from the unit's own side, confusion and luring
  // only from the other.
  if (src->GetSide() == GetSide()) {
    // 5.
    if ((bits & kEffectCures) != 0) {
      m_flags &= ~kUnitConfused;
      m_confusion_ms = 0;
      // A cure ends a lure as well: the source is dropped from sight and the orders that led to it
      // are cleared.
      if (m_lured_target != nullptr) {
        m_contacts[kInSight].Remove(m_lured_target, kKeyedListAnyKey);
        m_lured_target = nullptr;
        m_orders.Clear();
      }
    }
    if ((bits & kEffectConceals) != 0) m_flags |= kUnitConcealed;
  } else {
    // 6.
    if ((bits & kEffectConfuses) != 0) {
      // The larger of old and new time is added to what is left: 2000 left and 3000 new give 5000,
      // while 4000 left and 3000 new give 8000.
      const int32_t old = m_confusion_ms;
      const int32_t again = ComputeTacticEffect(*src, tactic, *this);
      m_flags |= kUnitConfused;
      m_confusion_ms = wrap::Add(m_confusion_ms, std::max(old, again));
    }
    if ((bits & kEffectLures) != 0 && source != nullptr) {
      // Luring gives the source away: it becomes spotted and loses its concealment. The target
      // then drops its orders and gets a route to the source.
      source->m_flags |= kUnitSpotted;
      source->RemoveKind28Effects();
      m_contacts[kInSight].Add(source, 0, false);
      m_lured_target = source;
      m_orders.Clear();
      PlanRoute(LeaderPos(), source->LeaderPos(), 12, false, nullptr);
    }
  }
  // 7: the status pop-up and the stat icons are presentation.
  CurrentWorld()->presentation()->PlayEffect(this, refresh ? 1 : 0, LeaderPos(), 0, -1);
  CurrentWorld()->presentation()->ShowStatChange(this, source, tactic);
  // 8.
  if (e.remaining <= 0) RemoveEffect(slot);
}

// Also accepts an empty slot, which RemoveAllEffects relies on. The tactic pointer is cleared last
// because its effect bits decide what has to be undone.
void CUnitFormation::RemoveEffect(int slot) {
  UnitEffectSlot& e = m_effects[slot];
  e.remaining = 0;
  if (e.tactic != nullptr) {
    const uint32_t bits = TacticEffectBits(e.tactic);
    if ((bits & kEffectConceals) != 0) {
      // Concealment stays while another slot still grants it or the unit has skill 19.
      bool other = false;
      for (int i = 0; i < kEffectSlots; ++i)
        if (i != slot && m_effects[i].tactic != nullptr && (TacticEffectBits(m_effects[i].tactic) & kEffectConceals))
          other = true;
      if (!other && !HasSkill(19)) m_flags &= ~kUnitConcealed;
    }
    // Only the effect whose source is the current lured target ends the lure; an older one from
    // another source leaves it alone.
    if ((bits & kEffectLures) != 0 && e.source != nullptr && e.source == m_lured_target) {
      m_lured_target = nullptr;
      m_orders.Clear();
    }
  }
  e.tactic = nullptr;
}

void CUnitFormation::RemoveAllEffects() {
  for (int i = 0; i < kEffectSlots; ++i) RemoveEffect(i);
}

void CUnitFormation::RemoveTacticEffects(int32_t id) {
  for (int i = 0; i < kEffectSlots; ++i)
    if (m_effects[i].tactic != nullptr && TacticId(m_effects[i].tactic) == id) RemoveEffect(i);
}

void CUnitFormation::RemoveKind28Effects() {
  m_flags &= ~kUnitConcealed;
  RemoveTacticEffects(28);
}

void CUnitFormation::TickEffects() {
  // The level is rebuilt on each step, so it falls back by itself when an effect has gone. Skill
  // 10 gives at least 1.
  m_special_level = HasSkill(10) ? 1 : 0;
  for (int i = 0; i < kEffectSlots; ++i) {
    UnitEffectSlot& e = m_effects[i];
    if (e.tactic == nullptr) continue;
    e.remaining -= 100;
    m_special_level = std::max(m_special_level, TacticSpecialLevel(e.tactic));
    // The step in which an effect runs out does no damage: with 300 ms left, a per-step tactic
    // strikes at 200 and 100 and is removed at 0.
    if (e.remaining <= 0) {
      RemoveEffect(i);
    } else if (TacticPerStep(e.tactic) != 0) {
      ApplyTacticDamage(e.tactic, this, e.source);
    }
  }
}

// The amount is worked out afresh on each call rather than read from the slot. Between units of
// one side it heals wounded; against the other side it is damage.
void ApplyTacticDamage(const CTactics* tactic, CUnitFormation* target, CUnitFormation* source) {
  if (tactic == nullptr || TacticPower(tactic) == 0) return;
  CUnitFormation* src = source != nullptr ? source : target;
  const int32_t a = std::max(0, ComputeTacticDamage(*src, tactic, *target));
  if (src->GetSide() == target->GetSide()) {
    target->HealWounded(a);
    return;
  }
  // The troops before the hit are kept so that a broken unit is tallied only on the hit that takes
  // it from above 0 to 0, not on later ones.
  const int32_t before = target->m_troops;
  const int32_t d = target->ApplyDamage(a);
  CurrentWorld()->presentation()->ShowDamage(target, a);
  if (BattleTallies* t = CurrentWorld()->tallies(); t != nullptr && source != nullptr) {
    TallyRecord& r = t->units[source->m_slot];
    // The tally takes what ApplyDamage returned, not the amount asked for.
    r.damage_dealt = wrap::Add(r.damage_dealt, d);
    if (before > 0 && target->m_troops <= 0) ++r.units_broken;
  }
}

void CUnitFormation::CollectTacticTargets() {
  CKeyedList& list = m_contacts[kTacticTargets];
  // Cleared ahead of the early returns, so a unit that may not use its tactic ends with no targets
  // and CanUseTactic gives 0.
  list.Clear();
  const int32_t top = TopOrder();
  if (top == kOrderInCamp || top == kOrderWithdrawing) return;
  if ((m_flags & (kUnitBroken | kUnitBusy)) != 0) return;
  const CTactics* tactic = GetTactics(GetTacticId());
  if (tactic == nullptr || !tactic->IsValid()) return;
  const int32_t range_type = TacticRangeType(tactic);
  // Range type 3 means the unit itself, 0 its own side and 2 both sides; other values give the
  // opposing side.
  if (range_type == 3) {
    if (m_unit_type < 5 && TacticAppliesTo(tactic, m_unit_type) != 0) list.Add(this, -1, false);
    return;
  }
  CUnitManager& units = CurrentWorld()->units();
  const CKeyedList* candidates = range_type == 2   ? units.GetAllList()
                                 : range_type == 0 ? units.GetSideList(GetSide())
                                                   : units.GetSideList(1 - GetSide());
  if (candidates == nullptr) return;
  const int32_t id = TacticId(tactic);
  const BtlTerrainCell* own_cell = GetLeaderCell();
  for (KeyedListNode* n = candidates->m_head.m_next; n != nullptr; n = n->m_next) {
    auto* v = static_cast<CUnitFormation*>(n->m_ptr);
    if (IsUnitWithdrawing(v) || (v->m_flags & kUnitBroken) != 0) continue;
    const BtlTerrainCell* their_cell = v->GetLeaderCell();
    // When both leaders stand outside restricted cells, they must be in the same area; a cell
    // without area data counts as area 0.
    if ((own_cell->m_flags & CELLF_RESTRICTED) == 0 && (their_cell->m_flags & CELLF_RESTRICTED) == 0) {
      const uint8_t a = own_cell->m_area != nullptr ? *own_cell->m_area : 0;
      const uint8_t b = their_cell->m_area != nullptr ? *their_cell->m_area : 0;
      if (a != b) continue;
    }
    if (v->m_unit_type >= 5 || TacticAppliesTo(tactic, v->m_unit_type) == 0) continue;
    // Tactic 31 is offered only for units that are confused or lured.
    if (id == 31 && (v->m_flags & kUnitConfused) == 0 && v->m_lured_target == nullptr) continue;
    // Special level 3 shuts out these four tactics; the effect scan in UpdateBattleState passes
    // over the same four at that level.
    if (v->m_special_level == 3 && (id == 32 || id == 33 || id == 34 || id == 44)) continue;
    // The record gives the range in units of 1024: 120 becomes 122880, and a unit exactly that far
    // away is out of range.
    if (UnitDistance(LeaderPos(), v->LeaderPos()) >= wrap::Mul(TacticRange(tactic), 1024)) continue;
    list.Add(v, -1, true);
  }
}

// Goes by the target list as CollectTacticTargets last left it, so that must run first.
int CUnitFormation::CanUseTactic() {
  if (m_contacts[kTacticTargets].count() == 0) return 0;
  const bool free = (m_flags & (kUnitBusy | kUnitBroken | kUnitOut)) == 0 && TopOrder() != kOrderInCamp;
  const CTactics* tactic = GetTactics(GetTacticId());
  if (tactic == nullptr || !tactic->IsValid()) return 0;
  const BattleState& s = State();
  const int code = m_commander >= 0 && m_commander < kCommanderCodes ? m_commander : 0;
  // A gauge equal to the cost is enough. Plan 10 of the other side blocks tactics for as long as
  // it is active.
  return free && s.m_gauge[code] >= TacticCost(tactic) && s.m_plans[1 - GetSide()].m_plan_active != 10 ? 1 : 0;
}

// The three abilities are read once at the top, so an effect granted here does not influence the
// remaining tests of the same call.
void CUnitFormation::UpdateAbilityBits() {
  const int32_t L = GetLeadership();
  const int32_t S = GetStrength();
  const int32_t I = GetIntelligence();
  BattleHooks* hooks = CurrentWorld()->presentation();
  // 1. Last stand.
  if (L >= 100 && 4 * m_troops < m_troops_start && m_troops > 0 && (m_flags & kUnitBroken) == 0 &&
      !IsUnitWithdrawing(this)) {
    // Reached with fewer than a quarter of the starting troops: of 1000, 249 qualifies and 250
    // does not. The bit test keeps the effect and the sound to the step in which the last stand
    // begins.
    if ((m_ability_bits & kAbilityLastStand) == 0) {
      m_ability_bits |= kAbilityLastStand;
      hooks->PlayEffect(this, 55, LeaderPos(), -3, -1);
      hooks->PlayPositionalSound(this, 159, LeaderPos(), false);
    }
  } else {
    m_ability_bits &= ~kAbilityLastStand;
  }
  // 2 and 4: the granted effects (tactics 67 and 68) only before step 50.
  auto grant = [&](int32_t value, uint32_t bit, int32_t tactic_id) {
    if (value >= 90) {
      // The bit stays set when the effect is taken away again, so a unit that falls below 90 and
      // recovers gets no second grant.
      if ((m_ability_bits & bit) == 0 && State().m_step < 50) {
        m_ability_bits |= bit;
        AddTacticEffect(this, GetTactics(tactic_id));
        hooks->PlayPositionalSound(this, 159, LeaderPos(), false);
      }
    } else if ((m_ability_bits & bit) != 0) {
      RemoveTacticEffects(tactic_id);
    }
  };
  grant(L, kAbilityLeadership, 67);
  // 3.
  m_ability_bits = (m_ability_bits & ~(kAbilityStrength90 | kAbilityStrength100)) |
                   (S >= 100 ? kAbilityStrength100 : 0) | (S >= 90 ? kAbilityStrength90 : 0);
  m_ability_bits = (m_ability_bits & ~kAbilityIntelligence100) | (I >= 100 ? kAbilityIntelligence100 : 0);
  grant(I, kAbilityIntelligence, 68);
}

// Needs a concealed striker and sets the confusion time instead of adding to it. Ten points of
// intelligence ahead give 5000 ms over tuning value 204, ten points behind 1000 ms less, with 1000
// ms as the least.
int ConfuseByIntelligence(CUnitFormation* striker, CUnitFormation* target) {
  if (striker == nullptr || (striker->m_flags & kUnitConcealed) == 0) return 0;
  int32_t d = 100 * (striker->GetIntelligence() - target->GetIntelligence());
  if (d > 0) d = 5 * d;
  target->m_flags |= kUnitConfused;
  target->m_confusion_ms = std::max(1000, wrap::Add(d, AP(204)));
  return 1;
}

// ---------------------------------------------------------------------------
// Step pass.

void CUnitFormation::StepPass() {
  // 1.
  UpdateAbilityBits();
  // An effect granted by UpdateAbilityBits already loses its first 100 ms here. Effects run before
  // UpdateBattleState, so troops lost to them can break the unit in the same step.
  TickEffects();
  UpdateBattleState();
  // 2.
  if ((m_flags & kUnitConfused) != 0) {
    m_confusion_ms = std::max(0, m_confusion_ms - 100);
    if (m_confusion_ms == 0) m_flags &= ~kUnitConfused;
  }
  // 3.
  if (State().m_step % 5 == 0) SampleEndurance();
  // 4.
  m_orders.Run(this);
  m_orders.Tick(this);
  // 5.
  const FormationTables* t = m_tables;
  // A withdrawn unit has its whole front in the reserve, and this brings out the soldiers of
  // formation size 9, the size BeginWithdrawal sets.
  if (TopOrder() == kOrderInCamp && m_front_count == 0) {
    MoveReserveToFront(t->Count(m_unit_type, 9));
    PlaceFormation(m_routed_variant, 9);
  } else {
    const int32_t size = GetFormationSizeIndex(m_troops, m_unit_type, State().m_skip != 0);
    // The front follows the troop strength: if 20 soldiers are due and 23 stand, need is -3.
    // Growth is placed at once, while after a loss the unit is only marked.
    const int32_t need = t->Count(m_unit_type, size) - m_front_count;
    if (need > 0) {
      MoveReserveToFront(need);
      PlaceFormation(m_routed_variant, size);
    } else if (need < 0) {
      MoveFrontToReserve(-need);
      m_flags |= kUnitReplace;
    }
  }
  // 6.
  if ((m_flags & kUnitMoved) != 0 && (m_flags & kUnitReplace) != 0) {
    // Closing the gaps waits until the unit has moved, so a standing unit keeps its places after
    // losses.
    PlaceFormation(m_routed_variant, GetFormationSizeIndex(m_troops, m_unit_type, State().m_skip != 0));
    m_flags &= ~kUnitReplace;
  }
  // 7.
  RecomputeCombatValues();
}

// A link is a bit in both units' masks, so this unit's bit is cleared at each partner before its
// own mask goes.
void CUnitFormation::DissolveLinks() {
  CUnitManager& units = CurrentWorld()->units();
  for (int s = 0; s < 32; ++s) {
    if ((m_link_mask >> s & 1u) == 0) continue;
    if (CUnitFormation* other = units.GetUnit(s); other != nullptr) other->m_link_mask &= ~(1u << m_slot);
  }
  m_link_mask = 0;
}

// The numbered parts build on each other: defeat is settled before breaking, so a unit already out
// cannot break, and recovery comes before the aura and chase tests that read the flags.
void CUnitFormation::UpdateBattleState() {
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  const int s = GetSide();
  const int o = 1 - s;
  DirectionManager& directions = world->directions();
  // 1.
  if ((m_flags & kUnitOut) == 0) {
    if (m_vitality <= 0) {
      m_flags |= kUnitOut;
      const int32_t k = GetDefeatKind();
      if (k == 128) {
        directions.RequestBattleDirection(10, m_slot, 0, 0);
      } else if (k == 256) {
        directions.RequestBattleDirection(9, m_slot, st.m_battle_mode != 0 ? 1 : 0, 0);
      } else {
        directions.RequestBattleDirection(3, m_slot, 0, 0);
      }
      if (IsAdvicePending(st, 13)) {
        directions.RequestBattleDirection(18, 13, 0, 0);
        world->advice()->ShowAdviceOnce(13);
        if (IsAdvicePending(st, 25)) world->advice()->ShowAdvice(28, 33);
        directions.RequestBattleDirection(20, 0, 0, 0);
      }
      if (m_captor != nullptr) {
        // Except for defeat kind 512, the captor takes the unit along in its carried list.
        if (k != 512) m_captor->m_contacts[kCarried].Add(this, -1, true);
        m_captor = nullptr;
      }
    } else if ((m_flags & kUnitBroken) != 0) {
      CBtlObjHeadQuarters* hq = GetHeadQuarters(s);
      // A broken unit's return counts once its anchor lies inside the headquarters. Plan 19 of the
      // other side holds this off while it is active.
      if (hq != nullptr && hq->ContainsPosition(m_anchor) && st.m_plans[o].m_plan_active != 19) {
        // Units with an odd commander code leave the battle for good; the others withdraw and wait
        // out a countdown.
        if ((m_commander & 1) != 0) {
          directions.RequestBattleDirection(3, m_slot, 0, 0);
          m_flags |= kUnitOut;
        } else {
          // Dividing by 100 gives a number of steps: a tuning value of 6000 makes 60.
          BeginWithdrawal(AP(187) / 100);
          m_vitality = std::max(1, (m_officer != nullptr ? m_officer->m_vitality_percent : 100) * 1000 / 100);
          AddReserveTroops(&st, s, m_wounded);
          // The wounded have just gone to the side's reserve troops, so they are cleared here to
          // keep them from being counted twice.
          m_wounded = 0;
          world->presentation()->PlayPositionalSound(this, 157, LeaderPos(), false);
        }
      }
    }
  }
  // 2. Breaking.
  if (TopOrder() != kOrderInCamp && (m_flags & (kUnitBroken | kUnitOut)) == 0 && m_troops <= 0) {
    CBtlObjHeadQuarters* hq = GetHeadQuarters(s);
    // Without a headquarters the earlier return point stays in use.
    if (hq != nullptr) m_return_point = hq->m_centerPos;
    m_flags |= kUnitReturning;
    PlanRoute(LeaderPos(), m_return_point, 0x102, true, nullptr);
    m_orders.Clear();
    m_flags = (m_flags & ~kUnitShowsRoute) | kUnitBroken;
    m_target = nullptr;
    m_goal_object = nullptr;
    // A broken unit must not stay linked, or its partners would keep a bit for it.
    DissolveLinks();
    m_ui_flags &= ~0x18u;
    // Read once, so the opening and closing directions stay paired even if the advice changes its
    // pending state in between.
    const bool advice12 = IsAdvicePending(st, 12);
    if (advice12) directions.RequestBattleDirection(12, LeaderPos().x >> 10, LeaderPos().y >> 10, 500);
    directions.RequestBattleDirection(4, m_slot, 1, 0);
    world->units().CountEvent(UnitEvent::kBreak);
    if (advice12) {
      directions.RequestBattleDirection(18, 13, 0, 0);
      world->advice()->ShowAdviceOnce(12);
      directions.RequestBattleDirection(20, 0, 0, 0);
    }
  }
  // 3. Recovery.
  if ((m_flags & kUnitBroken) != 0 && m_troops > 0) {
    // Reached when a broken unit has troops again, for instance after healing; it gives up the
    // march to the headquarters.
    m_flags &= ~kUnitBroken;
    m_orders.Clear();
    // Must come before ResetRoute, which empties the route.
    ReaimAtRoute();
    ResetRoute();
    m_flags &= ~(kUnitReturning | kUnitShowsRoute);
    m_target = nullptr;
    m_goal_object = nullptr;
  }
  // 4. Status aura.
  m_flags &= ~(kUnitHelpfulEffect | kUnitHarmfulEffect | kUnitAuraKind2 | kUnitAuraKind4);
  // The four aura flags have just been cleared and are rebuilt from the plans and effects, so none
  // outlives its cause.
  const int32_t own_plan = st.m_plans[s].m_plan_active;
  const int32_t their_plan = st.m_plans[o].m_plan_active;
  if (own_plan == 17 || own_plan == 11) m_flags |= 0x1000020u;
  if (their_plan == 10 || their_plan == 18 || their_plan == 19) {
    m_flags |= kUnitHarmfulEffect;
    if ((m_flags & kUnitAuraKind2) == 0) m_flags |= kUnitAuraKind4;
  }
  // 5. Effect scan.
  const CTactics* best = nullptr;
  int32_t c = 0;
  for (const UnitEffectSlot& e : m_effects) {
    if (e.tactic == nullptr) continue;
    const int32_t cost = TacticCost(e.tactic);
    // The dearest effect decides the aura, and on a tie the later slot wins. With costs of 10, 30
    // and 20, the first two set their flags, the third is passed over and the second is best.
    if (cost < c) continue;
    const int32_t id = TacticId(e.tactic);
    if ((id == 32 || id == 33 || id == 34 || id == 44) && m_special_level == 3) continue;
    // In each pair the first tactic gives way while the second is active, so it adds neither flag
    // nor aura.
    if ((id == 1 && HasTacticEffect(5)) || (id == 7 && HasTacticEffect(11)) || (id == 16 && HasTacticEffect(17)))
      continue;
    best = e.tactic;
    c = cost;
    m_flags |= TacticRangeType(e.tactic) == 1 ? kUnitHarmfulEffect : kUnitHelpfulEffect;
  }
  // 6.
  if ((m_flags & (kUnitAuraKind2 | kUnitAuraKind4)) == 0) {
    // A plan's aura takes precedence, then the dearest effect, and the last stand shows only when
    // there is no such effect.
    if (best != nullptr) {
      m_flags |= TacticRangeType(best) == 1 ? kUnitAuraKind4 : kUnitAuraKind2;
    } else if ((m_ability_bits & kAbilityLastStand) != 0) {
      m_flags |= kUnitAuraKind2;
    }
  }
  if ((m_ability_bits & kAbilityLastStand) != 0) m_flags |= kUnitHelpfulEffect;
  // 7. Chase.
  if ((m_flags & kUnitChasing) != 0) {
    auto end_chase = [this] {
      m_flags &= ~kUnitChasing;
      m_chase_target = nullptr;
      ResetRoute();
    };
    auto* chased = m_chase_target != nullptr && m_chase_target->GetKind() == kKindUnit
                       ? static_cast<CUnitFormation*>(m_chase_target)
                       : nullptr;
    // When the chased unit has moved, only the flag goes; the target and the route stay, unlike in
    // end_chase.
    if (chased != nullptr && (chased->m_flags & kUnitMoved) != 0) {
      m_flags &= ~kUnitChasing;
    } else {
      FieldPos goal;
      bool have_goal = false;
      // A returning unit measures against its return point even if it still has a target.
      if ((m_flags & kUnitReturning) != 0) {
        goal = m_return_point;
        have_goal = true;
      } else if (m_target != nullptr) {
        const int kind = m_target->GetKind();
        if (kind == kKindUnit || kind == kKindHeadQuarters || kind == kKindGate) {
          goal = m_target->GetPosition(nullptr);
          have_goal = true;
        }
      }
      if (!have_goal) {
        end_chase();
      } else {
        FieldPos out;
        SyncView();
        // The chase follows a route around obstacles, so it ends as soon as the straight line to
        // the goal is free.
        if (FindBlockedCellOnLine(m_anchor, &world->grid(), goal, &out, this, 348) == 0) end_chase();
      }
    }
  }
}

void CUnitFormation::BeginWithdrawal(int32_t steps) {
  // 1.
  while (KeyedListNode* n = m_front.m_head.m_next) {
    auto* s = static_cast<CUnitSoldier*>(n->m_ptr);
    s->m_flags |= kSoldierFalling;
    // Added to the reserve before it leaves the front, because the key is read from the front node
    // that Remove takes out.
    m_reserve.Add(s, n->m_key, true);
    m_front.Remove(s, kKeyedListAnyKey);
  }
  m_front_count = 0;
  // StepPass refills an empty front in camp with this same size.
  m_formation_size = 9;
  // 2.
  m_orders.Clear();
  m_flags = (m_flags & ~kUnitBroken) | kUnitOut;
  m_return_countdown = steps;
  ResetRoute();
  m_flags &= ~(kUnitReturning | kUnitShowsRoute);
  m_target = nullptr;
  m_goal_object = nullptr;
  DissolveLinks();
  m_ui_flags &= ~0x18u;
  // 3.
  FieldPos p;
  if (CBtlObjHeadQuarters* hq = GetHeadQuarters(GetSide()); hq != nullptr) p = hq->m_centerPos;
  FieldPos s;
  ScaleVectorTo(m_heading, &s, m_routed_variant == 0 ? 20480 : 14336);
  for (int i = 0; i < kFormationRowCount; ++i) {
    // Rows line up behind the headquarters centre, against the heading. Facing along x in variant
    // 0, row 0 stands at x - 20480 and row 1 at x - 40960.
    const FieldPos r{p.x - (i + 1) * s.x, p.y - (i + 1) * s.y};
    m_rows_draw[i] = m_rows_goal[i] = m_rows_prev[i] = m_rows_pos[i] = r;
    m_rows_heading[i] = m_heading;
  }
  // With the goal, the return point and both anchors on one spot, no movement is left over from
  // before.
  m_anchor = m_anchor_prev = m_move_goal = m_return_point = m_placed_anchor = p;
  m_placed_heading = m_heading;
}

// Turns the unit into its routed branch with the soldiers it already has: the type changes, the
// places are dealt out again from the new grid, and no soldier is created.
void CUnitFormation::Rout() {
  // 1.
  m_flags |= kUnitRouted;
  m_unit_type = m_officer != nullptr ? m_officer->m_routed_branch : m_unit_type;
  if (m_unit_type < 0 || m_unit_type >= kUnitTypes) m_unit_type = 0;
  if (m_leader != nullptr) m_leader->SetAnimationSet(5);
  // 2.
  const int32_t size = GetFormationSizeIndex(m_troops_max, m_unit_type, State().m_skip != 0);
  // The size here comes from the full strength, not the present troops, and may ask for more
  // soldiers than were allocated, so the count is limited to the array.
  const int32_t b = std::min(m_tables->Count(m_unit_type, size), m_soldier_capacity);
  m_soldier_count = b;
  // The panel's kind icon follows the new type and the soldiers beyond the
  // new count are hidden.
  CurrentWorld()->presentation()->UnitRouted(this);
  // 3.
  const auto& grid = m_tables->grid[m_routed_variant * 5 + m_unit_type][size];
  int next = 0;
  for (int r = 0; r < kFormationRows; ++r) {
    for (int c = 0; c < kFormationColumns; ++c) {
      // Empty cells and the negative leader cell are skipped; the leader himself keeps his old row
      // and column.
      if (grid[r][c] <= 0) continue;
      while (next < m_soldier_capacity && &m_soldiers[next] == m_leader) ++next;
      if (next >= m_soldier_capacity) return;
      CUnitSoldier& s = m_soldiers[next++];
      // A soldier due for the leader's place is put at row 16, column 8, so that the two do not
      // share it.
      if (m_leader != nullptr && r == m_leader->m_row && c - 8 == m_leader->m_column) {
        s.m_row = 16;
        s.m_column = 8;
      } else {
        s.m_row = r;
        s.m_column = c - 8;
      }
    }
  }
}

void CUnitFormation::MoveReserveToFront(int32_t n) {
  const FieldPos leader = LeaderPos();
  auto revive = [&](CUnitSoldier* s) {
    // Only a falling or down soldier can come forward, so one who already stands is not counted
    // twice.
    if (s->Revive() == 0) return false;
    s->PlaceAt(leader, {32768, 0});
    m_front.Add(s, -1, true);
    ++m_front_count;
    return true;
  };
  // The leader, when he can be revived, is the first of the n to come.
  int32_t came = 0;
  if (m_leader != nullptr && (m_leader->m_flags & (kSoldierFalling | kSoldierDown)) != 0) {
    if (revive(m_leader)) {
      // The leader comes off the reserve here because the return just below skips the general
      // clean-up.
      m_reserve.Remove(m_leader, kKeyedListAnyKey);
      came = 1;
    }
    if (n <= 1) return;
  }
  // Nodes stay in the reserve during the walk, as removing one would cut the chain being followed;
  // the pass over the front afterwards takes them out. If the reserve runs short, the front stays
  // smaller than asked.
  for (KeyedListNode* node = m_reserve.m_head.m_next; node != nullptr && came < n; node = node->m_next) {
    if (revive(static_cast<CUnitSoldier*>(node->m_ptr))) ++came;
  }
  for (KeyedListNode* node = m_front.m_head.m_next; node != nullptr; node = node->m_next)
    m_reserve.Remove(node->m_ptr, kKeyedListAnyKey);
}

void CUnitFormation::MoveFrontToReserve(int32_t n) {
  for (KeyedListNode* node = m_front.m_head.m_next; node != nullptr; node = node->m_next) {
    auto* s = static_cast<CUnitSoldier*>(node->m_ptr);
    const bool leader = s == m_leader;
    const bool special = s == m_special_soldier;
    const uint32_t idle =
        !leader && !special && (s->m_flags & kSoldierFightStance) == 0 && s->m_engagement == nullptr ? 1 : 0;
    const uint32_t counter = static_cast<uint32_t>(std::min(255, std::max(0, s->m_attacker_count)));
    const uint32_t row = leader || special ? 0 : static_cast<uint32_t>(s->m_row) & 0xFF;
    const uint32_t kind = leader ? 0 : (special ? 1 : 2);
    // The key ranks soldiers by idleness first, then attackers, row and kind. An idle ordinary
    // soldier with 2 attackers in row 3 gets 16909058. For the leader all but the attacker count
    // is 0.
    node->m_key = static_cast<int32_t>(idle << 24 | counter << 16 | row << 8 | kind);
  }
  m_front.SortByKey(false);
  // After the sort the head leaves first. He is marked as falling, and Update puts him down in the
  // next step frame.
  for (int32_t i = 0; i < n; ++i) {
    KeyedListNode* node = m_front.m_head.m_next;
    if (node == nullptr) break;
    auto* s = static_cast<CUnitSoldier*>(node->m_ptr);
    const int32_t key = node->m_key;
    s->m_flags |= kSoldierFalling;
    m_front.Remove(s, kKeyedListAnyKey);
    m_reserve.Add(s, key, true);
    --m_front_count;
  }
}

// Writes the battle state in a fixed order, so that two runs can be compared value by value. The
// run u collects values and must be flushed before anything is written straight to w, or the order
// would change.
void CUnitFormation::WriteState(StateWriter& w) const {
  const CUnitManager& units = CurrentWorld()->units();
  const int32_t i = m_slot;
  // The unit's own values go out in runs; every other group's values
  // follow a Flush, so the order stays that of the fields below.
  StateRun u(w, "unit", i);
  auto pos = [&](const char* x_name, const char* y_name, FieldPos p) {
    u.I32(x_name, p.x);
    u.I32(y_name, p.y);
  };
  u.I32("troops", m_troops);
  u.I32("wounded", m_wounded);
  u.I32("type", m_unit_type);
  // Display flags are masked out, as they are no part of the battle state.
  u.I32("flags", static_cast<int32_t>(m_flags & ~kUnitDisplayFlags));
  u.I32("return_countdown", m_return_countdown);
  u.I32("sight", m_sight_range);
  pos("move_goal.x", "move_goal.y", m_move_goal);
  pos("heading.x", "heading.y", m_heading);
  pos("anchor_prev.x", "anchor_prev.y", m_anchor_prev);
  pos("anchor.x", "anchor.y", m_anchor);
  u.Flush();
  for (int r = 0; r < kFormationRowCount; ++r) {
    static constexpr const char* kRowFields[] = {"goal.x", "goal.y", "heading.x", "heading.y",
                                                 "prev.x", "prev.y", "pos.x",     "pos.y"};
    const int32_t row[] = {m_rows_goal[r].x, m_rows_goal[r].y, m_rows_heading[r].x, m_rows_heading[r].y,
                           m_rows_prev[r].x, m_rows_prev[r].y, m_rows_pos[r].x,     m_rows_pos[r].y};
    // Unit and row share one index: row 3 of unit 2 is 37. Effects and contact lists use eight per
    // unit, soldiers 64.
    w.I32s("unit.row", i * 17 + r, kRowFields, row, 8);
  }
  pos("return_point.x", "return_point.y", m_return_point);
  pos("placed_anchor.x", "placed_anchor.y", m_placed_anchor);
  pos("placed_heading.x", "placed_heading.y", m_placed_heading);
  u.I32("target", units.StableId(m_target));
  u.I32("attack_offset", m_attack_offset);
  u.I32("attack_interval", m_attack_interval);
  u.Flush();
  for (int e = 0; e < kEffectSlots; ++e) {
    const UnitEffectSlot& slot = m_effects[e];
    static constexpr const char* kEffectFields[] = {"tactic", "source", "remaining", "damage"};
    // Objects are written as stable ids, because their addresses differ between runs; an empty
    // slot gives tactic -1.
    const int32_t effect[] = {slot.tactic != nullptr ? TacticId(slot.tactic) : -1, units.StableId(slot.source),
                              slot.remaining, slot.damage};
    w.I32s("unit.effect", i * 8 + e, kEffectFields, effect, 4);
  }
  const int32_t values[] = {
      m_power,      m_attack,      m_defence,      m_ranged_attack,      m_range,      m_siege,        m_speed,
      m_base_power, m_base_attack, m_base_defence, m_base_ranged_attack, m_base_siege, m_damage_window};
  static constexpr const char* kCombatFields[] = {"combat", "combat", "combat", "combat", "combat", "combat", "combat",
                                                  "combat", "combat", "combat", "combat", "combat", "combat"};
  static_assert(std::size(kCombatFields) == std::size(values));
  u.Flush();
  w.I32s("unit", i, kCombatFields, values, static_cast<int>(std::size(values)));
  static constexpr const char* kEnduranceFields[] = {"endurance", "endurance", "endurance", "endurance",
                                                     "endurance", "endurance", "endurance", "endurance"};
  static_assert(std::size(kEnduranceFields) == std::extent_v<decltype(m_endurance)>);
  w.I32s("unit", i, kEnduranceFields, m_endurance, static_cast<int>(std::size(kEnduranceFields)));
  static constexpr const char* kFields[] = {
      "endurance_index", "endangered",     "commander",       "troops_prev",     "troops_start",  "special_level",
      "speed_column",    "attack_clock",   "attack_cooldown", "volley_interval", "volley_period", "waypoints",
      "confusion_ms",    "vitality",       "troops_max",      "front_count",     "soldier_count", "rows_used",
      "row_count",       "formation_size", "routed_variant",  "facing_index"};
  const int32_t fields[] = {
      m_endurance_index, m_endangered,     m_commander,       m_troops_prev,     m_troops_start,  m_special_level,
      m_speed_column,    m_attack_clock,   m_attack_cooldown, m_volley_interval, m_volley_period, m_waypoints.m_count,
      m_confusion_ms,    m_vitality,       m_troops_max,      m_front_count,     m_soldier_count, m_rows_used,
      m_row_count,       m_formation_size, m_routed_variant,  m_facing_index};
  static_assert(std::size(kFields) == std::size(fields));
  w.I32s("unit", i, kFields, fields, static_cast<int>(std::size(fields)));
  u.Flush();
  m_orders.WriteState(w, i);
  u.I32("met_mask", static_cast<int32_t>(m_met_mask));
  u.I32("contact_mask", static_cast<int32_t>(m_contact_mask));
  u.I32("nearby_allies", static_cast<int32_t>(m_nearby_allies_mask));
  u.I32("link_mask", static_cast<int32_t>(m_link_mask));
  u.I32("speed_group", static_cast<int32_t>(m_speed_group_mask));
  u.Flush();
  // List order counts as state too, so nodes are written as they are linked, each as an id and a
  // key.
  auto list = [&](const CKeyedList& l, const char* group, int32_t index) {
    StateRun run(w, group, index);
    for (const KeyedListNode* n = l.m_head.m_next; n != nullptr; n = n->m_next) {
      run.I32("id", units.StableId(n->m_ptr));
      run.I32("key", n->m_key);
    }
  };
  for (int l = 0; l < kContactLists; ++l) list(m_contacts[l], "unit.contact", i * 8 + l);
  list(m_front, "unit.front", i);
  list(m_reserve, "unit.reserve", i);
  u.I32("gate_target", units.StableId(m_gate_target));
  u.I32("lured_target", units.StableId(m_lured_target));
  u.I32("captor", units.StableId(m_captor));
  u.I32("chase_target", units.StableId(m_chase_target));
  u.I32("friend_contacts", m_friend_contacts);
  u.I32("enemy_contacts", m_enemy_contacts);
  u.I32("terrain_speed", m_terrain_speed);
  u.I32("ability_bits", static_cast<int32_t>(m_ability_bits));
  // Of the interface flags only this bit enters the state.
  u.I32("ui_ordered", static_cast<int32_t>(m_ui_flags & 0x20u));
  u.I32("last_target", units.StableId(m_last_target));
  u.I32("route.cells", m_route.m_cells.m_count);
  u.Flush();
  {
    StateRun run(w, "unit.route", i);
    // A cell is packed as x * 128 + y: (3, 5) gives 389, and a node without a cell gives -1.
    for (const BtlPathNode* n = m_route.m_cells.First(); n != nullptr; n = n->m_next)
      run.I32("cell", n->m_cell != nullptr ? n->m_cell->m_x * 128 + n->m_cell->m_y : -1);
  }
  u.I32("route.progress", m_route.m_progress);
  pos("route.end.x", "route.end.y", m_route.m_end);
  u.I32("route.flags", m_route.m_search_flags);
  u.I32("route.current", m_route.m_current != nullptr && m_route.m_current->m_cell != nullptr
                             ? m_route.m_current->m_cell->m_x * 128 + m_route.m_current->m_cell->m_y
                             : -1);
  u.I32("duel.winner", m_duel.winner);
  u.I32("duel.loser", m_duel.loser);
  u.I32("duel.margin", m_duel.margin);
  u.Flush();
  // The whole capacity is written, so soldiers in the reserve are compared as well.
  for (int s = 0; s < m_soldier_capacity; ++s) m_soldiers[s].WriteState(w, i * 64 + s);
  u.I32("checksum", GetChecksumTerm());
}

}  // namespace battle
