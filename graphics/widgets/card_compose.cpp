/*
 * Finds a composition's result card by scanning the game data table from its start.
 */
#include "graphics/widgets/card_compose.h"

#include "data/gamedata/game_data.h"

const CNetUserCard* g_compose_base_card = nullptr;

int FindComposeResult(int card_a, int card_b) {
  const CNetComposeElement* table = GetNetComposeElement();
  // The clamp keeps the scan inside the table if the loaded count exceeds its capacity.
  const int count = table->count() < CNetComposeElement::kCapacity ? table->count() : CNetComposeElement::kCapacity;
  for (int i = 0; i < count; ++i) {
    const uint8_t* r = table->Record(i);
    if (gamedata::net_compose::Condition::Get(r) != -1) continue;
    const int a = gamedata::net_compose::CardA::Get(r);
    const int b = gamedata::net_compose::CardB::Get(r);
    // Cards (7, 3) match a recipe stored as (3, 7).
    if ((a == card_a && b == card_b) || (a == card_b && b == card_a)) return gamedata::net_compose::Result::Get(r);
  }
  return -1;
}
