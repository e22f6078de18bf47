/*
 * Owns the unit slots of a battle and runs their shared update. Open allocates the slots,
 * CreateUnit fills them and enters each unit in lists by side, army and commander, and Close
 * empties the lists before freeing the records they point to. On a step, Update scans awareness,
 * runs commands, moves units, marks the terrain grid and then lets them fight, in a fixed order
 * where each pass covers the units before the next begins. ScanAwareness produces the sight,
 * engagement and spotted data that the later passes read. The rest shares reserves among units in
 * camp and gives stable ids, a checksum and a state dump.
 */
#include "battle/units/unit_manager.h"

#include <algorithm>
#include <climits>

#include "battle/ai_slot.h"
#include "battle/commands.h"
#include "battle/digest.h"
#include "battle/field/line_walks.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/scene_state.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_math.h"
#include "battle/world.h"
#include "battle/wrap.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/seeded_random.h"

namespace battle {

namespace {

BattleWorld* World() { return CurrentWorld(); }

int32_t Distance(FieldPos a, FieldPos b) { return UnitDistance(a, b); }
bool DistanceBelow(FieldPos a, FieldPos b, int32_t m) { return IsDistanceBelow(a, b, m); }

// An unchecked downcast. Sight, engaged, melee and ranged lists may also hold a headquarters or a
// gate, so test GetKind first when walking those.
CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

bool OrderIsCampOrWithdrawing(const CUnitFormation* u) {
  const int32_t t = u->TopOrder();
  return t == kOrderInCamp || t == kOrderWithdrawing;
}

}  // namespace

// Gives base + step * (level - 1), so level 1 yields the base alone. With base 5, step 3 and level
// 4 the result is 5 + 9 = 14. An unknown technology or level 0 gives 0, while a side out of range
// is read as side 0.
int32_t GetTechnologyBonus(const BtlTechnologyLevels& levels, int side, int technology) {
  if (technology < 0 || technology >= 22) return 0;
  if (side < 0 || side >= 2) side = 0;
  const int32_t level = levels.level[side][technology];
  if (level == 0) return 0;
  const CTechnology* t = GetTechnology(technology);
  if (t == nullptr || t->record() == nullptr) return 0;
  // Both bytes are signed: a stored 0xFE counts as -2, so a bonus may shrink as the level rises.
  // The clamp below then stops it at 0.
  const int32_t base = static_cast<int8_t>(t->record()[212]);
  const int32_t step = static_cast<int8_t>(t->record()[213]);
  // In 64 bits: a record's level is any 32-bit value until validated.
  const int64_t bonus = base + static_cast<int64_t>(step) * (static_cast<int64_t>(level) - 1);
  return static_cast<int32_t>(std::clamp<int64_t>(bonus, 0, INT32_MAX));
}

// The formation tables belong to the manager and stay through Close and a new Open, since units
// keep a plain pointer to them.
CUnitManager::CUnitManager() : tables_(std::make_unique<FormationTables>()) {}

CUnitManager::~CUnitManager() { Close(); }

// Closes first, so a second call starts from an empty battle. On failure it returns 0 with open_
// still false, and the other methods then treat the manager as closed.
int CUnitManager::Open() {
  Close();
  if (KeyedListPool() == nullptr) return 0;
  if (World()->presentation()->OpenUnitMarkerImages() == 0) return 0;
  units_ = std::make_unique<CUnitFormation[]>(kUnitSlots);
  // Slots are numbered before any unit is created, so an unused record already knows its place.
  for (int i = 0; i < kUnitSlots; ++i) units_[i].m_slot = i;
  visible_[0] = visible_[1] = 0;
  alternation[0] = alternation[1] = 0;
  open_ = true;
  return 1;
}

// The lists hold plain pointers into units_, and the presentation needs the live record to release
// its parts; both must be finished before the array is reset. A repeated call returns at once,
// which lets the destructor call it freely.
void CUnitManager::Close() {
  if (!open_) return;
  for (CKeyedList& l : commanders_) l.Clear();
  for (CKeyedList& l : armies_) l.Clear();
  for (CKeyedList& l : sides_) l.Clear();
  all_.Clear();
  scratch_.Clear();
  BattleHooks* hooks = World()->presentation();
  hooks->CloseUnitMarkerImages();
  for (int i = 0; i < kUnitSlots; ++i)
    if (units_[i].in_use()) hooks->ReleaseUnitParts(&units_[i]);
  units_.reset();
  card_hovered = nullptr;
  open_ = false;
}

int CUnitManager::CreateUnit(int32_t slot, const BtlSetupOfficer* entry, int32_t side, int32_t commander) {
  // The slot number encodes side and army: bit 4 is the side, and bits 3 and 4 together pick the
  // army list. Slot 21 gives side 1 and army 2, so asking for it with side 0 is refused.
  if (!open_ || slot < 0 || slot >= kUnitSlots || side < 0 || side > 1 || (slot >> 4 & 1) != side) return 0;
  if (commander < 0 || commander >= 20) return 0;
  CUnitFormation& u = units_[slot];
  if (u.in_use()) return 0;
  if (u.Create(slot, side, commander, entry, tables_.get()) == 0) {
    // A failed Create leaves what it had built. The presentation parts go first, while the record
    // is still filled, and then the record itself is emptied so the slot can be used again.
    World()->presentation()->ReleaseUnitParts(&u);
    u.ReleaseAll();
    return 0;
  }
  all_.Add(&u, slot, true);
  sides_[side].Add(&u, slot, true);
  armies_[slot >> 3 & 3].Add(&u, slot, true);
  commanders_[commander].Add(&u, slot, true);
  // The own side sees a new unit at once, without waiting for the next UpdateSpotting.
  visible_[side] |= 1u << slot;
  return 1;
}

// Returns null for a closed manager, a bad slot and an empty slot alike, so loops over all slots
// can use it as their only test.
CUnitFormation* CUnitManager::GetUnit(int32_t slot) const {
  if (!open_ || slot < 0 || slot >= kUnitSlots || !units_[slot].in_use()) return nullptr;
  return &units_[slot];
}

int32_t CUnitManager::SlotOf(const IBtlFocusableObj* unit) const {
  if (unit == nullptr || unit->GetKind() != kKindUnit) return -1;
  return static_cast<const CUnitFormation*>(unit)->m_slot;
}

// A hovered card wins over the selection. Otherwise exactly one unit must be selected; none or
// several give null.
CUnitFormation* CUnitManager::GetSoleSelectedUnit() const {
  if (card_hovered != nullptr) return card_hovered;
  CUnitFormation* found = nullptr;
  for (int s = 0; s < kUnitSlots; ++s) {
    CUnitFormation* u = GetUnit(s);
    if (u == nullptr || (u->m_ui_flags & 0x10) == 0) continue;
    if (found != nullptr) return nullptr;
    found = u;
  }
  return found;
}

int CUnitManager::IsUnitOnViewingSide(int32_t slot) const {
  if (slot < 0 || slot >= kUnitSlots) return 0;
  const BattleState& s = World()->state();
  // Both sides may be viewed at once, in which case being visible to either is enough.
  for (int side = 0; side < 2; ++side)
    if (IsSideViewed(s, side) && (visible_[side] >> slot & 1u) != 0) return 1;
  return 0;
}

// True when some unit of the side has an odd commander number.
int CUnitManager::SideHasFlaggedUnit(int side) const {
  const CKeyedList* l = GetSideList(side);
  if (l == nullptr) return 0;
  for (KeyedListNode* n = l->m_head.m_next; n != nullptr; n = n->m_next)
    if ((AsUnit(n)->m_commander & 1) != 0) return 1;
  return 0;
}

int32_t CUnitManager::SumUnitValuesForChecksum() const {
  // Addition wraps instead of overflowing, so the sum is well defined on each machine and does not
  // depend on slot order.
  int32_t sum = 0;
  for (int s = 0; s < kUnitSlots; ++s)
    if (const CUnitFormation* u = GetUnit(s); u != nullptr) sum = wrap::Add(sum, u->GetChecksumTerm());
  return sum;
}

// Gives an object a number that does not depend on its address. Units use their slot, headquarters
// 32 and 33, gates 34 to 37, forts count up from 40, and soldiers start at 100 with 64 numbers per
// unit: soldier 5 of slot 3 is 100 + 192 + 5 = 297. Null gives -1 and anything without a number
// -2. A unit with more than 64 soldiers would run into the next unit's range.
int32_t CUnitManager::StableId(const IBtlFocusableObj* obj) const {
  if (obj == nullptr) return -1;
  switch (obj->GetKind()) {
    case kKindUnit:
      return static_cast<const CUnitFormation*>(obj)->m_slot;
    case kKindHeadQuarters:
      return 32 + obj->GetSide();
    case kKindGate:
      for (int g = 0; g < 4; ++g)
        if (GetGate(g) == obj) return 34 + g;
      return -2;
    case kKindFort:
      return 40 + static_cast<const CBtlBaseObj*>(obj)->m_index;
    case kKindSoldier: {
      const auto* s = static_cast<const CUnitSoldier*>(obj);
      if (s->m_unit == nullptr) return -2;
      return 100 + s->m_unit->m_slot * 64 + static_cast<int32_t>(s - &s->m_unit->m_soldiers[0]);
    }
    default:
      return -2;
  }
}

// ---------------------------------------------------------------------------
// The unit update.

void CUnitManager::Update(int hold, int execute) {
  if (!open_) return;
  BattleWorld* world = World();
  BattleState& st = world->state();
  const bool step_due = st.m_step_due != 0;
  // Commands need execute and either a due turn or, in battle mode 0, a hold; so orders can still
  // be carried out there while the battle stands still.
  const bool commands = execute != 0 && (st.m_turn_due != 0 || (st.m_battle_mode == 0 && hold != 0));
  // 1.
  if (step_due) {
    // Scans fall on even steps and every tenth step is a full one: steps 2, 4, 6 and 8 refresh
    // sight only, step 10 engagement as well. A hold stops scans, but the two calls below still
    // run on the last results.
    if (hold == 0 && st.m_step % 2 == 0) ScanAwareness(st.m_step % 10 == 0);
    UpdateSpotting();
    UpdateLinkedGroups();
  }
  // 2. The AI tick.
  if (st.m_turn_due != 0 && hold == 0 && world->ai() != nullptr)
    TimeStepPhase(&StepPhaseTimes::ai_tick_ns, [world] { world->ai()->Tick(); });
  // 3.
  if (commands) TimeStepPhase(&StepPhaseTimes::commands_ns, [] { RunCommandPhase(0); });
  // 4.
  if (step_due) {
    // Movement comes before the marks are opened, so the grid is filled from the positions of this
    // step.
    if (hold == 0) RunMovementPasses();
    world->grid().BeginUnitMarks();
  }
  // 5.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->InterpolateRows(step_due);
  // 6.
  if (step_due) RunFightPasses(hold);
  // 7.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->Update();
  // 8.
  if (step_due && hold == 0)
    for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->StepPass();
  // 9, 10.
  UpdateRouteMarkers();
  // 11.
  if (commands) TimeStepPhase(&StepPhaseTimes::commands_ns, [] { RunCommandPhase(1); });
  // Runs after both command phases, so a test sees the finished update.
  if (after_update_for_testing != nullptr) after_update_for_testing(this);
}

// Each pass finishes for all units before the next starts, so every MoveStep works with routes
// that are already updated for all. Merging the loops would let a unit's result depend on its
// place in the list.
void CUnitManager::RunMovementPasses() {
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->m_met_mask = 0;
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->UpdateTerrainSpeed();
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->RouteStep();
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->MoveStep();
  // Contact data is cleared only after movement, so the previous step's counts remain readable
  // during the passes above and CountContacts starts from zero.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    u->m_contact_mask = 0;
    u->m_friend_contacts = 0;
    u->m_enemy_contacts = 0;
  }
}

