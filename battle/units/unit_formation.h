// One battle unit: an officer of the setup record with his troops, drawn
// as a block of soldiers on a 17 x 17 formation grid. The record, its
// creation from the formation tables, its effect slots, combat values and
// damage, its step pass and its checksum term.
#pragma once

#include <cstdint>
#include <memory>

#include "battle/field/field_objects.h"
#include "battle/field/keyed_list.h"
#include "battle/field/path_search.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/orders.h"
#include "battle/units/setup_officer.h"
#include "battle/units/soldier.h"
#include "battle/units/tactic_fields.h"
#include "data/gamedata/tactic_rules.h"

namespace battle {

// Holds the state of one battle unit and the calls through which the unit manager drives it. A
// unit is built by Create, counts as present while it owns a soldier array, and is emptied by
// ReleaseAll. On a step the manager runs routes, movement, row interpolation, cell marking,
// contact counting and attacks as separate passes, and the flags, the contact lists and the
// per-slot masks carry results from one pass to the next. Presentation fields sit beside battle
// state in the same record, so a new field has to be placed on the right side of that line.
class StateWriter;
struct FormationTables;

// m_flags bits.
inline constexpr uint32_t kUnitBroken = 0x1;
inline constexpr uint32_t kUnitOut = 0x2;
inline constexpr uint32_t kUnitConcealed = 0x4;
inline constexpr uint32_t kUnitBusy = 0x8;
inline constexpr uint32_t kUnitHelpfulEffect = 0x20;
inline constexpr uint32_t kUnitHarmfulEffect = 0x40;
inline constexpr uint32_t kUnitCaptured = 0x80;
inline constexpr uint32_t kUnitKilled = 0x100;
inline constexpr uint32_t kUnitWithdrawn = 0x200;
// The union of captured, killed and withdrawn (0x80 | 0x100 | 0x200 = 0x380), so one test covers
// the three. It is a mask, not a bit of its own: test it for non-zero, not for equality.
inline constexpr uint32_t kUnitLeftBattle = 0x380;
inline constexpr uint32_t kUnitConfused = 0x800;
// Taken off a whole side at once, every 40 steps, by the manager's fight passes.
inline constexpr uint32_t kUnitPushedAside = 0x1000;
inline constexpr uint32_t kUnitReturning = 0x2000;
inline constexpr uint32_t kUnitRouted = 0x4000;
// Rebuilt by every awareness scan, light or full: cleared on all units first, then set again by
// whatever sees the unit.
inline constexpr uint32_t kUnitSpotted = 0x8000;
inline constexpr uint32_t kUnitPassBarriers = 0x20000;
// Changes only in full awareness scans; between them it keeps its last value.
inline constexpr uint32_t kUnitThreatening = 0x40000;
inline constexpr uint32_t kUnitMoved = 0x80000;
// A full scan first sets this from unit type and terrain, then corrects it from the melee and
// ranged contacts it found.
inline constexpr uint32_t kUnitRangedMode = 0x100000;
inline constexpr uint32_t kUnitChasing = 0x200000;
inline constexpr uint32_t kUnitAuraKind2 = 0x1000000;
inline constexpr uint32_t kUnitAuraKind4 = 0x2000000;
// Also part of kUnitDisplayFlags, so battle rules must not depend on it.
inline constexpr uint32_t kUnitShowsRoute = 0x10000000;
inline constexpr uint32_t kUnitSpecialAttack = 0x40000000;
inline constexpr uint32_t kUnitReplace = 0x80000000;
// Bits only the presentation reads (kept out of the battle-state digest).
inline constexpr uint32_t kUnitDisplayFlags = 0x10000 | 0x400000 | 0x800000 | 0x4000000 | 0x10000000 | 0x20000000;

// Ability bits.
inline constexpr uint32_t kAbilityLeadership = 0x1;
inline constexpr uint32_t kAbilityLastStand = 0x2;
inline constexpr uint32_t kAbilityStrength90 = 0x4;
inline constexpr uint32_t kAbilityStrength100 = 0x8;
inline constexpr uint32_t kAbilityIntelligence = 0x10;
inline constexpr uint32_t kAbilityIntelligence100 = 0x20;

// One running effect. Both pointers are borrowed, so the slot has to be emptied before its source
// unit goes away.
struct UnitEffectSlot {
  const CTactics* tactic = nullptr;
  class CUnitFormation* source = nullptr;
  int32_t remaining = 0;
  // L, S, I, P, A, D, F, G, R, W, T.
  int32_t bonus[11] = {};
  int32_t damage = 0;
};

// The _mul members start at 10 and the others at 0, so clearing this struct with zeros is not the
// same as resetting it.
struct UnitModifiers {
  int32_t m_reserved[3] = {};
  int32_t m_lead_sum = 0;
  int32_t m_str_sum = 0;
  int32_t m_int_sum = 0;
  int32_t m_power_add = 0;
  int32_t m_attack_add = 0;
  int32_t m_defence_add = 0;
  int32_t m_speed_mul = 10;
  int32_t m_siege_add = 0;
  int32_t m_range_mul = 10;
  int32_t m_interval_add = 0;
  int32_t m_sight_mul = 10;
};

// No units are named at the start (-1), and margin begins at the largest int32 value so that a
// real margin compares lower.
struct UnitDuelResult {
  int32_t winner = -1;
  int32_t loser = -1;
  int32_t margin = 2147483647;
  int32_t spare = 0;
};

// The seven contact lists.
enum ContactList : int {
  // The one list that light awareness scans rebuild. It can hold a headquarters or a gate beside
  // units, so check GetKind before casting an entry.
  kInSight = 0,
  // Receives each target that also goes to kMelee or kRanged, under the same key; a change to one
  // of those lists has to be mirrored here.
  kEngaged = 1,
  kMelee = 2,
  kRanged = 3,
  // The reverse direction: units whose soldiers were given a target in this unit because it is
  // their ordered opponent.
  kEngagedBy = 4,
  kCarried = 5,
  kTacticTargets = 6,
  kContactLists = 7
};

inline constexpr int kEffectSlots = 8;
inline constexpr int kFormationRowCount = 17;
inline constexpr int kMaxWaypoints = 10;

// Not copyable, because the soldiers are owned here while contact lists and other units point at
// the record by address. The manager keeps the records in one array that is not resized while
// open.
class CUnitFormation final : public IBtlFocusableObj, public UnitView, public TacticUnit {
 public:
  CUnitFormation();
  ~CUnitFormation() override;
  CUnitFormation(const CUnitFormation&) = delete;
  CUnitFormation& operator=(const CUnitFormation&) = delete;

