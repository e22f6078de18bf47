// The war council's layout: every place relative to the dialog's content
// pane (1184 x 540, centred on the screen by the dialog).
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

namespace battle {

struct CouncilLayout {
  IntSize size;         // the content pane
  IntRect rows[9];      // caption rows 0..8 (2 and 6 unused)
  IntPoint cards[2];    // the first officer card of each row: local, other
  int32_t card_step;    // the cards' pitch
  IntSize card;         // one card
  IntRect minimap_box;  // the framed box around the mini-map
  IntPoint minimap;     // the mini-map's picture
  IntRect terrain;      // the terrain's text
  IntRect plan_box;     // the framed box around the plan
  IntPoint badge;       // the plan's badge
  IntRect plan_name;    // the plan's name
  IntRect buttons[4];   // the council's buttons 1..4
  IntPoint clock;       // the clock face and its hands
  IntRect countdown;    // the seconds left
};

const CouncilLayout& GetCouncilLayout();

}  // namespace battle
