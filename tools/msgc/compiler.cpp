// Source notation to byte code (see docs/message-source.md).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/messages/message_codes.h"
#include "platform/cp932.h"
#include "tools/msgc/msgc.h"

namespace msgc {
namespace {

using namespace msgcode;

// Position in the source as the user counts it. The first character of a line is column 1, and
// columns count UTF-8 code points, not bytes. The zeros mean no position has been set yet.
struct Pos {
  int line = 0;
  int column = 0;
};

// Bytes of code with the separator rule: after an expression that ends in
// a number literal, a digit that follows gets a 00 byte in front of it, so
// the literal does not run on into the text.
struct Emitter {
  std::string bytes;
  // True just after an expression section that ended in digits. ExprSection sets it once its bytes
  // are out, and the next Put clears it, so it affects one byte at most.
  bool literal_end = false;
  void Put(int b) {
    // Example: {if num0 == 12} followed by the text "7 left" ends in the bytes '1' '2' 00 '7'.
    // Without the 00 the literal would read as 127.
    if (literal_end && b >= '0' && b <= '9') bytes.push_back('\0');
    literal_end = false;
    bytes.push_back(static_cast<char>(b));
  }
  void Append(const std::string& s) {
    for (char c : s) Put(static_cast<unsigned char>(c));
  }
};

// The body of one message: its bytes and the source position of each.
struct Body {
  std::string text;
  // One entry per byte of text, so a byte index found while scanning can be turned straight into a
  // source position.
  std::vector<Pos> pos;
  Pos end;  // after the last byte
  // An index at or past the end is valid here. Errors about something missing at the end of the
  // body pass text.size() and get the end position.
  Pos At(size_t i) const { return i < pos.size() ? pos[i] : end; }
};

// Compiles one body in one pass over its UTF-8 text. Run copies plain text through PutText and
// hands each {..} to Tag, which writes fixed codes itself and leaves expressions to ExprSection.
// All output collects in em_, so an object serves for one Run, after which PutEnd may add the end
// code.
class BodyCompiler {
 public:
  BodyCompiler(std::string file, const Body& body, std::vector<Diagnostic>* errors)
      : file_(std::move(file)), body_(body), errors_(errors) {}

  // Returns false if any error was reported, but *out still receives the bytes produced up to
  // then. Most errors do not stop the scan, so one pass can report several mistakes.
  bool Run(std::string* out) {
    const std::string& t = body_.text;
    size_t i = 0;
    size_t run_start = std::string::npos;  // start of pending plain text
    // Must run before anything else is emitted, or the pending text would land behind the code
    // that follows it. Does nothing when no text is pending.
    auto flush = [&](size_t end) {
      if (run_start == std::string::npos) return;
      PutText(run_start, end);
      run_start = std::string::npos;
    };
    while (i < t.size()) {
      // The scan works on UTF-8, where the bytes of a multi-byte character are all 0x80 or above,
      // so they cannot match the syntax characters tested below. In CP932 a second byte can equal
      // '\' or '{', which is why conversion waits until PutText.
      const unsigned char c = static_cast<unsigned char>(t[i]);
      if (c == '\\') {
        flush(i);
        if (i + 1 >= t.size()) {
          Error(i, "a lone '\\' at the end of the message");
          ++i;
          continue;
        }
        const char e = t[i + 1];
        switch (e) {
          case 'n':
            em_.Put(kLineFeed);
            break;
          case 't':
            em_.Put(kTab);
            break;
          case 'b':
            em_.Put(kBackspace);
            break;
          case '{':
            em_.Put('{');
            break;
          case '}':
            em_.Put('}');
            break;
          case '\\':
            em_.Put('\\');
            break;
          default:
            Error(i, std::string("unknown escape '\\") + e + "'");
            break;
        }
        i += 2;
        continue;
      }
      if (c == '{') {
        flush(i);
        // The first '}' closes the tag. Tags do not nest, and escapes are not recognised inside
        // them.
        const size_t close = t.find('}', i + 1);
        if (close == std::string::npos) {
          Error(i, "'{' without '}'");
          // Without a closing brace there is no telling where text resumes, so the rest of the
          // body is skipped. This is the one error that ends the scan early.
          break;
        }
        Tag(i + 1, close);
        i = close + 1;
        continue;
      }
      if (c == '}') {
        flush(i);
        Error(i, "'}' without '{' (write \\})");
        ++i;
        continue;
      }
      if (c == '\n') {
        flush(i);
        // A line break in the source and a written \n give the same byte.
        em_.Put(kLineFeed);
        ++i;
        continue;
      }
      if (c == '\t') {
        flush(i);
        em_.Put(kTab);
        ++i;
        continue;
      }
      // Tab and line feed were handled above. A carriage return does land here; Compile strips the
      // one at the end of a line before the body gets this far.
      if (c < 0x20 || c == 0x7F) {
        flush(i);
        Error(i, "control character in text; write it as {x ..}");
        ++i;
        continue;
      }
      if (run_start == std::string::npos) run_start = i;
      ++i;
    }
    // Text that reaches the end of the body has met no syntax character to flush it.
    flush(t.size());
    *out = em_.bytes;
    return ok_;
  }

