// CP932 <-> UTF-8 in both directions, lenient and strict, over arbitrary
// bytes.
#include <string>
#include <string_view>

#include "platform/cp932.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

// The input is taken once as CP932 and once as UTF-8, and each time the lenient conversion is the
// yardstick for the strict one. If strict succeeds, both texts must be equal; if it fails, its
// partial output must be a prefix of the lenient text and the reported position must lie inside
// the input.
void Require(bool ok) {
  if (!ok) __builtin_trap();
}

bool ValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes that cannot start a sequence, such as 80 or C0, get length 0 and fail below.
    std::size_t n = c < 0x80                   ? 1
                    : (c >= 0xC2 && c <= 0xDF) ? 2
                    : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4
                                               : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

// compare clips to the length of s, so a prefix longer than s gives false and an empty one true.
bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string("abc\x5C\x7E\xA6\x8F\x5C\x81\x7C\x81\x60\xF0\x40"),
      std::string("\x81"),
      std::string("\x80\xA0\xFD\xFE\xFF"),
      std::string("\xE5\x8D\x81\xF0\x9F\x98\x80\xC3\x28\xED\xA0\x80"),
      std::string("\x87\x90\xED\x40\xFA\x40\xEE\xEC"),
      std::string("x\0y", 3),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  std::string utf8 = platform::Cp932ToUtf8(in);
  Require(ValidUtf8(utf8));
  std::string strict;
  std::size_t bad = 0;
  if (platform::Cp932ToUtf8Strict(in, &strict, &bad)) {
    Require(strict == utf8);
  } else {
    Require(bad < size && StartsWith(utf8, strict));
  }

  std::string cp932 = platform::Utf8ToCp932(in);
  // CP932 needs at most two bytes where UTF-8 needs two or more, so the text cannot grow.
  Require(cp932.size() <= size);
  if (platform::Utf8ToCp932Strict(in, &strict, &bad)) {
    Require(strict == cp932);
  } else {
    Require(bad < size && StartsWith(cp932, strict));
  }
  // What the lenient form produces is always whole CP932 characters.
  Require(platform::Cp932ToUtf8Strict(cp932, &strict, &bad));
  return 0;
}
