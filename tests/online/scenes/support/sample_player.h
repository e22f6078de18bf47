// The sample service's tables and player as the scene pages load them,
// shared by the golden frames and the pages' benchmarks: the card masters
// and the configuration imported into freshly reset game data, and the
// player's profile with a given user id, 7 of 10 action points (a gauge of
// 193 pixels) and sample cards 0..5 in the deck.
#pragma once

#include <cstdint>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/byte_order.h"
#include "tools/gamedata/sample_content.h"

namespace orvex::test {

// Card masters of the sample shown in the player's deck.
inline constexpr int32_t kSampleDeck[6] = {0, 1, 2, 3, 4, 5};

// Resets the game data and imports the sample card masters and
// configuration; returns the sample player's CNetUser blob.
inline std::string LoadSampleSceneTables() {
  g_game_data.ResetToConstructedState();
  g_game_data.LinkAll();
  const std::string cards = gamedata_tools::SampleServiceBlob("CNetCardElement.bin");
  ImportNetCards(&g_game_data.m_net_card, cards.data(), cards.size(), static_cast<int32_t>(cards.size() / 79));
  const std::string config = gamedata_tools::SampleServiceBlob("CNetConfig.bin");
  ImportNetConfig(config.data(), config.size());
  return gamedata_tools::SampleServiceBlob("CNetUser.bin");
}

// Imports the player's blob with the user id, the action points and the
// deck above.
inline void LoadSamplePlayer(const std::string& blob, int32_t user_id) {
  ImportNetUser(blob.data(), blob.size());
  uint8_t* profile = g_game_data.m_net_user.data();
  byte_order::StoreLe32(profile + 160, user_id);
  byte_order::StoreLe16(profile + 248, 7);
  byte_order::StoreLe16(profile + 250, 10);
  for (int slot = 0; slot < 6; ++slot) byte_order::StoreLe32(profile + 176 + 4 * slot, kSampleDeck[slot]);
}

}  // namespace orvex::test
