// Sources are UTF-8 while the program's texts are CP932 bytes: a non-ASCII
// string literal must be written "..."_sj (converted to CP932 at compile
// time) or u8"..." (text that stays UTF-8). SjLength<"..."> takes the same
// UTF-8 text as _sj. This test scans every source file of the repository for
// other non-ASCII string literals.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>
#include "tests/support/tree_paths.h"

namespace {

// The line is where the literal opens, counted from 1. The text runs from the opening quote
// through any suffix and leaves out the prefix, so L"x" is reported as "x".
struct Finding {
  int line;
  std::string literal;
};

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A small C++ lexer: skips comments, character literals and numbers (with
// digit separators), and checks every string literal, raw ones included.
class LiteralScanner {
 public:
  // Only a view is kept, so the text must outlive the scanner.
  explicit LiteralScanner(std::string_view src) : s_(src) {}

  // The order of the cases matters. Comments are tried first, so quotes inside them open nothing.
  // Identifiers are taken whole, so the L ending a longer name is not mistaken for a prefix.
  std::vector<Finding> Scan() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
      } else if (StartsWith("//")) {
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      } else if (StartsWith("/*")) {
        i_ += 2;
        while (i_ < s_.size() && !StartsWith("*/")) Advance();
        // In an unclosed comment this moves past the end of the text, which simply ends the outer
        // loop.
        i_ += 2;
      } else if (IsIdentStart(c)) {
        std::size_t start = i_;
        while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
        std::string_view ident = s_.substr(start, i_ - start);
        // After any other identifier the quote is left in place, and the next round reads it as a
        // literal without a prefix.
        if (Peek() == '"' && IsStringPrefix(ident)) {
          StringLiteral(ident);
        } else if (Peek() == '\'' && IsCharPrefix(ident)) {
          CharLiteral();
        }
      } else if (IsDigit(c) || (c == '.' && IsDigit(Peek(1)))) {
        Number();
      } else if (c == '"') {
        StringLiteral("");
      } else if (c == '\'') {
        CharLiteral();
      } else {
        ++i_;
      }
    }
    return findings_;
  }

 private:
  static bool IsStringPrefix(std::string_view p) {
    return p == "u8" || p == "u" || p == "U" || p == "L" || p == "R" || p == "u8R" || p == "uR" || p == "UR" ||
           p == "LR";
  }
  static bool IsCharPrefix(std::string_view p) { return p == "u8" || p == "u" || p == "U" || p == "L"; }

  // The literal at `at` is the template argument of SjLength<...>.
  bool IsSjLengthArgument(std::size_t at) const {
    // Only spaces and tabs may stand between the bracket and the literal.
    std::string_view before = s_.substr(0, at);
    while (!before.empty() && (before.back() == ' ' || before.back() == '\t')) before.remove_suffix(1);
    static constexpr std::string_view kOpen = "SjLength<";
    return before.size() >= kOpen.size() && before.substr(before.size() - kOpen.size()) == kOpen;
  }

  // Near the end substr gives a shorter piece, which then compares unequal. It throws if i_ is
  // beyond the end, so callers check i_ first.
  bool StartsWith(std::string_view t) const { return s_.substr(i_, t.size()) == t; }
  char Peek(std::size_t ahead = 0) const { return i_ + ahead < s_.size() ? s_[i_ + ahead] : '\0'; }
  // Used where the skipped text may span lines, so that line_ stays right.
  void Advance() {
    if (s_[i_] == '\n') ++line_;
    ++i_;
  }

  void Number() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      // Takes the sign of an exponent along: in 1.5e+3 the "e+" is passed in one step.
      if ((c == 'e' || c == 'E' || c == 'p' || c == 'P') && (Peek(1) == '+' || Peek(1) == '-')) {
        i_ += 2;
      } else if (c == '\'' && IsIdentChar(Peek(1))) {
        i_ += 2;
      } else if (IsIdentChar(c) || c == '.') {
        ++i_;
      } else {
        break;
      }
    }
  }

  void CharLiteral() {
    // A backslash takes the next character with it, so '\'' ends at its third quote. A newline
    // also stops the search, which limits an unpaired quote to its own line.
    ++i_;  // opening quote
    while (i_ < s_.size() && s_[i_] != '\'' && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
    ++i_;
  }

  // Expects i_ on the opening quote, with the prefix already passed.
  void StringLiteral(std::string_view prefix) {
    int line = line_;
    std::size_t begin = i_;
    ++i_;  // opening quote
    std::size_t content_begin = i_;
    std::size_t content_end = i_;
    if (prefix.find('R') != std::string_view::npos) {
      std::size_t paren = s_.find('(', i_);
      if (paren == std::string_view::npos) {
        i_ = s_.size();
        return;
      }
      // A raw literal ends only at its own delimiter: for R"x( the end is )x", so a plain )"
      // inside is content.
      std::string close = ")" + std::string(s_.substr(i_, paren - i_)) + "\"";
      std::size_t end = s_.find(close, paren + 1);
      if (end == std::string_view::npos) end = s_.size();
      content_begin = paren + 1;
      content_end = end;
      while (i_ < end) Advance();
      i_ = end + close.size();
    } else {
      while (i_ < s_.size() && s_[i_] != '"' && s_[i_] != '\n') i_ += s_[i_] == '\\' ? 2 : 1;
      // An escape at the very end can carry i_ one past the text, so the end is capped.
      content_end = i_ < s_.size() ? i_ : s_.size();
      ++i_;  // closing quote
    }
    std::size_t suffix_begin = i_;
    while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
    // After an unclosed literal i_ may lie beyond the text, where substr would throw.
    std::string_view suffix = i_ <= s_.size() ? s_.substr(suffix_begin, i_ - suffix_begin) : std::string_view();

    bool non_ascii = false;
    for (std::size_t k = content_begin; k < content_end && k < s_.size(); ++k) {
      // Where char is signed, a byte such as 0xE5 is negative and would never compare as 0x80 or
      // more without the cast.
      non_ascii |= static_cast<unsigned char>(s_[k]) >= 0x80;
    }
    // The prefix test also covers u8R. The suffix must match whole, so _sjx is not accepted, and L
    // or u alone doesn't excuse a literal.
    bool allowed = prefix.substr(0, 2) == "u8" || suffix == "_sj" || (prefix.empty() && IsSjLengthArgument(begin));
    if (non_ascii && !allowed) {
      std::size_t end = i_ < s_.size() ? i_ : s_.size();
      findings_.push_back({line, std::string(s_.substr(begin, end - begin))});
    }
  }

  std::string_view s_;
  std::size_t i_ = 0;
  int line_ = 1;
  std::vector<Finding> findings_;
};

