// Combat values, the attack pass, damage and healing, duel results and the
// headquarters' counter-fire.
#include <algorithm>

#include "battle/field/line_walks.h"
#include "battle/tallies.h"
#include "battle/units/projectile_kinds.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/adjust_param.h"

namespace battle {

// Both callers pass the concealed unit first and the unit it meets or strikes second; a non-zero
// result makes them show advice about the second one.
int ConfuseByIntelligence(CUnitFormation* striker, CUnitFormation* target);

namespace {

int32_t AP(int n) { return GetAdjustParamValue(n); }
BattleState& State() { return CurrentWorld()->state(); }

// Callers read the result as a percentage on top of 100 and pass k = -1 for a unit type that has
// no bonus of the wanted sort.
int32_t TB(int side, int k) { return CurrentWorld()->units().TechnologyBonus(side, k); }

// Null when the battle keeps no tallies or the slot is outside the table, so the three helpers
// below quietly count nothing in those cases.
TallyRecord* Tally(int32_t slot) {
  BattleTallies* t = CurrentWorld()->tallies();
  return t != nullptr && slot >= 0 && slot < kTallySlots ? &t->units[slot] : nullptr;
}

void AddDamageDealt(int32_t slot, int32_t n) {
  if (TallyRecord* r = Tally(slot); r != nullptr) r->damage_dealt = wrap::Add(r->damage_dealt, n);
}
void AddUnitsBroken(int32_t slot) {
  if (TallyRecord* r = Tally(slot); r != nullptr) ++r->units_broken;
}
void AddOfficersTaken(int32_t slot) {
  if (TallyRecord* r = Tally(slot); r != nullptr) ++r->officers_taken;
}

// The position a target object is attacked at.
FieldPos TargetPos(const IBtlFocusableObj* t) { return t->GetPosition(nullptr); }

}  // namespace

// Derives the unit's fighting values from its branch values H, the modifiers M, technology,
// terrain and plans. The m_base_ values start from the officer's own leadership B; the current
// ones start from GetLeadership() and M through m_power, which therefore has to be ready before
// attack, defence and siege. Most factors are in tenths (10 changes nothing), technology weights
// in percent.
void CUnitFormation::RecomputeCombatValues() {
  const CHeika* heika = GetHeika(m_unit_type);
  const BranchValues H = ReadBranchValues(heika != nullptr && heika->IsValid() ? heika : nullptr);
  CBtlTerrainGrid& grid = CurrentWorld()->grid();
  const BtlTerrainCell* c0 = grid.GetCellAtPos(LeaderPos());
  IBtlFocusableObj* target = m_orders.TopOpponent();
  // A structure as target, or none, leaves c1 at the unit's own cell, so the two-cell terrain test
  // of step 8 then sees one cell only.
  const BtlTerrainCell* c1 = target != nullptr && target->GetKind() == kKindUnit
                                 ? grid.GetCellAtPos(static_cast<CUnitFormation*>(target)->LeaderPos())
                                 : c0;
  UnitModifiers M;
  CollectModifiers(&M);
  const int32_t B = std::max(1, m_officer != nullptr ? m_officer->m_leadership : 1);
  const int32_t L = GetLeadership();
  const int32_t S = GetStrength();
  const int32_t I = GetIntelligence();
  (void)S;
  const int s = GetSide();
  const BattleState& st = State();
  // 1.
  m_attack_offset = H.po;
  // Delay before the first blow. Outside ranged mode it is 0; in ranged mode without a target it
  // stays H.po; with one it is the flight time cut down to whole hundreds plus a fixed lead. For
  // type 2 a distance of 1234 times the speed gives 1200 + 800 = 2000. Whole hundreds matter
  // because the attack clock moves by 100 and Strike tests for exact remainders.
  if ((m_flags & kUnitRangedMode) == 0) {
    m_attack_offset = 0;
  } else if (target != nullptr) {
    // Type 4 shoots from its special soldier, not from the leader, so the distance is taken from
    // there when that soldier exists.
    const FieldPos from = m_unit_type == 4 && m_special_soldier != nullptr ? m_special_soldier->m_current : LeaderPos();
    const FieldPos tp = TargetPos(target);
    const int32_t d = VectorLength(wrap::Sub(tp.x, from.x), wrap::Sub(tp.y, from.y));
    int32_t speed = 0, base = 0;
    if (m_unit_type == 0) speed = ProjectileSpeed(7), base = 1200;
    if (m_unit_type == 2) speed = ProjectileSpeed(0), base = 800;
    if (m_unit_type == 4) speed = ProjectileSpeed(6), base = 800;
    m_attack_offset = (d / std::max(1, speed)) / 100 * 100 + base;
  }
  // 2.
  m_attack_interval = std::max(1, H.pi + M.m_interval_add);
  // 3.
  m_volley_interval = std::max(5000, H.pq);
  // kAbilityStrength100 wins when both bits are set. The largest int stands for no double volley:
  // Strike looks for a zero remainder of a time that is above 0 and below this value.
  m_volley_period = (m_ability_bits & kAbilityStrength100) != 0  ? m_volley_interval
                    : (m_ability_bits & kAbilityStrength90) != 0 ? 2 * m_volley_interval
                                                                 : 2147483647;
  // 4.
  const bool confused = (m_flags & kUnitConfused) != 0;
  // A confused unit swaps the neutral 10 tenths for AP(165); skill 17 gives part of that back
  // through f.
  const int32_t g = confused ? AP(165) : 10;
  const int32_t f = confused && HasSkill(17) ? AP(183) : 0;
  const int32_t T = c0 != nullptr && (c0->m_flags & CELLF_TERRAIN_E) != 0 ? AP(170) : 10;
  // 5.
  // From here on tuning values take part: the arithmetic wraps in 32 bits.
  m_base_power = wrap::Mul(wrap::Mul(B, wrap::Add(g, f)) / 10, T) / 10;
  // With g = 10, f = 0 and T = 10 the power equals leadership plus its modifier: 80 stays 80. A
  // terrain factor T of 8 would make it 64.
  m_power = wrap::Mul(wrap::Mul(wrap::Add(g, f), std::max(1, L + M.m_power_add)) / 10, T) / 10;
  if (st.m_plans[s].m_plan_active == 17) m_power = wrap::Add(m_power, AP(176));
  // 6.
  const int32_t E = (m_unit_type == 3 || m_unit_type == 4) && HasSkill(16) ? AP(181) : 0;
  const int32_t k_attack = m_unit_type == 0 ? 0 : m_unit_type == 1 ? 3 : m_unit_type == 2 ? 6 : -1;
  const int32_t w = TB(s, k_attack) + 100;
  // 7.
  m_base_attack = std::max(1, wrap::Add(H.pa * B / 10 * w / 100, E));
  // The flat modifier goes in before the technology weight and E after it, so E is not scaled.
  // H.pa 12 with power 80 gives 96, a modifier of 4 makes 100, a weight of 110 makes 110, then E
  // is added.
  m_attack = std::max(1, wrap::Add(wrap::Mul(wrap::Add(wrap::Mul(H.pa, m_power) / 10, M.m_attack_add), w) / 100, E));
  // 8.
  const uint32_t f0 = c0 != nullptr ? c0->m_flags : 0;
  const uint32_t f1 = c1 != nullptr ? c1->m_flags : 0;
  // Terrain factor for shooting, in tenths. CELLF_TERRAIN_B under either unit comes first;
  // otherwise only a shot from an unrestricted into a restricted cell is changed, while the
  // opposite direction keeps 10.
  int32_t T2 = 10;
  if (((f0 | f1) & CELLF_TERRAIN_B) != 0) {
    T2 = AP(167);
  } else if ((f0 & CELLF_RESTRICTED) == 0 && (f1 & CELLF_RESTRICTED) != 0) {
    T2 = AP(168);
  }
  m_base_ranged_attack = std::max(1, wrap::Add(wrap::Mul(H.pb * B / 10 * w / 100, T2) / 10, E));
  m_ranged_attack = std::max(
      1,
      wrap::Add(wrap::Mul(wrap::Mul(wrap::Add(wrap::Mul(H.pb, m_power) / 10, M.m_attack_add), w) / 100, T2) / 10, E));
  // 9.
  const int32_t k_defence = m_unit_type == 0 ? 1 : m_unit_type == 1 ? 4 : m_unit_type == 2 ? 7 : -1;
  const int32_t w3 = TB(s, k_defence) + 100;
  m_base_defence = std::max(1, wrap::Add(H.pd * B / 10 * w3 / 100, E));
  m_defence = std::max(1, wrap::Add(wrap::Mul(wrap::Add(wrap::Mul(H.pd, m_power) / 10, M.m_defence_add), w3) / 100, E));
  if ((m_ability_bits & kAbilityLastStand) != 0) m_defence = wrap::Add(m_defence, AP(140));
  // 10. Speed.
  if ((m_flags & kUnitBroken) != 0) {
    // A broken unit gets a fixed speed without skills, technology or modifiers, but the enemy plan
    // and the cap further down still apply to it.
    m_speed = AP(174);
  } else {
    // One engaging unit outside ranged mode is enough to halve the speed; further ones do not slow
    // the unit more.
    int32_t e = 1;
    for (KeyedListNode* n = m_contacts[kEngagedBy].m_head.m_next; n != nullptr; n = n->m_next) {
      if (n->m_ptr->GetKind() == kKindUnit &&
          (static_cast<CUnitFormation*>(n->m_ptr)->m_flags & kUnitRangedMode) == 0) {
        e = 2;
        break;
      }
    }
    const int32_t c = confused ? 2 : 1;
    const int32_t t = TB(s, m_unit_type == 1 ? 5 : -1);
    const int32_t k12 = HasSkill(12) ? AP(178) : 10;
    const int32_t k18 = (m_flags & kUnitThreatening) != 0 ? AP(225) : 10;
    // With no bonus and both skill factors at 10 the product is H.pv * 10000, so v equals H.pv.
    // Melee contact and confusion each halve it: 40 becomes 10 under both. AP(228) is the floor
    // before the speed modifier, which counts for at most 15 tenths.
    int32_t v = wrap::Mul(wrap::Mul(H.pv * (t + 100), k18), k12) / (e * c * 10000);
    v = std::max(v, AP(228));
    m_speed = wrap::Mul(v, std::min(M.m_speed_mul, 15)) / 10;
  }
  // The opposing side's plan 18 slows this unit. The flag also matters to GroupSpeed, which skips
  // such units so that they do not hold back their group.
  if (st.m_plans[1 - s].m_plan_active == 18) {
    m_speed = wrap::Mul(m_speed, AP(177)) / 100;
    m_flags |= kUnitHarmfulEffect;
  }
  // The cap AP(193) is applied before the scaling by 1024, so it is given in unscaled speed.
  m_speed = wrap::Mul(std::min(m_speed, AP(193)), 1024);
  // 11. Siege.
  const int32_t k15 = HasSkill(15) ? AP(180) : 10;
  const int32_t k_siege = m_unit_type == 0 ? 2 : (m_unit_type == 3 || m_unit_type == 4) ? 9 : -1;
  const int32_t w5 = TB(s, k_siege) + 100;
  // Each full 5000 troops adds one point to siege: 12000 troops add 2.
  const int32_t q = m_troops / 5000;
  m_base_siege = std::max(1, wrap::Add(wrap::Mul(wrap::Mul(H.pc * B / 100 + q, k15) / 10, w5) / 100, E));
  m_siege = std::max(
      1,
      wrap::Add(
          wrap::Mul(wrap::Mul(wrap::Add(wrap::Add(wrap::Mul(H.pc, m_power) / 100, q), M.m_siege_add), k15) / 10, w5) /
              100,
          E));
  // 12. Range.
  const int32_t k14 = HasSkill(14) ? AP(179) : 10;
  const int32_t w8 = TB(s, m_unit_type == 2 ? 8 : -1) + 100;
  // With m_range_mul and k14 at 10 and no technology bonus, each point of H.pr yields 50 * 1024 =
  // 51200.
  m_range = wrap::Mul(w8, wrap::Mul(wrap::Mul(H.pr * M.m_range_mul * 50 / 10, 1024), k14) / 10) / 100;
  // 13. Sight.
  m_sight_range = (I * I / 20 + 400) * M.m_sight_mul / 10;
}

// In ranged mode the damage passes whole. Otherwise it is multiplied by AP(195) and divided by a
// sum that grows with every bit in m_nearby_allies_mask. Were the three values 10, 10 and 5, 100
// damage with two allies near would be 1000 / 20 = 50. The result is at least 1 in both modes.
int32_t CUnitFormation::DivideDamage(int32_t n) const {
  if ((m_flags & kUnitRangedMode) != 0) return std::max(1, n);
  int32_t q = wrap::Add(AP(196), wrap::Mul(AP(197), std::popcount(m_nearby_allies_mask)));
  if (q == 0) q = 1;
  return std::max(1, wrap::Div(wrap::Mul(AP(195), n), q));
}

// Returns the troops really removed, which callers credit to the attacker. Eight tenths of them
// become wounded and can come back through HealWounded. A blow of 500 on 300 troops removes 300,
// adds 240 wounded and returns 300. Only the upper end is capped, so n is expected to be 0 or
// more.
int32_t CUnitFormation::ApplyDamage(int32_t n) {
  const int32_t a = std::min(n, m_troops);
  m_troops = std::max(0, m_troops - a);
  m_wounded = wrap::Add(m_wounded, wrap::Mul(a, 8) / 10);
  return a;
}

// Healing is limited by n, by the wounded there are and by the room below m_troops_max. With 240
// wounded and 950 of 1000 troops, n = 100 brings back 50 and leaves 190 wounded.
void CUnitFormation::HealWounded(int32_t n) {
  const int32_t a = std::min(n, m_wounded);
  const int32_t e = std::min(m_troops_max - m_troops, a);
  m_troops = std::min(m_troops_max, m_troops + e);
  m_wounded = std::max(0, m_wounded - e);
}

int32_t CUnitFormation::ComputeHqDamage() const {
  const int o = 1 - GetSide();
  const BattleState& st = State();
  const int32_t t = TB(o, 19);
  // In a battle mode other than 0, five times the attacker's own troops stand in for the defending
  // headquarters' strength.
  const int32_t R = st.m_battle_mode != 0 ? wrap::Mul(m_troops_prev, 5) : std::min(st.m_hq_strength[o], 100000);
  const int32_t x = m_power - (t + 100) * AP(160) / 100 + 100;
  const int32_t p158 = std::max(1, AP(158));
  int32_t dmg = wrap::Mul(wrap::Mul(x, wrap::Add(wrap::Add(R, AP(158)), m_troops_prev)) / p158, m_siege) / 10;
  // x is negative when the defender's technology outweighs this unit's power. The clamp turns that
  // into 0 and DivideDamage then raises it to 1.
  dmg = std::max(0, dmg);
  dmg = wrap::Mul(dmg, st.m_plans[o].m_plan_active == 13 ? AP(175) : 100) / 100;
  return DivideDamage(dmg);
}

int32_t CUnitFormation::ComputeGateDamage() const {
  const int o = 1 - GetSide();
  const int32_t m = State().m_plans[o].m_plan_active == 13 ? AP(175) : 100;
  const int32_t dmg = std::max(1, m * (m_siege / 2) / 100);
  int32_t r = DivideDamage(dmg);
  if (State().m_skip != 0) r = wrap::Mul(r, 2);
  return r;
}

// Estimates how long the unit would last at its present losses. A sample is (damage + troops) /
// damage: 100 damage with 2800 troops left gives 29, which is below 30 and marks the unit
// endangered at once. Otherwise the average of the last eight samples decides. A window without
// damage counts 32767, so a single one among the eight lifts the average far above 40.
void CUnitFormation::SampleEndurance() {
  const int32_t sample = m_damage_window == 0 ? 32767 : wrap::Add(m_damage_window, m_troops) / m_damage_window;
  m_endurance[m_endurance_index] = sample;
  if (sample < 30) {
    m_endangered = 1;
  } else {
    int32_t sum = 0;
    for (int32_t e : m_endurance) sum = wrap::Add(sum, e);
    m_endangered = sum / 8 < 40 ? 1 : 0;
  }
  m_endurance_index = (m_endurance_index + 1) % 8;
  m_damage_window = 0;
}

// Acts only in the losing unit and once per duel, since the loser is reset to -1 at the end. From
// a margin of 200 the unit loses all its troops and some vitality; below that it is confused and
// loses part of its troops.
void CUnitFormation::ApplyDuelResult() {
  if (m_duel.loser != m_slot) return;
  CUnitFormation* winner = CurrentWorld()->units().GetUnit(m_duel.winner);
  const int32_t margin = m_duel.margin;
  if (margin >= 200) {
    const int32_t removed = ApplyDamage(m_troops);
    AddDamageTaken(removed);
    if (winner != nullptr) {
      AddDamageDealt(winner->m_slot, removed);
      AddUnitsBroken(winner->m_slot);
    }
    int32_t p245 = AP(245);
    if (p245 == 0) p245 = 1;
    // Only the margin above 200 costs vitality: with a margin of 260 and p245 at 1000 the loss is
    // 30 * 1000 / 1000 = 30.
    const int32_t v = std::max(0, wrap::Div(wrap::Mul((margin - 200) / 2, 1000), p245));
    m_vitality = std::max(0, m_vitality - v);
    if (m_vitality == 0) m_captor = winner;
  } else {
    const int32_t p164 = AP(164);
    m_flags |= kUnitConfused;
    // The time runs from p164 at margin 0 towards twice p164 at margin 200; a margin of 100 gives
    // one and a half times p164.
    m_confusion_ms = wrap::Add(p164, wrap::Mul(wrap::Sub(wrap::Mul(2, p164), p164), margin) / 200);
    const int32_t p248 = AP(248);
    // The loss grows with the margin from half of p248 tenths of the troops towards half of all
    // troops. With 1000 troops, p248 = 4 and a margin of 100 it is (400 + 300) / 2 = 350.
    const int32_t lose = wrap::Add(wrap::Mul(m_troops, p248) / 10,
                                   wrap::Mul(wrap::Mul(wrap::Sub(10, p248), m_troops) / 10, margin) / 200) /
                         2;
    const int32_t removed = ApplyDamage(lose);
    AddDamageTaken(removed);
    if (winner != nullptr) AddDamageDealt(winner->m_slot, removed);
  }
  m_duel.loser = -1;
}

// Decides whether the unit is in its volley phase and keeps kUnitSpecialAttack in step with that.
// Strike deals a volley only while the flag is set, so this has to run first in the pass and on
// the same clock value.
void CUnitFormation::UpdateVolley() {
  if (m_special_level == 3) return;
  IBtlFocusableObj* target = m_orders.TopOpponent();
  CBtlTerrainGrid& grid = CurrentWorld()->grid();
  const BtlTerrainCell* c0 = grid.GetCellAtPos(LeaderPos());
  auto* unit_target =
      target != nullptr && target->GetKind() == kKindUnit ? static_cast<CUnitFormation*>(target) : nullptr;
  const int32_t clock = m_attack_clock;
  const int32_t offset = m_attack_offset;
  const int32_t interval = std::max(1, m_volley_interval);
  // The phase covers the last 1000 before each volley and the moment of the volley itself. With
  // offset 800 and interval 5000 the flag goes up at clock 4800, Strike lands the volley at 5800,
  // and the flag falls at 5900.
  const int32_t r = wrap::Sub(clock, offset) % interval;
  const bool ok = target != nullptr && (unit_target == nullptr || (unit_target->m_flags & kUnitBroken) == 0) &&
                  (m_flags & (kUnitBroken | kUnitConfused)) == 0 && (c0->m_flags & CELLF_TERRAIN_E) == 0 &&
                  clock != 0 && clock != offset && (r == 0 || r >= interval - 1000);
  if (!ok) {
    m_flags &= ~kUnitSpecialAttack;
    return;
  }
  // True once, 500 ahead of a double volley, so that its effect on the target starts before the
  // blow.
  const bool dbl = (m_ability_bits & (kAbilityStrength90 | kAbilityStrength100)) != 0 &&
                   wrap::Sub(clock, offset) % std::max(1, m_volley_period) == m_volley_period - 500;
  if (m_unit_type <= 2) {
    if (unit_target == nullptr) {
      m_flags &= ~kUnitSpecialAttack;
      return;
    }
    // Type 0 beats 1, 1 beats 2 and 2 beats 0. At level 0 a volley needs the beaten type, level 1
    // also allows the unit's own type, and level 2 allows any type.
    static constexpr int kBeats[3] = {1, 2, 0};
    const int tt = unit_target->m_unit_type;
    const bool fits = m_special_level >= 2 || tt == kBeats[m_unit_type] || (m_special_level == 1 && tt == m_unit_type);
    const BtlTerrainCell* c1 = grid.GetCellAtPos(unit_target->LeaderPos());
    bool terrain = true;
    if (m_unit_type == 0) terrain = (c0->m_flags & CELLF_RESTRICTED) == 0;
    if (m_unit_type == 2) {
      terrain = ((c0->m_flags | c1->m_flags) & CELLF_TERRAIN_B) == 0 &&
                !((c0->m_flags & CELLF_RESTRICTED) == 0 && (c1->m_flags & CELLF_RESTRICTED) != 0);
    }
    if (!fits || !terrain) {
      m_flags &= ~kUnitSpecialAttack;
      return;
    }
  }
  BattleHooks* hooks = CurrentWorld()->presentation();
  // The effect, the sound and the event belong to the start of the phase; later passes of the same
  // phase take the other branch.
  if ((m_flags & kUnitSpecialAttack) == 0) {
    if (m_unit_type <= 2) {
      hooks->PlayEffect(this, 17 + m_unit_type, LeaderPos(), -3, -1);
      hooks->PlayPositionalSound(this, 141 + m_unit_type, LeaderPos(), false);
    }
    // Set before ChargeForward, which reads this flag to choose the long lunge of 81920 instead of
    // 20480.
    m_flags |= kUnitSpecialAttack;
    CurrentWorld()->units().CountEvent(UnitEvent::kVolley);
    if (m_unit_type == 1) ChargeForward();
  } else {
    if (dbl) {
      hooks->PlayEffect(target, m_unit_type <= 2 ? 20 + m_unit_type : 20, TargetPos(target), -2, -1);
      if (m_unit_type <= 2) hooks->PlayEffect(this, 17 + m_unit_type, LeaderPos(), -3, -1);
    }
    if (m_unit_type == 1) ChargeForward();
  }
}

void CUnitFormation::ChargeForward() {
  IBtlFocusableObj* target = m_orders.TopOpponent();
  if (target == nullptr) return;
  const FieldPos tp = TargetPos(target);
  FieldPos d{wrap::Sub(tp.x, LeaderPos().x), wrap::Sub(tp.y, LeaderPos().y)};
  if (d.x == 0 && d.y == 0) return;
  ScaleVectorTo(d, &d, (m_flags & kUnitSpecialAttack) != 0 ? 81920 : 20480);
  SyncView();
  for (int i = 0; i < m_soldier_count; ++i) {
    CUnitSoldier& s = m_soldiers[i];
    // Soldiers still catching up keep the goal they have, so calling this in every pass of a phase
    // does not push the goal further each time.
    if ((s.m_flags & (kSoldierBannerBearer | kSoldierCatchUp)) != 0) continue;
    FindFreeCellOnLine(&CurrentWorld()->grid(), &s.m_held_goal, {s.m_current.x + d.x, s.m_current.y + d.y}, s.m_current,
                       this, 320);
    s.m_flags |= kSoldierCatchUp;
  }
}

// One attack step of 100. A pending duel result comes first because it can take troops and confuse
// the unit, and confusion rules out a volley. The clock advances after the blow, so a new target's
// first pass sees 0.
void CUnitFormation::AttackPass() {
  ApplyDuelResult();
  UpdateVolley();
  IBtlFocusableObj* target = m_orders.TopOpponent();
  if (target != nullptr) {
    // A change of target restarts the clock, and the delay before the first blow has to pass
    // again.
    if (target != m_last_target) {
      m_attack_clock = 0;
      m_attack_cooldown = 0;
    }
    m_last_target = target;
    if (m_attack_clock >= m_attack_offset) {
      Strike(target);
      for (KeyedListNode* n = m_front.m_head.m_next; n != nullptr; n = n->m_next)
        static_cast<CUnitSoldier*>(n->m_ptr)->CountHit();
      RemoveKind28Effects();
    }
    m_attack_clock += 100;
    // With a target the cooldown is held at 0. Without one, a positive cooldown runs down first
    // and only its end resets the clock.
    m_attack_cooldown = 0;
  } else if (m_attack_cooldown > 0) {
    m_attack_cooldown = std::max(0, m_attack_cooldown - 100);
    if (m_attack_cooldown == 0) m_attack_clock = 0;
  }
}

void CUnitFormation::Strike(IBtlFocusableObj* target) {
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  // Time since the first blow fell due. Blows come when it divides evenly by their period, and as
  // the clock moves by 100, a period of 150 would be met only every 300.
  const int32_t since = m_attack_clock - m_attack_offset;
  const int kind = target->GetKind();
  if (kind == kKindHeadQuarters) {
    auto* hq = static_cast<CBtlObjHeadQuarters*>(target);
    // Set on every pass against the headquarters, not only on those that deal damage.
    hq->m_attacked = 1;
    int32_t p = AP(157) - (m_unit_type == 4 ? 400 : 0);
    if (p == 0) p = 1;
    if (since % p != 0) return;
    const int d = hq->m_side;
    if (d < 0 || d > 1) return;
    // The loss cannot exceed the strength left. Eight tenths of it go to the defending side's
    // reserve: a loss of 1000 returns 800.
    const int32_t h = std::min(ComputeHqDamage(), st.m_hq_strength[d]);
    st.m_hq_strength[d] = std::max(0, st.m_hq_strength[d] - h);
    AddReserveTroops(&st, d, h * 8 / 10);
    AddDamageDealt(m_slot, h);
    if (st.m_map_no == 39 && world->tallies() != nullptr && world->tallies()->gate_broken_announced == 0)
      world->tallies()->gate_broken_announced = 1;
    return;
  }
  if (kind == kKindGate) {
    auto* gate = static_cast<CBtlObjDoor*>(target);
    gate->m_attacked = 1;
    int32_t p = AP(157) - (m_unit_type == 4 ? 500 : 0);
    if (p == 0) p = 1;
    if (since % p != 0) return;
    gate->m_durability = std::max(0, gate->m_durability - ComputeGateDamage());
    if (IsSideLocal(st, gate->m_side)) world->advice_if_on()->ShowAdviceFirstContact(gate->m_centerPos);
    return;
  }
  if (kind != kKindUnit) return;
  auto* t = static_cast<CUnitFormation*>(target);
  // 1. The duel challenge.
  const bool ordinary = since % std::max(1, m_attack_interval) == 0;
  // A duel can come up only on an ordinary blow and when the two units have each other as top
  // opponent.
  if (ordinary && t->m_orders.TopOpponent() == this) {
    if (world->duel()->CheckDuelChallenge(this, t, 1) != 0) {
      const int32_t params[2] = {m_slot, t->m_slot};
      int side = 0;
      if (IsOnlineBattle(st)) side = IsSideLocal(st, 0) ? 0 : 1;
      IssueBattleCommand(kBtlCmdDuelChallenge, params, 2, side, 1);
      SetDuelLock(1);
    }
  }
  // 2.
  bool volley = false;
  bool dbl = false;
  // The first blow also has remainder 0 but is no volley, hence the extra clock test. Where a
  // volley and an ordinary blow coincide, the volley's formula is used alone.
  if ((m_flags & kUnitSpecialAttack) != 0 && m_attack_clock != m_attack_offset &&
      since % std::max(1, m_volley_interval) == 0) {
    volley = true;
    dbl = since % std::max(1, m_volley_period) == 0;
  }
  // 3.
  if (!ordinary && !volley) return;
  // 4.
  const bool ranged = (m_flags & kUnitRangedMode) != 0;
  const int32_t a = ranged ? wrap::Mul(AP(198), m_ranged_attack) / 10 : m_attack;
  int32_t x = wrap::Sub(a, t->m_defence);
  // Both sizes come from m_troops_prev, which ApplyDamage leaves alone, so losses taken through it
  // do not change n.
  const int32_t n = wrap::Add(t->m_troops_prev, m_troops_prev);
  const int32_t p207 = std::max(1, AP(207));
  const int32_t p208 = std::max(1, AP(208));
  const int32_t p161 = std::max(1, AP(161));
  int32_t dmg = 0;
  int32_t extra = 0;
  const int32_t S = GetStrength();
  // The 50 lets a unit whose attack is slightly below the defence still do damage. With x = 30, n
  // = 9000 and both divisors at 1000 the blow is 80 * 10000 / 1000 + 9 = 809.
  if (!volley) {
    // 5.
    dmg = std::max(1, wrap::Add(wrap::Mul(wrap::Add(x, 50), wrap::Add(n, 1000)) / p161, n / p208));
  } else {
    // 6.
    const int32_t tb = TB(GetSide(), m_unit_type == 1 ? 17 : -1);
    const int32_t m = m_unit_type == 0 ? AP(171) : m_unit_type == 1 ? AP(173) : m_unit_type == 2 ? AP(172) : 1;
    const int32_t k = (tb + 100) * m / 100;
    // x is squared below, so a negative difference has to become 0 first; otherwise a weak attack
    // on a strong defence would count like a strong one.
    x = std::max(0, x);
    const int32_t base = wrap::Add(S * S / 5, wrap::Mul(x, x) / 10);
    const int32_t body = wrap::Add(wrap::Add(wrap::Mul(base, wrap::Add(n, 1000)) / p207, n / p208), AP(209));
    dmg = std::max(1, wrap::Mul(body, k));
    // The cap holds for the plain volley only. The extra part of a double volley is worked out
    // from the capped value and added on top.
    dmg = std::min(dmg, AP(163));
    if (dbl) extra = wrap::Mul(dmg, (m_ability_bits & kAbilityStrength90) != 0 ? AP(141) : AP(142)) / 10;
  }
  // 7.
  int32_t final_damage = DivideDamage(wrap::Add(dmg, extra));
  if (st.m_skip != 0) final_damage = wrap::Mul(final_damage, 2);
  // 8.
  const int32_t before = t->m_troops;
  const int32_t removed = t->ApplyDamage(final_damage);
  t->AddDamageTaken(final_damage);
  AddDamageDealt(m_slot, removed);
  // Counted only when this blow takes the last troops, so further blows on an empty unit add
  // nothing.
  if (before > 0 && t->m_troops <= 0) AddUnitsBroken(m_slot);
  // 9.
  if ((t->m_flags & kUnitBroken) != 0) {
    int32_t v;
    if ((m_flags & kUnitBroken) != 0) {
      v = std::max(0, S / 10);
    } else {
      const int32_t r = ranged ? std::max(1, AP(186)) : 1;
      v = std::max(5, (AP(184) - t->GetStrength()) / std::max(1, AP(185)) / r);
    }
    const int32_t old = t->m_vitality;
    t->m_vitality = std::max(0, t->m_vitality - v);
    // Only the blow that brings vitality to 0 names the captor and counts the officer.
    if (old > 0 && t->m_vitality == 0) {
      t->m_captor = this;
      AddOfficersTaken(m_slot);
    }
  }
  // 10.
  if (volley) {
    world->presentation()->PlayEffect(t, m_unit_type <= 2 ? 20 + m_unit_type : 20, t->LeaderPos(), -2, -1);
    world->presentation()->ShowDamage(t, dmg);
    if (dbl) world->presentation()->ShowDamage(t, extra);
    world->units().CountEvent(UnitEvent::kVolleyBlow);
  }
  // 11.
  if ((t->m_flags & kUnitConcealed) != 0) t->RemoveKind28Effects();
  // 12.
  if ((m_flags & kUnitConcealed) != 0) {
    world->presentation()->PlayEffect(t, 6, t->LeaderPos(), -2, -1);
    if (IsSideLocal(st, GetSide())) world->presentation()->PlayPositionalSound(this, 130, LeaderPos(), false);
    if (ConfuseByIntelligence(this, t) != 0) world->advice_if_on()->ShowAdviceUnitTarget(t);
  }
}

// Keeps a timer per enemy slot for as long as that unit threatens the headquarters. A projectile
// volley starts at timer 0 and every 800 after it, while damage lands after the flight time and
// then once per interval.
void CBtlObjHeadQuarters::UpdateCounterFire() {
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  const int a = m_side;
  const CKeyedList* enemies = world->units().GetSideList(a == 0 ? 1 : (a == 1 ? 0 : 2));
  int32_t interval = AP(227);
  if (interval <= 0) interval = 1;
  const int32_t coefficient = AP(159);
  const int32_t strength = a >= 0 && a <= 1 ? std::min(st.m_hq_strength[a], 100000) : 0;
  TallyRecord* tally = world->tallies() != nullptr && a >= 0 && a <= 1 ? &world->tallies()->headquarters[a] : nullptr;
  bool fired[32] = {};
  if (enemies != nullptr) {
    for (KeyedListNode* node = enemies->m_head.m_next; node != nullptr; node = node->m_next) {
      auto* u = static_cast<CUnitFormation*>(node->m_ptr);
      const int s = u->m_slot;
      if ((u->m_flags & kUnitThreatening) == 0 || u->m_troops <= 0) continue;
      fired[s] = true;
      // The flight time is fixed when the timer starts and is not updated as the unit moves, so
      // the rhythm of the hits stays even.
      if (m_fireTimer[s] == 0) {
        const FieldPos p = u->LeaderPos();
        const int32_t d = VectorLength(wrap::Sub(p.x, m_centerPos.x), wrap::Sub(p.y, m_centerPos.y));
        m_flightTime[s] = d / std::max(1, ProjectileSpeed(9)) / 100 * 100;
      }
      if (m_fireTimer[s] >= m_flightTime[s] && (m_fireTimer[s] - m_flightTime[s]) % interval == 0) {
        // With 5000 troops, strength 24000, coefficient 10 and defence 100 the hit is 30000 * 10 /
        // 3000 = 100.
        const int32_t damage = wrap::Mul(wrap::Add(wrap::Add(u->m_troops, strength), 1000), coefficient) /
                               (std::max(u->m_defence, 1) * 30);
        const int32_t removed = u->ApplyDamage(damage);
        if (tally != nullptr) {
          tally->damage_dealt = wrap::Add(tally->damage_dealt, removed);
          // Units without troops were skipped above, so reaching 0 here means that this hit broke
          // the unit.
          if (u->m_troops == 0) ++tally->units_broken;
        }
        world->units().CountEvent(UnitEvent::kCounterFire);
      }
      if (m_fireTimer[s] % 800 == 0) {
        // From the tower nearest the leader, one projectile at each of the
        // unit's first three soldiers: presentation.
        FieldPos tower;
        GetNearestTower(u->LeaderPos(), &tower);
        for (int k = 0; k < std::min(3, u->m_soldier_count); ++k)
          world->presentation()->LaunchProjectile(this, 9, tower, u->m_soldiers[k].m_current);
      }
      m_fireTimer[s] += 100;
    }
  }
  // A unit that left or has no troops loses its timer; on its return the flight time is measured
  // afresh.
  for (int s = 0; s < 32; ++s) {
    if (!fired[s]) m_fireTimer[s] = m_flightTime[s] = 0;
  }
}

}  // namespace battle
