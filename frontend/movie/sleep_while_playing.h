// The movie code's waits: while a movie is shown it keeps presenting it.
#pragma once

#include <cstdint>

namespace frontend {

// Blocks for `ms`. While the present overlay shows a picture it sleeps in
// slices of at most 16 ms on platform::Clock and presents the last frame
// again with the overlay's current picture after each; otherwise one sleep.
void SleepWhilePlaying(uint32_t ms);

}  // namespace frontend