  // Focusable object: the frame update of step frames (the battle-state
  // commit), focused bit, kind 0, side, attackable, leader position.
  void Update() override;
  // Bit 0x4 of m_ui_flags means focused; the manager reads bit 0x10 of the same word as selected.
  int IsFocused() const override { return (m_ui_flags & 0x4) != 0 ? 1 : 0; }
  int GetKind() const override { return kKindUnit; }
  int GetSide() const override { return IBtlFocusableObj::m_side; }
  int IsAttackable() const override { return 1; }
  FieldPos GetPosition(FieldPos* out) const override;

  // TacticUnit.
  int GetStrength() const override;
  int GetIntelligence() const override;
  int GetTroops() const override { return m_troops; }
  uint32_t GetLeaderCellFlags() const override;
  int GetLeadership() const;

  void Init();
  // 1 on success; 0 (what was built left for ReleaseAll) on failure.
  int Create(int32_t slot, int32_t side, int32_t commander, const BtlSetupOfficer* entry,
             const FormationTables* tables);
  // Also needed after a failed Create, which leaves its partial build in place.
  void ReleaseAll();
  // The soldier array doubles as the in-use mark, so a slot's record exists even when no unit is
  // in it.
  bool in_use() const { return m_soldiers != nullptr; }

  // Accessors and small tests.
  CUnitSoldier* GetLeader() const { return m_leader; }
  BtlTerrainCell* GetLeaderCell() const;
  // Without a leader this gives a default FieldPos, which looks like a real point; distances taken
  // from it are not flagged as errors.
  FieldPos LeaderPos() const { return m_leader != nullptr ? m_leader->m_current : FieldPos{}; }
  int32_t GetTacticId() const { return m_officer != nullptr ? m_officer->m_tactic_id : -1; }
  void AddDamageTaken(int32_t n) { m_damage_window += n; }
  void ResetRoute();
  int32_t TopOrder() const { return m_orders.TopType(); }
  bool HasSkill(int s) const { return m_officer != nullptr && m_officer->HasSkill(s); }
  const FormationTables* tables() const { return m_tables; }

  // The unit's term of the lockstep checksum (wrapping sum).
  int32_t GetChecksumTerm() const;
  // The two words of the battle AI are written by the manager instead, in the local section.
  void WriteState(StateWriter& w) const;
  // Keeps the passability view (UnitView) in step with the record.
  void SyncView();

