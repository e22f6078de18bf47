// The duel window's layout: a 1280 x 720 design centred on the screen.
// Every place is relative to the window's top-left corner.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

namespace battle {

struct DuelLayout {
  IntSize size;
  IntRect movie;          // the duel movie's place
  IntRect panel[2];       // officer panels: local, other
  IntRect card[2][5];     // card buttons: local, other
  IntRect special[2][2];  // special toggles: local, other
  IntRect confirm;        // the confirm button
  IntRect matchup[5];     // matchup icons over the other side's cards
  IntRect play[2];        // the plays put down: local, other
  IntRect preview;        // the selection's preview picture
  IntRect preview_total;  // its total
  IntPoint banner;        // the banner's end place (it slides in from the left)
  IntPoint bout;          // the bout counter picture
  IntPoint hp_gauge;      // the hit-point bar (length hp_length)
  int32_t hp_length;
  IntPoint time_gauge;  // the time gauge (length time_length)
  int32_t time_length;
  IntPoint result;  // the result picture (640 x 360)
  int32_t slide;    // pixels the panels and plays slide in
};

const DuelLayout& GetDuelLayout();

// The window's rectangle on a screen: the layout's size, centred.
IntRect DuelWindowRect(IntSize screen);

}  // namespace battle
