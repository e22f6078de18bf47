// The shown half of the direction sequencer: one object per kind, held by
// value, the kind table and the playing direction. The scene owns one
// stage, opens it with the battle and forwards the sequencer's calls to it.
#pragma once

#include <array>
#include <cstdint>

#include "battle/presentation/steps/cut_in_steps.h"
#include "battle/presentation/steps/direction_base.h"
#include "battle/presentation/steps/end_steps.h"
#include "battle/presentation/steps/message_steps.h"
#include "battle/presentation/steps/movie_steps.h"
#include "battle/presentation/steps/small_steps.h"
#include "battle/presentation/steps/tactic_step.h"

namespace battle {

class DirectionStage {
 public:
  // Builds the directions and the kind table (the playing direction none).
  DirectionStage();
  DirectionStage(const DirectionStage&) = delete;
  DirectionStage& operator=(const DirectionStage&) = delete;

  // At the battle's open: each kind opened, kind 0 first. Always 1.
  int Open(DirectionScene* scene);
  // At the battle's close: kind 21 down to 0.
  void Close();

  // The sequencer's calls (through the presentation slot).
  void Start(int32_t kind, const int32_t* values, int silent);
  void Skip();
  int Update(int32_t elapsed_ms);
  void Finished(int shown);

  CBtlDirectionBase* playing() const { return playing_; }
  CBtlDirectionBase* direction(int32_t kind) const;

 private:
  std::array<CBtlDirectionBase*, kDirectionKinds> table_{};
  CBtlDirectionBase* playing_ = nullptr;
  DirectionScene* scene_ = nullptr;

  CBtlDirectionOpening opening_;
  CBtlDirectionSenpou tactic_;
  CBtlDirectionTettai retreat_;
  CBtlDirectionKaisou rout_;
  CBtlDirectionWin win_;
  CBtlDirectionClosing lose_;
  CBtlDirectionClosing draw_;
  CBtlDirectionEndReason end_reason_;
  CBtlDirectionDeath death_;
  CBtlDirectionArrest capture_;
  CBtlDirectionEffect effect_;
  CBtlDirectionEffectArrow arrow_;
  CBtlDirectionMsg message_;
  CBtlDirectionMsgAdvice advice_;
  CBtlDirectionHisaku plan_;
  CBtlDirectionGateBroken gate_;
  CBtlDirectionCameraMove camera_move_;
  CBtlDirectionCameraZoom camera_zoom_;
  CBtlDirection2DSE sound_;
  CBtlDirectionImage image_;
  CBtlDirectionResumption resumption_;
  CBtlDirectionWait wait_;
};

}  // namespace battle
