// The secret-plan (kind 1) and gate (kind 11) directions: a full-screen
// movie through the movie slot, run modally inside the direction's update.
// Without a movie the phases still run (camera lock, sound, music section)
// and the plan is still applied in End.
#pragma once

#include "battle/presentation/movies/battle_movies.h"
#include "battle/presentation/steps/direction_base.h"

namespace battle {

class CBtlDirectionHisaku final : public CBtlDirectionBase {
 public:
  static constexpr int32_t kSound = 112;
  int Open(DirectionScene* scene) override;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;
  int CanEnd() override { return active_; }

 private:
  int32_t plan_ = -1;
  int32_t commander_ = -1;
  int32_t side_ = 0;
  char name_[20] = {};
  int32_t active_ = 0;
};

class CBtlDirectionGateBroken final : public CBtlDirectionBase {
 public:
  int Open(DirectionScene* scene) override;
  void Start(const BtlDirectionRequest& r, int silent) override;
  int Update(uint32_t elapsed_ms) override;

 private:
  int32_t side_ = 0;
};

// What the movie window reads of the current world's battle.
MovieBattle CurrentMovieBattle();

}  // namespace battle
