// The composition and ranking pages that the golden frames and the busy
// frames show.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/byte_order.h"
#include "tools/gamedata/record_builders.h"

namespace orvex::test {

// Two owned cards: sample master 0 at 250 experience (level 2), the base,
// and master 3 at level 1, the material. The gain crosses into level 3, so
// the prediction rows stand over the base's rows. False when the table
// refused them.
inline bool PutSampleComposeCards() {
  std::string blob;
  const int masters[2] = {0, 3};
  const int32_t experience[2] = {250, 0};
  for (int k = 0; k < 2; ++k) {
    gamedata_tools::NetUserCardBuilder b;
    b.Identifier(k).Experience(experience[k]).MasterIndex(masters[k]).StoredLevel(8);
    std::string bytes = b.bytes();
    bytes[0] = static_cast<char>(0x40 + k);
    blob += bytes;
  }
  return ImportNetUserCards(&g_game_data.m_net_user_card, blob.data(), blob.size(), 2);
}

// Page 2 of 250 ranked players: places 101..200 with the list's focus on
// entry 50, updated "2026-06-01 09:00:00". False when the table refused it.
inline bool PutSampleRankingPage() {
  std::string blob(64, '\0');
  uint8_t* block = reinterpret_cast<uint8_t*>(blob.data());
  byte_order::StoreLe32(block, 100);
  byte_order::StoreLe32(block + 4, 50);
  byte_order::StoreLe32(block + 16, 250);
  std::memcpy(block + 20, "2026-06-01 09:00:00", 19);
  for (int i = 0; i < 100; ++i) {
    gamedata_tools::NetRankingBuilder b;
    b.Name("RankedPlayer" + std::to_string(100 + i)).Fame(20000 - 50 * i).Position(101 + i).EntryNumber(100 + i);
    b.Matches(40 + i % 7).Wins(20 + i % 5).Losses(10 + i % 3);
    std::string bytes = b.bytes();
    byte_order::StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()) + 164, static_cast<uint32_t>(3000 + i));
    blob += bytes;
  }
  return ImportNetRanking(&g_game_data.m_net_ranking, blob.data(), blob.size());
}

}  // namespace orvex::test
