/*
 * Measures, copies, compares, edits and parses NUL-terminated Shift-JIS byte strings in buffers
 * the caller supplies; nothing is allocated or kept. The copies and inserts that respect
 * characters walk from the start of a text, since a trail byte can have the value of a lead byte
 * or of an ASCII letter. Both InsertString forms share InsertAt, and both comparisons share
 * Compare.
 */
#include "foundation/sjis_string.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr char kEsc = 0x1B;

bool IsLead(char c) { return IsSjisLeadByte(static_cast<unsigned char>(c)); }

// Moves p forward by up to n bytes, stopping at the NUL.
const char* SkipBytes(const char* p, int n) {
  for (int i = 0; i < n && *p; ++i) ++p;
  return p;
}

// Bytes of the whole characters of text that fit within `limit` bytes,
// stopping at the NUL; a lead byte followed by the NUL ends the text.
int WholeCharPrefix(const char* text, int limit) {
  // With limit 3 and two double-byte characters, i reaches 2 and the second character would need
  // 4, so 2 is returned.
  int i = 0;
  while (i < limit && text[i]) {
    if (IsLead(text[i])) {
      if (!text[i + 1] || i + 2 > limit) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

int Compare(const char* a, const char* b, bool fold) {
  if (!a) a = "";
  if (!b) b = "";
  for (;; ++a, ++b) {
    signed char ca = static_cast<signed char>(*a);
    signed char cb = static_cast<signed char>(*b);
    if (fold) {
      if (ca >= 'a' && ca <= 'z') ca = static_cast<signed char>(ca - 'a' + 'A');
      if (cb >= 'a' && cb <= 'z') cb = static_cast<signed char>(cb - 'a' + 'A');
    }
    // The end of a text sorts before every byte, so a prefix sorts first
    // even against high bytes, which are negative as signed chars.
    if (ca == 0 || cb == 0) return ca == cb ? 0 : (ca == 0 ? -1 : 1);
    // As signed chars, bytes from 0x80 up are negative: 0x83 is -125 and sorts before 'A'.
    if (ca != cb) return ca < cb ? -1 : 1;
  }
}

int InsertAt(int index, const char* text, char* buffer, int length, int count) {
  if (index < 0 || index >= length) index = length;
  int n = text ? WholeCharPrefix(text, count) : 0;
  if (n <= 0) return 0;
  // The tail moves first, together with its NUL, or the insert would overwrite it. Inserting 2
  // bytes at index 1 of "abcd" moves 4 bytes from 1 to 3.
  std::memmove(buffer + index + n, buffer + index, static_cast<std::size_t>(length - index) + 1);
  std::memcpy(buffer + index, text, static_cast<std::size_t>(n));
  return n;
}

}  // namespace

int ParseInteger(const char* text) {
  if (!text) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  uint32_t base = 10;
  bool negative = false;
  // A sign rules out the prefixes: "-010" is -10, while "010" is 8 and "0x1F" is 1 * 16 + 15 = 31.
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    ++p;
  } else if (*p == '0') {
    base = 8;
    ++p;
    if (*p == 'x' || *p == 'X') {
      base = 16;
      ++p;
    }
  }
  uint32_t value = 0;
  for (; *p; ++p) {
    uint32_t digit = *p <= '9' ? *p - uint32_t{'0'} : *p <= 'F' ? *p - 55u : *p - 87u;
    value = value * base + digit;
  }
  if (negative) value = 0u - value;
  return static_cast<int>(value);
}

int StringLength(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

int CountTextChars(const char* text) {
  if (!text || !*text) return 0;
  // The first byte is counted without an escape test; the loop then looks for one escape before
  // each further byte. For A ESC [ 1 x B, 4 bytes are skipped and the count is 2.
  int count = 1;
  const char* p = text + 1;
  while (*p) {
    if (p[0] == kEsc) {
      if (p[1] == '[') {
        p = SkipBytes(p, p[2] == 'x' ? 3 : 4);
      } else {
        ++p;
      }
      if (!*p) break;
    }
    ++count;
    ++p;
  }
  return count;
}

int CountLineChars(const char* text) {
  if (!text) return 0;
  int count = 0;
  const char* p = text;
  while (*p && *p != '\n') {
    if (p[0] == kEsc && p[1] == '[') {
      if (!p[2]) break;
      // p[2] is known not to be the NUL, so p[3] may be read; SkipBytes stops early if the escape
      // is cut off.
      p = SkipBytes(p, p[3] == 'x' ? 4 : 5);
      continue;
    }
    if (p[0] == kEsc) {
      ++count;
      p = SkipBytes(p, 2);
      continue;
    }
    ++count;
    ++p;
  }
  return count;
}

char* CopyString(const char* source, char* destination) {
  if (!destination) return nullptr;
  if (!source) source = "";
  std::size_t n = std::strlen(source);
  std::memmove(destination, source, n + 1);
  return destination;
}

char* CopyStringN(char* destination, int n, const char* source) {
  if (!destination) return nullptr;
  int i = 0;
  if (source) {
    for (; i < n && source[i]; ++i) destination[i] = source[i];
  }
  destination[i] = 0;
  return destination;
}

char* CopySjisStringN(const char* source, char* destination, int n) {
  return CopySjisStringBounded(source, destination, nullptr, n);
}

char* CopySjisStringBounded(const char* source, char* destination, const char* source_limit, int n) {
  if (!destination) return nullptr;
  int i = 0;
  if (source) {
    while (i < n && source[i]) {
      if (source_limit && source + i >= source_limit) break;
      if (IsLead(source[i])) {
        if (!source[i + 1] || i + 2 > n) break;
        destination[i] = source[i];
        destination[i + 1] = source[i + 1];
        i += 2;
      } else {
        destination[i] = source[i];
        ++i;
      }
    }
  }
  destination[i] = 0;
  return destination;
}

char* AppendStringN(int n, char* destination, const char* text) {
  if (!destination) return nullptr;
  int length = StringLength(destination);
  // With n = 10 and 7 bytes present, 3 more fit and the NUL may land at index 10, so the buffer
  // needs n + 1 bytes.
  if (length < n) CopyStringN(destination + length, n - length, text);
  return destination;
}

int CompareStrings(const char* a, const char* b) { return Compare(a, b, false); }

int CompareStringsNoCase(const char* a, const char* b) { return Compare(a, b, true); }

void InsertString(int index, const char* text, char* buffer, int max_length) {
  if (!buffer) return;
  InsertAt(index, text, buffer, StringLength(buffer), max_length);
}

int InsertString(int index, const char* text, char* buffer, int max_length, int capacity) {
  if (!buffer || capacity < 1) return -1;
  const void* nul = std::memchr(buffer, 0, static_cast<std::size_t>(capacity));
  if (!nul) return -1;
  int length = static_cast<int>(static_cast<const char*>(nul) - buffer);
  // One byte stays for the NUL: capacity 16 and length 10 leave 5. A full buffer leaves 0, and
  // InsertAt then inserts nothing.
  int room = capacity - 1 - length;
  return InsertAt(index, text, buffer, length, max_length < room ? max_length : room);
}

const char* FindSjisCharStart(const char* start, const char* position) {
  if (!start || !position || start >= position) return nullptr;
  // position must be a character boundary. The run of lead-valued bytes ending at position - 2
  // pairs up from its start, so an odd run leaves its last byte as a real lead. For 83 83 83 41
  // the run is 3 and the character starts at position - 2.
  std::ptrdiff_t i = position - start - 2;
  int leads = 0;
  while (i >= 0 && IsLead(start[i])) {
    ++leads;
    --i;
  }
  return (leads & 1) ? position - 2 : position - 1;
}
