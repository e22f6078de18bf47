// The program's movies for the battle's movie slot (battle::SetBattleMovies
// at start-up): the secret-plan and gate-breach calls each run a
// CMovieHisakuGateWindow over the battle's frozen picture, and the duel
// gets a ProgramDuelMoviePlayer over the movie player.
#pragma once

#include <cstdint>

#include "battle/presentation/movies/battle_movies.h"
#include "frontend/movie/movie_player.h"

class ProgramBattleMovies final : public battle::BattleMovies {
 public:
  // 1 once the window has run.
  int RunPlanMovie(int32_t plan_id, const char* name, int32_t gate_flag, int32_t not_online, int32_t mode_flag,
                   const battle::MovieBattle& battle) override;
  int RunGateMovie(int32_t player_gate, int32_t not_online, const battle::MovieBattle& battle) override;
  // Null when movies are off, the frame window is minimised, the request
  // names no duel movie or its file does not open: the duel then goes on
  // as with movies off.
  battle::DuelMoviePlayer* OpenDuelMovie(const battle::DuelMovieRequest& request) override;
};

// The duel movie (9..12) playing at the request's place with the two
// officers' lines; each call is the movie player's function of the same
// meaning on its single-combat callback. Deleting it closes the movie.
class ProgramDuelMoviePlayer final : public battle::DuelMoviePlayer {
 public:
  explicit ProgramDuelMoviePlayer(const battle::DuelMovieRequest& request);
  // 1 when the movie's file opened and its callback is registered.
  int Play();

  int GetSingleCombatSegment() override;
  void PlaySingleCombatSegment(int n) override;
  bool IsSingleCombatSegmentOver(int n) override;
  // Before the end of the segment playing now.
  bool IsBeforeSingleCombatSegmentEnd() override;
  void PauseMovieWindow() override;
  void ResumeMovieWindow() override;
  bool IsMovieFinished() override;
  int64_t GetPlayerPosition() override;

  const CMoviePlayer& player() const { return player_; }
  CSingleCombatMovieCallback* callback() const;

 private:
  CMoviePlayer player_;
};

// The instance start-up installs.
ProgramBattleMovies& GetProgramBattleMovies();
