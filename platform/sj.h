// Compile-time Shift-JIS (CP932) literals.
//
// Sources are UTF-8; the game's texts are CP932 bytes at run time. Write a
// Japanese literal as "武力"_sj: the literal operator converts it at compile
// time through a table the build generates with iconv. A character outside
// CP932 does not compile.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace platform::sj_detail {

struct Cp932Entry {
  char32_t code;
  uint16_t sj;
};

inline constexpr Cp932Entry kCp932Table[] = {
#include "platform/cp932_table.inc"
};

// Returns the CP932 code of a code point above 0x7F, or -1.
constexpr int LookupCp932(char32_t cp) {
  std::size_t lo = 0, hi = sizeof(kCp932Table) / sizeof(kCp932Table[0]);
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (kCp932Table[mid].code < cp) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo < sizeof(kCp932Table) / sizeof(kCp932Table[0]) && kCp932Table[lo].code == cp) {
    return kCp932Table[lo].sj;
  }
  return -1;
}

template <std::size_t N>
struct FixedString {
  char data[N]{};
  constexpr FixedString(const char (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) data[i] = s[i];
  }
};

// Reached only in constant evaluation of bad input: makes it a compile error.
void CharacterNotInCp932OrBadUtf8();

// Decodes one UTF-8 sequence at s[i]; advances i.
constexpr char32_t DecodeUtf8(const char* s, std::size_t n, std::size_t& i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    ++i;
    return c;
  }
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0 || i + extra >= n) CharacterNotInCp932OrBadUtf8();
  char32_t cp = c & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) CharacterNotInCp932OrBadUtf8();
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += extra + 1;
  return cp;
}

template <std::size_t N>
constexpr std::size_t EncodedLength(const FixedString<N>& s) {
  std::size_t len = 0;
  for (std::size_t i = 0; i + 1 < N;) {
    char32_t cp = DecodeUtf8(s.data, N - 1, i);
    if (cp < 0x80) {
      len += 1;
      continue;
    }
    int code = LookupCp932(cp);
    if (code < 0) CharacterNotInCp932OrBadUtf8();
    len += code > 0xFF ? 2 : 1;
  }
  return len;
}

template <FixedString S>
constexpr auto Encode() {
  constexpr std::size_t kLen = EncodedLength(S);
  std::array<char, kLen + 1> out{};
  std::size_t o = 0;
  constexpr std::size_t kN = sizeof(S.data);
  for (std::size_t i = 0; i + 1 < kN;) {
    char32_t cp = DecodeUtf8(S.data, kN - 1, i);
    if (cp < 0x80) {
      out[o++] = static_cast<char>(cp);
      continue;
    }
    int code = LookupCp932(cp);
    if (code > 0xFF) out[o++] = static_cast<char>(code >> 8);
    out[o++] = static_cast<char>(code & 0xFF);
  }
  out[kLen] = '\0';
  return out;
}

template <FixedString S>
struct SjStorage {
  static constexpr auto value = Encode<S>();
};

}  // namespace platform::sj_detail

// "実"_sj: the CP932 bytes of a UTF-8 literal, NUL-terminated, with static
// storage.
template <platform::sj_detail::FixedString S>
constexpr const char* operator""_sj() {
  return platform::sj_detail::SjStorage<S>::value.data();
}

// Byte length of a _sj literal without the NUL, for tables and static_asserts.
template <platform::sj_detail::FixedString S>
constexpr std::size_t SjLength() {
  return platform::sj_detail::SjStorage<S>::value.size() - 1;
}

static_assert(SjLength<"実">() == 2 && "実"_sj[0] == '\x8E' && "実"_sj[1] == '\xC0', "CP932 literal table is wrong");
static_assert(SjLength<"十">() == 2 && "十"_sj[0] == '\x8F' && "十"_sj[1] == '\x5C', "a trail byte 0x5C must survive");
