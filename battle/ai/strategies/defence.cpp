/*
 * Implements the defensive strategies on top of the shared CBtlAlgoCommon operations. PlanDefence
 * settles homes, routes and commitments in the AI unit records, while AssignUnits collects free
 * units and offers them to one operation after another; an operation removes the units it takes,
 * so call order is priority. Routes belong to the map information and the strategies hold pointers
 * into it. The besieged and last-stand strategies share AssignBesieged, which begins with
 * OpenAssignments, as the sally does.
 */
#include "battle/ai/strategies/defence.h"

#include "battle/ai/strategies/strategy_helpers.h"

#include <algorithm>

#include "battle/ai/driver.h"
#include "battle/ai/map_info.h"
#include "battle/field/field_objects.h"
#include "battle/field/terrain_grid.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"

namespace battle::ai {

namespace {

// Reads as front 0 without map information or for a side other than 0 and 1.
int32_t FrontOf(const CBtlAlgoMapInfo* info, int side) {
  return info != nullptr && (side == 0 || side == 1) ? info->m_front[side] : 0;
}
// The tactic condition kind of a unit's tactic (resource 48).
int32_t ConditionKind(const CUnitFormation* u) {
  // Without a driver the kind is 0, which is neither of the kinds (7 and 13) that make a striker
  // in the last stand.
  BattleAiDriver* d = CBtlAlgoCommon::Driver();
  return d != nullptr ? d->tactic_ai(u->GetTacticId()).condition_kind : 0;
}
// The value that makes an archer a striker, and the strikers' key: the
// engine's combat value of the unit.
int32_t CombatValue(const CUnitFormation* u) { return u->m_range; }
// The combat rank value of a unit: its power.
int32_t CombatRankValue(const CUnitFormation* u) { return GetUnitPower(u); }

// A scratch list of the AI's pool, deleted at the end of the scope.
class Scratch {
 public:
  // The strategy has to outlive the scratch list, because the destructor hands the list back to
  // it.
  explicit Scratch(CBtlAlgoCommon* s) : s_(s), list_(s->NewList()) {}
  ~Scratch() { s_->DeleteList(list_); }
  // A copy would pass the same list to DeleteList twice.
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  CKeyedList* get() const { return list_; }
  CKeyedList* operator->() const { return list_; }

 private:
  CBtlAlgoCommon* s_;
  CKeyedList* list_;
};

// The opening of the assignments every defence shares: ep, the free
// units, then the headquarters attack and assault and the reinforcement
// of the own headquarters.
int32_t OpenAssignments(CBtlAlgoCommon* s, int side, CKeyedList* free) {
  CBtlAlgoMapInfo* info = CBtlAlgoCommon::MapInfo();
  // The two attacks on the enemy headquarters are weighed against this power. Without map
  // information it is 0, which a unit or group with positive power beats.
  const int32_t ep = info != nullptr ? info->RateHomePower(Enemy(side), 1, nullptr) : 0;
  s->CollectFreeUnits(free);
  CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(Enemy(side));
  // The attacks come before the reinforcement, so a unit fit to strike the enemy headquarters is
  // not kept for the own one.
  s->AttackHeadquarters(free, enemy_hq, ep);
  s->AssaultHeadquarters(side, free, enemy_hq, ep);
  s->ReinforceHeadquarters(side, free);
  return ep;
}

}  // namespace

// --- All-round defence -------------------------------------------------

void CBtlAlgoDefenceAllRound::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoCommon::Init(map, allocator);
  UseFunctionSet(0);
  m_no_fall_back = 0;
}

