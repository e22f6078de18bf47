// Shortened texts and record dates. Inputs live in heap blocks of their
// exact size, so a read past a text's end shows under ASan.
#include "foundation/text/short_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/sj.h"

namespace {

// A heap copy of `bytes` with exactly `bytes.size()` bytes (no NUL added).
std::unique_ptr<char[]> Exact(const std::string& bytes) {
  auto p = std::make_unique<char[]>(bytes.size());
  std::memcpy(p.get(), bytes.data(), bytes.size());
  return p;
}

std::string Z(const std::string& s) { return s + std::string(1, '\0'); }

struct EllipsisCase {
  const char* what;
  std::string text;  // with its NUL unless the case says otherwise
  int max;
  std::string expected;
};

TEST(ShortTexts, Ellipsize) {
  const std::string dots = "…"_sj;
  const std::string kanji = "漢"_sj;
  const EllipsisCase cases[] = {
      {"12 bytes into 10", Z("abcdefghijkl"), 10, "abcdefgh" + dots},
      {"a cut through a double-byte character", Z("abcdefg" + kanji + "xyz"), 10, "abcdefg" + dots},
      {"exact fit", Z("abcdefghij"), 10, "abcdefghij"},
      {"shorter", Z("abc"), 10, "abc"},
      {"empty", Z(""), 10, ""},
      {"max 2", Z("abc"), 2, dots},
      {"max 1", Z("abc"), 1, ""},
      {"max 129", Z("abc"), 129, ""},
      {"max 0", Z(""), 0, ""},
      {"max 128 on a long text", Z(std::string(300, 'x')), 128, std::string(126, 'x') + dots},
      {"no NUL within max + 1 bytes", std::string(13, 'y'), 12, std::string(10, 'y') + dots},
      {"double-byte text", Z(kanji + kanji + kanji + kanji), 6, kanji + kanji + dots},
  };
  for (const EllipsisCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto text = Exact(c.text);
    EXPECT_EQ(std::string(EllipsizeText(text.get(), c.max)), c.expected);
  }
  EXPECT_EQ(std::string(EllipsizeText(nullptr, 10)), "");
}

TEST(ShortTexts, RecordDate) {
  const std::string kanji = "漢"_sj;
  const std::pair<std::string, std::string> cases[] = {
      {Z("2024-05-12 10:20:30"), "05/12 10:20"},
      {Z("2024-05-12"), "05/12"},
      {Z("abcd"), ""},
      {Z(""), ""},
      {Z("abcde"), ""},
      {Z("abcdefg"), "fg"},
      {Z("abcdefgh"), "fg/"},
      {Z("2024-05-12 10:2" + kanji), "05/12 10:2"},  // the character at the limit stays out whole
  };
  for (const auto& [text, expected] : cases) {
    auto exact = Exact(text);
    EXPECT_EQ(std::string(FormatRecordDate(exact.get())), expected) << text;
  }
  EXPECT_EQ(std::string(FormatRecordDate(nullptr)), "");
}

}  // namespace
