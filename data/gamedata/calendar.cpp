/*
 * Derives the current date and season from a fixed start date in the header and one counter of
 * elapsed months in the progress block, so moving time forward changes the counter alone.
 */
#include "data/gamedata/calendar.h"

#include "data/gamedata/game_data.h"

using namespace gamedata;

int32_t GetElapsedMonths() { return progress::ElapsedMonths::Get(g_game_data.progress()); }
void SetElapsedMonths(int32_t months) { progress::ElapsedMonths::Set(g_game_data.progress(), months); }
int32_t GetMatchSeed() { return progress::MatchSeed::Get(g_game_data.progress()); }
void SetMatchSeed(int32_t seed) { progress::MatchSeed::Set(g_game_data.progress(), seed); }
void SetMatchSeedValue(int32_t value) { SetMatchSeed(value < 0 ? 0 : (value > 32767 ? 32767 : value)); }

int32_t GetScenarioNumber() { return header::ScenarioNumber::Get(g_game_data.header()); }
int32_t GetStartYear() { return header::StartYear::Get(g_game_data.header()); }
int32_t GetStartMonth() { return header::StartMonth::Get(g_game_data.header()); }

// Every operand fits in far fewer than 32 bits (16-bit months, 10- and
// 5-bit header fields), so the sums cannot overflow.
int32_t GetGameMonth() { return (GetElapsedMonths() + GetStartMonth()) % 12; }
// Start year 190, start month 10 and 5 elapsed months sum to 15: year 191, month 3.
int32_t GetGameYear() { return GetStartYear() + (GetElapsedMonths() + GetStartMonth()) / 12; }
int32_t GetGameSeason(int32_t month) { return (month % 12) / 3; }

// The cap at 32767 keeps the signed 16-bit field from wrapping negative; a negative count restarts
// at 0.
int CGameData::AdvanceMonth() {
  int32_t value = progress::ElapsedMonths::Get(progress()) + 1;
  if (value > 32767) value = 32767;
  if (value <= 0) value = 0;
  progress::ElapsedMonths::Set(progress(), value);
  return value;
}
