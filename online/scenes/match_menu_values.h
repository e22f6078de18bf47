// What the match menu and the home page read from the match-menu block the
// service sent (the user record's 528 bytes from 1012): action points, the
// notice text and the cards held, read byte by byte, little-endian; and the
// action-point gauge's width.
#pragma once

#include <cstddef>
#include <cstdint>

namespace online {

inline constexpr std::size_t kMatchMenuBytes = 528;
inline constexpr std::size_t kMatchNoticeOffset = 4;
inline constexpr std::size_t kMatchNoticeBytes = 513;  // bytes 4..516
inline constexpr std::size_t kMatchNoticeBuffer = 1456;
inline constexpr std::size_t kMatchCardsHeldOffset = 517;  // unaligned
inline constexpr int kApGaugeWidth = 276;

struct MatchMenuValues {
  uint16_t ap_now = 0;
  uint16_t ap_max = 0;
  uint16_t cards_held = 0;
};

MatchMenuValues ReadMatchMenuValues(const uint8_t (&block)[kMatchMenuBytes]);

// Copies the notice text: at most its 513 bytes, up to a NUL, terminated;
// a double-byte character cut at the field's end is dropped whole. The
// number of bytes copied.
std::size_t CopyMatchNotice(const uint8_t (&block)[kMatchMenuBytes], char (&out)[kMatchNoticeBuffer]);

// The filled width of the 276-pixel gauge: now * 276 / max, truncated and
// kept within 0..276 (the service may report more points than the
// maximum); 0 for a maximum of 0.
int ApGaugeWidth(int now, int max);
// The home page's gauge: the same with a maximum below 2 taken as 1.
int HomeGaugeWidth(int now, int max);

// The versus choice needs at least `cost` points.
bool HasEnoughActionPoints(const MatchMenuValues& values, int32_t cost);
// Cards held at or above the box's capacity (16-bit comparison).
bool IsCardBoxFull(const MatchMenuValues& values, uint16_t capacity);

}  // namespace online
