// The scrambler of stored passwords. It only obfuscates: a 32-bit seed
// (the time) XOR the key, then the text and its terminator XORed with a
// SplitMix32 byte stream of that seed, written as 6-bit characters of
// A-Z a-z 0-9 - _ (least significant bits first).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace online {

inline constexpr uint32_t kBaseScrambleKey = 0x5C3A9E17;
inline constexpr uint32_t kGameScrambleKey = 0x2B7D41C9;

// Empty text → nothing.
std::optional<std::string> ScrambleText(std::string_view text, uint32_t key);
std::optional<std::string> ScrambleTextWithSeed(std::string_view text, uint32_t key, uint32_t seed);
// Empty text, or fewer than 5 bytes decoded (7 characters) → nothing.
// Decoding stops at the first character outside the alphabet.
std::optional<std::string> UnscrambleText(std::string_view text, uint32_t key);

}  // namespace online
