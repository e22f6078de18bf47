/*
 * Plays one tactic's presentation without a cut-in. Start takes the unit from the request, looks
 * up its tactic and records whether any target is on screen. The first Update passes straight to
 * Skip, which plays the voice and target effects, calls End and then shows the banner. The unit
 * and tactic found by Start carry the step, so Start must come first.
 */
#include "battle/presentation/steps/tactic_step.h"

#include <algorithm>

#include "battle/presentation/banners/senpou_banners.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"

namespace battle {

namespace {

// The tactic's category (bits 8..12 of the word at byte 136); -1 outside
// the table.
int32_t CategoryOf(const CTactics* t) {
  // The shift binds tighter than the mask: 0xA500 gives 0xA5, then 5. Values 10 to 31 have no row
  // in kCategories.
  const int32_t c = static_cast<int32_t>(gamedata::LoadLe32(t->record() + 136) >> 8 & 0x1F);
  return c < 10 ? c : -1;
}

}  // namespace

void CBtlDirectionSenpou::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  BattleWorld* world = CurrentWorld();
  unit_ = world != nullptr ? world->units().GetUnit(r.values[0]) : nullptr;
  tactic_ = nullptr;
  active_ = 0;
  // 1 also stands for "nothing to show"; a single target inside the screen turns it to 0, and Skip
  // plays the effects just for 0.
  targets_seen_ = 1;
  if (unit_ == nullptr) return;
  const CTactics* t = GetTactics(unit_->GetTacticId());
  if (t == nullptr || t->record() == nullptr || !t->IsValid()) return;
  tactic_ = t;
  // The battle's half collected the targets and decided whether it applies.
  active_ = world->directions().PlayingCanEnd();
  const IntSize screen = scene_->ScreenSize();
  for (KeyedListNode* n = unit_->m_contacts[kTacticTargets].m_head.m_next; n != nullptr; n = n->m_next) {
    int32_t depth = 0;
    const MeshPoint p = scene_->FieldToScreenWithHeight(static_cast<CUnitFormation*>(n->m_ptr)->LeaderPos(), &depth);
    if (p.x >= 1 && p.x <= screen.w - 2 && p.y >= 1 && p.y <= screen.h - 2) targets_seen_ = 0;
  }
}

void CBtlDirectionSenpou::PlayTargetEffects() {
  targets_seen_ = 1;
  const KeyedListNode* first = unit_->m_contacts[kTacticTargets].m_head.m_next;
  const int32_t category = CategoryOf(tactic_);
  if (first == nullptr || category < 0) return;
  const BattleWorld* world = CurrentWorld();
  for (const KeyedListNode* n = first; n != nullptr; n = n->m_next) {
    const auto* target = static_cast<const CUnitFormation*>(n->m_ptr);
    // Targets of the other side get no effect, yet the sound below plays once regardless.
    if (world->units().IsUnitOnViewingSide(target->m_slot) == 0) continue;
    int32_t depth = 0;
    const MeshPoint p = scene_->FieldToScreenWithHeight(target->LeaderPos(), &depth);
    scene_->PlayEffect(kCategories[category].effect, {p.x, p.y}, std::max(0, depth - 2), 0, 4096);
  }
  scene_->PlaySeAtLeader(unit_, kCategories[category].sound);
}

void CBtlDirectionSenpou::End() {
  // The refill's effect at the unit, when the tactic is applied now.
  if (active_ != 0 && unit_ != nullptr && tactic_ != nullptr && (unit_->m_flags & 0x20u) != 0 && latch_ == 0)
    scene_->PlayUnitEffect(unit_);
  // Set after the test above, so a repeated End does not replay the refill effect.
  latch_ = 1;
  CBtlDirectionBase::End();
}

void CBtlDirectionSenpou::Skip() {
  // Without an applicable tactic the step still has to end, but with no voice, effects or banner.
  if (active_ == 0 || unit_ == nullptr || tactic_ == nullptr) {
    End();
    return;
  }
  scene_->PlayTacticVoice(unit_);
  if (targets_seen_ == 0) {
    scene_->KeepPanelVisible(unit_);
    PlayTargetEffects();
  }
  End();
  ShowTacticBanner(scene_->Banners(), unit_->m_slot);
}

int CBtlDirectionSenpou::Update(uint32_t elapsed_ms) {
  // The battle shows no cut-in for a tactic: shown, it plays as unshown.
  CBtlDirectionBase::Update(elapsed_ms);
  Skip();
  return 0;
}

}  // namespace battle
