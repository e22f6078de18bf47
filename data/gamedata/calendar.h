// The calendar of the game data: the scenario's start date in the game
// header and the months elapsed since, in the progress block. Divisions
// truncate toward zero and remainders take the dividend's sign, so a
// malformed header gives values outside the usual ranges, never a fault.
#pragma once

#include <cstdint>

// Progress-block fields (read through the progress pointer once linked).
int32_t GetElapsedMonths();
void SetElapsedMonths(int32_t months);  // stored as a signed 16-bit value
// The match seed settled between the peers: signed 16 bits in bits 8..23 of
// the word at byte 100.
int32_t GetMatchSeed();
void SetMatchSeed(int32_t seed);
// The match seed a battle is settled with: clamped to 0..32767, stored
// through SetMatchSeed.
void SetMatchSeedValue(int32_t value);

// Game-header fields.
int32_t GetScenarioNumber();
int32_t GetStartYear();
int32_t GetStartMonth();

// (E + M) mod 12, Y + (E + M) / 12, and (m mod 12) / 3.
int32_t GetGameMonth();
int32_t GetGameYear();
int32_t GetGameSeason(int32_t month);