void CUnitManager::RunFightPasses(int hold) {
  BattleWorld* world = World();
  BattleState& st = world->state();
  // 6.1
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    // Units in camp or withdrawing leave no marks on the grid and claim no forts.
    if (OrderIsCampOrWithdrawing(u)) continue;
    u->MarkSoldierCells();
    u->ClaimForts();
  }
  // 6.2
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->CountContacts();
  // 6.3
  if (hold == 0 && st.m_step % 2 == 0) {
    // Crowded units are separated on even steps. Every unit of the side may back away from
    // enemies, but at most one sidesteps a friend; its success flips the side's alternation value,
    // so the next attempt runs with the other setting.
    for (int side = 0; side < 2; ++side) {
      for (KeyedListNode* n = sides_[side].m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->BackAwayFromEnemy();
      for (KeyedListNode* n = sides_[side].m_head.m_next; n != nullptr; n = n->m_next) {
        if (AsUnit(n)->SidestepFriend(alternation[side]) != 0) {
          alternation[side] ^= 1;
          break;
        }
      }
      // The sides take turns: side 0 clears the mark at steps 0, 40 and 80, side 1 at 20 and 60.
      // Both cases are even numbers, which the enclosing test requires.
      if (st.m_step % 40 == side * 20)
        for (KeyedListNode* n = sides_[side].m_head.m_next; n != nullptr; n = n->m_next)
          AsUnit(n)->m_flags &= ~kUnitPushedAside;
    }
  }
  // 6.4
  for (int side = 0; side < 2; ++side)
    if (CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr) hq->m_attacked = 0;
  // The attacked marks are dropped even during a hold, and before AttackPass, so afterwards they
  // speak of this step alone.
  for (int g = 0; g < 4; ++g)
    if (CBtlObjDoor* gate = GetGate(g); gate != nullptr) gate->m_attacked = 0;
  // 6.5
  world->grid().SpreadUnitMarks();
  // 6.6
  if (hold == 0) {
    // Attacks wait until the marks of all units have been spread. Counter fire from the
    // headquarters follows once every unit has had its attack.
    for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->AttackPass();
    for (int side = 0; side < 2; ++side)
      if (CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr) hq->UpdateCounterFire();
  }
}