  // Moves the separator state on to code that follows (the automatic end).
  bool literal_end() const { return em_.literal_end; }
  void PutEnd() {
    em_.Put(kBlock);
    em_.Put(kBlock);
    em_.Put(kBlockEnd);
  }
  const std::string& bytes() const { return em_.bytes; }

 private:
  // Marks the compile as failed even when the caller passed no error list, so Run's result stays
  // right with a null errors_.
  void Error(size_t index, const std::string& message) {
    ok_ = false;
    if (!errors_) return;
    const Pos p = body_.At(index);
    errors_->push_back({file_, p.line, p.column, message});
  }

  void PutText(size_t begin, size_t end) {
    std::string out;
    size_t bad = 0;
    const std::string_view run(body_.text.data() + begin, end - begin);
    if (!platform::Utf8ToCp932Strict(run, &out, &bad)) {
      // The converter reports an offset within the run, so the start of the run is added to get an
      // index into the body.
      Error(begin + bad, "character not in CP932");
    }
    em_.Append(out);
  }

  // ---- tags ----
  void Tag(size_t begin, size_t end) {
    const std::string& t = body_.text;
    size_t i = begin;
    while (i < end && t[i] == ' ') ++i;
    size_t name_end = i;
    // '=' is a name by itself, so {=num0} and {= num0} mean the same. Other names run up to the
    // next blank.
    if (name_end < end && t[name_end] == '=') {
      ++name_end;
    } else {
      while (name_end < end && t[name_end] != ' ') ++name_end;
    }
    const std::string name = t.substr(i, name_end - i);
    size_t arg = name_end;
    while (arg < end && t[arg] == ' ') ++arg;
    size_t arg_end = end;
    while (arg_end > arg && t[arg_end - 1] == ' ') --arg_end;
    // arg never passes arg_end, because the trimming loop stops at arg. The differences arg_end -
    // arg below therefore cannot wrap around.
    const bool has_arg = arg < arg_end;
    auto no_arg = [&]() {
      if (has_arg) Error(arg, "{" + name + "} takes no argument");
    };
    if (name == "$") {
      no_arg();
      PutEnd();
    } else if (name == "if" || name == "if9") {
      em_.Put(kBlock);
      em_.Put(kBlock);
      em_.Put(name == "if" ? kBlockIf : kBlockIf9);
      ExprSection(arg, arg_end, /*condition=*/true, /*variable_first=*/false);
    } else if (name == "open" || name == "close" || name == "else") {
      no_arg();
      em_.Put(kBlock);
      em_.Put(kBlock);
      em_.Put(name == "open" ? kBlockOpen : name == "close" ? kBlockClose : kBlockElse);
    } else if (name == "call" || name == "jump") {
      uint32_t n = 0;
      // The target is checked before the first Put, so a bad number emits nothing for this tag.
      if (!Number(arg, arg_end, &n)) return;
      if (n > kMaxJumpTarget) {
        Error(arg, "call/jump target " + std::to_string(n) + " is above 65535");
        return;
      }
      em_.Put(kCommand);
      em_.Put(name == "call" ? kCall : kJump);
      // Low byte first: target 258 gives 02 01. kCommand has already cleared the separator state,
      // so a target byte that happens to equal a digit, such as 48, gets no 00 in front of it.
      em_.Put(static_cast<int>(n & 0xFF));
      em_.Put(static_cast<int>(n >> 8));
    } else if (name == "hook") {
      no_arg();
      em_.Put(kCommand);
      em_.Put(kHook);
    } else if (name == "return" || name == "select") {
      em_.Put(kCommand);
      em_.Put(name == "return" ? kReturn : kSelect);
      ExprSection(arg, arg_end, false, false);
    } else if (name == "=") {
      // No command byte is written here. The expression's own bytes stand in the text, which is
      // why it has to begin with a variable.
      ExprSection(arg, arg_end, false, true);
    } else if (name == "color") {
      if (!has_arg) {
        Error(begin, "{color N} needs a number");
        return;
      }
      for (size_t k = arg; k < arg_end; ++k) {
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) {
          Error(k, "{color N} needs a number");
          return;
        }
      }
      em_.Put(kVariable);
      em_.Put(kEscapeStart);
      // The digits are copied as typed, not converted, so leading zeros survive. The closing 'x'
      // marks where the number ends, and these digits do not set the separator state.
      for (size_t k = arg; k < arg_end; ++k) em_.Put(t[k]);
      em_.Put('x');
    } else if (name == "hira" || name == "kata" || name == "half") {
      no_arg();
      em_.Put(kKana);
      em_.Put(name == "hira" ? 'H' : name == "kata" ? 'K' : 'k');
    } else if (name == "style") {
      if (arg_end - arg != 1 || (t[arg] != 'C' && t[arg] != 'V' && t[arg] != 'W')) {
        Error(arg, "{style C|V|W}");
        return;
      }
      em_.Put(kKana);
      em_.Put(t[arg]);
    } else if (name == "link") {
      // Exactly eight digits, so short numbers are written with leading zeros, as in {link
      // 00000012}.
      if (arg_end - arg != 8 || !std::all_of(t.begin() + static_cast<long>(arg), t.begin() + static_cast<long>(arg_end),
                                             [](char ch) { return ch >= '0' && ch <= '9'; })) {
        Error(arg, "{link D} needs exactly 8 digits");
        return;
      }
      em_.Put(kLink);
      em_.Put('[');
      em_.Put(kLink);
      em_.Put('I');
      for (size_t k = arg; k < arg_end; ++k) em_.Put(t[k]);
    } else if (name == "/link") {
      no_arg();
      em_.Put(kLink);
      em_.Put(']');
    } else if (name == "x") {
      RawBytes(arg, arg_end);
    } else {
      Error(i, "unknown tag {" + name + "}");
    }
  }

