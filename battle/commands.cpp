/*
 * Queues battle orders per side and carries them out in the turn they fall due. IssueBattleCommand
 * stamps an order with the current turn and puts it in the immediate or the delayed store;
 * RunCommandPhase later drains both through ExecuteUntil, which passes due records to
 * ExecuteBattleCommand and its handlers. The handlers change units, battle state and directions of
 * the current world, and a duel queues a further command for its result. Online, both machines
 * have to drain the same orders in the same sequence, so stamps and drain order must not differ
 * between them.
 */
#include "battle/commands.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <utility>

#include "battle/byte_codec.h"
#include "battle/field/field_objects.h"
#include "battle/field/obj_manager.h"
#include "battle/field/terrain_grid.h"
#include "battle/lockstep.h"
#include "battle/online_slot.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/scene_state.h"
#include "battle/setup.h"
#include "battle/tallies.h"
#include "battle/ui_slot.h"
#include "battle/units/order_checks.h"
#include "battle/units/secret_plans.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/messages/message_request.h"
#include "foundation/err_log.h"
#include "foundation/file_wait.h"
#include "foundation/hvgl/memory_allocator.h"

namespace battle {

namespace {

// `format` may use at most two ints; one that uses a single int ignores `b`. Longer text is cut to
// 159 characters.
void LogLine(const char* format, int a, int b = 0) {
  char line[160];
  std::snprintf(line, sizeof(line), format, a, b);
  g_err_log.Write(line);
}

}  // namespace

// Copies at most three parameters; with a smaller `count` the remaining ones keep what they held
// before.
void BtlCommand::Set(int32_t type, int32_t tick, const int32_t* params, int count) {
  m_type = type;
  m_tick = tick;
  for (int i = 0; i < count && i < 3; ++i) m_param[i] = params[i];
}

// The field order is the record's layout and must match ReadBtlCommand; `out` needs room for
// kBtlCommandBytes.
void WriteBtlCommand(const BtlCommand& c, uint8_t* out) {
  ByteWriter w(out, kBtlCommandBytes);
  w.I32(c.m_type);
  w.I32(c.m_tick);
  for (int32_t p : c.m_param) w.I32(p);
}

BtlCommand ReadBtlCommand(const uint8_t* in) {
  ByteReader r(in, kBtlCommandBytes);
  BtlCommand c;
  c.m_type = r.I32();
  c.m_tick = r.I32();
  for (int32_t& p : c.m_param) p = r.I32();
  return c;
}

// ---------------------------------------------------------------- stores

void BtlCommandStore::Clear() {
  // Forgets the rings without freeing them, so the memory must have been given back first, as
  // Release does.
  m_read[0] = m_read[1] = 0;
  m_write[0] = m_write[1] = 0;
  m_ring[0] = m_ring[1] = nullptr;
  m_allocator = nullptr;
  m_full_logged[0] = m_full_logged[1] = false;
}

int BtlCommandStore::Init(hvgl::IMemoryAllocator* allocator) {
  // Frees the rings of an earlier Init, so that a second Init does not leak them.
  Release();
  if (allocator == nullptr) return 0;
  const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
  constexpr int kRingBytes = kCommandRingSize * static_cast<int>(sizeof(BtlCommand));
  for (int side = 0; side < 2; ++side) {
    m_ring[side] = static_cast<BtlCommand*>(allocator->AllocZeroed(kRingBytes, &tag));
    if (m_ring[side] == nullptr) {
      // m_allocator is still null here, so Release would free nothing; side 0's ring has to be
      // given back by hand before Clear drops the pointer.
      if (side == 1) allocator->Free(m_ring[0]);
      Clear();
      return 0;
    }
  }
  m_allocator = allocator;
  return 1;
}

void BtlCommandStore::Release() {
  if (m_allocator != nullptr) {
    for (BtlCommand* ring : m_ring)
      if (ring != nullptr) m_allocator->Free(ring);
  }
  Clear();
}

// The write index never wraps: appending stops at kCommandRingSize - 1, and records already run
// stay in place. PeerHoldsChallenge and CountWindow depend on this, since they treat 0 to m_write
// - 1 as the full history. The returned pointer leads into the ring and goes stale on Release.
BtlCommand* BtlCommandStore::AppendRecord(int side, const BtlCommand& c) {
  if (side < 0 || side > 1 || m_ring[side] == nullptr) return nullptr;
  if (m_write[side] >= kCommandRingSize - 1) {
    // Logged once per side until the next Clear, or every refused order would add a line.
    if (!m_full_logged[side]) {
      LogLine("command store full (side %d)\n", side);
      m_full_logged[side] = true;
    }
    return nullptr;
  }
  BtlCommand* entry = &m_ring[side][m_write[side]];
  *entry = c;
  m_write[side] += 1;
  return entry;
}

BtlCommand* BtlCommandStore::Append(int side, int32_t tick, int32_t type, const int32_t* params, int count) {
  BattleWorld* world = CurrentWorldOrNull();
  BtlCommand c;
  int32_t stamped = tick;
  // An order given during an offline pause carries an extra bit in its stamp. ExecuteUntil strips
  // it only when `ignore_pause` is set and otherwise compares the stamp with the bit still in it.
  if (world != nullptr && world->state().m_paused != 0 && !IsOnlineBattle(world->state())) stamped |= kCommandPausedBit;
  c.Set(type, stamped, params, count);
  return AppendRecord(side, c);
}

namespace {

// Whether side 1's ring holds the same duel challenge stamped `tick`.
bool PeerHoldsChallenge(const BtlCommandStore& store, const BtlCommand& c) {
  const BtlCommand* ring = store.m_ring[1];
  // Starts at 0 rather than at m_read, so a copy counts whether or not side 1 has been drained
  // past it.
  for (int32_t i = 0; i < store.m_write[1]; ++i) {
    const BtlCommand& o = ring[i];
    if (o.m_type == kBtlCmdDuelChallenge && o.m_tick == c.m_tick && o.m_param[0] == c.m_param[0] &&
        o.m_param[1] == c.m_param[1])
      return true;
  }
  return false;
}

}  // namespace

// Runs the side's records in queue order and stops at the first one stamped later than `tick`, so
// a record behind it waits even if its own stamp is due. m_write is read afresh each round: a
// command that a handler queues into this same ring runs in this call if it is due.
void BtlCommandStore::ExecuteUntil(int side, int32_t tick, int ignore_pause) {
  if (side < 0 || side > 1 || m_ring[side] == nullptr) return;
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  // The mode at the start counts too, so the challenge rule below still holds after
  // RunChallengedDuel has changed the battle to mode 3.
  const bool online_at_all = IsOnlineMode(s.m_battle_mode) || IsOnlineMode(s.m_battle_mode_at_start);
  while (m_read[side] != m_write[side]) {
    const BtlCommand c = m_ring[side][m_read[side]];
    int32_t k = c.m_tick;
    if (ignore_pause != 0) k &= ~kCommandPausedBit;
    if (k > tick) break;
    bool run = true;
    if (online_at_all && c.m_type == kBtlCmdDuelChallenge) {
      // Both machines issue the challenge for their own side; side 0's copy
      // runs when side 1's copy of the same challenge came in the same turn
      // (or without that once the battle goes on against the computer).
      if (side == 1)
        run = false;
      else
        run = s.m_battle_mode == 3 || PeerHoldsChallenge(*this, c);
    }
    if (run) ExecuteBattleCommand(c);
    // With `ignore_pause` the units are updated after each record, so the next record meets units
    // that have already taken in this one.
    if (ignore_pause != 0) world->units().Update(world->state().m_paused, 0);
    // Advanced only after the handler returns, so while a command runs ChosenDelegationMode still
    // sees it as pending.
    m_read[side] = (m_read[side] + 1) % kCommandRingSize;
  }
}

// Turns a delayed command waits before it may run. In a nonzero mode one stamped 8 is due in turn
// 10; in mode 0 it is due in turn 8.
int32_t CommandDelay(int32_t mode) { return mode == 0 ? 0 : 2; }
int32_t TurnLength(int32_t mode) { return mode == 0 ? 1 : 2; }

namespace {

// Commands of `side` in the ring whose tick lies in lo..hi.
int CountWindow(const BtlCommandStore& store, int side, int32_t lo, int32_t hi) {
  // Walks back from the newest record and stops at the first one below `lo`, which counts
  // correctly only while the stamps in the ring never decrease.
  int n = 0;
  for (int32_t i = store.m_write[side] - 1; i >= 0; --i) {
    const int32_t t = store.m_ring[side][i].m_tick;
    if (t < lo) break;
    if (t <= hi) ++n;
  }
  return n;
}

}  // namespace

// Picks the store. Delegation is immediate in every mode; other types only if the caller asks, and
// online that request is honoured for duel results alone, so the rest go through the command
// delay. Null means the order was refused, by the window limit or by a full or missing ring.
BtlCommand* IssueBattleCommand(int32_t type, const int32_t* params, int count, int side, int immediate) {
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  const bool online = IsOnlineBattle(s);
  if ((immediate != 0 && (!online || type == kBtlCmdDuelResult)) || type == kBtlCmdDelegation)
    return world->immediate_commands().Append(side, s.m_turn, type, params, count);
  BtlCommandStore& delayed = world->delayed_commands();
  // Limits a local side online to 39 delayed commands over three turns. In turn 10 the stamps 8, 9
  // and 10 are counted, and a 40th command is refused.
  if (online && IsSideLocal(s, side) && side >= 0 && side < 2 && delayed.ready() &&
      CountWindow(delayed, side, s.m_turn - 2, s.m_turn) >= 39) {
    LogLine("command refused: 39 commands in the window of turn %d\n", s.m_turn);
    return nullptr;
  }
  return delayed.Append(side, s.m_turn, type, params, count);
}

namespace {

bool ValidDelegation(int32_t group, int32_t duty, int32_t mode) {
  // Also guards the index into m_delegation when the command runs, so these bounds must stay
  // within that table.
  return group >= 0 && group < kCommanderCodes && duty >= 0 && duty < 4 && (mode == 0 || mode == 1);
}

}  // namespace

// The tens of the group code give the side, so group 13 goes to side 1's ring. Invalid values are
// refused before they reach a store.
BtlCommand* IssueDelegationCommand(int32_t group, int32_t duty, int32_t mode) {
  if (!ValidDelegation(group, duty, mode)) return nullptr;
  const int32_t params[3] = {group, duty, mode};
  return IssueBattleCommand(kBtlCmdDelegation, params, 3, group / 10, 1);
}

// Gives the mode that will hold once the pending commands have run, so a choice made just now
// shows before the command phase. Later records win: 0 in the state with 1, 0 and 1 queued gives
// 1. Codes out of range give 0.
int32_t ChosenDelegationMode(int32_t group, int32_t duty) {
  if (group < 0 || group >= kCommanderCodes || duty < 0 || duty >= 4) return 0;
  BattleWorld* world = CurrentWorld();
  int32_t mode = world->state().m_delegation[group][duty];
  const BtlCommandStore& store = world->immediate_commands();
  const int side = group / 10;
  if (store.m_ring[side] == nullptr) return mode;
  for (int32_t i = store.m_read[side]; i != store.m_write[side]; i = (i + 1) % kCommandRingSize) {
    const BtlCommand& c = store.m_ring[side][i];
    if (c.m_type == kBtlCmdDelegation && c.m_param[0] == group && c.m_param[1] == duty &&
        ValidDelegation(group, duty, c.m_param[2]))
      mode = c.m_param[2];
  }
  return mode;
}

// The order is fixed: side 0 before side 1, and within a side the immediate store before the
// delayed one. Changing it could change the outcome when two commands touch the same unit.
void RunCommandPhase(int ignore_pause) {
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  const int32_t delay = CommandDelay(s.m_battle_mode);
  for (int side = 0; side < 2; ++side) {
    world->immediate_commands().ExecuteUntil(side, world->state().m_turn, ignore_pause);
    world->delayed_commands().ExecuteUntil(side, world->state().m_turn - delay, ignore_pause);
  }
}

// Other types pass freely. A forfeit passes only if `check` is set and it names `side` itself, so
// one side cannot give up on behalf of the other.
int IsForfeitAllowedFor(const BtlCommand& c, int side, int check) {
  if (c.m_type != kBtlCmdForfeit) return 1;
  return check != 0 && c.m_param[0] == side ? 1 : 0;
}

// Packs a target into one int for a command parameter: units use their slot, headquarters 32 and
// 33, gates 34 upward, so gate 3 becomes 37. ObjectOfTargetCode is the inverse, and both must
// change together.
int32_t TargetCodeOf(const IBtlFocusableObj* object) {
  if (object == nullptr) return -1;
  switch (object->GetKind()) {
    case kKindUnit:
      return static_cast<const CUnitFormation*>(object)->m_slot;
    case kKindHeadQuarters:
      return 32 + static_cast<const CBtlBaseObj*>(object)->m_index;
    case kKindGate:
      return 34 + static_cast<const CBtlBaseObj*>(object)->m_index;
    default:
      return -1;
  }
}

// Null for a code outside the ranges, including the -1 of TargetCodeOf. A code in range can also
// find no unit, so callers have to test the result.
IBtlFocusableObj* ObjectOfTargetCode(int32_t code) {
  BattleWorld* world = CurrentWorld();
  if (code >= 0 && code < kUnitSlots) return world->units().GetUnit(code);
  if (code == 32 || code == 33) return world->objects().hq_created[code - 32];
  if (code >= 34 && code < 34 + kGateSlots) return world->objects().gates[code - 34];
  return nullptr;
}

// ---------------------------------------------------------------- handlers

namespace {

CUnitFormation* AsUnit(KeyedListNode* n) { return static_cast<CUnitFormation*>(n->m_ptr); }

template <typename Fn>
void ForEachUnitOfMask(uint32_t mask, Fn&& fn) {
  // Bit n of the mask stands for slot n. The next node is read after `fn` returns, so `fn` must
  // not take the unit's node off this list.
  const CKeyedList* all = CurrentWorld()->units().GetAllList();
  if (all == nullptr) return;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
    CUnitFormation* u = AsUnit(n);
    if ((mask >> u->m_slot & 1u) != 0) fn(u);
  }
}

// Bit 0x1000 of the flag word of the AI key point that the unit holds in
// `m_reserved_b`. Online each machine runs the AI only for the sides it
// plays, so the peer's copy of that word is not kept: both machines take the
// bit as clear there, as they do for an index outside 0..9.
bool AiKeyPointBit(const CUnitFormation* u) {
  BattleWorld* world = CurrentWorld();
  if (IsOnlineMode(world->state().m_battle_mode_at_start) || world->ai() == nullptr) return false;
  const int32_t index = u->m_reserved_b;
  if (index < 0 || index > 9) return false;
  return (world->ai()->KeyPointFlags(index) & 0x1000u) != 0;
}

}  // namespace