void CUnitManager::UpdateRouteMarkers() {
  BattleWorld* world = World();
  const BattleState& st = world->state();
  // Collects the selected units afresh; UpdateRouteMarkers uses the list both for the markers and
  // for the tutorial hints below.
  scratch_.Clear();
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    if ((u->m_ui_flags & 0x10) != 0) scratch_.Add(u, -1, true);
    u->m_flags &= ~0x4000000u;
  }
  for (KeyedListNode* n = scratch_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    // Of several selected units with the same goal point, the first one that shows its route keeps
    // its marker and flags the others with 0x4000000. With A and C sharing a goal, A flags C, and
    // C is then skipped here and cannot flag A in return.
    if ((u->m_flags & kUnitShowsRoute) == 0 || (u->m_flags & 0x4000000u) != 0) continue;
    for (KeyedListNode* m = scratch_.m_head.m_next; m != nullptr; m = m->m_next) {
      CUnitFormation* v = AsUnit(m);
      if (v != u && v->m_goal_point == u->m_goal_point) v->m_flags |= 0x4000000u;
    }
  }
  // 10. Tutorial hints (advice is battle state offline).
  if (scratch_.count() > 0 && st.m_tutorial != 0 && !IsOnlineBattle(st) && (st.m_advice_shown >> 23 & 1u) == 0) {
    // The list is known to hold at least one unit here, so its first node can be used without a
    // test. Directions take whole units, hence the shift by 10.
    CUnitFormation* head = AsUnit(scratch_.m_head.m_next);
    DirectionManager& d = world->directions();
    d.RequestBattleDirection(12, head->LeaderPos().x >> 10, head->LeaderPos().y >> 10, 1000);
    d.RequestBattleDirection(18, 13, 0, 0);
    world->advice_if_on()->ShowAdviceOnce(23);
    world->advice_if_on()->ShowAdvice(35, 28);
    world->advice_if_on()->ShowAdviceOrders();
  }
  if (scratch_.count() >= 2) world->advice_if_on()->ShowAdviceSelection();
}

// ---------------------------------------------------------------------------
// Awareness.