  // Effects and abilities.
  void CollectModifiers(UnitModifiers* out) const;
  int HasTacticEffect(int32_t id) const;
  int AddTacticEffect(CUnitFormation* source, const CTactics* tactic);
  void ApplyEffect(int slot, CUnitFormation* source, const CTactics* tactic, bool refresh);
  void RemoveEffect(int slot);
  void RemoveAllEffects();
  void RemoveTacticEffects(int32_t id);
  void RemoveKind28Effects();
  void TickEffects();
  void CollectTacticTargets();
  int CanUseTactic();
  void UpdateAbilityBits();

  // Combat.
  void RecomputeCombatValues();
  int32_t ComputeHqDamage() const;
  int32_t ComputeGateDamage() const;
  int32_t DivideDamage(int32_t n) const;
  int32_t ApplyDamage(int32_t n);
  void HealWounded(int32_t n);
  void ApplyDuelResult();
  void SampleEndurance();
  void AttackPass();
  void Strike(IBtlFocusableObj* target);
  void UpdateVolley();
  void ChargeForward();

  // Step pass, breaking, withdrawal.
  void StepPass();
  void UpdateBattleState();
  void BeginWithdrawal(int32_t steps);
  void Rout();
  void MoveReserveToFront(int32_t n);
  void MoveFrontToReserve(int32_t n);
  void DissolveLinks();

  // Movement and formation.
  void PlaceAt(FieldPos at, FieldPos heading);
  int IsPlacementBlocked();
  void PlaceFormation(int32_t variant, int32_t size);
  void RebuildRows();
  void FaceRoute();
  void ReaimAtRoute();
  FieldPos CellPosition(int32_t row, int32_t column, FieldPos anchor, FieldPos heading);
  int PlanRoute(FieldPos from, FieldPos to, uint32_t flags, bool first_with_hindrance, const BtlPath* waypoints);
  int IssueMoveTo(uint32_t flags, FieldPos point);
  int32_t TerrainSpeedAt(FieldPos p);
  void UpdateTerrainSpeed();
  int32_t GroupSpeed();
  void MoveStep();
  void RouteStep();
  void CountContacts();
  int BackAwayFromEnemy();
  // A non-zero result ends the manager's sidestep loop for that side and flips the value passed as
  // strict next time.
  int SidestepFriend(int strict);
  // Called with true on step frames and with false on the frames between them.
  void InterpolateRows(bool step_due);
  void MarkSoldierCells();
  void ClaimForts();
  int FindStoredRoute(int group, UnitRoute* route, BtlTerrainCell* start, BtlTerrainCell* goal) override;
  void StoreRoute(int group, UnitRoute* route) override;
  // Field positions carry 10 fraction bits: 20480 is 20 << 10 and 14336 is 14 << 10, so rows close
  // up from 20 to 14 when m_routed_variant is set.
  int32_t RowSpacing() const { return m_routed_variant == 0 ? 20480 : 14336; }

