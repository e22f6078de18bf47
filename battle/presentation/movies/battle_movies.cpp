/*
 * Holds one program-wide pointer to the movie window; it is never null, so callers need no check.
 */
#include "battle/presentation/movies/battle_movies.h"

namespace battle {

namespace {

AbsentBattleMovies g_absent_movies;
BattleMovies* g_movies = &g_absent_movies;

}  // namespace

BattleMovies* GetBattleMovies() { return g_movies; }

void SetBattleMovies(BattleMovies* movies) { g_movies = movies != nullptr ? movies : &g_absent_movies; }

}  // namespace battle