  // Reads the whole range as one decimal number; anything but digits in it is an error. Decimal,
  // by contrast, stops at the first other character and leaves the rest to its caller.
  bool Number(size_t begin, size_t end, uint32_t* out) {
    const std::string& t = body_.text;
    if (begin >= end) {
      Error(begin, "a number is missing");
      return false;
    }
    uint64_t v = 0;
    for (size_t k = begin; k < end; ++k) {
      if (t[k] < '0' || t[k] > '9') {
        Error(k, "not a number");
        return false;
      }
      v = v * 10 + static_cast<uint64_t>(t[k] - '0');
      // Tested after every digit, so v is at most 32 bits wide before the next multiplication and
      // the 64-bit value cannot overflow.
      if (v > 0xFFFFFFFFull) {
        Error(begin, "number too large");
        return false;
      }
    }
    *out = static_cast<uint32_t>(v);
    return true;
  }

  // Writes the listed bytes in order: {x 0A 1f} gives 0A 1F. They go through Put like any others,
  // so a byte 30 to 39 right after a number literal is also preceded by 00.
  void RawBytes(size_t begin, size_t end) {
    const std::string& t = body_.text;
    size_t k = begin;
    bool any = false;
    while (k < end) {
      if (t[k] == ' ') {
        ++k;
        continue;
      }
      // A pair must be followed by a blank or the end of the argument, so "0A1F" is refused rather
      // than split.
      if (k + 1 >= end || !std::isxdigit(static_cast<unsigned char>(t[k])) ||
          !std::isxdigit(static_cast<unsigned char>(t[k + 1])) || (k + 2 < end && t[k + 2] != ' ')) {
        Error(k, "{x ..} takes hex bytes: two digits each, separated by blanks");
        return;
      }
      em_.Put(static_cast<int>(std::stoul(t.substr(k, 2), nullptr, 16)));
      any = true;
      k += 2;
    }
    if (!any) Error(begin, "{x ..} needs at least one byte");
  }

  // ---- expressions ----
  // A cursor over [pos_, end_) of the body.
  size_t pos_ = 0;
  // ExprSection sets both bounds before any of the parsing methods below run. They share this
  // cursor, and a method that returns true leaves it just behind what it consumed.
  size_t end_ = 0;

  void SkipBlanks() {
    while (pos_ < end_ && body_.text[pos_] == ' ') ++pos_;
  }
  bool AtEnd() {
    SkipBlanks();
    return pos_ >= end_;
  }
  // Gives 0 at the end of the section, which matches none of the characters the callers test for,
  // so they need no separate end check.
  char Peek() { return pos_ < end_ ? body_.text[pos_] : '\0'; }

  // Parses one expression or condition that must fill the whole range. The code is built in a
  // local string and emitted only on success, so a failed section adds no partial expression.
  void ExprSection(size_t begin, size_t end, bool condition, bool variable_first) {
    pos_ = begin;
    end_ = end;
    if (AtEnd()) {
      Error(begin, condition ? "a condition is missing" : "an expression is missing");
      return;
    }
    // Each operand that starts with a letter emits kVariable first, which is what marks it off
    // from the surrounding text. A section such as {= 5} would come out as the plain character 5.
    if (variable_first && !std::isalpha(static_cast<unsigned char>(Peek()))) {
      Error(pos_, "{= E} must start with a variable");
      return;
    }
    bool lit = false;
    std::string code;
    const bool ok = condition ? Condition(&code, &lit) : Expression(&code, &lit);
    if (!ok) return;
    // The parsers stop at the first thing they do not know and still return true, so leftovers are
    // caught here. Comparisons do not chain: in "num0 == 1 == 2" the second "==" is reported at
    // this point.
    if (!AtEnd()) {
      Error(pos_, "unexpected text after the expression");
      return;
    }
    em_.Append(code);
    // Has to follow Append, since every Put clears the flag.
    em_.literal_end = lit;
  }