// A unit without the key-point bit gets 0x4000. The value 2 is added for a camp destination while
// m_skip is 0, or for a unit without that bit that has contacts in sight and, on side 1, none
// engaged. Away from a camp such a side 1 unit gets 0x4002, and 0x4000 once it is engaged; a
// key-point unit can get 2 only from the camp test.
uint32_t AiMoveRouteFlags(const CUnitFormation* u, bool camp) {
  const bool key_point = AiKeyPointBit(u);
  uint32_t flags = key_point ? 0 : 0x4000;
  if ((camp && CurrentWorld()->state().m_skip == 0) ||
      (u->m_contacts[kInSight].count() != 0 && (u->GetSide() != 1 || u->m_contacts[kEngaged].count() == 0) &&
       !key_point))
    flags |= 2;
  return flags;
}

uint32_t AiAttackRouteFlags(const CUnitFormation* u, const BtlTerrainCell* target_cell) {
  // The key-point bit as for the AI's moves, and a target in the unit's own
  // region is reached along the ground.
  BattleWorld* world = CurrentWorld();
  CBtlTerrainGrid& grid = world->grid();
  uint32_t flags = AiKeyPointBit(u) ? 0 : 0x4000;
  const BtlTerrainCell* leader_cell = u->GetLeaderCell();
  // Both cells must exist before their regions can be compared; if either is missing, or m_skip is
  // set, 2 stays off.
  if (world->state().m_skip == 0 && target_cell != nullptr && leader_cell != nullptr &&
      grid.RegionOfCellIndex(grid.IndexOf(target_cell)) == grid.RegionOfCellIndex(grid.IndexOf(leader_cell)))
    flags |= 2;
  return flags;
}

