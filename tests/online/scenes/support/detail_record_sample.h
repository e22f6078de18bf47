// The detail block the record tests and its golden frame show: 1200 of 1500
// cards, rank 12, fame 28999 (one point before the last title), 10 battles
// with 6 wins and 5 losses, a streak of 4, 31 cards obtained, and three
// valid results (a win, a loss, and a 5 that shows as none).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/byte_order.h"

namespace orvex::test {

inline void WriteSampleDetailBlock(uint8_t* d) {
  std::memset(d, 0, 240);
  std::memcpy(d, "ZetaCrown", 10);
  byte_order::StoreLe32(d + 140, 28999);
  byte_order::StoreLe32(d + 144, 12);
  byte_order::StoreLe32(d + 148, 10);
  byte_order::StoreLe32(d + 152, 6);
  byte_order::StoreLe32(d + 156, 5);
  byte_order::StoreLe16(d + 164, 1200);
  byte_order::StoreLe16(d + 166, 1500);
  byte_order::StoreLe32(d + 184, 4);
  byte_order::StoreLe32(d + 188, 31);
  const uint8_t results[10] = {1, 0, 5, 2, 1, 1, 1, 1, 1, 1};
  std::memcpy(d + 220, results, 10);
  d[230] = 3;
}

}  // namespace orvex::test
