/*
 * Runs the full-screen movies for a secret plan and a broken gate. Start stores the request and
 * sets phase 1; Update locks the camera, runs the movie through GetBattleMovies and moves to phase
 * 20. A later update unlocks the camera, calls End and restores the HUD. CurrentMovieBattle
 * gathers the battle's data for both movies.
 */
#include "battle/presentation/steps/movie_steps.h"

#include <cstring>
#include <string>

#include "battle/presentation/camera/battle_camera.h"
#include "battle/presentation/scene/display_helpers.h"
#include "battle/scene_state.h"
#include "battle/setup.h"
#include "battle/state.h"
#include "battle/world.h"

namespace battle {

namespace {

int32_t NotOnline(const BattleState& s) { return IsOnlineMode(s.m_battle_mode) ? 0 : 1; }

}  // namespace

MovieBattle CurrentMovieBattle() {
  MovieBattle m;
  const BattleWorld* world = CurrentWorld();
  // Without a world the caller gets the default values, with no clear_wait_start set here.
  if (world == nullptr) return m;
  const BattleState& s = world->state();
  m.battle_mode = s.m_battle_mode;
  m.side_mask = s.m_local_sides & 3u;
  m.side_value = GetPlayerSide(s);
  m.clear_wait_start = [] { ClearLockstepWaitStart(); };
  return m;
}

int CBtlDirectionHisaku::Open(DirectionScene* scene) {
  std::memset(name_, 0, sizeof(name_));
  return CBtlDirectionBase::Open(scene);
}

void CBtlDirectionHisaku::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  side_ = r.values[0];
  plan_ = r.values[1];
  const BattleWorld* world = CurrentWorld();
  commander_ = world != nullptr && world->setup != nullptr && (side_ == 0 || side_ == 1)
                   ? world->setup->m_commander_officer[side_]
                   : -1;
  phase_ = 1;
  // The battle's side decided whether the plan applies.
  active_ = world != nullptr ? world->directions().PlayingCanEnd() : 0;
}

int CBtlDirectionHisaku::Update(uint32_t elapsed_ms) {
  // A plan that does not apply returns before anything else, so there is no camera lock, movie,
  // End or HUD change. Start also leaves active_ at 0 without a world, which is why the world is
  // used unchecked below.
  if (active_ == 0) return 0;
  CBtlDirectionBase::Update(elapsed_ms);
  const BattleWorld* world = CurrentWorld();
  const BattleState& s = world->state();
  switch (phase_) {
    case 1:
      scene_->Camera().SetLocked(true);
      scene_->PlayBattleSe(kSound);
      scene_->SetBgmSection(side_ != GetPlayerSide(s) ? 7 : 9);
      // The movie blocks inside its update, so it waits for the next one. The camera lock, sound
      // and music section are thus set before it begins.
      phase_ = 9;
      return 1;
    case 9: {
      // The HUD hides here and comes back after the movie (battle HUD).
      const std::string player = world->setup != nullptr ? GetSetupPlayerName(*world->setup, side_ * 10) : "";
      // The name comes from the side's first commander slot, side_ * 10, so side 1 reads slot 10.
      // It is shortened to fit the 20 bytes of name_.
      FormatShortenedName(player.c_str(), name_, sizeof(name_), "%s");
      GetBattleMovies()->RunPlanMovie(plan_, name_, 0, NotOnline(s), 1, CurrentMovieBattle());
      phase_ = 20;
      return 1;
    }
    default:
      scene_->Camera().SetLocked(false);
      End();
      RestoreHud();
      return 0;
  }
}

int CBtlDirectionGateBroken::Open(DirectionScene* scene) {
  side_ = 0;
  return CBtlDirectionBase::Open(scene);
}

void CBtlDirectionGateBroken::Start(const BtlDirectionRequest& r, int silent) {
  CBtlDirectionBase::Start(r, silent);
  phase_ = 1;
  side_ = r.values[0];
}

int CBtlDirectionGateBroken::Update(uint32_t elapsed_ms) {
  CBtlDirectionBase::Update(elapsed_ms);
  if (phase_ == 1) {
    scene_->Camera().SetLocked(true);
    const BattleState& s = CurrentWorld()->state();
    // The first argument is 1 when the side in the request is the player's own, otherwise 0.
    GetBattleMovies()->RunGateMovie(side_ == GetPlayerSide(s) ? 1 : 0, NotOnline(s), CurrentMovieBattle());
    phase_ = 20;
    return 1;
  }
  scene_->Camera().SetLocked(false);
  End();
  RestoreHud();
  return 0;
}

}  // namespace battle