namespace {

// Moves (types 1 and 2): `ai` selects the AI's route flags and reset.
void ExecMove(const BtlCommand& c, bool ai) {
  BattleWorld* world = CurrentWorld();
  // From here on the returned mask, not the one in the command, picks the units and links them.
  const uint32_t mask = world->units().DistributeReserveSoldiers(static_cast<uint32_t>(c.m_param[0]));
  const FieldPos point{c.m_param[1], c.m_param[2]};
  BtlTerrainCell* cell = world->grid().GetCellAtPos(point);
  const bool camp = cell != nullptr && (cell->m_flags & (CELLF_HQ0 | CELLF_HQ1)) != 0;
  ForEachUnitOfMask(mask, [&](CUnitFormation* u) {
    // A unit that may not go there is left as it was, though its bit remains in the link masks of
    // the others.
    if (CanUnitMoveTo(point, u) == 0) return;
    uint32_t flags = 0;
    if (ai) {
      flags = AiMoveRouteFlags(u, camp);
    } else if ((u->m_ui_flags & 0x1u) != 0) {
      // Only a player's order records a goal to show; clearing the object keeps an earlier attack
      // target from standing beside the new point.
      u->m_goal_point = point;
      u->m_goal_object = nullptr;
      u->m_flags |= kUnitShowsRoute;
    }
    // The return point is taken over only if the move was accepted; order preparation and linking
    // follow either way.
    if (u->IssueMoveTo(flags, point) != 0) {
      u->m_return_point = point;
      u->m_flags |= kUnitReturning;
    }
    PrepareMoveOrder(u, ai ? 1 : 0);
    // Links the unit with the rest of its group but not with itself: mask 0b1011 gives slot 1 the
    // links 0b1001.
    u->m_link_mask = mask & ~(1u << u->m_slot);
  });
}

void ExecAttack(const BtlCommand& c, bool ai) {
  BattleWorld* world = CurrentWorld();
  // Reserve soldiers are distributed before the target is looked up, so this happens even when the
  // target is gone and no unit attacks.
  const uint32_t mask = world->units().DistributeReserveSoldiers(static_cast<uint32_t>(c.m_param[0]));
  IBtlFocusableObj* target = ObjectOfTargetCode(c.m_param[1]);
  if (target == nullptr) return;  // no target: CanUnitAttack refuses every unit
  uint32_t flags = 0;
  if (target->GetKind() == kKindUnit) {
    BtlTerrainCell* cell = world->grid().GetCellAtPos(target->GetPosition(nullptr));
    // This 0x4000 is a bit of the cell's flag word, not the route flag of the same value. Only a
    // unit as target can bring in 0x20.
    if (cell != nullptr && (cell->m_flags & 0x4000u) != 0) flags |= 0x20;
  }
  const BtlTerrainCell* target_cell = world->grid().GetCellAtPos(target->GetPosition(nullptr));
  ForEachUnitOfMask(mask, [&](CUnitFormation* u) {
    if (CanUnitAttack(u, target) == 0) return;
    if (!ai && (u->m_ui_flags & 0x1u) != 0) {
      u->m_goal_object = target;
      u->m_flags |= kUnitShowsRoute;
    }
    // Units of type 0 drop 0x20 whatever the target stands on. Working on a copy leaves `flags`
    // intact for the next unit.
    uint32_t own = u->m_unit_type == 0 ? flags & ~0x20u : flags;
    if (ai) own |= AiAttackRouteFlags(u, target_cell);
    if (u->IssueMoveTo(own, target->GetPosition(nullptr)) != 0) u->m_target = target;
    PrepareAttackOrder(u, ai ? 1 : 0);
    u->m_link_mask = mask & ~(1u << u->m_slot);
  });
}

// Makes the other side the winner. It counts only in a battle that began online and is still
// running, so a second forfeit, or one after the end, changes nothing.
void ExecForfeit(const BtlCommand& c) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  const int side = c.m_param[0];
  if (s.m_battle_mode == 0 || !IsOnlineMode(s.m_battle_mode_at_start) || side < 0 || side > 1) return;
  if ((s.m_state_flags & kStateFlagRunning) == 0) return;
  const int winner = 1 - side;
  s.m_winner[winner] = 1;
  // The reason depends on the machine: 5 where the forfeiting side is local, 6 where it is not.
  s.m_end_reason = IsSideLocal(s, side) ? 5 : 6;
  DirectionManager& d = world->directions();
  d.RequestBattleDirection(21, 500, 0, 0);
  d.RequestEndReasonDirection(IsSideLocal(s, side) ? 5 : 6);
  d.RequestBattleDirection(21, 500, 0, 0);
  // Direction 5 is given a unit slot, here the winner's first one (0 or 16, as each side has 16
  // slots), while direction 6 is given the two sides.
  if (s.m_army_colour[side * 2] != 0)
    d.RequestBattleDirection(5, winner * 16, 0, 0);
  else
    d.RequestBattleDirection(6, winner, side, 0);
  s.m_state_flags &= ~kStateFlagRunning;
}