void CUnitManager::ScanAwareness(bool full) {
  // A light scan renews sight, spotting, nearby allies, watch lists and tactic targets. Only a
  // full scan goes on to engagements, so the engagement lists and soldier targets may be several
  // steps old when read.
  BattleWorld* world = World();
  BattleState& st = world->state();
  CBtlTerrainGrid& grid = world->grid();
  // The three limits are stored in whole units and shifted by 10 to match field positions.
  const int32_t melee = GetAdjustParamValue(191) << 10;
  const int32_t watch = GetAdjustParamValue(192) << 10;
  const int32_t threat = GetAdjustParamValue(226) << 10;
  // Units taking part, by side. Those in camp or withdrawing have their flags and lists cleared
  // like the rest but are not entered, so they neither see nor are seen.
  CKeyedList work[2];
  // 1.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    u->m_contacts[kInSight].Clear();
    if (full) {
      for (int l : {kEngaged, kMelee, kRanged, kEngagedBy}) u->m_contacts[l].Clear();
      // A first guess only: types 2 and 4 shoot, and type 0 does so while its leader stands on a
      // restricted cell. The contacts found later in the scan can overturn it.
      const bool ranged = u->m_unit_type == 2 || u->m_unit_type == 4 ||
                          (u->m_unit_type == 0 && (u->GetLeaderCellFlags() & CELLF_RESTRICTED) != 0);
      u->m_flags = ranged ? (u->m_flags | kUnitRangedMode) : (u->m_flags & ~kUnitRangedMode);
      u->m_flags &= ~kUnitThreatening;
    }
    u->m_flags &= ~kUnitSpotted;
    u->m_nearby_allies_mask = 0;
    if (full) {
      // Old targets must go before the engagement pass, because that pass skips a soldier who
      // already has one.
      for (KeyedListNode* s = u->m_front.m_head.m_next; s != nullptr; s = s->m_next) {
        auto* soldier = static_cast<CUnitSoldier*>(s->m_ptr);
        soldier->m_engagement = nullptr;
        soldier->m_flags &= ~(kSoldierFightStance | kSoldierRangedEngaged);
      }
    }
    if (!OrderIsCampOrWithdrawing(u)) work[u->GetSide()].Add(u, -1, true);
  }
  // 2.
  CKeyedList gates;
  for (int side = 0; side < 2; ++side)
    if (CBtlObjHeadQuarters* hq = GetHeadQuarters(side); hq != nullptr) hq->m_spotted = 0;
  for (int g = 0; g < 4; ++g) {
    CBtlObjDoor* gate = GetGate(g);
    if (gate == nullptr) continue;
    gate->m_spotted = 0;
    // A gate without durability is left out and so cannot be seen or fought, though its spotted
    // mark is still cleared.
    if (gate->m_durability != 0) gates.Add(gate, -1, true);
  }
  // 3.
  for (int s = 0; s < 2; ++s) {
    // With plan 11 active the side sees at any distance and the terrain test on enemy units is
    // waived, but concealed units still stay out of its sight lists.
    const bool all_seeing = st.m_plans[s].m_plan_active == 11;
    CBtlObjHeadQuarters* their_hq = GetHeadQuarters(1 - s);
    for (KeyedListNode* n = work[s].m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* U = AsUnit(n);
      const FieldPos up = U->LeaderPos();
      // A sight range of 0 or less is raised to 1, so the reach stays positive; 400 becomes
      // 409600.
      const int32_t reach = all_seeing ? INT_MAX : std::max(U->m_sight_range, 1) << 10;
      if (U->m_lured_target != nullptr) {
        U->m_contacts[kInSight].Add(U->m_lured_target, Distance(up, U->m_lured_target->LeaderPos()), false);
        U->m_lured_target->m_flags |= kUnitSpotted;
      }
      // The enemy headquarters can be seen only while its centre cell is exposed, even by an
      // all-seeing side.
      if (their_hq != nullptr && (grid.GetCell(their_hq->m_centerCell)->m_flags & CELLF_EXPOSED) != 0) {
        const int32_t d = Distance(up, their_hq->m_centerPos);
        if (d < reach) {
          their_hq->m_spotted = 1;
          U->m_contacts[kInSight].Add(their_hq, d, false);
        }
      }
      // Gates are targets for side 0 only; side 1 gets no sight or fight entries for them.
      if (s == 0) {
        for (KeyedListNode* g = gates.m_head.m_next; g != nullptr; g = g->m_next) {
          auto* gate = static_cast<CBtlObjDoor*>(g->m_ptr);
          const int32_t d = Distance(up, gate->m_centerPos);
          if (d < reach) {
            gate->m_spotted = 1;
            U->m_contacts[kInSight].Add(gate, d, false);
          }
        }
      }
      for (KeyedListNode* m = work[1 - s].m_head.m_next; m != nullptr; m = m->m_next) {
        CUnitFormation* V = AsUnit(m);
        // Concealment is tested before the all-seeing exception, so it wins over it at this point.
        if ((V->m_flags & kUnitConcealed) != 0) continue;
        if (!all_seeing && (V->GetLeaderCellFlags() & (CELLF_RESTRICTED | CELLF_EXPOSED)) == 0) continue;
        const int32_t d = Distance(up, V->LeaderPos());
        if (d > reach) continue;
        U->m_contacts[kInSight].Add(V, d, false);
        V->m_flags |= kUnitSpotted;
      }
      for (KeyedListNode* m = work[s].m_head.m_next; m != nullptr; m = m->m_next) {
        CUnitFormation* V = AsUnit(m);
        // A pair already marked from the other side is skipped, as both bits are written together.
        // 102400 is a distance of 100 units.
        if (V == U || (U->m_nearby_allies_mask >> V->m_slot & 1u) != 0) continue;
        if (DistanceBelow(up, V->LeaderPos(), 102400)) {
          U->m_nearby_allies_mask |= 1u << V->m_slot;
          V->m_nearby_allies_mask |= 1u << U->m_slot;
        }
      }
    }
  }
  // 4.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    // A unit whose own top order names an opponent counts as spotted even if no enemy saw it.
    if ((u->m_flags & kUnitSpotted) == 0 && u->m_orders.TopOpponent() != nullptr) u->m_flags |= kUnitSpotted;
  }
  // 5.
  for (int side = 0; side < 2; ++side) {
    CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
    if (hq == nullptr) continue;
    hq->m_watchList.Clear();
    const bool all_seeing = st.m_plans[side].m_plan_active == 11;
    for (KeyedListNode* m = work[1 - side].m_head.m_next; m != nullptr; m = m->m_next) {
      CUnitFormation* V = AsUnit(m);
      // Concealed units do not reach the watch list. An all-seeing side still marks them as
      // spotted here, which lets the engagement pass below consider them.
      if ((V->m_flags & kUnitConcealed) != 0) {
        if (all_seeing) V->m_flags |= kUnitSpotted;
        continue;
      }
      const int32_t d = Distance(hq->m_centerPos, V->LeaderPos());
      if (d < watch) {
        V->m_flags |= kUnitSpotted;
        hq->m_watchList.Add(V, d, false);
      } else if (all_seeing) {
        V->m_flags |= kUnitSpotted;
      }
    }
  }
  // 6.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->CollectTacticTargets();
  // A light scan ends here, after the tactic targets have been collected from the new sight data.
  if (!full) return;
  // 7. Engagement.
  const int32_t hq_strength[2] = {st.m_hq_strength[0], st.m_hq_strength[1]};
  // The box of each unit's front soldiers' next positions: a unit pair whose
  // boxes lie farther apart than every reach of the pair has no soldier pair
  // within reach and is passed over (same lists, keys and order).
  struct Box {
    // Starts inside out, so the first soldier sets all four edges, and a box whose minimum still
    // exceeds its maximum belongs to a unit without front soldiers.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
  };
  Box boxes[kUnitSlots];
  if (scan_shortcuts) {
    for (int s = 0; s < 2; ++s) {
      for (KeyedListNode* n = work[s].m_head.m_next; n != nullptr; n = n->m_next) {
        CUnitFormation* U = AsUnit(n);
        Box& b = boxes[U->m_slot];
        for (KeyedListNode* k = U->m_front.m_head.m_next; k != nullptr; k = k->m_next) {
          const FieldPos p = static_cast<CUnitSoldier*>(k->m_ptr)->m_next;
          b.x0 = std::min<int64_t>(b.x0, p.x);
          b.y0 = std::min<int64_t>(b.y0, p.y);
          b.x1 = std::max<int64_t>(b.x1, p.x);
          b.y1 = std::max<int64_t>(b.y1, p.y);
        }
      }
    }
  }
  // Distance rounds down by less than 1/16383 of the larger component (the
  // halving) plus one: a gap beyond reach + reach / 8192 + 2 is out of reach.
  auto out_of_reach = [&](const CUnitFormation* a, const CUnitFormation* b, int32_t reach) {
    const Box& p = boxes[a->m_slot];
    const Box& q = boxes[b->m_slot];
    if (p.x0 > p.x1 || q.x0 > q.x1) return true;  // no front soldier
    // The gap is the larger of the separations along x and y, which the true distance cannot
    // undercut. Boxes ending at x = 100 and starting at x = 350, level in y, have a gap of 250;
    // with reach 200 the limit is 200 + 0 + 2 = 202 and the pair is skipped.
    const int64_t gap = std::max({q.x0 - p.x1, p.x0 - q.x1, q.y0 - p.y1, p.y0 - q.y1, int64_t{0}});
    return gap > static_cast<int64_t>(reach) + (reach >> 13) + 2;
  };
  for (int s = 0; s < 2; ++s) {
    CBtlObjHeadQuarters* H = GetHeadQuarters(1 - s);
    for (KeyedListNode* n = work[s].m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* U = AsUnit(n);
      IBtlFocusableObj* O = U->m_orders.TopOpponent();
      int32_t R = U->m_range;
      const FieldPos up = U->LeaderPos();
      const BtlTerrainCell* ucell = U->GetLeaderCell();
      // A leader on such a cell keeps the whole unit from fighting the headquarters and gates;
      // fights against units are not affected.
      const bool blocked_leader = (ucell->m_flags & (CELLF_RESTRICTED | CELLF_TERRAIN_C)) != 0;
      U->SyncView();
      // Checks each front soldier against one structure. A single soldier in reach is enough to
      // enter it in the unit's contact lists, but soldiers take it as their target only if it is
      // the opponent of the unit's top order.
      auto fight_structure = [&](IBtlFocusableObj* obj, bool is_hq, FieldPos centre) {
        bool any = false, any_melee = false;
        // Types 2 and 4 may shoot at a headquarters, but only type 4 at a gate.
        const bool ranged_kind = is_hq ? (U->m_unit_type == 2 || U->m_unit_type == 4) : U->m_unit_type == 4;
        bool line_checked = false, line_ok = false;
        for (KeyedListNode* k = U->m_front.m_head.m_next; k != nullptr; k = k->m_next) {
          auto* S = static_cast<CUnitSoldier*>(k->m_ptr);
          if ((S->m_flags & (kSoldierHeldBack | kSoldierFar)) != 0) continue;
          const bool in_melee = is_hq ? static_cast<CBtlObjHeadQuarters*>(obj)->IsWithinRange(S->m_next, melee) != 0
                                      : static_cast<CBtlObjDoor*>(obj)->IsWithinApproach(S->m_next, melee) != 0;
          bool at_range = false;
          // Ranged fire is tried only when melee fails. A headquarters with no strength left is
          // not shot at, and in a type 4 unit only soldiers flagged as ranged may fire.
          if (!in_melee && ranged_kind && R > 0 && (!is_hq || hq_strength[1 - s] != 0) &&
              (U->m_unit_type != 4 || (S->m_flags & kSoldierRanged) != 0)) {
            // The line runs from the leader to the centre and is the same for all soldiers, so it
            // is tested at most once per structure, and only if someone needs it.
            if (!line_checked) {
              line_ok = IsLineCrossableBetweenPositions(up, centre) != 0;
              line_checked = true;
            }
            at_range = line_ok && DistanceBelow(S->m_next, centre, R);
          }
          if (!in_melee && !at_range) continue;
          any = true;
          any_melee = any_melee || in_melee;
          if (obj == O) {
            S->m_engagement = obj;
            if (at_range) S->m_flags |= kSoldierRangedEngaged;
          }
        }
        if (any) {
          const int32_t key = Distance(up, centre);
          U->m_contacts[kEngaged].Add(obj, key, false);
          // One soldier in melee puts the whole contact in the melee list, even if the others are
          // shooting.
          U->m_contacts[any_melee ? kMelee : kRanged].Add(obj, key, false);
        }
      };
      // Structures come before units. Soldiers who take one as target here are passed over in the
      // unit loop below, so swapping the two would change who fights what.
      if (!blocked_leader && H != nullptr && H->m_spotted != 0) fight_structure(H, true, H->m_centerPos);
      if (!blocked_leader && s == 0) {
        for (KeyedListNode* g = gates.m_head.m_next; g != nullptr; g = g->m_next) {
          auto* gate = static_cast<CBtlObjDoor*>(g->m_ptr);
          if (gate->m_spotted != 0) fight_structure(gate, false, gate->m_centerPos);
        }
      }
      for (KeyedListNode* m = work[1 - s].m_head.m_next; m != nullptr; m = m->m_next) {
        CUnitFormation* V = AsUnit(m);
        if ((V->m_flags & kUnitSpotted) == 0) continue;
        // The range may be shortened per enemy, so it is a copy and R stays whole for the next
        // one. For types 2 and 4 the line test reports an extra amount to subtract: range 200000
        // with extra 30000 leaves 170000. Types other than 0, 2 and 4 never get a line of fire and
        // can only fight hand to hand.
        int32_t RV = R;
        bool line_of_fire = false;
        if (U->m_unit_type == 0) {
          line_of_fire = IsSoldierRestrictedOnly(ucell, V->GetLeaderCell()) != 0;
        } else if (U->m_unit_type == 2 || U->m_unit_type == 4) {
          int32_t extra = 0;
          line_of_fire = IsLineCrossableBetweenSoldiers(ucell, V->GetLeaderCell(), &extra) != 0;
          RV = wrap::Sub(RV, extra);
        }
        bool any = false, any_melee = false, recorded = false;
        int32_t best = INT_MAX;
        // The larger of the two limits is used, so a pair is not dropped while either melee or
        // fire could still connect.
        if (scan_shortcuts && out_of_reach(U, V, std::max(melee, RV))) continue;
        for (KeyedListNode* k = U->m_front.m_head.m_next; k != nullptr; k = k->m_next) {
          auto* S = static_cast<CUnitSoldier*>(k->m_ptr);
          // Soldiers who are held back, catching up, far away or already engaged do not attack. As
          // targets only the far ones are left out, so one unit can reach another that does not
          // reach back.
          if ((S->m_flags & (kSoldierHeldBack | kSoldierCatchUp | kSoldierFar)) != 0 || S->m_engagement != nullptr)
            continue;
          for (KeyedListNode* t = V->m_front.m_head.m_next; t != nullptr; t = t->m_next) {
            auto* T = static_cast<CUnitSoldier*>(t->m_ptr);
            if ((T->m_flags & kSoldierFar) != 0) continue;
            const int32_t d = Distance(S->m_next, T->m_next);
            // Closeness alone is not enough for melee; the two cells must also be in reach of each
            // other. If they are not, the ranged test below still gets its chance.
            if (d < melee && IsSoldierInReach(S->m_cell_record, T->m_cell_record) != 0) {
              any = any_melee = true;
              best = std::min(best, d);
              // Contacts are noted for every enemy, but a soldier's target and the stance are set
              // only against the ordered opponent. The search goes on after a melee hit, so with
              // two enemies in reach the later one in the list remains the target.
              if (V == O) {
                S->m_engagement = T;
                T->m_flags |= kSoldierFightStance;
                recorded = true;
              }
              continue;
            }
            if (line_of_fire && !(U->m_unit_type == 4 && (S->m_flags & kSoldierRanged) == 0) && d < RV) {
              any = true;
              best = std::min(best, d);
              if (V == O) {
                S->m_flags |= kSoldierRangedEngaged;
                S->m_engagement = T;
                // Spreads fire over the enemy front. The shooter stops at the first soldier who
                // was not yet in fight stance; if all in range already are, he ends up with the
                // last one.
                const bool had = (T->m_flags & kSoldierFightStance) != 0;
                T->m_flags |= kSoldierFightStance;
                recorded = true;
                if (!had) break;
              }
            }
          }
        }
        if (any) {
          U->m_contacts[kEngaged].Add(V, best, false);
          U->m_contacts[any_melee ? kMelee : kRanged].Add(V, best, false);
        }
        // Entered only if a soldier really received a target, which also means that best holds a
        // real distance.
        if (recorded) V->m_contacts[kEngagedBy].Add(U, best, false);
      }
    }
  }
  // 8.
  for (int side = 0; side < 2; ++side) {
    CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
    if (hq == nullptr) continue;
    const BtlTerrainCell* hc = grid.GetCell(hq->m_centerCell);
    // The watch list already limits distance to the watch value, so a unit threatens only when it
    // lies within both limits and the line from its leader to the centre is crossable.
    for (KeyedListNode* m = hq->m_watchList.m_head.m_next; m != nullptr; m = m->m_next) {
      CUnitFormation* V = AsUnit(m);
      int32_t extra = 0;
      if (IsLineCrossable(&grid, V->GetLeaderCell(), hc, &extra) != 0 &&
          Distance(hq->m_centerPos, V->LeaderPos()) < threat)
        V->m_flags |= kUnitThreatening;
    }
  }
  // 9.
  for (KeyedListNode* n = sides_[0].m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* U = AsUnit(n);
    for (KeyedListNode* m = U->m_contacts[kInSight].m_head.m_next; m != nullptr; m = m->m_next) {
      if (m->m_ptr->GetKind() != kKindUnit) continue;
      CUnitFormation* V = AsUnit(m);
      KeyedListNode* uv = U->m_contacts[kMelee].Find(V);
      KeyedListNode* vu = V->m_contacts[kMelee].Find(U);
      if ((uv != nullptr) == (vu != nullptr)) continue;
      CUnitFormation* lacking = uv != nullptr ? V : U;
      CUnitFormation* other = uv != nullptr ? U : V;
      const int32_t key = (uv != nullptr ? uv : vu)->m_key;
      lacking->m_contacts[kMelee].Add(other, key, false);
      lacking->m_contacts[kEngaged].Add(other, key, false);
      lacking->m_contacts[kRanged].Remove(other, kKeyedListAnyKey);
    }
  }
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    IBtlFocusableObj* o = u->m_orders.TopOpponent();
    if (o == nullptr) continue;
    // The ordered opponent decides the mode. Melee is tested last and so wins over ranged.
    if (u->m_contacts[kRanged].Find(o) != nullptr) u->m_flags |= kUnitRangedMode;
    if (u->m_contacts[kMelee].Find(o) != nullptr) u->m_flags &= ~kUnitRangedMode;
  }
  // A type 2 or 4 unit that is engaged by a unit not in ranged mode stops shooting. Modes change
  // while the loop runs and later units read the new values, so the list order is part of the
  // result.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    if (u->m_unit_type != 2 && u->m_unit_type != 4) continue;
    bool melee_attacker = false;
    for (KeyedListNode* m = u->m_contacts[kEngagedBy].m_head.m_next; m != nullptr; m = m->m_next)
      if (m->m_ptr->GetKind() == kKindUnit && (AsUnit(m)->m_flags & kUnitRangedMode) == 0) melee_attacker = true;
    if (!melee_attacker) continue;
    u->m_flags &= ~kUnitRangedMode;
    // kRanged names the entries to take out of kEngaged, so it has to be cleared after this call
    // and not before.
    u->m_contacts[kRanged].RemoveFrom(&u->m_contacts[kEngaged]);
    u->m_contacts[kRanged].Clear();
  }
}