void CBtlAlgoDefenceAllRound::CollectObjectives(int side) {
  // Cleared before the checks, so missing map information leaves empty lists and not those of an
  // earlier call.
  m_objectives_a->Clear();
  m_objectives_b->Clear();
  CBtlAlgoMapInfo* info = MapInfo();
  if (info == nullptr || info->m_objects == nullptr || info->m_records == nullptr) return;
  bool any2 = false;
  // Notes whether the strategy has a type 2 unit. Without one, points with flag 0x100 drop out
  // below unless they are forts this side does not hold.
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr && !any2; n = n->m_next)
    if (const CUnitFormation* u = AsUnit(n->m_ptr)) any2 = u->m_unit_type == 2;
  const bool level0 = Driver()->GetAIState().level[side & 1] == 0;
  const uint32_t enemy_held = side == 1 ? kPointHeldBy0 : kPointHeldBy1;
  // Clamped because it indexes line_weight below.
  const int32_t line = std::clamp(FrontOf(info, side), 0, kMapLines - 1);
  int32_t order = 0;
  for (KeyedListNode* n = info->m_objects->m_head.m_next; n != nullptr; n = n->m_next) {
    IBtlFocusableObj* x = n->m_ptr;
    const int32_t k = n->m_key;
    const BtlAlgoKeyPoint* rec = k >= 0 && k < kKeyPointCount ? &info->m_records[k] : nullptr;
    const uint32_t f = rec != nullptr ? rec->flags : 0;
    const bool fort_not_held = x->GetKind() == kKindFort && x->GetSide() != side;
    if (!((any2 || (f & 0x100) == 0 || fort_not_held) && (!level0 || (f & 0x20) == 0))) continue;
    // An object whose key is not a valid point index has no record and so cannot become an
    // objective.
    if (rec != nullptr && (f & enemy_held) == 0 && rec->line_weight[line] != 0 &&
        !((f & 0x20) != 0 && x->GetKind() == kKindFort && x->GetSide() == side)) {
      const int32_t linked = rec->linked_point;
      // A point with a linked point qualifies only once the enemy holds that linked point. An
      // index outside the table means there is no link.
      const bool link_ok = linked < 0 || linked >= kKeyPointCount || (info->m_records[linked].flags & enemy_held) != 0;
      if (link_ok) {
        const int32_t key = ObjectiveKey(x, f, order, k);
        m_objectives_a->Add(x, key, true);
        m_objectives_b->Add(x, key, true);
      }
    }
    // Advances for objects the second test rejects as well, but not for those skipped by the first
    // filter, so the number given to ObjectiveKey is not a count of objectives.
    ++order;
  }
}

void CBtlAlgoDefenceAllRound::PlanDefence(int side) {
  StaffKeyPoints(side);
  RetreatWeakUnits(side);
  if (GateLineOpen(side)) GatherAtHeadquarters(side);
  KeepReserves(side);
  DefendHeadquarters(side);
}

// Units in danger withdraw before anything else; then come the two headquarters, forts within
// reach and enemy units, and the marked gates get whoever is left. Moving a call changes which
// task wins a unit that suits several.
void CBtlAlgoDefenceAllRound::AssignUnits(int side) {
  CBtlAlgoMapInfo* info = MapInfo();
  const int32_t ep = info != nullptr ? info->RateHomePower(Enemy(side), 1, nullptr) : 0;
  Scratch forts(this);
  FortsToCapture(side, forts.get());
  Scratch free(this);
  Scratch enemies(this);
  CollectFreeUnits(free.get());
  CollectSpottedUnits(Enemy(side), enemies.get());
  CBtlObjHeadQuarters* enemy_hq = GetHeadQuarters(Enemy(side));
  WithdrawOutnumberedArchers(free.get(), enemies.get());
  FallBackOutnumbered(free.get(), enemies.get());
  AttackHeadquarters(free.get(), enemy_hq, ep);
  AssaultHeadquarters(side, free.get(), enemy_hq, ep);
  ReinforceHeadquarters(side, free.get());
  CaptureForts(side, free.get(), forts.get(), 0);
  const CBtlObjHeadQuarters* own = GetHeadQuarters(side);
  if (HasAttackers(own) && GateLineOpen(side)) {
    // In this exclusive pass an attacker of the headquarters draws at most one defender. Units
    // left over go on to the general pass below, which may double up.
    Scratch attackers(this);
    attackers->InitCopy(own->m_watchList);
    AssignTargets(free.get(), attackers.get(), 1, 0, side);
  }
  AssignTargets(free.get(), enemies.get(), 0, 0, side);
  ManMarkedGates(free.get());
  // Strategy 9 sends the leftover units to forts at whatever distance, unless the map has a marked
  // gate. `forts` now holds just those the earlier call did not hand out.
  if (Driver()->GetStrategyIndex(side) == 9 && (info == nullptr || info->m_has_marked_gate == 0))
    CaptureForts(side, free.get(), forts.get(), 1);
}

// --- Sally along a route -------------------------------------------------