namespace {

// The question a side's main commander is asked before the whole side
// leaves. Where a city record keeps what the city stakes is not known, so
// the battle cannot tell a city with nothing at stake: mode 0 always asks
// the general form (5272), never kRetreatQuestionNoStake.
int32_t RetreatQuestion(const BattleState& s) {
  // Tested first, so a tutorial gets its own question whatever the mode is.
  if (IsTutorialBattle(s)) return kRetreatQuestionTutorial;
  if (s.m_battle_mode != 0) return kRetreatQuestionPractice;
  return kRetreatQuestion;
}

// Asks a local side's player; the pause marker is hidden meanwhile.
bool AskRetreat(BattleWorld* world, int side, int32_t message) {
  // A side that is not local leaves without a question, as it has no player here to ask.
  if (!IsSideLocal(world->state(), side)) return true;
  world->presentation()->SetPauseMarkerShown(0);
  const int yes = world->ui()->AskYesNo(message);
  world->presentation()->SetPauseMarkerShown(1);
  return yes != 0;
}

// The unit the reinforcements' captives are handed to: the side's first
// unit still in the battle, one of its main commander's first.
CUnitFormation* CampUnitOfSide(CUnitManager& units, int side) {
  // Fallback while the search goes on for a unit of the main commander, whose code is 0 or 10.
  CUnitFormation* first = nullptr;
  const CKeyedList* list = units.GetSideList(side);
  if (list == nullptr) return nullptr;
  for (KeyedListNode* n = list->m_head.m_next; n != nullptr; n = n->m_next) {
    auto* u = static_cast<CUnitFormation*>(n->m_ptr);
    if (u == nullptr || (u->m_flags & (kUnitOut | kUnitLeftBattle)) != 0) continue;
    if (u->m_commander == side * 10) return u;
    if (first == nullptr) first = u;
  }
  return first;
}

// True when some unit carries `unit` out of the battle.
bool IsCarried(CUnitManager& units, const CUnitFormation* unit) {
  const CKeyedList* all = units.GetAllList();
  if (all == nullptr) return false;
  for (KeyedListNode* n = all->m_head.m_next; n != nullptr; n = n->m_next) {
    const auto* u = static_cast<const CUnitFormation*>(n->m_ptr);
    if (u != nullptr && u->m_contacts[kCarried].Find(unit) != nullptr) return true;
  }
  return false;
}

// Ends the battle with the other side as winner; a "no" to the question leaves the battle state as
// it was. A tutorial with advice on closes through the advice and stops the loop directly, with no
// end reason set here; other battles store a reason and request the closing directions.
void RetreatWholeSide(BattleWorld* world, int side) {
  BattleState& s = world->state();
  if (!AskRetreat(world, side, RetreatQuestion(s))) return;
  const int other = 1 - side;
  s.m_winner[other] = 1;
  ResetClock();
  if (IsTutorialBattle(s) && IsTutorialAdviceOn(s)) {
    world->advice()->ShowClosingAdvice(side);
    s.m_state_flags |= kStateFlagEndLoop;
  } else {
    // A nonzero mode gives 5. In mode 0, side 0 leaving gives 3 and side 1 leaving gives 4.
    const int32_t reason = s.m_battle_mode != 0 ? 5 : side != 0 ? 4 : 3;
    s.m_end_reason = reason;
    DirectionManager& d = world->directions();
    d.RequestBattleDirection(21, 1000, 0, 0);
    d.RequestEndReasonDirection(reason);
    if (side == GetPlayerSide(s)) {
      d.RequestBattleDirection(6, side, other, 0);
    } else {
      // The winner's first slot, kept when the mode is not 0 or the commander has no unit in the
      // list.
      int32_t slot = other * 16;
      // Mode 0 shows the other side's commander's own unit.
      if (const CKeyedList* main = world->units().GetCommanderList(other * 10);
          s.m_battle_mode == 0 && main != nullptr && main->m_head.m_next != nullptr)
        slot = static_cast<CUnitFormation*>(main->m_head.m_next->m_ptr)->m_slot;
      d.RequestBattleDirection(5, slot, 0, 0);
    }
  }
  s.m_state_flags &= ~kStateFlagRunning;
  if (BattleTallies* t = world->tallies(); t != nullptr) t->general_retreat = 1;
  world->presentation()->SetPauseMarkerShown(0);
}

// Takes a single commander's units out; unlike RetreatWholeSide it sets no winner and leaves the
// battle running.
void RetreatReinforcements(BattleWorld* world, int32_t code) {
  const int side = code / 10;
  if (!AskRetreat(world, side, kRetreatQuestionReinforcement)) return;
  CUnitManager& units = world->units();
  // Chosen before the loop, so one unit receives the captives throughout, even if it belongs to
  // the leaving group and goes out itself.
  CUnitFormation* camp = CampUnitOfSide(units, side);
  const CKeyedList* list = units.GetCommanderList(code);
  for (KeyedListNode* n = list != nullptr ? list->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
    auto* u = static_cast<CUnitFormation*>(n->m_ptr);
    if (u == nullptr || (u->m_flags & (kUnitKilled | kUnitWithdrawn)) != 0) continue;
    // A captive that another unit already carries keeps its fate; one that nobody carries is given
    // a new one below.
    if ((u->m_flags & kUnitCaptured) != 0 && IsCarried(units, u)) continue;
    // Asked once per unit, because the message, the bit set in m_flags and the handing over must
    // agree on the same kind.
    const int32_t kind = GetDefeatKind();
    const int32_t message = kind == 128   ? kRetreatLeftCaptured
                            : kind == 256 ? kRetreatLeftKilled
                                          : kRetreatLeftWithdrawn;
    MessageRequest request;
    PrepareMessageRequest(&request, message);
    SetMessageStringArg(&request, 0, u->m_officer != nullptr ? GetSetupOfficerName(*u->m_officer) : "");
    world->ui()->ShowMessageText(GetMessageText(&request));
    u->m_flags |= static_cast<uint32_t>(kind) | kUnitOut;
    // Captured and killed units alike are handed over, and only kind 512 is not. The camp unit is
    // not added to its own list.
    if (kind != 512 && camp != nullptr && camp != u) camp->m_contacts[kCarried].Add(u, -1, true);
    if (const CBtlObjHeadQuarters* hq = GetHeadQuarters(u->GetSide()); hq != nullptr)
      u->PlaceAt(hq->m_centerPos, u->m_heading);
    u->ResetRoute();
    u->m_target = nullptr;
    for (int l = kInSight; l <= kEngagedBy; ++l) u->m_contacts[l].Clear();
    u->m_orders.Clear();
    u->m_orders.Run(u);
  }
  world->state().m_local_sides = 0;
  RequestSkip();
}

}  // namespace