  // One or more comparisons joined by && and ||. The bytes keep the written order; there are no
  // parentheses and no precedence between the two operators at this level.
  bool Condition(std::string* out, bool* lit) {
    if (!Comparison(out, lit)) return false;
    while (!AtEnd()) {
      const std::string_view rest(body_.text.data() + pos_, end_ - pos_);
      if (rest.substr(0, 2) == "&&" || rest.substr(0, 2) == "||") {
        out->push_back(static_cast<char>(kLogic));
        out->push_back(rest[0] == '&' ? kLogicAnd : kLogicOr);
        pos_ += 2;
        if (!Comparison(out, lit)) return false;
      } else {
        return true;
      }
    }
    return true;
  }

  bool Comparison(std::string* out, bool* lit) {
    if (!Expression(out, lit)) return false;
    if (AtEnd()) return true;
    const std::string_view rest(body_.text.data() + pos_, end_ - pos_);
    // The two-character operators come first. With "<" ahead of "<=", the text "num0 <= 3" would
    // match "<" and leave "=" behind as a missing operand.
    static constexpr struct {
      const char* text;
      uint8_t op;
    } kOps[] = {{"==", kCmpEqual},        {"!=", kCmpNotEqual}, {"<=", kCmpLessEqual},
                {">=", kCmpGreaterEqual}, {"<", kCmpLess},      {">", kCmpGreater}};
    for (const auto& op : kOps) {
      const size_t n = std::strlen(op.text);
      if (rest.substr(0, n) == op.text) {
        pos_ += n;
        out->push_back(static_cast<char>(kCompare));
        out->push_back(static_cast<char>(op.op));
        return Expression(out, lit);
      }
    }
    // A comparison operator is optional, so a bare expression such as {if num0} is a complete
    // condition.
    return true;
  }

  // Operands and arithmetic operators are emitted infix, in the written order, with no precedence
  // applied. Any other character ends the expression without an error, so callers can look for
  // ')', ',' or a comparison.
  bool Expression(std::string* out, bool* lit) {
    bool open_ended = false;
    if (!Operand(out, lit, &open_ended)) return false;
    while (!AtEnd()) {
      const char c = Peek();
      if (c != '+' && c != '-' && c != '*' && c != '/' && c != '%') return true;
      // The byte code has no closing byte for a nested expression. "person0.x(num0) + 1" would
      // produce the same bytes as "person0.x(num0 + 1)", so the first form is refused instead of
      // silently changing its meaning.
      if (open_ended) {
        Error(pos_, "an operator after an operand that ends in an expression would join that expression");
        return false;
      }
      ++pos_;
      out->push_back(static_cast<char>(kOperator));
      out->push_back(c);
      if (!Operand(out, lit, &open_ended)) return false;
    }
    return true;
  }

  // Takes exactly one digit, directly after the word with no blank between. "person12" therefore
  // yields slot 1 and leaves the '2' for the caller to reject.
  bool Slot(int* slot) {
    if (pos_ < end_ && body_.text[pos_] >= '0' && body_.text[pos_] <= '8') {
      *slot = body_.text[pos_++] - '0';
      return true;
    }
    Error(pos_, "a slot 0..8 is missing");
    return false;
  }

  bool Decimal(uint32_t limit, uint32_t* out) {
    const size_t start = pos_;
    uint64_t v = 0;
    while (pos_ < end_ && std::isdigit(static_cast<unsigned char>(body_.text[pos_]))) {
      v = v * 10 + static_cast<uint64_t>(body_.text[pos_++] - '0');
      // Checked per digit, so v cannot overflow and the caller can rely on a result no greater
      // than limit.
      if (v > limit) {
        Error(start, "number above " + std::to_string(limit));
        return false;
      }
    }
    if (pos_ == start) {
      Error(start, "a number is missing");
      return false;
    }
    *out = static_cast<uint32_t>(v);
    return true;
  }

