// Kind 2: an officer's tactic goes off. The engine requests it unshown:
// the voice, the effects on the targets (when one was on screen at the
// start), the tactic applied by the sequencer's End, and the banner.
#pragma once

#include "battle/presentation/steps/direction_base.h"

class CTactics;

namespace battle {

class CBtlDirectionSenpou final : public CBtlDirectionBase {
 public:
  struct Category {
    int32_t effect;
    int32_t sound;
  };
  static constexpr Category kCategories[10] = {{1, 158},  {1, 159},  {1, 160}, {3, 161}, {3, 162},
                                               {28, 163}, {29, 164}, {1, 165}, {3, 166}, {30, 167}};
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;
  int CanEnd() override { return active_; }
  void End() override;
  void Skip() override;

  int32_t targets_seen() const { return targets_seen_; }

 private:
  void PlayTargetEffects();
  CUnitFormation* unit_ = nullptr;
  const CTactics* tactic_ = nullptr;
  int32_t targets_seen_ = 1;
  int32_t active_ = 0;
};

}  // namespace battle
