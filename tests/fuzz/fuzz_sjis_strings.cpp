// ParseInteger, the Shift-JIS string functions and the formatter over
// arbitrary bytes, with every buffer sized exactly so that ASan sees any
// access past it.
//
// Input: four parameter bytes, then text A, a 0x00, text B.
#include <cstring>
#include <string>
#include <vector>

#include "foundation/sjis_string.h"
#include "foundation/text_format.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

// Traps on the spot, so a failed check ends the run as a crash on that input.
void Require(bool ok) {
  if (!ok) __builtin_trap();
}

// The result holds the text plus its terminator, so size() is the length plus 1; the size
// arithmetic below counts on that.
std::vector<char> Exact(const std::string& s) {
  std::vector<char> v(s.begin(), s.end());
  v.push_back('\0');
  return v;
}

// True when text holds only whole characters (a lead byte is always
// followed by a trail byte).
bool WholeCharacters(const char* text) {
  // Stepping onto the trail byte inside the condition means a lead byte right before the
  // terminator returns false: "a\x95" fails, "a\x95\x5C" passes. The trail byte's own value is not
  // judged.
  for (const char* p = text; *p; ++p) {
    if (IsSjisLeadByte(static_cast<unsigned char>(*p)) && !*++p) return false;
  }
  return true;
}

}  // namespace

