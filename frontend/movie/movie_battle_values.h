// What the movie window reads of the open battle, as a plain record the
// battle's movie slot fills from its call (the front end never includes a
// battle header). A default record means "no battle scene".
#pragma once

#include <cstdint>

struct MovieBattleValues {
  bool scene_open = false;
  int32_t battle_mode = 0;
  // Clears the battle's lockstep wait-timer start; null for none.
  void (*clear_wait_start)(void* context) = nullptr;
  void* context = nullptr;
};