void CBtlAlgoDefenceAssult::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoCommon::Init(map, allocator);
  UseFunctionSet(1);
  m_no_fall_back = 1;
  CBtlAlgoMapInfo* info = MapInfo();
  // The route is chosen here and PlanDefence does not choose again, so the sallying units share
  // it. It is null when there is no usable one.
  m_route = info != nullptr ? UsableRoute(info->ChooseRoute(1)) : nullptr;
}

// Sends the units without kAiPosted along the shared route. The loop comes after gathering and
// reserves, so a unit posted by then stays out of the sally.
void CBtlAlgoDefenceAssult::PlanDefence(int side) {
  GatherAtHeadquarters(side);
  KeepReserves(side);
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || (Ai(u).flags & kAiPosted) != 0) continue;
    Ai(u).route = m_route;
    Ai(u).flags |= kAiCommittedHq;
  }
}

// Stops after the shared opening: a unit that gets no headquarters task receives no target here
// and is left to its route.
void CBtlAlgoDefenceAssult::AssignUnits(int side) {
  Scratch free(this);
  OpenAssignments(this, side, free.get());
}

// --- Counter-attack along several routes ---------------------------------

void CBtlAlgoDefenceCounter::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  // The table is built after the base Init because it reads the map information and the node pool.
  CBtlAlgoDefenceAllRound::Init(map, allocator);
  BuildRouteTable();
}

// Deals side 1's units over the routes in order of power, so that neighbours in strength go
// different ways: with 3 routes the first five units get 0, 1, 2, 0, 1. The table is indexed by
// unit slot; PlanDefence later decides which units make use of their entry.
void CBtlAlgoDefenceCounter::BuildRouteTable() {
  for (int32_t& e : m_route_index) e = 0;
  CBtlAlgoMapInfo* info = MapInfo();
  BattleWorld* w = CurrentWorldOrNull();
  if (info == nullptr || w == nullptr || !w->units().is_open() || m_pool == nullptr) return;
  // No route: every entry stays 0 (the empty first route gives no AI route).
  if (info->m_route_count <= 0) return;
  CKeyedList by_power(m_pool);
  const CKeyedList* side1 = w->units().GetSideList(1);
  for (KeyedListNode* n = side1 != nullptr ? side1->m_head.m_next : nullptr; n != nullptr; n = n->m_next)
    if (CUnitFormation* u = AsUnit(n->m_ptr)) by_power.Add(u, GetUnitPower(u), true);
  by_power.SortByKey(true);
  int32_t i = 0;
  for (KeyedListNode* n = by_power.m_head.m_next; n != nullptr; n = n->m_next, ++i) {
    const int32_t slot = AsUnit(n->m_ptr)->m_slot;
    if (slot >= 0 && slot < 36) m_route_index[slot] = i % info->m_route_count;
  }
}

void CBtlAlgoDefenceCounter::PlanDefence(int side) {
  RetreatWeakUnits(side);
  GatherAtHeadquarters(side);
  KeepReserves(side);
  // Routes are handed out only while the own headquarters has no attackers; otherwise the units
  // keep the routes they have.
  if (!HasAttackers(GetHeadQuarters(side))) {
    CBtlAlgoMapInfo* info = MapInfo();
    Scratch others(this);
    for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n->m_ptr);
      if (u == nullptr) continue;
      if ((Ai(u).flags & kAiPosted) != 0) {
        // A posted unit has to stay, so a route from an earlier plan is taken away.
        Ai(u).route = nullptr;
      } else {
        others->Add(u, u->GetLeadership(), true);
      }
    }
    others->SortByKey(false);
    // Two thirds of the units by leadership, rounded down but at least one: 7 units give 4 and 1
    // unit gives 1. The units past this count are not touched and keep their earlier route.
    const int32_t take = std::max(1, 2 * others->count() / 3);
    int32_t i = 0;
    for (KeyedListNode* n = others->m_head.m_next; n != nullptr && i < take; n = n->m_next, ++i) {
      CUnitFormation* u = AsUnit(n->m_ptr);
      const int32_t entry = u->m_slot >= 0 && u->m_slot < 36 ? m_route_index[u->m_slot] : 0;
      BtlAlgoRoute* route =
          info != nullptr && entry >= 0 && entry < kMapRoutes ? &info->m_routes[side & 1][entry] : nullptr;
      Ai(u).route = UsableRoute(route);
    }
  }
  DefendHeadquarters(side);
}

