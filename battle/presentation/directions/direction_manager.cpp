/*
 * Plays battle directions one after another, splitting each into battle work at the start, a shown
 * phase and battle work at the end. Requests join queue_; Tick moves the head into current_,
 * StartRequest runs StartBattleState and then tells the presentation, and UpdatePlaying waits
 * until the shown phase is over. The closing work goes through EndOnce, which runs End at most
 * once per played direction, before Finish frees the slot for the next. StartBattleState decides
 * active_, and CanEnd lets a secret plan or tactic take effect only if it is set. PlayNow runs the
 * same two halves outside the queue.
 */
#include "battle/presentation/directions/direction_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "battle/digest.h"
#include "battle/scene_state.h"
#include "battle/tallies.h"
#include "battle/units/secret_plans.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "foundation/err_log.h"

namespace battle {

namespace {

inline constexpr uint64_t kStateOpening = 0x1;
inline constexpr uint64_t kStateTacticShown = 0x20;
inline constexpr uint64_t kStateFinished = 0x8000;
// Once this many kinds are held, Finish stops recording them, while finished_ goes on counting.
inline constexpr std::size_t kFinishedKindsKept = 4096;

CUnitFormation* UnitOf(int32_t slot) { return CurrentWorld()->units().GetUnit(slot); }

// The fates of capture (10), death (9) and retreat (3).
uint32_t FateFlag(int32_t kind) { return kind == kDirCapture ? 0x80u : kind == kDirDeath ? 0x100u : 0x200u; }

}  // namespace

// The counters and finished_kinds_ are left alone, as they run across battles. current_ keeps the
// old request too, but GetPlayingDirectionKind gives -1 once playing_ is false.
void DirectionManager::Reset() {
  queue_.clear();
  playing_ = false;
  active_ = 0;
  ended_ = false;
  overflow_logged_ = false;
}

// Fills three of the eight values; the other five keep their default of 0.
void DirectionManager::Request(int32_t kind, int32_t silent, int32_t v1, int32_t v2, int32_t v3) {
  BtlDirectionRequest r;
  r.kind = kind;
  r.values[0] = v1;
  r.values[1] = v2;
  r.values[2] = v3;
  r.silent = silent;
  Enqueue(r);
}

void DirectionManager::Enqueue(const BtlDirectionRequest& r) {
  queue_.push_back(r);
  // The queue never drops a request: the effects of capture, death, rout,
  // tactics and plans happen only in a direction's End.
  if (queue_.size() > static_cast<std::size_t>(kDirectionRing) && !overflow_logged_) {
    // Latched until Reset, so a long queue writes one line per battle: the 31st waiting request
    // logs, the 32nd does not.
    overflow_logged_ = true;
    char line[64];
    std::snprintf(line, sizeof(line), "direction queue: %d waiting\n", static_cast<int>(queue_.size()));
    g_err_log.Write(line);
  }
}

void DirectionManager::RequestArrowDirection(const ArrowBlock& block) {
  BtlDirectionRequest r;
  r.kind = kDirArrow;
  // The block travels as the raw bytes of the eight 32-bit values. A field added to ArrowBlock
  // must keep the two sizes equal, or the copy would overrun or fall short.
  static_assert(sizeof(block) == sizeof(r.values));
  std::memcpy(r.values, &block, sizeof(block));
  Enqueue(r);
}

void DirectionManager::RequestArrowAt(FieldPos at, int32_t ms) {
  ArrowBlock b;
  // Field units become map units, so 5120 gives 5. screen_mask stays 0, which marks point 0 as a
  // field point, and x1 and y1 stay at -1, so there is no second arrow.
  b.x0 = at.x >> 10;
  b.y0 = at.y >> 10;
  b.loop = 1;
  b.duration_ms = ms;
  RequestArrowDirection(b);
}

void DirectionManager::RequestEndReasonDirection(int32_t reason) {
  Request(kDirEndReason, 0, reason, 0, 0);
  BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  if (s.m_tutorial != 0 && s.m_battle_mode != 1 && s.m_battle_mode != 2 && s.m_advice_on != 0)
    world->advice()->ShowAdviceSequence29();
}

namespace {

// Officer id, portrait number and side of a unit's officer; false without
// one.
bool OfficerValuesOfUnit(const CUnitFormation* unit, int32_t out[3]) {
  // On false, out is not written; the callers read their array only after a true result.
  if (unit == nullptr || unit->m_officer == nullptr) return false;
  out[0] = unit->m_officer->m_officer_id;
  out[1] = unit->m_officer->m_face_id;
  out[2] = unit->GetSide();
  return true;
}

// Same contract as OfficerValuesOfUnit, but the side has to come from the caller because there is
// no unit to ask.
bool OfficerValuesOfRecord(const CPerson* officer, int32_t side, int32_t out[3]) {
  if (officer == nullptr || officer->record() == nullptr) return false;
  out[0] = gamedata::person::Id::Get(officer->record());
  out[1] = gamedata::person::Face::Get(officer->record());
  out[2] = side;
  return true;
}

}  // namespace

void DirectionManager::RequestOpeningDirectionOfUnit(const CUnitFormation* unit) {
  if (int32_t v[3]; OfficerValuesOfUnit(unit, v)) RequestBattleDirection(kDirOpening, v[0], v[1], v[2]);
}

void DirectionManager::RequestWinDirectionOfUnit(const CUnitFormation* unit) {
  if (int32_t v[3]; OfficerValuesOfUnit(unit, v)) RequestBattleDirection(kDirWin, v[0], v[1], v[2]);
}

void DirectionManager::RequestOpeningDirectionOfOfficer(const CPerson* officer, int32_t side) {
  if (int32_t v[3]; OfficerValuesOfRecord(officer, side, v)) RequestBattleDirection(kDirOpening, v[0], v[1], v[2]);
}

void DirectionManager::RequestWinDirectionOfOfficer(const CPerson* officer, int32_t side) {
  if (int32_t v[3]; OfficerValuesOfRecord(officer, side, v)) RequestBattleDirection(kDirWin, v[0], v[1], v[2]);
}

// StartBattleState, CanEnd and End work on active_ and current_, so the playing direction's values
// are set aside and put back afterwards. active_ must be cleared first, because a refused plan or
// tactic can leave StartBattleState without writing it. ended_count_ rises if End runs, but
// finished_ does not.
void DirectionManager::PlayNow(int32_t kind, int32_t v1, int32_t v2) {
  const BtlDirectionRequest saved = current_;
  const int32_t saved_active = active_;
  const bool saved_ended = ended_;
  BtlDirectionRequest r;
  r.kind = kind;
  r.values[0] = v1;
  r.values[1] = v2;
  current_ = r;
  active_ = 0;
  StartBattleState(r);
  if (CanEnd() != 0) End();
  current_ = saved;
  active_ = saved_active;
  ended_ = saved_ended;
}

// Loops so that directions which finish at once, such as silent ones, all run within one step. It
// stops when the queue is empty or a direction still needs time; each direction reached gets the
// same elapsed_ms.
void DirectionManager::Tick(int32_t elapsed_ms) {
  while (true) {
    if (!playing_) {
      if (queue_.empty()) return;
      BtlDirectionRequest& head = queue_.front();
      if (head.kind == kDirResumption && queue_.size() != 1) {
        // A resumption with others waiting behind it becomes a plain wait. With kinds 20 and 16
        // queued, the 20 turns into kind 21 with 500 as its first value and the 16 follows; a 20
        // alone in the queue stays as it is.
        head = BtlDirectionRequest{};
        head.kind = kDirWait;
        head.values[0] = 500;
      }
      // Copied before the pop, since head refers to the element that pop_front destroys.
      const BtlDirectionRequest r = head;
      queue_.pop_front();
      StartRequest(r);
    }
    if (!playing_) return;
    UpdatePlaying(elapsed_ms);
    if (playing_) return;
  }
}

void DirectionManager::StartRequest(const BtlDirectionRequest& r) {
  current_ = r;
  playing_ = true;
  // Several paths through StartBattleState never write active_, and a 1 left by the previous
  // direction would let a refused plan or tactic apply its End.
  active_ = 0;
  ended_ = false;
  // The battle's part first: the shown Start reads what it decided (the
  // plan's and the tactic's active flag, the tactic's targets).
  StartBattleState(r);
  BattleWorld* world = CurrentWorld();
  world->presentation()->DirectionStarted(r.kind, r.values, r.silent != 0 || world->state().m_silent != 0 ? 1 : 0);
}

void DirectionManager::StartBattleState(const BtlDirectionRequest& r) {
  BattleState& st = CurrentWorld()->state();
  switch (r.kind) {
    case kDirOpening:
      st.m_state_flags |= kStateOpening;
      break;
    case kDirSecretPlan: {
      const int side = r.values[0];
      // Leaving here keeps active_ at 0, so End is not run for a bad side. End relies on that: it
      // indexes m_plans with the same value unchecked.
      if (side < 0 || side > 1) break;
      const SecretPlanSlot& p = st.m_plans[side];
      const int32_t id = r.values[1];
      const CHisaku* record = id >= 0 ? GetHisaku(id) : nullptr;
      // The plan takes effect only if this side has not used one yet, the other side's active plan
      // is not 10, and the id names a valid record. 1 - side is the other side.
      active_ = p.m_plan_used == 0 && id != -1 && st.m_plans[1 - side].m_plan_active != 10 && record != nullptr &&
                        record->IsValid()
                    ? 1
                    : 0;
      break;
    }
    case kDirTactic: {
      CUnitFormation* u = UnitOf(r.values[0]);
      if (u == nullptr) break;
      const CTactics* t = GetTactics(u->GetTacticId());
      if (t == nullptr || !t->IsValid()) break;
      // The targets are gathered before the tactic is judged, and End later walks the unit's
      // kTacticTargets list. A battle already marked finished refuses the tactic.
      u->CollectTacticTargets();
      active_ = u->CanUseTactic() != 0 && (st.m_state_flags & kStateFinished) == 0 ? 1 : 0;
      break;
    }
    case kDirWin:
      // The result flag is set at the start, while kStateFinished waits for End, so the outcome is
      // known during the cut-in but the battle is not yet marked finished.
      st.m_state_flags |= kStateFlagWon;
      break;
    case kDirLose:
      st.m_state_flags |= kStateFlagLost;
      break;
    case kDirDraw:
      st.m_state_flags |= 0x4000;
      break;
    default:
      break;
  }
}

int DirectionManager::CanEnd() const {
  return current_.kind == kDirSecretPlan || current_.kind == kDirTactic ? active_ : 1;
}

void DirectionManager::EndOnce() {
  if (!playing_ || ended_) return;
  // Set before End, so a nested call does nothing, and set even when CanEnd refuses, so a refused
  // direction is not tried again.
  ended_ = true;
  if (CanEnd() != 0) End();
}

void DirectionManager::UpdatePlaying(int32_t elapsed_ms) {
  BattleWorld* world = CurrentWorld();
  BattleHooks* scene = world->presentation();
  if (world->state().m_silent != 0) {
    // Skipping to the end: applied, nothing shown or sounded.
    EndOnce();
    Finish(false);
    return;
  }
  if (current_.silent != 0) {
    // Unshown: the voices, sounds and effects that stand for it, then End.
    if (CanEnd() != 0) scene->SkipDirection(current_);
    EndOnce();
    Finish(true);
    return;
  }
  // Nonzero means the shown phase is still running, so the direction stays current until a later
  // Tick.
  if (scene->UpdateDirection(elapsed_ms) != 0) return;
  // A kind that ended at its final phase is left alone by the latch.
  EndOnce();
  Finish(true);
}

void DirectionManager::Finish(bool scene_shown) {
  // Cleared before the hook and the unit update, so code called from them already sees no
  // direction playing.
  playing_ = false;
  ++finished_;
  if (finished_kinds_.size() < kFinishedKindsKept) finished_kinds_.push_back(current_.kind);
  BattleWorld* world = CurrentWorld();
  world->presentation()->DirectionFinished(scene_shown ? 1 : 0);
  world->units().UpdateUnitsNoAi();
  // The real time the direction took is not caught up afterwards.
  ResetClock();
}

void DirectionManager::End() {
  ++ended_count_;
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  const BtlDirectionRequest& r = current_;
  switch (r.kind) {
    case kDirOpening:
      st.m_state_flags &= ~kStateOpening;
      break;
    case kDirSecretPlan: {
      const int side = r.values[0];
      // The record is looked up again from the request, as StartBattleState keeps nothing but
      // active_.
      const CHisaku* record = GetHisaku(r.values[1]);
      if (record == nullptr || record->record() == nullptr) break;
      const int32_t base = gamedata::Bits<88, 9, 28, true>::Get(record->record());
      int32_t value = base;
      // Only a plan that helps grows with the wits of the side's officers
      // who have the planning skill; a harmful or empty one stays as it is.
      if (base > 0) {
        int64_t wits = 0;
        for (int32_t slot = 0; slot < kUnitSlots; ++slot) {
          const CUnitFormation* u = world->units().GetUnit(slot);
          if (u != nullptr && u->GetSide() == side && u->HasSkill(18)) wits += u->GetIntelligence();
        }
        // Multiplying before dividing keeps the fraction, in 64 bits so the product does not
        // overflow. With base 50, wits 300 and parameter 182 at 6000, the result is 50 + 300000 /
        // 6000 = 100. A parameter of 0 or less counts as 1, and the sum is capped at INT32_MAX.
        const int64_t grown = base + wits * 1000 / std::max(1, GetAdjustParamValue(182));
        value = static_cast<int32_t>(std::min<int64_t>(grown, INT32_MAX));
      }
      st.m_plans[side].m_plan = r.values[1];
      ApplySecretPlan(value, side);
      break;
    }
    case kDirTactic: {
      CUnitFormation* u = UnitOf(r.values[0]);
      const CTactics* t = u != nullptr ? GetTactics(u->GetTacticId()) : nullptr;
      // The tactic is read from the unit again at this point, so the checks made at the start are
      // repeated.
      if (u == nullptr || t == nullptr || !t->IsValid()) break;
      // Tactic 28 itself is exempt, so using it does not strip the unit's effects of that kind.
      if (TacticId(t) != 28) u->RemoveKind28Effects();
      for (KeyedListNode* n = u->m_contacts[kTacticTargets].m_head.m_next; n != nullptr; n = n->m_next)
        static_cast<CUnitFormation*>(n->m_ptr)->AddTacticEffect(u, t);
      // The cost is the low nine bits of the word at offset 80, so 0 to 511. The commander pays it
      // once, however many targets there were, and a unit with flag 0x20 then earns some gauge
      // back.
      SpendTacticGauge(&st, u->m_commander, static_cast<int32_t>(gamedata::LoadLe32(t->record() + 80) & 0x1FF));
      if ((u->m_flags & 0x20u) != 0) AddTacticGauge(&st, u->m_commander, GetAdjustParamValue(143));
      st.m_state_flags &= ~kStateTacticShown;
      if (BattleTallies* tallies = world->tallies(); tallies != nullptr) ++tallies->units[u->m_slot].tactics_used;
      break;
    }
    case kDirRetreat:
    case kDirDeath:
    case kDirCapture: {
      CUnitFormation* u = UnitOf(r.values[0]);
      if (u == nullptr) break;
      const CKeyedList* same = world->units().GetCommanderList(u->m_commander);
      for (KeyedListNode* n = same != nullptr ? same->m_head.m_next : nullptr; n != nullptr; n = n->m_next) {
        auto* v = static_cast<CUnitFormation*>(n->m_ptr);
        // The commander's other units become confused, except those already withdrawing.
        if (v == u || IsUnitWithdrawing(v)) continue;
        // Only the picture depends on the viewing side; the confusion below applies to units of
        // either side, so both machines of an online battle keep the same state.
        if (world->units().IsUnitOnViewingSide(v->m_slot) != 0)
          world->presentation()->PlayEffect(v, 6, v->LeaderPos(), -2, -1);
        v->m_flags |= kUnitConfused;
        v->m_confusion_ms = GetAdjustParamValue(164);
      }
      u->BeginWithdrawal(0);
      u->m_flags |= FateFlag(r.kind);
      world->units().CountFate(r.kind);
      break;
    }
    case kDirRout: {
      CUnitFormation* u = UnitOf(r.values[0]);
      // Other unit types neither rout nor count towards the fates.
      if (u != nullptr && (u->m_unit_type == 3 || u->m_unit_type == 4)) {
        u->Rout();
        world->units().CountFate(r.kind);
      }
      break;
    }
    case kDirWin:
    case kDirLose:
    case kDirDraw:
      st.m_state_flags |= kStateFinished;
      break;
    default:
      break;
  }
}

void DirectionManager::WriteState(StateWriter& w) const {
  // The section set here holds until the next SetSection, so each detour into kLocal below must
  // switch back before a simulated value is written.
  w.SetSection(StateSection::kSim);
  w.I32("directions", -1, "pending", pending());
  // Which of win or lose, and for whom, follows this machine's army
  // colours: the two machines of an online battle show the same end each
  // from its own side, and each for as long as its own cut-in runs (the
  // battle has ended under it). The sim section has no end cut-in playing;
  // the machine's own is local.
  const int32_t playing = GetPlayingDirectionKind();
  const bool own_view_playing = playing == kDirWin || playing == kDirLose;
  w.I32("directions", -1, "playing", own_view_playing ? -1 : playing);
  if (own_view_playing) {
    w.SetSection(StateSection::kLocal);
    w.I32("directions", -1, "view_playing", playing);
    w.SetSection(StateSection::kSim);
  }
  int32_t i = 0;
  for (const BtlDirectionRequest& r : queue_) {
    // The sim section has "an end with a winner".
    const bool own_view = r.kind == kDirWin || r.kind == kDirLose;
    w.I32("directions.queue", i, "kind", own_view ? kDirWin : r.kind);
    if (own_view) {
      w.SetSection(StateSection::kLocal);
      w.I32("directions.queue", i, "view_kind", r.kind);
    }
    // A forfeit's end reason is this machine's view too: 5 where the side
    // that gave up is played here, 6 on the other machine. The sim section
    // has "a forfeit" (5).
    const bool own_forfeit = r.kind == kDirEndReason && (r.values[0] == 5 || r.values[0] == 6);
    int k = 0;
    // Only the first value is replaced: a forfeit queued with 6, 0, 0 is written as 5, 0, 0, and
    // the 6 goes to the local section as view_reason.
    for (int32_t v : r.values) w.I32("directions.queue", i, "value", k++ == 0 && own_forfeit ? 5 : v);
    if (own_forfeit) {
      w.SetSection(StateSection::kLocal);
      w.I32("directions.queue", i, "view_reason", r.values[0]);
    }
    w.SetSection(StateSection::kSim);
    w.I32("directions.queue", i, "silent", r.silent);
    ++i;
  }
}

}  // namespace battle