void CUnitManager::UpdateSpotting() {
  BattleWorld* world = World();
  const BattleState& st = world->state();
  // Works out what each side sees: its own units plus the spotted enemies. It writes no spotted
  // flags itself and relies on those from the latest scan.
  for (int i = 0; i < 2; ++i) {
    uint32_t mask = 0;
    for (KeyedListNode* n = sides_[1 - i].m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* V = AsUnit(n);
      if ((V->m_flags & kUnitSpotted) == 0) continue;
      mask |= 1u << V->m_slot;
      // visible_ still holds the previous result here, so marker and sound come only when a unit
      // newly appears. Updating it before this loop would silence them.
      if (IsSideLocal(st, i) && st.m_silent == 0 && (visible_[i] >> V->m_slot & 1u) == 0) {
        world->presentation()->ShowMiniMapMarker(V->LeaderPos());
        world->presentation()->PlayPositionalSound(V, 132, V->LeaderPos(), false);
        if (st.m_tutorial != 0 && !IsOnlineBattle(st) && (st.m_advice_shown >> 3 & 1u) == 0) {
          DirectionManager& d = world->directions();
          d.RequestBattleDirection(12, V->LeaderPos().x >> 10, V->LeaderPos().y >> 10, 1000);
          d.RequestArrowAt(V->LeaderPos(), 2000);
          d.RequestBattleDirection(18, 22, 0, 0);
          world->advice_if_on()->ShowAdviceOnce(3);
          world->advice_if_on()->ShowAdviceOnce(36);
          d.RequestBattleDirection(18, 13, 0, 0);
          world->advice_if_on()->ShowAdviceOnce(4);
          world->advice_if_on()->ShowAdvice(37, 27);
          d.RequestBattleDirection(20, 0, 0, 0);
        }
      }
    }
    visible_[i] = sides_[i].GetUnitSlotMask() | mask;
  }
  // The display mark is cleared on all units first, so it vanishes when the selection changes. It
  // is then set on the tactic targets of the single selected unit, but only on those the viewing
  // side can see, which keeps hidden units from being given away.
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->m_flags &= ~0x800000u;
  if (CUnitFormation* sole = GetSoleSelectedUnit(); sole != nullptr) {
    for (KeyedListNode* n = sole->m_contacts[kTacticTargets].m_head.m_next; n != nullptr; n = n->m_next)
      if (IsUnitOnViewingSide(AsUnit(n)->m_slot) != 0) AsUnit(n)->m_flags |= 0x800000u;
  }
}

