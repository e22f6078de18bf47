/*
 * Tests the overlay once on entry, so the choice between one sleep and the slicing loop holds for
 * the whole wait.
 */
#include "frontend/movie/sleep_while_playing.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/present/presenter.h"

namespace frontend {

void SleepWhilePlaying(uint32_t ms) {
  if (platform::GetPresentOverlay() == nullptr) {
    platform::Clock::SleepMs(ms);
    return;
  }
  while (ms > 0) {
    const uint32_t slice = std::min<uint32_t>(ms, 16);
    platform::Clock::SleepMs(slice);
    ms -= slice;
    platform::RepresentOverlay();
  }
}

}  // namespace frontend
