/*
 * Decodes the raw match menu block into numbers and a terminated notice text, and works out gauge
 * widths and two yes-or-no checks. Nothing is kept between calls: the checks take the struct that
 * ReadMatchMenuValues fills.
 */
#include "online/scenes/match_menu_values.h"

#include "foundation/byte_order.h"
#include "foundation/sjis_string.h"

namespace online {

MatchMenuValues ReadMatchMenuValues(const uint8_t (&block)[kMatchMenuBytes]) {
  MatchMenuValues v;
  v.ap_now = byte_order::LoadLe16(block);
  v.ap_max = byte_order::LoadLe16(block + 2);
  v.cards_held = byte_order::LoadLe16(block + kMatchCardsHeldOffset);
  return v;
}

std::size_t CopyMatchNotice(const uint8_t (&block)[kMatchMenuBytes], char (&out)[kMatchNoticeBuffer]) {
  const uint8_t* text = block + kMatchNoticeOffset;
  std::size_t n = 0;
  while (n < kMatchNoticeBytes && text[n] != 0) {
    if (IsSjisLeadByte(text[n])) {
      // A lead byte whose trail lies beyond the field or is the NUL is a
      // character cut in half: it is left out.
      if (n + 1 >= kMatchNoticeBytes || text[n + 1] == 0) break;
      out[n] = static_cast<char>(text[n]);
      out[n + 1] = static_cast<char>(text[n + 1]);
      n += 2;
    } else {
      out[n] = static_cast<char>(text[n]);
      n += 1;
    }
  }
  // n is at most 513 here, so the NUL fits in the 1456 bytes of out.
  out[n] = '\0';
  return n;
}

int ApGaugeWidth(int now, int max) {
  if (max <= 0 || now <= 0) return 0;
  // 150 of 200 points give 207 pixels.
  const int64_t width = static_cast<int64_t>(now) * kApGaugeWidth / max;
  return width > kApGaugeWidth ? kApGaugeWidth : static_cast<int>(width);
}

// With now 5 and max 0 this gives the full 276, where ApGaugeWidth alone gives 0.
int HomeGaugeWidth(int now, int max) { return ApGaugeWidth(now, max > 1 ? max : 1); }

bool HasEnoughActionPoints(const MatchMenuValues& values, int32_t cost) { return values.ap_now >= cost; }

bool IsCardBoxFull(const MatchMenuValues& values, uint16_t capacity) { return values.cards_held >= capacity; }

}  // namespace online