// Builds groups from m_link_mask. A link counts only within 819200, a distance of 800 units, and
// is written in both directions even if just one unit holds it.
void CUnitManager::UpdateLinkedGroups() {
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->m_speed_group_mask = 0;
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* U = AsUnit(n);
    for (KeyedListNode* m = sides_[U->GetSide()].m_head.m_next; m != nullptr; m = m->m_next) {
      CUnitFormation* S = AsUnit(m);
      if ((U->m_link_mask >> S->m_slot & 1u) == 0 || (U->m_speed_group_mask >> S->m_slot & 1u) != 0) continue;
      if (Distance(U->LeaderPos(), S->LeaderPos()) <= 819200) {
        U->m_speed_group_mask |= 1u << S->m_slot;
        S->m_speed_group_mask |= 1u << U->m_slot;
      }
    }
  }
  // Merges masks until nothing changes, so links carry over: if slot 1 is linked to 2 and 2 to 3,
  // all three end with the same group. Bits are only ever added, so the loop must come to an end.
  bool changed = true;
  while (changed) {
    changed = false;
    for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* U = AsUnit(n);
      for (KeyedListNode* m = sides_[U->GetSide()].m_head.m_next; m != nullptr; m = m->m_next) {
        CUnitFormation* S = AsUnit(m);
        if ((U->m_speed_group_mask >> S->m_slot & 1u) == 0) continue;
        const uint32_t merged = U->m_speed_group_mask | S->m_speed_group_mask;
        if (merged != U->m_speed_group_mask) {
          U->m_speed_group_mask = merged;
          changed = true;
        }
      }
    }
  }
}

