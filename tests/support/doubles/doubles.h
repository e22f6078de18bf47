// Call-recording doubles of services the shell reaches in other subsystems
// and of the game's sound calls (sound/game/sound_calls.h; the OBJECT library
// orvex_sound_double). Test binaries link these instead of the program's
// definitions. Every call is recorded as its name and arguments, e.g.
// "UpdateSound", "OnRpcCompleted 5 7", "PlaySoundEffect 963".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvex::test {

struct DoubleSettings {
  // What the int-returning creators answer, by name ("OpenResourceArchives",
  // ...); 1 when not listed.
  std::map<std::string, int> results;
  bool sound_manager = false;  // GetSoundManager answers one
};

// Cleared by ResetDoubles.
DoubleSettings& Doubles();
std::vector<std::string>& DoubleCalls();
// Clears the calls and the settings.
void ResetDoubles();

// Records one call (used by the doubles).
void RecordDoubleCall(const std::string& call);
int DoubleResult(const char* name);

// The calls whose text starts with one of the prefixes, in order.
std::vector<std::string> DoubleCallsStartingWith(const std::vector<std::string>& prefixes);

}  // namespace orvex::test