// The last digit decides: codes 0 and 10 are main commanders and take the whole side out, while 13
// takes out only that commander's units on side 1.
void ExecGeneralRetreat(const BtlCommand& c) {
  BattleWorld* world = CurrentWorld();
  const int32_t code = c.m_param[0];
  if (code < 0 || code >= 20) return;
  if (code % 10 == 0)
    RetreatWholeSide(world, code / 10);
  else
    RetreatReinforcements(world, code);
}

namespace {

// Online, a challenge's duel waits for the peer's packet of the turn
// before it, so that no lockstep packet is in flight while the duel's
// plays cross. The wait counts toward the lockstep wait limits: past them
// the battle ends abnormally (or holds for its disconnection report), and
// the duel does not run.
bool WaitForDuelPeer(BattleWorld* world) {
  BattleState& s = world->state();
  constexpr uint32_t kDuelWaitSliceMs = 10;
  while (ReceivePeerCommands(s.m_turn - kLockstepLag + 1) == 0) {
    if ((s.m_state_flags & kStateFlagEndLoop) != 0 || s.m_report_reason >= 0) return false;
    OnLockstepWait();
    // Tested again because OnLockstepWait may itself end the battle, and the duel must not then
    // wait another slice.
    if ((s.m_state_flags & kStateFlagEndLoop) != 0 || s.m_report_reason >= 0) return false;
    CallFramePumpHook();
    world->SleepMs(kDuelWaitSliceMs);
  }
  // Reset only on success, so that the next wait starts its count afresh.
  s.m_wait_start = s.m_wait_last = 0;
  return true;
}

}  // namespace