// Refreshes the units without movement, fights, commands or the AI. The full scan must come first,
// as the calls after it read its flags and contacts.
void CUnitManager::UpdateUnitsNoAi() {
  if (!open_) return;
  ScanAwareness(true);
  UpdateSpotting();
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    AsUnit(n)->UpdateBattleState();
    AsUnit(n)->RecomputeCombatValues();
  }
}

// For frames between steps: it passes false so that rows are interpolated without taking a step.
// It does nothing in a silent battle, and its result is 0 in either case.
int CUnitManager::UpdatePresentation() {
  if (!open_ || World()->state().m_silent != 0) return 0;
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) AsUnit(n)->InterpolateRows(false);
  return 0;
}

// Fills up units in camp from the headquarters and returns the mask without those that could not
// be served. An empty mask or one that mixes both sides comes back unchanged, with no soldiers
// moved.
uint32_t CUnitManager::DistributeReserveSoldiers(uint32_t mask) {
  BattleState& st = World()->state();
  int side = -1;
  for (KeyedListNode* n = all_.m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    if ((mask >> u->m_slot & 1u) == 0) continue;
    if (side >= 0 && side != u->GetSide()) return mask;
    side = u->GetSide();
  }
  if (side < 0) return mask;
  CKeyedList list;
  int32_t total = 0;
  int32_t n = 0;
  for (KeyedListNode* node = sides_[side].m_head.m_next; node != nullptr; node = node->m_next) {
    CUnitFormation* u = AsUnit(node);
    // Selected units outside the camp get nothing but keep their bit in the result.
    if ((mask >> u->m_slot & 1u) == 0 || u->TopOrder() != kOrderInCamp) continue;
    const int32_t shortfall = u->m_troops_max - u->m_troops;
    list.Add(u, shortfall, true);
    total += shortfall;
    ++n;
  }
  const int32_t H = st.m_hq_strength[side];
  // The share given out grows with the number of units: with 1000 in reserve, one unit may draw
  // 500, two 750 and three 875. Capping the shift at 29 keeps the divisor within 32 bits.
  int32_t available = H - H / (2 << std::min(std::max(n - 1, 0), 29));
  if (n == 0) return mask;
  // If there is less than one soldier per unit, or the enemy's plan 16 is active, the units in
  // camp lose their bit and nothing is handed out.
  if (available < n || st.m_plans[1 - side].m_plan_active == 16) {
    for (KeyedListNode* node = list.m_head.m_next; node != nullptr; node = node->m_next)
      mask &= ~(1u << AsUnit(node)->m_slot);
    return mask;
  }
  CKeyedList given;
  // The sharing below removes entries from list, so a copy remembers who took part.
  given.InitCopy(list);
  if (available >= total) {
    for (KeyedListNode* node = list.m_head.m_next; node != nullptr; node = node->m_next)
      AsUnit(node)->m_troops = AsUnit(node)->m_troops_max;
    ReduceHeadquartersStrength(&st, side, total);
  } else {
    auto give = [](CUnitFormation* u, int32_t amount) {
      u->m_troops = std::min(u->m_troops_max, u->m_troops + amount);
    };
    while (available > 0 && list.count() > 0) {
      // Raises all units together by the smallest shortfall, then drops the one that is full. With
      // shortfalls 10, 30 and 50 and 60 available, each gets 10 first; the remaining 30 cannot
      // cover 2 * 20 and are split 15 and 15, so the units receive 10, 25 and 25.
      list.SortByKey(true);
      const int32_t c = list.m_head.m_next->m_key;
      if (available >= n * c) {
        for (KeyedListNode* node = list.m_head.m_next; node != nullptr; node = node->m_next) {
          give(AsUnit(node), c);
          node->m_key -= c;
        }
        ReduceHeadquartersStrength(&st, side, n * c);
        // The list is sorted by shortfall, so its first node is the unit just filled. n must drop
        // with it, because it stands for the number of entries in the products and divisions.
        list.Remove(list.m_head.m_next->m_ptr, kKeyedListAnyKey);
        available -= n * c;
        --n;
      } else {
        // Sorted the other way round, so that single leftover soldiers go to the largest
        // shortfalls: 31 among two units gives 16 and 15.
        list.SortByKey(false);
        ReduceHeadquartersStrength(&st, side, available);
        const int32_t each = available / n;
        int32_t rest = available % n;
        for (KeyedListNode* node = list.m_head.m_next; node != nullptr; node = node->m_next) {
          give(AsUnit(node), each + (rest > 0 ? 1 : 0));
          if (rest > 0) --rest;
        }
        available = 0;
      }
    }
  }
  // The new troop count becomes the starting count, except for a unit that still has none.
  for (KeyedListNode* node = given.m_head.m_next; node != nullptr; node = node->m_next)
    if (AsUnit(node)->m_troops != 0) AsUnit(node)->m_troops_start = AsUnit(node)->m_troops;
  return mask;
}