// The s suffix keeps the embedded zeros. The parameter bytes sit in a literal of their own so that
// a hex escape cannot swallow the text's first digits. The first seed decodes to n 5, index 1,
// max_length 3, extra 8, A "0x1F" and B "abc".
ORVEX_FUZZ_SEEDS {
  using namespace std::string_literals;
  return {
      "\x05\x01\x03\x08"
      "0x1F\0abc"s,
      "\x03\x00\x02\x04"
      "a\x95\x5C\x8E\xA6\0X\x95\x5C"s,
      "\x10\xFF\x10\x20"
      "a\x1b[3xb\x1b[12x\ncd\0\x1b["s,
      "\x40\x02\x07\x09"
      "%5d|%-8s|%=6w %k %m %t %.3s %*d\0\x88\x9F\x88\x9F"s,
      "\x02\x7F\x01\x01"
      "-2147483648\0\x81"s,
      "\x00\x00\x00\x00"s,
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  // The ranges are n 0..47, index -128..127, max_length 0..39 and extra 0..23, so zero lengths and
  // negative positions occur too.
  const int n = data[0] % 48;
  const int index = static_cast<int8_t>(data[1]);
  const int max_length = data[2] % 40;
  const int extra = data[3] % 24;
  std::string rest(reinterpret_cast<const char*>(data) + 4, size - 4);
  std::size_t split = rest.find('\0');
  std::string a_text = rest.substr(0, split);
  std::string b_text = split == std::string::npos ? std::string() : rest.substr(split + 1);
  // B also ends at its first zero, so b_text.size() is its length as a C string, which the
  // insertion buffer below is sized from.
  b_text = b_text.substr(0, b_text.find('\0'));
  std::vector<char> a = Exact(a_text);
  std::vector<char> b = Exact(b_text);
  const int a_len = static_cast<int>(a_text.size());

  (void)ParseInteger(a.data());
  Require(StringLength(a.data()) == a_len);
  Require(CountTextChars(a.data()) <= a_len && CountTextChars(a.data()) >= 0);
  Require(CountLineChars(a.data()) <= a_len && CountLineChars(a.data()) >= 0);

  // Copies into destinations of exactly n + 1 bytes.
  {
    std::vector<char> dest(static_cast<std::size_t>(n) + 1);
    CopyStringN(dest.data(), n, a.data());
    Require(std::strncmp(dest.data(), a.data(), static_cast<std::size_t>(n)) == 0);
    CopySjisStringN(a.data(), dest.data(), n);
    // dest still holds the previous copy, so the length and whole-character checks also notice a
    // copy that does not end its own text.
    int copied = StringLength(dest.data());
    Require(copied <= n && std::memcmp(dest.data(), a.data(), static_cast<std::size_t>(copied)) == 0);
    Require(WholeCharacters(dest.data()));
    // The modulus keeps limit between A's start and its terminator, and the + 1 avoids a division
    // by zero when A is empty.
    const char* limit = a.data() + (extra % (a_len + 1));
    CopySjisStringBounded(a.data(), dest.data(), limit, n);
    int bounded = StringLength(dest.data());
    Require(bounded <= copied && std::memcmp(dest.data(), a.data(), static_cast<std::size_t>(bounded)) == 0);
    // One byte past the limit is allowed, which leaves room for the trail byte of a character that
    // starts just before it.
    Require(bounded <= (limit - a.data()) + 1);
  }
  {
    // Here n bounds the whole result, not the appended part. With A "0x1F" and n 5 the buffer has
    // 6 bytes, so only one character of B fits. An A already longer than n must not grow.
    std::vector<char> dest(static_cast<std::size_t>(a_len > n ? a_len : n) + 1);
    std::memcpy(dest.data(), a.data(), a.size());
    AppendStringN(n, dest.data(), b.data());
    Require(StringLength(dest.data()) <= (a_len > n ? a_len : n));
  }
  {
    std::vector<char> dest(a.size());
    CopyString(a.data(), dest.data());
    Require(CompareStrings(dest.data(), a.data()) == 0);
  }
  // Swapping the arguments must negate the exact value, not just its sign.
  Require(CompareStrings(a.data(), b.data()) == -CompareStrings(b.data(), a.data()));
  Require(CompareStringsNoCase(a.data(), b.data()) == -CompareStringsNoCase(b.data(), a.data()));
  Require(CompareStringsNoCase(a.data(), a.data()) == 0);

  // Insertion: the plain form with a buffer that just holds the result, and
  // the capacity form with a tight buffer.
  {
    std::vector<char> buffer(a.size() + b_text.size());
    std::memcpy(buffer.data(), a.data(), a.size());
    InsertString(index, b.data(), buffer.data(), max_length);
    int length = StringLength(buffer.data());
    Require(length >= a_len && length <= a_len + max_length);
  }
  {
    // This leaves exactly extra free bytes behind A and its terminator: 4 + 1 + 8 = 13 for the
    // first seed.
    const int capacity = a_len + 1 + extra;
    std::vector<char> buffer(static_cast<std::size_t>(capacity));
    std::memcpy(buffer.data(), a.data(), a.size());
    int inserted = InsertString(index, b.data(), buffer.data(), max_length, capacity);
    Require(inserted >= 0 && inserted <= extra && inserted <= max_length);
    Require(StringLength(buffer.data()) == a_len + inserted);
    // A negative index, or one at or past the end, means append. The text before this point must
    // be untouched and the text after it moved by exactly the inserted count.
    int at = index < 0 || index >= a_len ? a_len : index;
    Require(std::memcmp(buffer.data(), a.data(), static_cast<std::size_t>(at)) == 0);
    Require(std::memcmp(buffer.data() + at + inserted, a.data() + at, static_cast<std::size_t>(a_len - at)) == 0);
    std::vector<char> unterminated(static_cast<std::size_t>(a_len > 0 ? a_len : 1), 'z');
    if (a_len > 0) std::memcpy(unterminated.data(), a.data(), static_cast<std::size_t>(a_len));
    // With no zero inside the capacity the call must return -1. An empty A still makes the call,
    // on a single 'z', but its result is not judged.
    Require(InsertString(0, b.data(), unterminated.data(), max_length, static_cast<int>(unterminated.size())) == -1 ||
            a_len == 0);
  }
  // Starts at 1 because no character precedes offset 0. The answer must lie one or two bytes back,
  // and never before the text.
  for (int pos = 1; pos <= a_len; ++pos) {
    const char* start = FindSjisCharStart(a.data(), a.data() + pos);
    Require(start == a.data() + pos - 1 || (pos >= 2 && start == a.data() + pos - 2));
  }

  // A as a format, B as every text argument.
  {
    std::vector<char> out(64);
    int stored = FormatTextN(static_cast<int>(out.size()), out.data(), a.data(), n, b.data(), index, b.data(),
                             max_length, -extra, b.data());
    // A zero byte among the stored ones would end the string early, hence <= and not equality.
    Require(stored >= 0 && stored < static_cast<int>(out.size()) && StringLength(out.data()) <= stored);
  }
  return 0;
}
