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
};

// No movie: both calls answer 0 at once.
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