// The duel of an accepted challenge, on both machines: the duel slot plays
// it, and its result is issued for side 0 into the immediate store (each
// machine issues its own copy; results never go to the peer). A duel broken
// off by a lost peer asks whether to go on against the computer.
void RunChallengedDuel(CUnitFormation* a, CUnitFormation* b) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  // Read before the duel, so a change of m_skip while it runs does not affect the message and
  // sound.
  const bool silent = s.m_skip != 0;
  DuelResult result;
  const DuelOutcome outcome = world->duel()->RunDuel(a, b, &result);
  SetDuelLock(1);
  BattleUi* ui = world->ui();
  if (!silent && outcome == DuelOutcome::Finished) {
    if (result.margin == 0) ui->ShowMessage(5266, !IsOnlineBattle(s) && s.m_commander_code >= 0 ? 1 : 0);
    world->presentation()->PlaySound(126);
  }
  const int32_t params[3] = {result.winner, result.loser, result.margin};
  // Issued for a broken-off duel as well, and before the question below. The handler ignores a
  // margin of 0, so a draw marks neither unit.
  IssueBattleCommand(kBtlCmdDuelResult, params, 3, 0, 1);
  if (outcome == DuelOutcome::Finished) return;
  assert(outcome == DuelOutcome::PeerTimeout || outcome == DuelOutcome::PeerInvalid);
  if (ui->AskYesNo(6196) != 0) {
    // Mode 3 also lets ExecuteUntil run later challenges without side 1's copy. If the switch
    // fails, the battle ends just as it does after a "no".
    if (world->online()->RunStartCpuMatch()) {
      s.m_battle_mode = 3;
      return;
    }
    ui->ShowMessage(6175, 1);
  }
  s.m_state_flags |= kStateFlagEndLoop;
  s.m_end_state = static_cast<int32_t>(outcome);
}

}  // namespace

