/*
 * Builds short display forms of Shift-JIS texts, each in a scratch slot taken from g_ring_strings
 * before the input is checked, so rejected input still uses up a slot.
 */
#include "foundation/text/short_texts.h"

#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"
#include "platform/sj.h"

namespace {

// Bytes before the NUL, looking at no more than `limit` bytes.
int BoundedLength(const char* text, int limit) {
  int n = 0;
  while (n < limit && text[n] != '\0') ++n;
  return n;
}

constexpr int kEllipsisRoom = 128;
constexpr int kDateStart = 5;
constexpr int kDateLength = 11;

}  // namespace

char* EllipsizeText(const char* text, int max) {
  char* out = g_ring_strings.Next();
  if (text == nullptr || max < 2 || max > kEllipsisRoom) return out;
  // One byte past max is enough to tell a fit from a cut: for max 10, a result of 11 means too
  // long.
  const int length = BoundedLength(text, max + 1);
  if (length > max) {
    CopySjisStringBounded(text, out, nullptr, max - 2);
    AppendStringN(kEllipsisRoom, out, "…"_sj);
  } else {
    CopyStringN(out, length, text);
  }
  return out;
}

char* FormatRecordDate(const char* date) {
  char* out = g_ring_strings.Next();
  if (date == nullptr || BoundedLength(date, kDateStart) < kDateStart) return out;
  CopySjisStringBounded(date + kDateStart, out, nullptr, kDateLength);
  // A two-byte copy has its NUL at out[2], which the '/' would overwrite.
  if (BoundedLength(out, 3) == 3) out[2] = '/';
  return out;
}
