// A frame of an animation definition by direction, sequence and time: the
// definition's columns are the directions, its rows the sequences.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "ui/sprites/anime.h"

namespace battle {

struct AnimeFrame {
  IntRect rect = {};     // on the sheet
  IntPoint anchor = {};  // relative to the rectangle's top-left
};

// 1 with the frame of (direction, sequence) at `time` (modulo the
// sequence's length when looping; time 0 for a length of 0); 0 for a
// direction or sequence out of range, an empty sequence, or a time beyond
// the length without looping.
int LookupAnimeFrame(int32_t direction, const COrvexAnime& anime, AnimeFrame* out, int32_t sequence, int32_t time,
                     bool loop);

// The end time of the last frame of (direction, sequence); 0 when empty or
// out of range.
int32_t AnimeLength(const COrvexAnime& anime, int32_t direction, int32_t sequence);

}  // namespace battle