// --- Defence inside the walls ---------------------------------------------

void CBtlAlgoDefenceBesieged::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoCommon::Init(map, allocator);
  UseFunctionSet(2);
  m_no_fall_back = 1;
}

void CBtlAlgoDefenceBesieged::PlanDefence(int side) {
  StaffKeyPoints(side);
  RetreatWeakUnits(side);
  // Reads side 1's front whichever side is planning.
  if (FrontOf(MapInfo(), 1) != 0) GuardWeakGates(side);
  KeepReserves(side);
  DefendHeadquarters(side);
}

void CBtlAlgoDefenceBesieged::RateKeyPoints(int side) {
  KeyPointRating how;
  how.gate_term = false;
  how.gates_and_hq_only = true;
  how.every_spotted = true;
  RateKeyPointsWith(side, how);
}

void CBtlAlgoDefenceBesieged::AssignUnits(int side) { AssignBesieged(side, false); }

// After the opening, type 0 and 2 units go to the approach points while side 1's front is not 0,
// and the remainder is set on the enemies judged to be threats. `routed_only_free` keeps units
// with a route out of that last step, so the last stand's sally is not called back.
void CBtlAlgoDefenceBesieged::AssignBesieged(int side, bool routed_only_free) {
  Scratch free(this);
  OpenAssignments(this, side, free.get());
  CBtlAlgoMapInfo* info = MapInfo();
  const bool front1 = FrontOf(info, 1) != 0;
  // 2. The approach points in front of the gates.
  if (front1) {
    Scratch posted(this);
    for (KeyedListNode* n = free->m_head.m_next; n != nullptr; n = n->m_next) {
      CUnitFormation* u = AsUnit(n->m_ptr);
      if (u == nullptr || (u->m_unit_type != 0 && u->m_unit_type != 2)) continue;
      // Bit 16 sets units outside restricted cells apart from the others, with power ordering them
      // within either set: power 500 gives 66036 outside and 500 on a restricted cell. This holds
      // while power stays below 65536.
      const int32_t open = (LeaderCellFlags(u) & CELLF_RESTRICTED) == 0 ? 0x10000 : 0;
      posted->Add(u, open | CombatRankValue(u), true);
    }
    posted->SortByKey(true);
    Scratch all(this);
    // The two calls below take units out of `posted`, so this copy is what lets the loop after
    // them find the assigned units and remove them from `free`.
    all->InitCopy(*posted.get());
    if (info != nullptr && info->m_gate_hold_percent == 100) ManApproachPoints(posted.get(), 0);
    // This sees the units ManApproachPoints did not place, among them those on exposed cells,
    // whose approach mark it leaves standing.
    RecallFromApproachPoints(posted.get());
    for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next)
      if (Ai(AsUnit(n->m_ptr)).target != nullptr) free->Remove(n->m_ptr, kKeyedListAnyKey);
  } else {
    RecallFromApproachPoints(free.get());
  }
  if (free->count() == 0) return;
  // 3. The threats.
  const CBtlObjHeadQuarters* own = GetHeadQuarters(side);
  Scratch threats(this);
  Scratch spotted(this);
  CollectSpottedUnits(Enemy(side), spotted.get());
  Scratch reversed(this);
  for (KeyedListNode* n = spotted->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* v = AsUnit(n->m_ptr);
    IBtlFocusableObj* order_target = v->m_orders.Top().target;
    bool threat = false;
    // With the front at 0 little is needed: being on the headquarters' watch list, in melee or
    // having an order target makes an enemy a threat wherever it stands. With another front only
    // the tests below count.
    if (!front1 && own != nullptr &&
        (own->m_watchList.Find(v) != nullptr || v->m_contacts[kMelee].count() > 0 || order_target != nullptr))
      threat = true;
    // A result of 0 is read as standing in the headquarters' zone, as in the last stand.
    if (own != nullptr && IsZoneInside(v->LeaderPos(), own->m_centerPos) == 0) threat = true;
    for (KeyedListNode* e = v->m_contacts[kEngaged].m_head.m_next; e != nullptr && !threat; e = e->m_next) {
      if (e->m_ptr->GetKind() == kKindHeadQuarters) threat = true;
      const CUnitFormation* t = AsUnit(e->m_ptr);
      // The order target must also be among the enemy's engaged contacts; heading for a unit on a
      // restricted cell is not enough.
      if (t != nullptr && e->m_ptr == order_target && (LeaderCellFlags(t) & CELLF_RESTRICTED) != 0) threat = true;
    }
    if (threat) reversed->Add(v, 0, true);
  }
  for (KeyedListNode* n = reversed->m_head.m_next; n != nullptr; n = n->m_next) threats->Add(n->m_ptr, 0, true);
  Scratch chosen(this);
  CKeyedList* given = free.get();
  if (routed_only_free) {
    Scratch back(this);
    for (KeyedListNode* n = free->m_head.m_next; n != nullptr; n = n->m_next)
      if (Ai(AsUnit(n->m_ptr)).route == nullptr) back->Add(n->m_ptr, n->m_key, true);
    for (KeyedListNode* n = back->m_head.m_next; n != nullptr; n = n->m_next) chosen->Add(n->m_ptr, n->m_key, true);
    given = chosen.get();
  }
  // With the front at 0 a threat first gets at most one defender, then the second call lets the
  // remaining units double up. Both calls are unlimited, so the zone limits the choice and not the
  // unit's reach.
  if (!front1) AssignTargets(given, threats.get(), 1, 1, side);
  AssignTargets(given, threats.get(), 0, 1, side);
}

