// The secret-plan and gate movie window, as the battle's directions reach
// it: one slot the program fills once at start-up with the movie player's
// window. Until then (and in tests and headless runs) the slot answers that
// no movie is there, and the directions go on without one.
#pragma once

#include <cstdint>
#include <functional>

namespace battle {

// What the movie window may read of the open battle, and the one thing it
// changes there: the start of the lockstep wait timer, cleared when the
// window closes (the time spent in the movie is not a peer's silence).
struct MovieBattle {
  int32_t battle_mode = 0;
  // The machine's sides (bits 0 and 1) and the side value.
  uint32_t side_mask = 0;
  int32_t side_value = 0;
  std::function<void()> clear_wait_start;
};

// What the duel movie's callbacks read and the duel screen knows: the movie
// (9 + 2a + b), the two officers (person ids of side 0's and side 1's
// unit), the player's side and the movie's place on the screen.
struct DuelMovieRequest {
  int32_t movie = 0;
  int32_t officer[2] = {-1, -1};
  int32_t player_side = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The duel movie as the duel screen drives it: segments played by number
// and asked about; deleting the player closes the movie.
class DuelMoviePlayer {
 public:
  virtual ~DuelMoviePlayer() = default;
  // The segment playing now, -1 when none is.
  virtual int GetSingleCombatSegment() = 0;
  virtual void PlaySingleCombatSegment(int n) = 0;
  virtual bool IsSingleCombatSegmentOver(int n) = 0;
  virtual bool IsBeforeSingleCombatSegmentEnd() = 0;
  virtual void PauseMovieWindow() = 0;
  virtual void ResumeMovieWindow() = 0;
  virtual bool IsMovieFinished() = 0;
  // Milliseconds into the movie.
  virtual int64_t GetPlayerPosition() = 0;
};

class BattleMovies {
 public:
  virtual ~BattleMovies() = default;
  // Modal: open the window, play, close. `gate_flag` is 0 for a plan,
  // `not_online` 1 outside an online battle (the movie may be clicked
  // away), `mode_flag` the window's long form. 1 when played, 0 when no
  // movie is there.
  virtual int RunPlanMovie(int32_t plan_id, const char* name, int32_t gate_flag, int32_t not_online, int32_t mode_flag,
                           const MovieBattle& battle) = 0;
  // A gate fell: `player_gate` 1 when it is the player's side's.
  virtual int RunGateMovie(int32_t player_gate, int32_t not_online, const MovieBattle& battle) = 0;
  // The duel movie opened at the request's place (the caller deletes it),
  // or null when there is none: no movie player, movies off, or the game
  // window minimised.
  virtual DuelMoviePlayer* OpenDuelMovie(const DuelMovieRequest& /*request*/) { return nullptr; }
};

// No movie: both calls answer 0 at once, and no duel movie opens.
class AbsentBattleMovies final : public BattleMovies {
 public:
  int RunPlanMovie(int32_t, const char*, int32_t, int32_t, int32_t, const MovieBattle&) override { return 0; }
  int RunGateMovie(int32_t, int32_t, const MovieBattle&) override { return 0; }
};

// The slot: AbsentBattleMovies until SetBattleMovies installs the program's
// (null restores the absent one).
BattleMovies* GetBattleMovies();
void SetBattleMovies(BattleMovies* movies);

}  // namespace battle
