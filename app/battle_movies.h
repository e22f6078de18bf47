// The program's secret-plan and gate-breach movies for the battle's movie
// slot (battle::SetBattleMovies at start-up): each call runs a
// CMovieHisakuGateWindow over the battle's frozen picture.
#pragma once

#include <cstdint>

#include "battle/presentation/movies/battle_movies.h"

class ProgramBattleMovies final : public battle::BattleMovies {
 public:
  // 1 once the window has run.
  int RunPlanMovie(int32_t plan_id, const char* name, int32_t gate_flag, int32_t not_online, int32_t mode_flag,
                   const battle::MovieBattle& battle) override;
  int RunGateMovie(int32_t player_gate, int32_t not_online, const battle::MovieBattle& battle) override;
};

// The instance start-up installs.
ProgramBattleMovies& GetProgramBattleMovies();