// --- Holding the gates ---------------------------------------------------

void CBtlAlgoDefenceBarrier::PlanDefence(int side) {
  StaffKeyPoints(side);
  RetreatWeakUnits(side);
  if (GateLineOpen(side)) {
    GatherAtHeadquarters(side);
  } else {
    GuardWeakGates(side);
  }
  KeepReserves(side);
  DefendHeadquarters(side);
}

// Sets the free units on enemies found at main gates. The approach points come before that, so
// type 0 and 2 units with a point in their radius man it and the others fight.
void CBtlAlgoDefenceBarrier::AssignUnits(int side) {
  Scratch free(this);
  Scratch spotted(this);
  Scratch gate_attackers(this);
  CollectSpottedUnits(Enemy(side), spotted.get());
  Scratch reversed(this);
  for (KeyedListNode* n = spotted->m_head.m_next; n != nullptr; n = n->m_next) {
    const CUnitFormation* v = AsUnit(n->m_ptr);
    for (KeyedListNode* e = v->m_contacts[kEngaged].m_head.m_next; e != nullptr; e = e->m_next) {
      // The first gate among the contacts decides: the break ends the search even when it is not a
      // main gate.
      if (e->m_ptr->GetKind() != kKindGate) continue;
      if (static_cast<const CBtlObjDoor*>(e->m_ptr)->m_isMainGate != 0) reversed->Add(n->m_ptr, 0, true);
      break;
    }
  }
  for (KeyedListNode* n = reversed->m_head.m_next; n != nullptr; n = n->m_next) gate_attackers->Add(n->m_ptr, 0, true);
  OpenAssignments(this, side, free.get());
  ManApproachPoints(free.get(), 1);
  // Not exclusive, so several units may take the same gate attacker, and a unit may also pick one
  // of its own engaged contacts.
  AssignTargets(free.get(), gate_attackers.get(), 0, 0, side);
  ManMarkedGates(free.get());
}

// --- Last stand ------------------------------------------------------------

void CBtlAlgoDefenceSuicide::Init(int32_t map, hvgl::IMemoryAllocator* allocator) {
  CBtlAlgoCommon::Init(map, allocator);
  UseFunctionSet(0);
  m_no_fall_back = 0;
  // PlanDefence picks the route once the strikers have assembled and keeps it from one call to the
  // next.
  m_route = nullptr;
}