  // Operand; *open_ended is set when its bytes end in a nested expression.
  bool Operand(std::string* out, bool* lit, bool* open_ended) {
    SkipBlanks();
    *open_ended = false;
    const char c = Peek();
    // Literals stay as ASCII digits in the code. A '%' where an operand is expected belongs to the
    // literal, as in "num0 + %5"; after a complete operand, Expression takes it as an operator
    // instead.
    if (c == '%' || std::isdigit(static_cast<unsigned char>(c))) {
      out->push_back(c);
      ++pos_;
      while (pos_ < end_ && std::isdigit(static_cast<unsigned char>(body_.text[pos_])))
        out->push_back(body_.text[pos_++]);
      *lit = true;
      return true;
    }
    const size_t start = pos_;
    while (pos_ < end_ && std::isalpha(static_cast<unsigned char>(body_.text[pos_]))) ++pos_;
    const std::string word = body_.text.substr(start, pos_ - start);
    if (word.empty()) {
      Error(start, "an operand is missing");
      return false;
    }
    *lit = false;
    static constexpr const char* kKinds[kObjectKindCount] = {"person", "force", "district", "city", "army",
                                                             "unit",   "plan",  "tech",     "item"};
    // The position in kKinds doubles as the index into kObjectKindBase, so the names must stay in
    // the order of that table.
    for (int k = 0; k < kObjectKindCount; ++k) {
      if (word != kKinds[k]) continue;
      int slot = 0;
      if (!Slot(&slot)) return false;
      out->push_back(static_cast<char>(kVariable));
      out->push_back(static_cast<char>(kObjectKindBase[k] + slot));
      // Person, army, plan and tech need a field after the slot. The other kinds are complete as
      // they stand, for example "city2".
      const bool has_fields = k == 0 || k == 4 || k == 6 || k == 7;
      if (!has_fields) return true;
      if (Peek() != '.') {
        Error(pos_, word + " needs a field: ." + "<row>, .f<code>" + (k == 0 ? " or .x(E)" : ""));
        return false;
      }
      ++pos_;
      // ".f<code>" gives the field byte directly, whereas a plain number is a row to which
      // kFieldRowBase is added further down.
      if (Peek() == 'f') {
        ++pos_;
        uint32_t code = 0;
        if (!Decimal(255, &code)) return false;
        out->push_back(static_cast<char>(code));
        return true;
      }
      if (k == 0 && Peek() == 'x') {
        ++pos_;
        if (Peek() != '(') {
          Error(pos_, "person<s>.x(E)");
          return false;
        }
        ++pos_;
        out->push_back(static_cast<char>(kPersonExtendedField));
        // The parentheses exist only in the notation. What is emitted is the field code with the
        // expression's bytes right behind it, hence open_ended below.
        if (!Expression(out, lit)) return false;
        SkipBlanks();
        if (Peek() != ')') {
          Error(pos_, "')' is missing");
          return false;
        }
        ++pos_;
        *open_ended = true;
        return true;
      }
      uint32_t row = 0;
      // The limit keeps row + kFieldRowBase within one byte.
      if (!Decimal(255 - kFieldRowBase, &row)) return false;
      // This row would produce the byte that announces a nested expression, with no expression
      // following it.
      if (k == 0 && row + kFieldRowBase == kPersonExtendedField) {
        Error(pos_, "person row 155 is the field code of .x(E)");
        return false;
      }
      out->push_back(static_cast<char>(row + kFieldRowBase));
      return true;
    }
    if (word == "num" || word == "str") {
      int slot = 0;
      if (!Slot(&slot)) return false;
      out->push_back(static_cast<char>(kVariable));
      out->push_back(static_cast<char>((word == "num" ? kNumberBase : kStringBase) + slot));
      return true;
    }
    if (word == "esc") {
      out->push_back(static_cast<char>(kVariable));
      // "esc2" selects the second start byte; the 2 is not a slot. Only the start is emitted,
      // nothing that might have to follow it.
      if (Peek() == '2') {
        ++pos_;
        out->push_back(static_cast<char>(kEscapeStart2));
      } else {
        out->push_back(static_cast<char>(kEscapeStart));
      }
      return true;
    }
    if (word == "var") {
      uint32_t code = 0;
      if (!Decimal(255, &code)) return false;
      out->push_back(static_cast<char>(kVariable));
      out->push_back(static_cast<char>(code));
      return true;
    }
    if (word == "pred") {
      const size_t at = start;
      uint32_t n = 0;
      // The limit also guards the lookup in kPredicateShapes below.
      if (!Decimal(kPredicateCount - 1, &n)) return false;
      out->push_back(static_cast<char>(kVariable));
      out->push_back(static_cast<char>(kPredicateBase + static_cast<int>(n)));
      const PredicateShape shape = kPredicateShapes[n];
      const PredicateArg want[2] = {shape.first, shape.second};
      // The shape decides how many arguments are required: none, one or two.
      const int arity = (want[0] != PredicateArg::kNone) + (want[1] != PredicateArg::kNone);
      SkipBlanks();
      if (Peek() != '(') {
        // Parentheses may be left out only for a predicate without arguments; an empty pair "()"
        // is accepted for it as well.
        if (arity == 0) return true;
        Error(pos_, "pred" + std::to_string(n) + " takes " + std::to_string(arity) + " argument(s)");
        return false;
      }
      ++pos_;
      int count = 0;
      SkipBlanks();
      if (Peek() == ')') {
        ++pos_;
      } else {
        while (true) {
          // Tested before parsing, so want[count] stays inside its two entries however many
          // arguments are written.
          if (count >= arity) {
            Error(at, "pred" + std::to_string(n) + " takes " + std::to_string(arity) + " argument(s)");
            return false;
          }
          // Arguments are emitted back to back, with no byte for the comma or the parentheses.
          // Each call resets lit and open_ended, so after the loop they describe the last
          // argument, the one the operand ends in.
          if (!PredicateArgument(want[count], n, out, lit, open_ended)) return false;
          ++count;
          SkipBlanks();
          if (Peek() == ',') {
            ++pos_;
            continue;
          }
          if (Peek() == ')') {
            ++pos_;
            break;
          }
          Error(pos_, "',' or ')' expected");
          return false;
        }
      }
      // Catches too few arguments; too many were already refused inside the loop.
      if (count != arity) {
        Error(at, "pred" + std::to_string(n) + " takes " + std::to_string(arity) + " argument(s)");
        return false;
      }
      return true;
    }
    Error(start, "unknown operand '" + word + "'");
    return false;
  }