// Maps fate codes to event counters; codes not listed are ignored without an error.
void CUnitManager::CountFate(int32_t kind) {
  switch (kind) {
    case 3:
      CountEvent(UnitEvent::kRetreat);
      break;
    case 4:
      CountEvent(UnitEvent::kRout);
      break;
    case 9:
      CountEvent(UnitEvent::kDeath);
      break;
    case 10:
      CountEvent(UnitEvent::kCapture);
      break;
    default:
      break;
  }
}

void CUnitManager::WriteState(StateWriter& w) const {
  if (!open_) return;
  // Everything up to the next SetSection is simulation state; names and order are part of the
  // output, so keep them stable.
  w.SetSection(StateSection::kSim);
  w.U32("units", -1, "visible0", visible_[0]);
  w.U32("units", -1, "visible1", visible_[1]);
  w.I32("units", -1, "alternation0", alternation[0]);
  w.I32("units", -1, "alternation1", alternation[1]);
  for (int s = 0; s < kUnitSlots; ++s)
    if (const CUnitFormation* u = GetUnit(s); u != nullptr) u->WriteState(w);
  // The AI's words go to the local section, apart from the simulation state. The section is set
  // back at the end so that whatever is written next does not land there by mistake.
  w.SetSection(StateSection::kLocal);
  for (int s = 0; s < kUnitSlots; ++s) {
    if (const CUnitFormation* u = GetUnit(s); u != nullptr) {
      w.I32("unit", s, "reserved_a", u->m_reserved_a);
      w.I32("unit", s, "reserved_b", u->m_reserved_b);
    }
  }
  w.SetSection(StateSection::kSim);
}

}  // namespace battle