// Findings own their text, so they remain valid after the scanner is gone.
std::vector<Finding> Scan(std::string_view src) { return LiteralScanner(src).Scan(); }

// The snippets hold UTF-8 bytes written as escapes, so this file itself
// stays ASCII.
#define JP "\xE5\xAE\x9F"

TEST(SourceLiterals, ScannerFindsOnlyUnmarkedNonAsciiLiterals) {
  struct Row {
    const char* source;
    int findings;
  };
  const Row rows[] = {
      {"a = \"" JP "\";", 1},
      {"a = \"" JP "\"_sj;", 0},
      {"a = u8\"" JP "\";", 0},
      {"a = L\"" JP "\";", 1},
      {"a = u\"" JP "\";", 1},
      {"a = \"" JP "\"_sjx;", 1},
      {"a = \"plain\"_sj; b = \"ascii\";", 0},
      {"// \"" JP "\"\n/* \"" JP "\"\n */ x;", 0},
      {"c = '\"'; d = \"" JP "\";", 1},
      {"c = '\\''; d = \"" JP "\";", 1},
      {"n = 1'000'000; d = \"" JP "\";", 1},
      {"f = 1.5e+3; g = 0x1'F; d = \"ok\";", 0},
      {"r = R\"x(" JP " \" )\" )x\";", 1},
      {"r = u8R\"(" JP ")\";", 0},
      {"r = R\"(" JP ")\"_sj;", 0},
      {"s = \"a\\\"" JP "\";", 1},
      {"s = \"ok\" \"" JP "\"_sj;", 0},
      {"s = \"" JP "\";\nt = \"" JP "\";", 2},
      {"m = u8'a'; s = \"" JP "\";", 1},
      {"static_assert(SjLength<\"" JP "\">() == 2);", 0},
      {"static_assert(Other<\"" JP "\">() == 2);", 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(static_cast<int>(Scan(r.source).size()), r.findings) << r.source;
  }
  std::vector<Finding> found = Scan("x;\n// \"" JP "\"\ny = \"" JP "\";");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].line, 3);
}

TEST(SourceLiterals, RepositoryHasNoUnmarkedNonAsciiLiterals) {
  namespace fs = std::filesystem;
  const fs::path root = ORVEX_SOURCE_DIR;
  static const char* const kFolders[] = {"platform", "foundation", "app",    "data",     "graphics", "sound", "ui",
                                         "battle",   "net",        "online", "frontend", "tools",    "tests", "bench"};
  static const char* const kExtensions[] = {".cpp", ".cc", ".c", ".h", ".hpp", ".inc", ".ipp"};
  int files = 0;
  std::vector<std::string> problems;
  for (const char* folder : kFolders) {
    fs::path dir = root / folder;
    // Folders that don't exist are passed over, which is why the file count is checked at the end.
    if (!fs::is_directory(dir)) continue;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
      if (it->is_directory() && it->path().filename() == "build") {
        // Stops the walk from descending into a build folder, while its neighbours are still
        // visited.
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      std::string ext = it->path().extension().string();
      bool source = false;
      for (const char* e : kExtensions) source |= ext == e;
      if (!source) continue;
      // Binary mode hands the scanner the bytes exactly as stored.
      std::ifstream in(it->path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      ++files;
      for (const Finding& f : Scan(text)) {
        problems.push_back(fs::relative(it->path(), root).string() + ":" + std::to_string(f.line) + ": " + f.literal);
      }
    }
  }
  // With a wrong root every folder would be skipped and no problem found; this keeps such a run
  // from passing.
  EXPECT_GT(files, 20);
  std::string report;
  for (const std::string& p : problems) report += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << "non-ASCII string literals without _sj or u8:" << report;
}

}  // namespace
