#include "battle/presentation/directions/direction_manager.h"

#include <cstdio>

#include "battle/digest.h"
#include "battle/tallies.h"
#include "battle/units/secret_plans.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/record_fields.h"
#include "foundation/err_log.h"

namespace battle {

namespace {

inline constexpr uint64_t kStateOpening = 0x1;
inline constexpr uint64_t kStateTacticShown = 0x20;
inline constexpr uint64_t kStateFinished = 0x8000;
inline constexpr std::size_t kFinishedKindsKept = 4096;

CUnitFormation* UnitOf(int32_t slot) { return CurrentWorld()->units().GetUnit(slot); }

// The fates of capture (10), death (9) and retreat (3).
uint32_t FateFlag(int32_t kind) { return kind == kDirCapture ? 0x80u : kind == kDirDeath ? 0x100u : 0x200u; }

}  // namespace

void DirectionManager::Reset() {
  queue_.clear();
  playing_ = false;
  active_ = 0;
  overflow_logged_ = false;
}

void DirectionManager::Request(int32_t kind, int32_t silent, int32_t v1, int32_t v2, int32_t v3) {
  BtlDirectionRequest r;
  r.kind = kind;
  r.values[0] = v1;
  r.values[1] = v2;
  r.values[2] = v3;
  r.silent = silent;
  queue_.push_back(r);
  // The queue never drops a request: the effects of capture, death, rout,
  // tactics and plans happen only in a direction's End.
  if (queue_.size() > static_cast<std::size_t>(kDirectionRing) && !overflow_logged_) {
    overflow_logged_ = true;
    char line[64];
    std::snprintf(line, sizeof(line), "direction queue: %d waiting\n", static_cast<int>(queue_.size()));
    g_err_log.Write(line);
  }
}

void DirectionManager::RequestArrowDirection(const int32_t block[8]) {
  BtlDirectionRequest r;
  r.kind = kDirArrow;
  for (int i = 0; i < 8; ++i) r.values[i] = block[i];
  queue_.push_back(r);
}

void DirectionManager::RequestArrowAt(FieldPos at, int32_t ms) {
  const int32_t block[8] = {at.x >> 10, at.y >> 10, ms, 0, 0, 0, 0, 0};
  RequestArrowDirection(block);
}

void DirectionManager::Tick(int32_t) {
  while (true) {
    if (!playing_) {
      if (queue_.empty()) return;
      BtlDirectionRequest& head = queue_.front();
      if (head.kind == kDirResumption && queue_.size() != 1) {
        head = BtlDirectionRequest{};
        head.kind = kDirWait;
        head.values[0] = 500;
      }
      const BtlDirectionRequest r = head;
      queue_.pop_front();
      StartRequest(r);
    }
    if (!playing_) return;
    UpdatePlaying();
    if (playing_) return;
  }
}

void DirectionManager::StartRequest(const BtlDirectionRequest& r) {
  current_ = r;
  playing_ = true;
  active_ = 0;
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  world->presentation()->DirectionStarted(r.kind, r.values, r.silent != 0 || st.m_silent != 0 ? 1 : 0);
  switch (r.kind) {
    case kDirSecretPlan: {
      const int side = r.values[0];
      if (side < 0 || side > 1) break;
      const SecretPlanSlot& p = st.m_plans[side];
      const int32_t id = r.values[1];
      const CHisaku* record = id >= 0 ? GetHisaku(id) : nullptr;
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
      u->CollectTacticTargets();
      active_ = u->CanUseTactic() != 0 && (st.m_state_flags & kStateFinished) == 0 ? 1 : 0;
      break;
    }
    case kDirWin:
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

void DirectionManager::UpdatePlaying() {
  // Silent scene, silent request or shown: until the shown phases come, all
  // three apply End (when it may end) and finish in this call.
  if (CanEnd() != 0) End();
  playing_ = false;
  ++finished_;
  if (finished_kinds_.size() < kFinishedKindsKept) finished_kinds_.push_back(current_.kind);
  BattleWorld* world = CurrentWorld();
  world->units().UpdateUnitsNoAi();
  // ResetClock: the headless driver keeps no real-time clock.
}

void DirectionManager::End() {
  BattleWorld* world = CurrentWorld();
  BattleState& st = world->state();
  const BtlDirectionRequest& r = current_;
  switch (r.kind) {
    case kDirOpening:
      st.m_state_flags &= ~kStateOpening;
      break;
    case kDirSecretPlan: {
      const int side = r.values[0];
      const CHisaku* record = GetHisaku(r.values[1]);
      if (record == nullptr || record->record() == nullptr) break;
      int32_t value = gamedata::Bits<88, 9, 28, true>::Get(record->record());
      const CKeyedList* main = world->units().GetCommanderList(side * 10);
      if (main != nullptr && main->m_head.m_next != nullptr) {
        auto* commander = static_cast<CUnitFormation*>(main->m_head.m_next->m_ptr);
        if (commander->HasSkill(18))
          value += commander->GetIntelligence() * 1000 / std::max(1, GetAdjustParamValue(182));
      }
      st.m_plans[side].m_plan = r.values[1];
      ApplySecretPlan(value, side);
      break;
    }
    case kDirTactic: {
      CUnitFormation* u = UnitOf(r.values[0]);
      const CTactics* t = u != nullptr ? GetTactics(u->GetTacticId()) : nullptr;
      if (u == nullptr || t == nullptr || !t->IsValid()) break;
      if (TacticId(t) != 28) u->RemoveKind28Effects();
      for (KeyedListNode* n = u->m_contacts[kTacticTargets].m_head.m_next; n != nullptr; n = n->m_next)
        static_cast<CUnitFormation*>(n->m_ptr)->AddTacticEffect(u, t);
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
        if (v == u || IsUnitWithdrawing(v)) continue;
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
  w.SetSection(StateSection::kSim);
  w.I32("directions", -1, "pending", pending());
  w.I32("directions", -1, "playing", GetPlayingDirectionKind());
  int32_t i = 0;
  for (const BtlDirectionRequest& r : queue_) {
    // Which of win or lose, and for whom, follows this machine's army
    // colours: the two machines of an online battle show the same end each
    // from its own side. The sim section has "an end with a winner".
    const bool own_view = r.kind == kDirWin || r.kind == kDirLose;
    w.I32("directions.queue", i, "kind", own_view ? kDirWin : r.kind);
    if (own_view) {
      w.SetSection(StateSection::kLocal);
      w.I32("directions.queue", i, "view_kind", r.kind);
    }
    for (int32_t v : r.values) w.I32("directions.queue", i, "value", v);
    w.SetSection(StateSection::kSim);
    w.I32("directions.queue", i, "silent", r.silent);
    ++i;
  }
}

}  // namespace battle