// Arranges the defence of the headquarters first, then releases strikers along a clear route as
// far as the visible threat allows. Whether a sally is under way is carried between calls by
// m_route.
void CBtlAlgoDefenceSuicide::PlanDefence(int side) {
  CBtlObjHeadQuarters* hq = GetHeadQuarters(side);
  // 1.
  StaffKeyPoints(side);
  // Comes after StaffKeyPoints on purpose: type 2 units get the headquarters as home whatever that
  // call gave them.
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || u->m_unit_type != 2) continue;
    u->m_reserved_b = 0;
    Ai(u).home = hq;
  }
  RetreatWeakUnits(side);
  if (GateLineOpen(side)) {
    GatherAtHeadquarters(side);
  } else {
    GuardWeakGates(side);
  }
  KeepReserves(side);
  DefendHeadquarters(side);
  if (hq == nullptr) return;
  // 2. The strikers.
  auto striker = [](const CUnitFormation* u, bool with_tactics) {
    if ((Ai(u).flags & kAiSentHome) != 0) return false;
    if (u->m_unit_type == 1 || (u->m_unit_type == 2 && CombatValue(u) >= 18432)) return true;
    const int32_t kind = with_tactics ? ConditionKind(u) : -1;
    return kind == 7 || kind == 13;
  };
  // Stays true when the strikers by type all stand in the headquarters' zone, and also when there
  // are none. Strikers by tactic are not waited for.
  bool all_in = true;
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    const CUnitFormation* u = AsUnit(n->m_ptr);
    if (u != nullptr && striker(u, false) && IsZoneInside(u->LeaderPos(), hq->m_centerPos) != 0) all_in = false;
  }
  // The first sally waits for the strikers to gather. Once there is a route, later calls go on
  // with strikers still outside.
  if (!all_in && m_route == nullptr) return;
  // 3. The threat to the headquarters, and a clear route.
  int32_t threat = 0;
  const CKeyedList* enemies = CurrentWorld()->units().GetSideList(Enemy(side));
  for (KeyedListNode* n = enemies != nullptr ? enemies->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    const CUnitFormation* v = AsUnit(n->m_ptr);
    // Unspotted enemies add nothing, so the threat is measured by what the side can see.
    if (v == nullptr || (v->m_flags & kUnitSpotted) == 0) continue;
    if (RegionAt(v->LeaderPos()) == 0 || GetRouteDistance(v->LeaderPos(), hq->m_centerPos) <= 2048000)
      threat += GetUnitPower(v);
  }
  CBtlAlgoMapInfo* info = MapInfo();
  // A side without a clear route keeps the route it has.
  BtlAlgoRoute* candidate = info != nullptr ? UsableRoute(info->FindClearRoute(side)) : nullptr;
  if ((all_in || m_route == nullptr) && candidate != nullptr) m_route = candidate;
  // 4.
  Scratch keyed(this);
  int32_t inside_power = 0;
  bool dropped = false;
  for (KeyedListNode* n = m_units->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (u == nullptr || !striker(u, true)) continue;
    // A striker with an order target this near the headquarters is left out with its flags and
    // route as they are. One such unit also prevents the switch to the new route after the loop.
    if (u->m_orders.Top().target != nullptr && GetRouteDistance(u->LeaderPos(), hq->m_centerPos) <= 2048000) {
      dropped = true;
      continue;
    }
    // 0 means inside the zone. The result sits at bit 24 above the combat value, so 20000 outside
    // gives 0x01004E20, and the last loop reads the position back from that bit.
    const int32_t outside = IsZoneInside(u->LeaderPos(), hq->m_centerPos);
    keyed->Add(u, (outside << 24) | (CombatValue(u) & 0xFFFFFF), true);
    if (outside == 0) inside_power += GetUnitPower(u);
  }
  if (!dropped && candidate != nullptr) m_route = candidate;
  // 5.
  keyed->SortByKey(false);
  for (KeyedListNode* n = keyed->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n->m_ptr);
    if (((n->m_key >> 24) & 1) == 0) {
      // A striker inside leaves only if the power still inside, its own included, covers the
      // threat. With a threat of 500 and three units of 300 the sum runs 900, 600, 300: two leave
      // and the third stays. Strikers already outside skip this test.
      if (inside_power < threat) continue;
      inside_power -= GetUnitPower(u);
    }
    AiUnitRecord& r = Ai(u);
    if (m_route != nullptr) {
      // The flag makes AssignTargets and CaptureForts pass the unit over, and the route keeps it
      // out of the threat step in AssignBesieged.
      r.flags |= kAiCommittedHq;
      r.route = m_route;
    } else {
      // Without a route the commitment is withdrawn, so AssignTargets may use the unit again.
      r.flags &= ~kAiCommittedHq;
    }
  }
}

// Passing true leaves the units with a route to their sally while those without one meet the
// threats.
void CBtlAlgoDefenceSuicide::AssignUnits(int side) { AssignBesieged(side, true); }

}  // namespace battle::ai
