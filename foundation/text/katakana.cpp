/*
 * Classifies Shift-JIS codes and byte pairs by fixed ranges, without tables or state.
 */
#include "foundation/text/katakana.h"

namespace {

bool IsHalfWidthHaRow(unsigned char c) { return c >= 0xCA && c <= 0xCE; }
bool IsHalfWidthVoiceable(unsigned char c) { return c == 0xB3 || (c >= 0xB6 && c <= 0xC4) || IsHalfWidthHaRow(c); }

}  // namespace

int HasHalfWidthKatakana(uint16_t code) {
  return (code >= 0x8340 && code <= 0x838D) || code == 0x838F || (code >= 0x8392 && code <= 0x8394) || code == 0x815B
             ? 1
             : 0;
}

int IsHalfWidthVoicedPair(char first, char second) {
  // A plain char may be negative, which would miss the ranges; unsigned char also selects the
  // helpers above over the uint16_t overloads in the header.
  const auto a = static_cast<unsigned char>(first);
  const auto b = static_cast<unsigned char>(second);
  if (IsHalfWidthHaRow(a) && (b == 0xDE || b == 0xDF)) return 1;
  return IsHalfWidthVoiceable(a) && b == 0xDE ? 1 : 0;
}
