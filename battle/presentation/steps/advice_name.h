// The player's name as the advisor speaks it in the tutorial's advice
// messages (their name mode).
#pragma once

#include <string>

namespace battle {

// A name of 10 bytes or more keeps its first 9 bytes, a double-byte
// character never split, followed by "…"; the result is formatted "%s殿".
// The name is one GetSetupPlayerName gave (bounded and terminated).
std::string FormatAdviceName(const std::string& player);

}  // namespace battle
