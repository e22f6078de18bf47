/*
 * Turns a password into printable text and back. Scrambling puts the masked seed in front of the
 * XORed bytes and packs them into characters; unscrambling unpacks them, recovers the seed with
 * the same key and repeats the byte stream. Nothing checks the key, so a different one yields
 * other text, not an error.
 */
#include "online/settings/text_scrambler.h"

#include <array>
#include <ctime>
#include <vector>

namespace online {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Inverse of kAlphabet, with -1 for bytes outside it. The loop stops at 64 to leave out the
// literal's terminator.
constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  return t;
}
constexpr std::array<int8_t, 256> kTable = MakeTable();

// Both directions must draw the same sequence, so changing a constant or a shift makes stored
// passwords unreadable.
class SplitMix32 {
 public:
  explicit SplitMix32(uint32_t seed) : s_(seed) {}
  uint32_t Next() {
    s_ += 0x9E3779B9u;
    uint32_t z = s_;
    z = (z ^ (z >> 16)) * 0x85EBCA6Bu;
    z = (z ^ (z >> 13)) * 0xC2B2AE35u;
    return z ^ (z >> 16);
  }

 private:
  uint32_t s_;
};

}  // namespace

std::optional<std::string> ScrambleTextWithSeed(std::string_view text, uint32_t key, uint32_t seed) {
  if (text.empty()) return std::nullopt;
  // Four header bytes, the text and its terminator: "abc" takes 8 bytes.
  std::vector<uint8_t> buffer(4 + text.size() + 1);
  const uint32_t header = seed ^ key;
  for (int i = 0; i < 4; ++i) buffer[static_cast<std::size_t>(i)] = static_cast<uint8_t>(header >> (8 * i));
  SplitMix32 gen(seed);
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const uint8_t byte = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
    buffer[4 + i] = static_cast<uint8_t>(byte ^ (gen.Next() & 0xFF));
  }
  std::string out;
  out.reserve((buffer.size() * 4 + 8) / 3);
  for (std::size_t i = 0; i < buffer.size(); i += 3) {
    const std::size_t left = buffer.size() - i;
    uint32_t bits = buffer[i];
    if (left > 1) bits |= uint32_t{buffer[i + 1]} << 8;
    if (left > 2) bits |= uint32_t{buffer[i + 2]} << 16;
    // A last group of 1 byte needs 2 characters, of 2 bytes 3. The 8 bytes of "abc" become 4 + 4 +
    // 3 = 11 characters.
    const std::size_t chars = left >= 3 ? 4 : left + 1;
    for (std::size_t c = 0; c < chars; ++c) out.push_back(kAlphabet[(bits >> (6 * c)) & 63]);
  }
  return out;
}

std::optional<std::string> ScrambleText(std::string_view text, uint32_t key) {
  return ScrambleTextWithSeed(text, key, static_cast<uint32_t>(std::time(nullptr)));
}

std::optional<std::string> UnscrambleText(std::string_view text, uint32_t key) {
  if (text.empty()) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 3 / 4 + 1);
  uint32_t bits = 0;
  int have = 0;  // characters in the current group
  for (const char c : text) {
    const int8_t v = kTable[static_cast<uint8_t>(c)];
    if (v < 0) break;
    bits |= static_cast<uint32_t>(v) << (6 * have);
    if (++have == 4) {
      bytes.push_back(static_cast<uint8_t>(bits));
      bytes.push_back(static_cast<uint8_t>(bits >> 8));
      bytes.push_back(static_cast<uint8_t>(bits >> 16));
      bits = 0;
      have = 0;
    }
  }
  // A last group of 2 characters holds 1 byte, of 3 characters 2 bytes.
  if (have >= 2) bytes.push_back(static_cast<uint8_t>(bits));
  if (have == 3) bytes.push_back(static_cast<uint8_t>(bits >> 8));
  // The least a scrambled text holds is the 4-byte header and one more byte.
  if (bytes.size() < 5) return std::nullopt;
  uint32_t header = 0;
  for (int i = 0; i < 4; ++i) header |= uint32_t{bytes[static_cast<std::size_t>(i)]} << (8 * i);
  SplitMix32 gen(header ^ key);
  std::string out;
  for (std::size_t i = 4; i < bytes.size(); ++i) {
    const char c = static_cast<char>(bytes[i] ^ (gen.Next() & 0xFF));
    // The decoded terminator ends the text, so a password with an embedded zero byte comes back
    // cut there.
    if (c == '\0') break;
    out.push_back(c);
  }
  return out;
}

}  // namespace online