// Applies one command to the current world. A unit may be gone by the time a delayed command runs,
// so units are looked up here and missing ones skipped; unknown types do nothing.
void ExecuteBattleCommand(const BtlCommand& c) {
  BattleWorld* world = CurrentWorld();
  BattleState& s = world->state();
  CUnitManager& units = world->units();
  switch (c.m_type) {
    case kBtlCmdMove:
      ExecMove(c, false);
      break;
    case kBtlCmdMoveAi:
      ExecMove(c, true);
      break;
    case kBtlCmdAddWaypoint:
      ForEachUnitOfMask(static_cast<uint32_t>(c.m_param[0]), [&](CUnitFormation* u) {
        // A full route, or a broken or departed unit, refuses the point. Otherwise the new segment
        // starts where the last one ends, or at the leader if it is the first.
        if ((u->m_flags & (kUnitBroken | kUnitOut)) != 0 || u->m_waypoints.m_count >= kMaxWaypoints) return;
        const FieldPos point{c.m_param[1], c.m_param[2]};
        const FieldPos from = u->m_waypoints.Last() != nullptr ? u->m_waypoints.Last()->m_to : u->LeaderPos();
        u->m_waypoints.AppendSegment(from, point);
      });
      break;
    case kBtlCmdStop:
      ForEachUnitOfMask(static_cast<uint32_t>(c.m_param[0]), [](CUnitFormation* u) {
        u->m_waypoints.Clear();
        ClearUnitWaypointMarkers(u);
      });
      break;
    case kBtlCmdAttack:
      ExecAttack(c, false);
      break;
    case kBtlCmdAttackAi:
      ExecAttack(c, true);
      break;
    case kBtlCmdLink: {
      CUnitFormation* u = units.GetUnit(c.m_param[0]);
      if (u == nullptr) break;
      const int side = u->GetSide();
      uint32_t links = 0;
      // Keeps only existing units of the same side, without the unit itself. For slot 18, a mask
      // of 0x000D0003 loses bits 0, 1 and 18, leaving 0x00090000 if slots 16 and 19 are filled.
      // The partners' own masks are not touched.
      for (int k = side * 16; k < side * 16 + 16; ++k)
        if (k != u->m_slot && (static_cast<uint32_t>(c.m_param[1]) >> k & 1u) != 0 && units.GetUnit(k) != nullptr)
          links |= 1u << k;
      u->m_link_mask = links;
      break;
    }
    case kBtlCmdGroup:
      units.DistributeReserveSoldiers(static_cast<uint32_t>(c.m_param[0]));
      break;
    case kBtlCmdTactic:
      world->directions().Request(2, s.m_battle_mode != 0 ? 1 : 0, c.m_param[0], 0, 0);
      break;
    case kBtlCmdSecretPlan: {
      const int side = c.m_param[0];
      if (side < 0 || side > 1) break;
      s.m_plans[side].m_plan = c.m_param[1];
      world->directions().Request(1, 0, side, c.m_param[1], 0);
      break;
    }
    case kBtlCmdDuelChallenge: {
      CUnitFormation* a = units.GetUnit(c.m_param[0]);
      CUnitFormation* b = units.GetUnit(c.m_param[1]);
      if (a == nullptr || b == nullptr || a->GetSide() == b->GetSide()) break;
      // The two units by side.
      if (a->GetSide() != 0) std::swap(a, b);
      // With the pair sorted by side, both machines hand it to the duel in the same order. If the
      // wait fails, the challenge is dropped.
      if (IsOnlineBattle(s) && !WaitForDuelPeer(world)) break;
      SetDuelLock(0);
      if (world->duel()->CheckDuelChallenge(a, b, 0) == 0) break;
      RunChallengedDuel(a, b);
      break;
    }
    case kBtlCmdDuelResult: {
      CUnitFormation* w = units.GetUnit(c.m_param[0]);
      CUnitFormation* l = units.GetUnit(c.m_param[1]);
      if (c.m_param[2] == 0 || w == nullptr || l == nullptr) break;
      // Winner and loser get the same record, except that `spare` becomes 1 in the loser's copy
      // when the defeat kind is 128.
      const UnitDuelResult r{c.m_param[0], c.m_param[1], c.m_param[2], 0};
      w->m_duel = r;
      l->m_duel = r;
      l->m_duel.spare = GetDefeatKind() == 128 ? 1 : 0;
      break;
    }
    case kBtlCmdGeneralRetreat:
      // Online this command does nothing; giving up there goes through kBtlCmdForfeit.
      if (IsOnlineBattle(s) || c.m_param[0] == -1) break;
      ExecGeneralRetreat(c);
      break;
    case kBtlCmdForfeit:
      ExecForfeit(c);
      break;
    case kBtlCmdDelegation:
      // Checked again because the values index m_delegation directly and a record need not have
      // come through IssueDelegationCommand.
      if (ValidDelegation(c.m_param[0], c.m_param[1], c.m_param[2]))
        s.m_delegation[c.m_param[0]][c.m_param[1]] = c.m_param[2];
      break;
    default:
      break;
  }
}

}  // namespace battle
