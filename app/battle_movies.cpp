/*
 * Runs the battle's movies, in two ways. The plan and gate calls build a window on the stack, run
 * it and return 1. The duel call instead hands back a heap-allocated player that the battle polls
 * and finally deletes. That player is returned only once Play has succeeded and its callback
 * exists, because its segment methods pass the callback on to the movie player's free functions.
 */
#include "app/battle_movies.h"

#include <memory>

#include "data/resources/game_config.h"
#include "foundation/hvgl/memory_pools.h"
#include "frontend/movie/movie_hisaku_gate_window.h"
#include "platform/frame_window.h"

namespace {

constexpr uint32_t kMovieZ = 0x10000000;
// Movies 9..12 are the single combats.
constexpr int32_t kFirstDuelMovie = 9;

// Takes the battle as an untyped context because MovieBattleValues pairs a function pointer with a
// void pointer. An unset clear_wait_start is skipped.
void ClearWaitStart(void* context) {
  const auto* battle = static_cast<const battle::MovieBattle*>(context);
  if (battle->clear_wait_start) battle->clear_wait_start();
}

// The battle's values as the window reads them: its scene is open, in the
// call's battle mode.
MovieBattleValues ValuesOf(const battle::MovieBattle& battle) {
  // The const is cast away only to fit the void pointer; ClearWaitStart casts it back. The window
  // gets the address of the caller's battle, not a copy, so that object must live until the window
  // is done.
  return {true, battle.battle_mode, &ClearWaitStart, const_cast<battle::MovieBattle*>(&battle)};
}

int RunWindow(int32_t plan, const char* name, int32_t gate_flag, int32_t skippable, int32_t variant,
              const battle::MovieBattle& battle) {
  CMovieHisakuGateWindow window(plan, name, gate_flag, skippable, variant, ValuesOf(battle));
  window.SetParams({&g_memory_pool3, kMovieZ});
  window.Run();
  return 1;
}

}  // namespace

int ProgramBattleMovies::RunPlanMovie(int32_t plan_id, const char* name, int32_t gate_flag, int32_t not_online,
                                      int32_t mode_flag, const battle::MovieBattle& battle) {
  return RunWindow(plan_id, name, gate_flag, not_online, mode_flag, battle);
}

int ProgramBattleMovies::RunGateMovie(int32_t player_gate, int32_t not_online, const battle::MovieBattle& battle) {
  // A gate breach has no plan, so -1 and a null name fill those places, and the variant is fixed
  // at 0.
  return RunWindow(-1, nullptr, player_gate, not_online, 0, battle);
}

battle::DuelMoviePlayer* ProgramBattleMovies::OpenDuelMovie(const battle::DuelMovieRequest& request) {
  if (!LoadMovieSetting() || platform::IsIconic(platform::GetFrameWindow())) return nullptr;
  // Movie 8 and kMovieCount itself are both refused. The range also guards callback(), whose
  // static cast is unchecked and holds only for a duel movie.
  if (request.movie < kFirstDuelMovie || request.movie >= kMovieCount) return nullptr;
  auto player = std::make_unique<ProgramDuelMoviePlayer>(request);
  // On either failure the unique_ptr still owns the player and destroys it. Past this point
  // release() makes the caller the owner.
  if (player->Play() == 0 || player->callback() == nullptr) return nullptr;
  return player.release();
}

// --- ProgramDuelMoviePlayer --------------------------------------------------

ProgramDuelMoviePlayer::ProgramDuelMoviePlayer(const battle::DuelMovieRequest& request) {
  MoviePlayerParams params;
  params.x = request.x;
  params.y = request.y;
  params.width = request.width;
  params.height = request.height;
  params.movie = request.movie;
  params.file_count = 1;
  params.officer0 = request.officer[0];
  params.officer1 = request.officer[1];
  player_.SetParams(params);
  player_.SetPlayerSide(request.player_side);
}

int ProgramDuelMoviePlayer::Play() { return player_.Play(); }

CSingleCombatMovieCallback* ProgramDuelMoviePlayer::callback() const {
  // The player makes a single-combat callback for every duel movie.
  return static_cast<CSingleCombatMovieCallback*>(player_.callback());
}

int ProgramDuelMoviePlayer::GetSingleCombatSegment() { return ::GetSingleCombatSegment(callback()); }

void ProgramDuelMoviePlayer::PlaySingleCombatSegment(int n) { ::PlaySingleCombatSegment(callback(), n); }

bool ProgramDuelMoviePlayer::IsSingleCombatSegmentOver(int n) { return ::IsSingleCombatSegmentOver(callback(), n); }

bool ProgramDuelMoviePlayer::IsBeforeSingleCombatSegmentEnd() {
  const CSingleCombatMovieCallback* c = callback();
  // The null test has to come first, since the segment number is read from the callback itself.
  return c != nullptr && ::IsBeforeSingleCombatSegmentEnd(c, c->m_current_segment);
}

void ProgramDuelMoviePlayer::PauseMovieWindow() { ::PauseMovieWindow(callback()); }

void ProgramDuelMoviePlayer::ResumeMovieWindow() { ::ResumeMovieWindow(callback()); }

bool ProgramDuelMoviePlayer::IsMovieFinished() { return ::IsMovieFinished(&player_); }

int64_t ProgramDuelMoviePlayer::GetPlayerPosition() { return ::GetPlayerPosition(&player_); }

ProgramBattleMovies& GetProgramBattleMovies() {
  static ProgramBattleMovies movies;
  return movies;
}
