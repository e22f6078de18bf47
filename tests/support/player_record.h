// A player profile record as the online client keeps it (268 bytes), with
// the first 160 bytes that the record panels read filled in.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace orvex::test {

struct PlayerRecordFields {
  std::string name;  // at most 133 bytes are kept
  uint16_t part_kind1 = 0;
  uint16_t part_kind2 = 0;
  uint16_t part_kind3 = 0;
  int32_t rank_points = 0;
  int32_t position = 0;
  int32_t battles = 0;
  int32_t wins = 0;
  int32_t losses = 0;
};

inline std::array<uint8_t, 268> WritePlayerRecord(const PlayerRecordFields& f) {
  std::array<uint8_t, 268> out{};
  std::memcpy(out.data(), f.name.data(), f.name.size() < 133 ? f.name.size() : 133);
  auto u16 = [&out](int at, uint16_t v) {
    out[static_cast<size_t>(at)] = static_cast<uint8_t>(v);
    out[static_cast<size_t>(at) + 1] = static_cast<uint8_t>(v >> 8);
  };
  auto i32 = [&out](int at, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int k = 0; k < 4; ++k) out[static_cast<size_t>(at + k)] = static_cast<uint8_t>(u >> (8 * k));
  };
  u16(134, f.part_kind1);
  u16(136, f.part_kind2);
  u16(138, f.part_kind3);
  i32(140, f.rank_points);
  i32(144, f.position);
  i32(148, f.battles);
  i32(152, f.wins);
  i32(156, f.losses);
  return out;
}

}  // namespace orvex::test
