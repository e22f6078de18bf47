/*
 * Turns an update script's bytes into the pieces a runner works with: tokens and line ends,
 * expanded variables, decimal and hex numbers, and a parameter text. ScriptTokenizer only moves
 * forward through a view of the text, so that text must outlive it. The other functions keep no
 * state and can be called in any order.
 */
#include "online/update/script_text.h"

namespace online {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

ScriptToken ScriptTokenizer::Next(std::string* token) {
  token->clear();
  // The flag lasts for one call. While it is set, blanks are kept and a quote does not open a
  // token, so the rest of a cut token loses no bytes.
  const bool continued = continued_;
  continued_ = false;
  if (!continued) {
    while (pos_ < text_.size() && IsBlank(text_[pos_])) ++pos_;
  }
  if (pos_ >= text_.size()) return ScriptToken::kEnd;
  if (text_[pos_] == '\n') {
    ++pos_;
    ++line_;
    return ScriptToken::kLineEnd;
  }
  if (!continued && text_[pos_] == '"') {
    ++pos_;
    while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\n') {
      if (token->size() == kMaxScriptToken) {
        continued_ = true;
        return ScriptToken::kText;
      }
      token->push_back(text_[pos_++]);
    }
    // Only a closing quote is consumed here. A line feed that ended an unclosed quote stays, so
    // the next call still reports the line end.
    if (pos_ < text_.size() && text_[pos_] == '"') ++pos_;
    return ScriptToken::kText;
  }
  while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '\n') {
    if (token->size() == kMaxScriptToken) {
      continued_ = true;
      return ScriptToken::kText;
    }
    token->push_back(text_[pos_++]);
  }
  return ScriptToken::kText;
}

// Call this before the line's end token has been read; after it, the whole following line would be
// skipped.
void ScriptTokenizer::SkipLine() {
  std::string token;
  for (;;) {
    const ScriptToken kind = Next(&token);
    if (kind != ScriptToken::kText) return;
  }
}

std::string ExpandScriptVariables(std::string_view token, std::string_view tmp, std::string_view app) {
  std::string out;
  for (std::size_t i = 0; i < token.size() && out.size() < kMaxScriptToken;) {
    if (token[i] == '$' && i + 4 <= token.size()) {
      const std::string_view word = token.substr(i + 1, 3);
      // "$tmp/a" is expanded, while "$tmpdir" is copied as it stands.
      const bool free_after = i + 4 == token.size() || !IsWordByte(token[i + 4]);
      if (free_after && (word == "tmp" || word == "app")) {
        out += word == "tmp" ? tmp : app;
        i += 4;
        continue;
      }
    }
    out.push_back(token[i++]);
  }
  if (out.size() > kMaxScriptToken) out.resize(kMaxScriptToken);
  return out;
}

bool ParseScriptDecimal(std::string_view token, int32_t* value) {
  int64_t parsed = 0;
  for (const char c : token) {
    if (c < '0' || c > '9') break;
    parsed = parsed * 10 + (c - '0');
    // Checking after each digit also keeps the 64-bit sum from overflowing. A token without
    // leading digits gives 0 and true.
    if (parsed > INT32_MAX) return false;
  }
  *value = static_cast<int32_t>(parsed);
  return true;
}

bool ParseScriptSize(std::string_view token, int32_t* size) { return ParseScriptDecimal(token, size); }

uint32_t ParseScriptHex(std::string_view token) {
  uint32_t value = 0;
  for (const char c : token) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      break;
    }
    // The ninth digit pushes out the first: "123456789" gives 0x23456789.
    value = (value << 4) | digit;
  }
  return value;
}

std::string MakeExecParameters(std::string_view a, std::string_view b) {
  if (a.empty()) return {};
  std::string out;
  if (!b.empty()) {
    out += "\\\"";
    out += a;
    out += "\\\" ";
    out += b;
    out += '"';
  } else {
    out += a;
    out += '"';
  }
  return out;
}

}  // namespace online