  // Parses one argument of the type the shape asks for. An object argument is just a kind and a
  // slot: unlike in Operand, a person here takes no field. An expression argument makes the
  // operand open-ended, with the consequences described in Expression.
  bool PredicateArgument(PredicateArg want, uint32_t n, std::string* out, bool* lit, bool* open_ended) {
    SkipBlanks();
    if (want == PredicateArg::kExpression) {
      *open_ended = true;
      return Expression(out, lit);
    }
    *open_ended = false;
    *lit = false;
    static constexpr const char* kKinds[kObjectKindCount] = {"person", "force", "district", "city", "army",
                                                             "unit",   "plan",  "tech",     "item"};
    const int kind = PredicateArgKind(want);
    const size_t start = pos_;
    while (pos_ < end_ && std::isalpha(static_cast<unsigned char>(body_.text[pos_]))) ++pos_;
    const std::string word = body_.text.substr(start, pos_ - start);
    if (word != kKinds[kind]) {
      Error(start, "pred" + std::to_string(n) + " expects " + kKinds[kind] + "<s> here");
      return false;
    }
    int slot = 0;
    if (!Slot(&slot)) return false;
    out->push_back(static_cast<char>(kVariable));
    out->push_back(static_cast<char>(kObjectKindBase[kind] + slot));
    return true;
  }

  std::string file_;
  // Held by reference, so the Body must outlive the compiler. Both callers keep it in a local
  // declared before the compiler.
  const Body& body_;
  std::vector<Diagnostic>* errors_;
  Emitter em_;
  bool ok_ = true;
};

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), which is one per character:
// three bytes holding an ASCII letter and a two-byte character count as 2.
int CountCodePoints(std::string_view s) {
  int n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Keeps the low 16 bits only; a larger value loses its upper part without notice.
void PutLe16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void PutLe32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The code of an empty message. It has to equal the bytes PutEnd writes, because Compile
// recognises an empty message by comparing its whole code with this string.
const std::string kEndCode("\x05\x05\x05", 3);

// A message still being read. Its lines are collected until the next '@' line or the end of the
// source, and compiled only then, since joining needs to know which lines come last.
struct PendingMessage {
  MessageInfo info;
  std::vector<std::pair<std::string, int>> lines;  // text, line number
};

// Joins the body lines: trailing empty lines dropped, a line ending in an
// odd number of '\' joined without a line feed.
Body JoinLines(const std::vector<std::pair<std::string, int>>& lines_in) {
  // A copy, so the caller's lines stay as they were. Only truly empty lines are dropped from the
  // end; a line of blanks is kept.
  std::vector<std::pair<std::string, int>> lines = lines_in;
  while (!lines.empty() && lines.back().first.empty()) lines.pop_back();
  Body b;
  for (size_t li = 0; li < lines.size(); ++li) {
    std::string text = lines[li].first;
    const int line = lines[li].second;
    size_t slashes = 0;
    while (slashes < text.size() && text[text.size() - 1 - slashes] == '\\') ++slashes;
    // Pairs of '\' are escaped backslashes, so only an odd one left over joins. Three at the end
    // of a line become one escaped backslash plus a join; two are just an escaped backslash and
    // the line feed stays.
    const bool joined = slashes % 2 == 1;
    if (joined) text.pop_back();
    int column = 0;
    for (size_t k = 0; k < text.size(); ++k) {
      // The column advances on the first byte of a character, so the bytes that continue it report
      // the same column.
      if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80) ++column;
      b.text.push_back(text[k]);
      b.pos.push_back({line, column});
    }
    const Pos after{line, CountCodePoints(text) + 1};
    // The last line gets no line feed, so a body does not end in one unless the text asks for it.
    if (!joined && li + 1 < lines.size()) {
      b.text.push_back('\n');
      b.pos.push_back(after);
    }
    b.end = after;
  }
  return b;
}

}  // namespace

std::string Diagnostic::ToString() const {
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

// Compiles a text exactly as given: no joining of lines, no trimming of trailing empty lines and
// no automatic end code. Those belong to Compile, which works from whole source files.
bool CompileBody(std::string_view body, std::string* out, std::vector<Diagnostic>* errors) {
  Body b;
  int line = 1, column = 1;
  for (char c : body) {
    b.text.push_back(c);
    b.pos.push_back({line, column});
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++column;
    }
  }
  b.end = {line, column};
  BodyCompiler compiler("<body>", b, errors);
  return compiler.Run(out);
}