  // Record fields (battle state unless marked).
  const BtlSetupOfficer* m_officer = nullptr;
  int32_t m_troops = 0;
  int32_t m_wounded = 0;
  int32_t m_slot = 0;
  int32_t m_unit_type = 0;
  uint32_t m_flags = 0;
  int32_t m_return_countdown = 0;
  // In whole units, unlike positions: the scan shifts it by 10, so 400 becomes a reach of 409600.
  int32_t m_sight_range = 400;
  FieldPos m_move_goal;
  FieldPos m_heading{32768, 0};
  FieldPos m_anchor_prev;
  FieldPos m_anchor;
  FieldPos m_rows_draw[kFormationRowCount];  // presentation
  FieldPos m_rows_goal[kFormationRowCount];
  FieldPos m_rows_heading[kFormationRowCount];
  FieldPos m_rows_prev[kFormationRowCount];
  FieldPos m_rows_pos[kFormationRowCount];
  FieldPos m_return_point;
  FieldPos m_placed_anchor;
  FieldPos m_placed_heading;
  IBtlFocusableObj* m_target = nullptr;
  int32_t m_attack_offset = 0;
  int32_t m_attack_interval = 0;
  UnitEffectSlot m_effects[kEffectSlots];
  int32_t m_power = 0, m_attack = 0, m_defence = 0, m_ranged_attack = 0, m_range = 0, m_siege = 0, m_speed = 0;
  int32_t m_base_power = 0, m_base_attack = 0, m_base_defence = 0, m_base_ranged_attack = 0, m_base_siege = 0;
  int32_t m_damage_window = 0;
  int32_t m_endurance[8] = {};
  int32_t m_endurance_index = 0;
  int32_t m_endangered = 0;
  int32_t m_reserved_a = 255;  // the battle AI's words (local section)
  int32_t m_reserved_b = 255;
  // Index of the manager's commander list, 0 to 19. Its lowest bit is also read on its own, by
  // SideHasFlaggedUnit.
  int32_t m_commander = 0;
  int32_t m_troops_prev = 0;
  int32_t m_troops_start = 0;
  int32_t m_special_level = 0;
  int32_t m_speed_column = 0;
  int32_t m_attack_clock = 0;
  int32_t m_attack_cooldown = 0;
  int32_t m_volley_interval = 0;
  int32_t m_volley_period = 0;
  BtlPath m_waypoints;
  BtlPath m_local_waypoints;  // presentation (markers before their command runs)
  int32_t m_confusion_ms = 0;
  int32_t m_vitality = 1000;
  int32_t m_entry_index = 0;
  CKeyedList m_front;
  CKeyedList m_reserve;
  // Owns the soldiers. StableId derives a soldier's number from its offset in this array, so
  // reordering the array changes identities.
  std::unique_ptr<CUnitSoldier[]> m_soldiers;
  CUnitSoldier* m_leader = nullptr;
  CUnitSoldier* m_special_soldier = nullptr;
  int32_t m_troops_max = 0;
  int32_t m_front_count = 0;
  int32_t m_soldier_count = 0;
  int32_t m_soldier_capacity = 0;
  int32_t m_rows_used = 0;
  int32_t m_row_count = 0;
  int32_t m_formation_size = 0;
  int32_t m_routed_variant = 0;
  int32_t m_facing_index = 0;
  UnitOrderStack m_orders;
  uint32_t m_met_mask = 0;
  uint32_t m_contact_mask = 0;
  // One bit per slot, kept symmetric: when a scan sets a friend's bit here, it sets this unit's
  // bit there.
  uint32_t m_nearby_allies_mask = 0;
  uint32_t m_link_mask = 0;
  // Derived from m_link_mask on every step; once groups are merged it can include the unit's own
  // bit.
  uint32_t m_speed_group_mask = 0;
  CKeyedList m_contacts[kContactLists];
  IBtlFocusableObj* m_gate_target = nullptr;
  // Goes into the sight list whatever its distance or concealment.
  CUnitFormation* m_lured_target = nullptr;
  CUnitFormation* m_captor = nullptr;
  IBtlFocusableObj* m_chase_target = nullptr;
  int32_t m_friend_contacts = 0;
  int32_t m_enemy_contacts = 0;
  int32_t m_terrain_speed = 0;
  uint32_t m_ability_bits = 0;
  uint32_t m_ui_flags = 0;
  IBtlFocusableObj* m_last_target = nullptr;
  IBtlFocusableObj* m_goal_object = nullptr;  // presentation
  FieldPos m_goal_point;                      // presentation
  UnitRoute m_route;
  UnitRoute* m_route_rings[2][32] = {};
  int32_t m_route_ring_index[2] = {};
  uint8_t m_alpha = 255;  // presentation
  uint8_t m_alpha_prev = 255;
  uint8_t m_alpha_goal = 255;
  PingPong16 m_blink;          // presentation
  int32_t m_offscreen_ms = 0;  // presentation
  UnitDuelResult m_duel;

 private:
  // Borrowed from the manager, whose tables outlive its units.
  const FormationTables* m_tables = nullptr;
};

// Top-order tests.
inline bool IsUnitWithdrawn(const CUnitFormation* u) { return u->TopOrder() == kOrderInCamp; }
// In camp counts as withdrawing too; use IsUnitWithdrawn to tell the two apart.
inline bool IsUnitWithdrawing(const CUnitFormation* u) {
  return u->TopOrder() == kOrderInCamp || u->TopOrder() == kOrderWithdrawing;
}
inline bool IsUnitType3Or4(const CUnitFormation* u) { return u->m_unit_type == 3 || u->m_unit_type == 4; }

// 128 captured (tutorial), 256 killed (mode not 0), else 512 withdrawn.
int32_t GetDefeatKind();
// The distance rule of the battle: both components halved while either is
// 32767 or more, IntSqrt, shifted back.
int32_t UnitDistance(FieldPos a, FieldPos b);

}  // namespace battle
