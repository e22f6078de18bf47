// The pieces of an update script's text: tokens, variables, numbers and the
// EXEC parameter text.
//
// Lines end with a line feed (a carriage return is an ordinary byte).
// Tokens are separated by spaces and tabs; a token that starts with a
// double quote runs to the next one (an unclosed quote to the line's end)
// without the quotes; a quote inside an unquoted token is ordinary. A token
// holds at most 1023 bytes; the rest of a longer one is the next token.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace online {

inline constexpr std::size_t kMaxScriptToken = 1023;

enum class ScriptToken { kText, kLineEnd, kEnd };

class ScriptTokenizer {
 public:
  explicit ScriptTokenizer(std::string_view text) : text_(text) {}
  // The next token into *token; a line feed met before any byte is the
  // line-end token; a following line feed is left for the next call.
  ScriptToken Next(std::string* token);
  // Reads tokens until a line end was consumed or the text ended.
  void SkipLine();
  bool AtEnd() const { return pos_ >= text_.size(); }
  int line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 0;
  // The rest of a cut quoted token continues as an unquoted one.
  bool continued_ = false;
};

// "$tmp" and "$app" replaced when the byte after them is not a letter, a
// digit or "_"; any other "$" copied; the result cut at 1023 bytes.
std::string ExpandScriptVariables(std::string_view token, std::string_view tmp, std::string_view app);
// Digits up to the first other byte (decimal); false, *value untouched,
// when they stand for 2^31 or more (a VERSION's number is a signed 32-bit
// value).
bool ParseScriptDecimal(std::string_view token, int32_t* value);
// A download's declared size: ParseScriptDecimal (no file of the update can
// be 2 GiB long or longer).
bool ParseScriptSize(std::string_view token, int32_t* size);
// Hex digits up to the first other byte; wraps in 32 bits.
uint32_t ParseScriptHex(std::string_view token);
// EXEC's parameter text from the two extra texts of the runner's start.
std::string MakeExecParameters(std::string_view a, std::string_view b);

}  // namespace online