// Splits each source into messages at its '@' lines and compiles each body as soon as it ends.
// Aliases are only collected, then resolved once all sources are read, so a target may stand in a
// later source. Finally the code is grouped by id into files, each with an offset table. Files are
// built even when there were errors, so callers must look at ok.
CompileOutput Compile(const std::vector<Source>& sources) {
  CompileOutput result;
  std::map<uint32_t, std::string> code_by_id;
  // Holds the place of each accepted id, for messages and aliases alike and across all sources, so
  // any two uses of an id collide.
  std::map<uint32_t, std::string> where_by_id;
  std::vector<PendingMessage> pending;
  struct Alias {
    uint32_t id;
    uint32_t target;
    std::string file;
    int line;
  };
  std::vector<Alias> aliases;

  auto finish = [&](PendingMessage& m) {
    const Body body = JoinLines(m.lines);
    BodyCompiler compiler(m.info.file, body, &result.errors);
    std::string code;
    // The result can be ignored because errors go straight to result.errors, which decides ok at
    // the end.
    compiler.Run(&code);
    if (!m.info.noend) {
      compiler.PutEnd();
      // Read again because Run copied its output before the end code was added. PutEnd works on
      // the same emitter, so it also sees whether the body ended in a literal.
      code = compiler.bytes();
    }
    code_by_id[m.info.id] = code;
    result.messages.push_back(m.info);
  };

  for (const Source& src : sources) {
    PendingMessage current;
    bool in_message = false;
    int line_no = 0;
    size_t start = 0;
    while (start <= src.text.size()) {
      size_t nl = src.text.find('\n', start);
      const bool last = nl == std::string::npos;
      if (last) nl = src.text.size();
      std::string line = src.text.substr(start, nl - start);
      start = nl + 1;
      ++line_no;
      // A source that ends in a line feed has one empty piece behind it, which is not a line.
      if (last && line.empty()) break;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '@') {
        // An '@' line closes the previous message even if the new header turns out to be wrong.
        if (in_message) finish(current);
        current = PendingMessage{};
        in_message = false;
        size_t k = 1;
        uint64_t id = 0;
        const size_t digits_start = k;
        while (k < line.size() && std::isdigit(static_cast<unsigned char>(line[k]))) {
          id = id * 10 + static_cast<uint64_t>(line[k] - '0');
          // Stops as soon as the id leaves 32 bits, so the 64-bit value cannot overflow.
          if (id > 0xFFFFFFFFull) break;
          ++k;
        }
        if (k == digits_start || id > 0xFFFFFFFFull) {
          result.errors.push_back({src.name, line_no, 2, "@<id> needs a message id"});
          continue;
        }
        std::string rest = line.substr(k);
        while (!rest.empty() && rest.front() == ' ') rest.erase(rest.begin());
        while (!rest.empty() && rest.back() == ' ') rest.pop_back();
        bool noend = false;
        if (rest == "noend") {
          noend = true;
        } else if (rest.size() > 1 && rest[0] == '=') {
          // "@<id> = <earlier id>": the same bytes as that message, stored once.
          size_t t = rest.find_first_not_of(' ', 1);
          uint64_t target = 0;
          const size_t target_start = t;
          while (t != std::string::npos && t < rest.size() && std::isdigit(static_cast<unsigned char>(rest[t])) &&
                 target <= 0xFFFFFFFFull) {
            target = target * 10 + static_cast<uint64_t>(rest[t] - '0');
            ++t;
          }
          // "Earlier" means a lower id, not a higher place in the source. Both ids must fall in
          // the same file, since an alias is just a second entry in that file's offset table.
          if (target_start == std::string::npos || t != rest.size() || t == target_start || target >= id ||
              target / kMessagesPerFile != id / kMessagesPerFile) {
            result.errors.push_back(
                {src.name, line_no, static_cast<int>(k) + 1, "@<id> = <id> needs an earlier message of the same file"});
            continue;
          }
          if (where_by_id.count(static_cast<uint32_t>(id))) {
            result.errors.push_back({src.name, line_no, 2,
                                     "duplicate message id " + std::to_string(id) + " (first at " +
                                         where_by_id[static_cast<uint32_t>(id)] + ")"});
            continue;
          }
          where_by_id[static_cast<uint32_t>(id)] = src.name + ":" + std::to_string(line_no);
          aliases.push_back({static_cast<uint32_t>(id), static_cast<uint32_t>(target), src.name, line_no});
          continue;  // no body follows
        } else if (!rest.empty()) {
          // No continue here: the message is still compiled, so errors in its body are reported
          // too.
          result.errors.push_back({src.name, line_no, static_cast<int>(k) + 1, "unexpected text after @<id>"});
        }
        // Aliases skip this check, but one beyond the limit fails later: its target lies in the
        // same file, where no message can have been accepted.
        if (id / kMessagesPerFile >= static_cast<uint64_t>(kMaxMessageFiles)) {
          result.errors.push_back(
              {src.name, line_no, 2,
               "message id " + std::to_string(id) + " is beyond file " + std::to_string(kMaxMessageFiles - 1)});
          continue;
        }
        if (where_by_id.count(static_cast<uint32_t>(id))) {
          result.errors.push_back({src.name, line_no, 2,
                                   "duplicate message id " + std::to_string(id) + " (first at " +
                                       where_by_id[static_cast<uint32_t>(id)] + ")"});
          continue;
        }
        where_by_id[static_cast<uint32_t>(id)] = src.name + ":" + std::to_string(line_no);
        current.info.id = static_cast<uint32_t>(id);
        current.info.file = src.name;
        current.info.line = line_no;
        current.info.noend = noend;
        in_message = true;
        continue;
      }
      if (!line.empty() && line[0] == ';') {
        // A line starting with ';' is not body text and adds no line feed. With ";!" inside a
        // message it is a directive: ";! foo bar baz" gives the keyword "foo" and the text "bar
        // baz".
        if (line.size() >= 2 && line[1] == '!' && in_message) {
          const std::string rest = line.substr(2);
          const size_t kw = rest.find_first_not_of(' ');
          Directive d;
          if (kw != std::string::npos) {
            // find gives npos when nothing follows the keyword; min turns that into the end of the
            // line.
            const size_t kw_end = std::min(rest.find(' ', kw), rest.size());
            d.keyword = rest.substr(kw, kw_end - kw);
            const size_t tx = rest.find_first_not_of(' ', kw_end);
            if (tx != std::string::npos) d.text = rest.substr(tx);
          }
          d.line = line_no;
          current.info.directives.push_back(d);
        }
        continue;
      }
      if (!in_message) {
        // Blank lines may stand between messages; other text there has no message to belong to.
        if (line.find_first_not_of(" \t") != std::string::npos) {
          result.errors.push_back({src.name, line_no, 1, "text outside a message (start one with @<id>)"});
        }
        continue;
      }
      current.lines.emplace_back(line, line_no);
    }
    if (in_message) finish(current);
  }

  // Aliases point at their target's root (the target is earlier, so a chain
  // resolves in id order).
  std::map<uint32_t, uint32_t> root_of;
  // A target always has a lower id than its alias, so in id order it is settled first. With 5 = 3
  // and 7 = 5, root_of[5] becomes 3 and then 7 finds 3 through it.
  std::sort(aliases.begin(), aliases.end(), [](const Alias& a, const Alias& b) { return a.id < b.id; });
  for (const Alias& a : aliases) {
    const auto up = root_of.find(a.target);
    const uint32_t root = up != root_of.end() ? up->second : a.target;
    // A failed alias is not entered in root_of, so aliases that point at it are reported here as
    // well.
    if (!code_by_id.count(root)) {
      result.errors.push_back(
          {a.file, a.line, 1, "@" + std::to_string(a.id) + " = " + std::to_string(a.target) + ": no such message"});
      continue;
    }
    root_of[a.id] = root;
  }

  // One file per index.
  std::map<int, std::map<uint32_t, std::string>> by_file;
  for (const auto& [id, code] : code_by_id) {
    by_file[static_cast<int>(id / kMessagesPerFile)][id % kMessagesPerFile] = code;
  }
  std::map<int, std::map<uint32_t, uint32_t>> aliases_by_file;  // local id -> local root
  for (const auto& [id, root] : root_of) {
    aliases_by_file[static_cast<int>(id / kMessagesPerFile)][id % kMessagesPerFile] = root % kMessagesPerFile;
  }
  // Going over files with messages reaches every alias too, because its root is a stored message
  // of the same file.
  for (const auto& [index, messages] : by_file) {
    const std::map<uint32_t, uint32_t>& file_aliases = aliases_by_file[index];
    uint32_t count = messages.rbegin()->first + 1;
    // The table must reach the highest local id in use, which may belong to an alias.
    if (!file_aliases.empty()) count = std::max(count, file_aliases.rbegin()->first + 1);
    std::string file;
    PutLe16(file, count);
    // Two bytes of count and four per offset. With three entries the table takes 14 bytes, the
    // shared end code starts at 14 and the first other body at 17.
    const uint32_t shared = 2 + 4 * count;
    std::string body = kEndCode;
    // An id of the range that holds no message gets offset 0, which points
    // into the table: the program reads it as an empty text, and tools tell
    // it from an empty message, which shares the one end code.
    std::vector<uint32_t> offsets(count, 0);
    for (const auto& [local, code] : messages) {
      // The offset is taken before the code is appended, so it marks where this body starts.
      // Bodies follow each other in id order without padding, and a noend message runs straight on
      // into whatever is stored next.
      offsets[local] = code == kEndCode ? shared : shared + static_cast<uint32_t>(body.size());
      if (code != kEndCode) body += code;
    }
    // Comes after the loop over messages, when each root's offset is already set.
    for (const auto& [local, root] : file_aliases) offsets[local] = offsets[root];
    for (uint32_t o : offsets) PutLe32(file, o);
    file += body;
    result.files[index] = std::move(file);
  }
  result.ok = result.errors.empty();
  return result;
}

}  // namespace msgc
