#include "app/battle_movies.h"

#include "foundation/hvgl/memory_pools.h"
#include "frontend/movie/movie_hisaku_gate_window.h"

namespace {

constexpr uint32_t kMovieZ = 0x10000000;

void ClearWaitStart(void* context) {
  const auto* battle = static_cast<const battle::MovieBattle*>(context);
  if (battle->clear_wait_start) battle->clear_wait_start();
}

// The battle's values as the window reads them: its scene is open, in the
// call's battle mode.
MovieBattleValues ValuesOf(const battle::MovieBattle& battle) {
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
  return RunWindow(-1, nullptr, player_gate, not_online, 0, battle);
}

ProgramBattleMovies& GetProgramBattleMovies() {
  static ProgramBattleMovies movies;
  return movies;
}
