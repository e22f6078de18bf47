/*
 * Runs a duel or a war council on top of the battle scene and puts the scene back afterwards.
 * RunDuel works out which unit is the local player's, decides whether the computer plays for it,
 * builds the window and hands both to DuelRules, which plays the bouts. Music and the scene's duel
 * flag are changed before the rules run and restored after them. The scene may be null, so each
 * use of it is guarded.
 */
#include "battle/presentation/duel/scene_duel_council.h"

#include <utility>

#include "battle/delegation_table.h"
#include "battle/presentation/council/council_scene.h"
#include "battle/presentation/hud/minimap_renderer.h"
#include "battle/presentation/movies/battle_movies.h"
#include "battle/presentation/scene/battle_scene.h"
#include "battle/state.h"
#include "battle/ui_slot.h"
#include "battle/units/unit_formation.h"
#include "battle/world.h"
#include "data/resources/game_config.h"
#include "sound/game/sound_calls.h"

namespace battle {

namespace {

constexpr int kDuelBgmSection = 8;
constexpr int kDuelStartSound = 125;
constexpr int kStopFadeMs = 500;
constexpr int32_t kDuelDuty = 3;

}  // namespace

SceneDuelCouncil::SceneDuelCouncil(BattleScene* scene) : scene_(scene) {
  // The default window; SetWindowFactory replaces it. RunDuel calls the factory without testing
  // it, so it must not be empty.
  factory_ = [](const DuelScreenSetup& setup) -> std::unique_ptr<DuelWindow> {
    return std::make_unique<CBtlSingleCombatUI>(setup);
  };
}

int SceneDuelCouncil::CheckDuelChallenge(CUnitFormation* a, CUnitFormation* b, int roll) {
  return CheckDuelChallengeOf(a, b, roll);
}

DuelOutcome SceneDuelCouncil::RunDuel(CUnitFormation* a, CUnitFormation* b, DuelResult* result) {
  BattleWorld* world = CurrentWorld();
  if (a == nullptr || b == nullptr || world == nullptr) return DuelOutcome::Finished;
  BattleState& st = world->state();
  world->ui()->SetBattleCursor(0);
  if (scene_ != nullptr) scene_->SetDuelInProgress(true);
  const int local = GetPlayerSide(st) == 1 ? 1 : 0;
  CUnitFormation* by_side[2] = {a, b};
  // The units come in either order, but the array is indexed by side, so that by_side[local] is
  // the local player's unit.
  if (a->GetSide() != 0) std::swap(by_side[0], by_side[1]);
  CUnitFormation* mine = by_side[local];
  CUnitFormation* theirs = by_side[1 - local];
  const bool online = IsOnlineBattle(st);
  const bool silent = st.m_skip != 0;
  const bool player_unit = IsBattleParticipant(st, mine->m_commander) || IsBattleParticipant(st, theirs->m_commander);
  // A table value of 0 counts as delegated. Only the local unit's commander is looked up.
  const bool delegated = DelegationTable(st).Get(mine->m_commander, kDuelDuty) == 0;
  const bool automatic = !player_unit || delegated || silent;

  // The mini-map's forfeit question closes before the duel.
  if (scene_ != nullptr) scene_->hud().minimap().CloseMenu();
  // Volume and section are read before the duel's music replaces them, because they are put back
  // at the end.
  const int volume = GetBgmVolume();
  const int32_t section = st.m_bgm_section;
  if (!silent) {
    if (scene_ != nullptr && scene_->sounds() != nullptr) scene_->sounds()->StopAll();
    StopAllSounds(kStopFadeMs);
    if (scene_ != nullptr) scene_->SetBgmSection(kDuelBgmSection);
    PlaySoundEffect(kDuelStartSound);
  }

  DuelScreenSetup setup;
  setup.allocator =
      scene_ != nullptr && scene_->third_allocator() != nullptr ? scene_->third_allocator() : world->allocator();
  setup.screen = screen_;
  setup.movies = GetBattleMovies();
  setup.advice = world->advice();
  setup.movies_on = LoadMovieSetting();
  setup.messages_close_alone = online || (automatic && st.m_commander_code == -1);
  setup.player_side = local;
  setup.hud = scene_ != nullptr ? &scene_->hud() : nullptr;
  // A skipped battle gets no window; DuelRules then falls back to its own null window.
  std::unique_ptr<DuelWindow> window = silent ? nullptr : factory_(setup);
  DuelOutcome outcome;
  {
    // The rules keep a plain pointer to the window, so this block ends their life before the
    // window is destroyed.
    DuelRules rules(window.get());
    rules.BeginDuel(local, mine->m_officer, theirs->m_officer, nullptr, online ? 1 : 0, automatic ? 1 : 0,
                    silent ? 1 : 0, mine, theirs);
    outcome = rules.RunDuel();
    // Runs for every outcome, so a duel cut short by the peer also closes its screen.
    rules.CloseIfShown();
    rules.GetResult(result);
  }
  window.reset();

  SetBgmVolume(volume);
  if (scene_ != nullptr) scene_->SetBgmSection(section);
  if (scene_ != nullptr) scene_->SetDuelInProgress(false);
  return outcome;
}

int SceneDuelCouncil::RunWarCouncil(BtlSetup* setup, BtlResult* /*result*/) {
  BattleWorld* world = CurrentWorld();
  if (world == nullptr || setup == nullptr) return 1;
  // Lives on the stack for the whole council, since the run holds only a pointer to it.
  SceneMiniMapSurroundings around(scene_);
  CouncilRun run;
  run.allocator =
      scene_ != nullptr && scene_->third_allocator() != nullptr ? scene_->third_allocator() : world->allocator();
  run.world = world;
  run.setup = setup;
  run.minimap = scene_ != nullptr ? &around : nullptr;
  run.screen = screen_;
  // The qualified name is needed: a plain RunWarCouncil would find this member instead of the free
  // function.
  return battle::RunWarCouncil(run);
}

}  // namespace battle
