// The row schedule of the SSE2 unscaled frame: how one row of w pixels is
// cut into groups of 1, 2 and 4 pixels so that every 4-pixel group stores
// to a 16-byte boundary of the destination.
//
// With r = w & 15, a = 4 x (destination column & 3) and p = 0, 3, 2, 1 for
// a = 0, 4, 8, 12 (the pixels up to the next 16-byte boundary):
//   lead   1+2, 2, 1 or nothing for a = 4, 8, 12, 0 (p pixels);
//   k      = (m - p) >> 2 groups of 4, m = r + 16 when r < 4, else r;
//   n      = (w - 4) >> 4 passes of 16 pixels (four groups of 4);
//   tail   2 then 1 pixels of t = (m - p) & 3.
// So w = p + 4k + 16n + t. Rows of 1..3 pixels use the lead alone: 1, 2 or
// 1+2 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kernel_core {

struct RowSchedule {
  int lead = 0;        // bit 0: a 1-pixel group, then bit 1: a 2-pixel group
  int64_t groups = 0;  // k groups of 4 before the passes
  int64_t passes = 0;  // n passes of 16 pixels
  int tail = 0;        // bit 1: a 2-pixel group, then bit 0: a 1-pixel group
};

// The vector rows: w >= 4, a in {0, 4, 8, 12}.
constexpr RowSchedule Schedule(int64_t w, int a) {
  const int r = static_cast<int>(w & 15);
  const int m = r < 4 ? r + 16 : r;
  const int p = ((16 - a) >> 2) & 3;
  RowSchedule s;
  s.lead = p;
  s.groups = (m - p) >> 2;
  s.passes = (w - 4) >> 4;
  s.tail = (m - p) & 3;
  return s;
}

// The narrow rows: w = 1, 2 or 3, whatever the alignment.
constexpr RowSchedule NarrowSchedule(int64_t w) {
  RowSchedule s;
  s.lead = static_cast<int>(w);
  return s;
}

// A stage that handles a pass of 16 pixels itself (Pass16(d, s): the same
// words as four Group<4> in order) rather than as four groups of 4.
template <class Stage>
concept Pass16Stage = requires(const Stage& stage, ptrdiff_t d) {
  stage.Pass16(d, d);
};

// One row, groups in the order of the schedule. d and s are the pixel
// offsets of the row's first destination and source pixels; Stage::Group<N>
// reads all the inputs of its N pixels before it stores.
template <class Stage>
inline void RunRow(const RowSchedule& sched, Stage& stage, ptrdiff_t d, ptrdiff_t s) {
  if (sched.lead & 1) {
    stage.template Group<1>(d, s);
    d += 1;
    s += 1;
  }
  if (sched.lead & 2) {
    stage.template Group<2>(d, s);
    d += 2;
    s += 2;
  }
  for (int64_t g = 0; g < sched.groups; ++g, d += 4, s += 4) stage.template Group<4>(d, s);
  for (int64_t n = 0; n < sched.passes; ++n, d += 16, s += 16) {
    if constexpr (Pass16Stage<Stage>) {
      stage.Pass16(d, s);
    } else {
      stage.template Group<4>(d, s);
      stage.template Group<4>(d + 4, s + 4);
      stage.template Group<4>(d + 8, s + 8);
      stage.template Group<4>(d + 12, s + 12);
    }
  }
  if (sched.tail & 2) {
    stage.template Group<2>(d, s);
    d += 2;
    s += 2;
  }
  if (sched.tail & 1) stage.template Group<1>(d, s);
}

// A row of w >= 4 pixels from its first pixel whatever the destination's
// alignment: passes of 16 (where the stage has Pass16), groups of 4 with
// unaligned loads and stores, then 2 and 1 pixels. For rows between planes
// that do not overlap, where the order of the pixels does not matter.
template <class Stage>
inline void RunRowUnaligned(const Stage& stage, ptrdiff_t d, ptrdiff_t s, int64_t w) {
  int64_t x = 0;
  if constexpr (Pass16Stage<Stage>) {
    for (; x + 16 <= w; x += 16) stage.template Pass16<false>(d + x, s + x);
  }
  for (; x + 4 <= w; x += 4) stage.template Group<4, false>(d + x, s + x);
  if (w - x >= 2) {
    stage.template Group<2>(d + x, s + x);
    x += 2;
  }
  if (x < w) stage.template Group<1>(d + x, s + x);
}

}  // namespace kernel_core
