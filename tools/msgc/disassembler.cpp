// Byte code back to source notation, the token census, and the file helpers.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/messages/message_codes.h"
#include "data/messages/message_file.h"
#include "foundation/byte_order.h"
#include "foundation/lw2_file.h"
#include "platform/cp932.h"
#include "tools/mkdata/writers/lw2_packer.h"
#include "tools/msgc/msgc.h"

namespace msgc {
namespace {

using namespace msgcode;

// kText and kTag are written from their notation and kRaw as hex from the bytes. kLineFeed is kept
// apart because the renderer writes it in two ways depending on its place. kSeparator writes
// nothing.
enum class PieceKind { kText, kLineFeed, kTag, kRaw, kSeparator };

// The offsets count from the start of the walked bytes, and end is exclusive. Run makes each piece
// begin where the last one ended, so the pieces together cover the message with no gaps. A kRaw
// piece may carry a half-built notation, which RenderBody ignores.
struct Piece {
  PieceKind kind;
  size_t begin;
  size_t end;
  std::string notation;
};

std::string Hex(uint8_t b) {
  char buf[4];
  std::snprintf(buf, sizeof(buf), "%02X", b);
  return buf;
}

bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// Indexed by the number that ObjectKindOfCode returns, so the order is fixed. The names serve both
// as notation and as part of the census keys, and Operand tests some kinds by their index here.
constexpr const char* kKindNames[kObjectKindCount] = {"person", "force", "district", "city", "army",
                                                      "unit",   "plan",  "tech",     "item"};

// Walks byte code as the text loop reads it. Each parse consumes what the
// interpreter would and reports whether the bytes have a notation.
class Walker {
 public:
  // The walker keeps the pointers and owns neither the bytes nor the set. A null set turns the
  // census off, as Dump does.
  Walker(const uint8_t* p, size_t n, std::set<std::string>* kinds) : p_(p), n_(n), kinds_(kinds) {}

  // Picks a parser by the lead byte and turns its result into one piece. A piece starts out as
  // kRaw and changes when the bytes prove to have a notation, so whatever is not understood
  // survives as hex. Each branch moves pos_ on by at least one byte, which is what ends the loop.
  std::vector<Piece> Run() {
    std::vector<Piece> pieces;
    bool literal_end = false;
    while (pos_ < n_) {
      const size_t begin = pos_;
      const uint8_t b = p_[pos_];
      Piece piece{PieceKind::kRaw, begin, begin + 1, ""};
      bool tag_literal = false;
      if (b == kIgnored) {
        ++pos_;
        // A literal takes every digit that follows it, so a 00 is needed between a tag ending in a
        // number and text starting with a digit. The bytes of num0 + 5, then 00 and "3", give {=
        // num0 + 5}3, with the 00 left out. A 00 anywhere else stays raw.
        if (literal_end && pos_ < n_ && IsDigit(p_[pos_])) {
          piece.kind = PieceKind::kSeparator;
        } else {
          Kind("byte 00");
        }
      } else if (b == kCommand) {
        piece.kind = Command(&piece.notation, &tag_literal) ? PieceKind::kTag : PieceKind::kRaw;
      } else if (b == kVariable) {
        std::string e;
        const bool ok = Expression(&e, &tag_literal);
        piece.notation = "{= " + e + "}";
        piece.kind = ok ? PieceKind::kTag : PieceKind::kRaw;
      } else if (b == kBlock) {
        piece.kind = Block(&piece.notation, &tag_literal) ? PieceKind::kTag : PieceKind::kRaw;
      } else if (b == kBackspace || b == kTab) {
        ++pos_;
        Kind(b == kTab ? "byte 09" : "byte 08");
        piece.kind = PieceKind::kText;
        piece.notation = b == kTab ? "\\t" : "\\b";
      } else if (b == kLineFeed) {
        ++pos_;
        Kind("byte 0A");
        piece.kind = PieceKind::kLineFeed;
      } else if (b == kKana || b == kKanaAlt) {
        piece.kind = KanaCode(b, &piece.notation) ? PieceKind::kTag : PieceKind::kRaw;
      } else if (b == kLink || b == kLinkAlt) {
        piece.kind = LinkCode(b, &piece.notation) ? PieceKind::kTag : PieceKind::kRaw;
      } else if (b < 0x20) {
        // Control bytes without a branch of their own are counted and kept as hex.
        ++pos_;
        Kind("dropped control");
      } else if (b < 0x7F) {
        ++pos_;
        piece.kind = PieceKind::kText;
        // Braces and the backslash have a meaning in the notation, so as plain text they get a
        // backslash in front.
        if (b == '{' || b == '}' || b == '\\') piece.notation = "\\";
        piece.notation.push_back(static_cast<char>(b));
      } else if (b >= 0xA1 && b <= 0xDF) {
        ++pos_;
        if (b >= 0xA6) {
          // Looks ahead at a voicing mark for the census alone. The mark is not consumed here and
          // becomes a piece of its own on the next turn. Bytes A1 to A5 are punctuation and are
          // not counted.
          const uint8_t next = pos_ < n_ ? p_[pos_] : 0;
          Kind(next == 0xDE ? "halfkana voiced" : next == 0xDF ? "halfkana semivoiced" : "halfkana");
        }
        piece.kind = PieceKind::kText;
        piece.notation = platform::Cp932ToUtf8(std::string(1, static_cast<char>(b)));
      } else if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
        // A lead byte at the very end leaves a length of 1 and so stays raw. CP932 also has
        // characters with two codes, and the code that does not encode back to the same two bytes
        // must stay raw, or the exact bytes would be lost.
        pos_ = std::min(n_, pos_ + 2);
        std::string utf8;
        size_t bad = 0;
        if (pos_ - begin == 2 &&
            platform::Cp932ToUtf8Strict(std::string_view(reinterpret_cast<const char*>(p_ + begin), 2), &utf8, &bad) &&
            platform::Utf8ToCp932(utf8) == std::string(reinterpret_cast<const char*>(p_ + begin), 2)) {
          piece.kind = PieceKind::kText;
          piece.notation = utf8;
        }
      } else {
        ++pos_;
      }
      // A parse that ran off the end leaves pos_ at more than n_, so the end is clipped before the
      // renderer reads the bytes.
      piece.end = std::min(pos_, n_);
      // Cleared by every other kind of piece, the separator included, so of two 00 bytes in a row
      // the second cannot be a separator.
      literal_end = piece.kind == PieceKind::kTag && tag_literal;
      pieces.push_back(std::move(piece));
    }
    return pieces;
  }

 private:
  void Kind(const std::string& k) {
    if (kinds_) kinds_->insert(k);
  }
  // Past the end the interpreter reads zeros; a walk that gets there has no
  // notation.
  uint8_t Read() {
    // Reading the last byte leaves pos_ equal to n_, which is still fine. One more read makes it
    // larger, and that is the state Truncated reports.
    if (pos_ < n_) return p_[pos_++];
    ++pos_;
    truncated_ = true;
    return 0;
  }
  bool Truncated() const { return pos_ > n_; }

  // Starts on the lead byte. A false result makes Run keep everything consumed so far as hex,
  // including the operands of a command that was cut short.
  bool Command(std::string* out, bool* lit) {
    ++pos_;  // 01
    const uint8_t c = Read();
    switch (c) {
      case kCall:
      case kJump: {
        Kind(c == kCall ? "command C" : "command J");
        // Low byte first, and the two reads must keep this order: 2C 01 gives 44 + 256 = 300,
        // written {call 300}.
        const uint32_t lo = Read(), hi = Read();
        *out = std::string(c == kCall ? "{call " : "{jump ") + std::to_string(lo | (hi << 8)) + "}";
        return !Truncated();
      }
      case kHook:
        Kind("command F");
        *out = "{hook}";
        return !Truncated();
      case kReturn:
      case kSelect: {
        Kind(c == kReturn ? "command R" : "command S");
        std::string e;
        const bool ok = Expression(&e, lit);
        *out = std::string(c == kReturn ? "{return " : "{select ") + e + "}";
        return ok && !Truncated();
      }
      default:
        Kind("command other");
        return false;
    }
  }

  // A block code is the lead byte twice and then a selector. If fewer than three bytes remain or
  // the second differs, one byte is consumed, so the following byte gets parsed afresh.
  bool Block(std::string* out, bool* lit) {
    if (pos_ + 2 >= n_ || p_[pos_ + 1] != kBlock) {
      ++pos_;
      return false;
    }
    const uint8_t x = p_[pos_ + 2];
    pos_ += 3;
    switch (x) {
      case kBlockEnd:
        Kind("block end");
        *out = "{$}";
        return true;
      case kBlockOpen:
        Kind("block open");
        *out = "{open}";
        return true;
      case kBlockClose:
        Kind("block close");
        *out = "{close}";
        return true;
      case kBlockElse:
        Kind("block else");
        *out = "{else}";
        return true;
      case kBlockIf:
      // The two forms share their condition syntax but get separate tag names, so the selector
      // byte can be told from the text.
      case kBlockIf9: {
        Kind(x == kBlockIf ? "block if" : "block if9");
        std::string c;
        const bool ok = Condition(&c, lit);
        *out = std::string(x == kBlockIf ? "{if " : "{if9 ") + c + "}";
        return ok && !Truncated();
      }
      default:
        Kind("block other");
        return false;
    }
  }

  // Codes led by kKanaAlt are consumed and counted like those led by kKana but report false. The
  // tags do not say which lead byte was used, so the alternative one has to stay in hex.
  bool KanaCode(uint8_t b, std::string* out) {
    ++pos_;
    if (pos_ >= n_) return false;
    const uint8_t c = p_[pos_++];
    const std::string prefix = b == kKana ? "1A " : "1B ";
    switch (c) {
      case 'H':
      case 'K':
      case 'k':
        Kind("kana " + prefix + static_cast<char>(c));
        *out = c == 'H' ? "{hira}" : c == 'K' ? "{kata}" : "{half}";
        return b == kKana;
      case 'C':
      case 'V':
      case 'W':
        Kind(std::string("style ") + static_cast<char>(c));
        *out = std::string("{style ") + static_cast<char>(c) + "}";
        return b == kKana;
      default:
        Kind("kana other");
        return false;
    }
  }

  // Looks at the byte after the lead before consuming it, since an opening link needs the whole
  // form checked first. As with the kana codes, a form led by kLinkAlt is left raw.
  bool LinkCode(uint8_t b, std::string* out) {
    ++pos_;
    if (pos_ >= n_) return false;
    const uint8_t c = p_[pos_];
    if (c == ']') {
      ++pos_;
      Kind("link close");
      *out = "{/link}";
      return b == kLink;
    }
    if (c == '[') {
      Kind("link open");
      // The notation's form: 1C [ 1C I and eight digits.
      if (b == kLink && pos_ + 10 < n_ && p_[pos_ + 1] == kLink && p_[pos_ + 2] == 'I' &&
          std::all_of(p_ + pos_ + 3, p_ + pos_ + 11, IsDigit)) {
        *out = "{link " + std::string(reinterpret_cast<const char*>(p_ + pos_ + 3), 8) + "}";
        pos_ += 11;
        return true;
      }
      // Any other opening consumes the bracket and one byte after it. The clip keeps pos_ from
      // going past the end.
      pos_ = std::min(n_, pos_ + 2);
      return false;
    }
    ++pos_;
    Kind("link other");
    return false;
  }

  // Comparisons are joined strictly from left to right, without grouping.
  bool Condition(std::string* out, bool* lit) {
    bool ok = Comparison(out, lit);
    while (pos_ < n_ && p_[pos_] == kLogic) {
      ++pos_;
      const uint8_t op = Read();
      if (op == kLogicAnd || op == kLogicOr) {
        Kind(op == kLogicAnd ? "logic &&" : "logic ||");
        *out += op == kLogicAnd ? " && " : " || ";
      } else {
        Kind("logic other");
        ok = false;
      }
      // The parse is called before ok is tested. With the operands swapped, an earlier failure
      // would skip the call, and the remaining bytes of the condition would be read as message
      // text.
      ok = Comparison(out, lit) && ok;
    }
    return ok;
  }

  // Takes one comparison at most. A bare expression without a compare code is accepted as it
  // stands.
  bool Comparison(std::string* out, bool* lit) {
    bool ok = Expression(out, lit);
    if (pos_ < n_ && p_[pos_] == kCompare) {
      ++pos_;
      const uint8_t op = Read();
      static constexpr struct {
        uint8_t op;
        const char* text;
      } kOps[] = {{kCmpEqual, "=="},  {kCmpNotEqual, "!="},  {kCmpLess, "<"},
                  {kCmpGreater, ">"}, {kCmpLessEqual, "<="}, {kCmpGreaterEqual, ">="}};
      bool known = false;
      for (const auto& o : kOps) {
        if (o.op == op) {
          Kind(std::string("compare ") + o.text);
          *out += std::string(" ") + o.text + " ";
          known = true;
        }
      }
      // An unknown operator adds no text, yet the right side is still parsed so that its bytes
      // stay within the same piece.
      if (!known) {
        Kind("compare other");
        ok = false;
      }
      ok = Expression(out, lit) && ok;
    }
    return ok;
  }

  bool Expression(std::string* out, bool* lit) {
    // Extended fields and predicate arguments nest expressions, so the bytes could drive the
    // recursion as deep as they like. At level 65 the position jumps past the end, every enclosing
    // parse then fails, and the rest of the message becomes one raw piece.
    if (++depth_ > 64) {
      pos_ = n_ + 1;
      --depth_;
      return false;
    }
    bool open_ended = false;
    bool ok = Operand(out, lit, &open_ended);
    // Operators are copied in the order they are read, with no precedence applied and no
    // parentheses added.
    while (pos_ < n_ && p_[pos_] == kOperator) {
      ++pos_;
      const uint8_t op = Read();
      if (op == '+' || op == '-' || op == '*' || op == '/' || op == '%') {
        Kind(std::string("operator ") + static_cast<char>(op));
        *out += std::string(" ") + static_cast<char>(op) + " ";
      } else {
        Kind("operator other");
        ok = false;
      }
      // An operand that ends in an expression has no notation when an
      // operator follows it.
      if (open_ended) ok = false;
      ok = Operand(out, lit, &open_ended) && ok;
    }
    // Each way out gives its level back, so depth_ returns to 0 between the pieces of a message.
    --depth_;
    return ok && !Truncated();
  }

  // Reads one literal or variable and appends its notation. lit reports whether the bytes end in a
  // literal, which Run needs for the separator. open_ended reports whether they end in a nested
  // expression.
  bool Operand(std::string* out, bool* lit, bool* open_ended) {
    *open_ended = false;
    const uint8_t b = Read();
    if (b == '%' || IsDigit(b)) {
      // A leading 0 or percent sign changes the census key alone. The digits are copied
      // unconverted, so 007 stays 007 and leading zeros are not lost.
      Kind(b == '%' ? "literal percent" : b == '0' ? "literal octal" : "literal decimal");
      out->push_back(static_cast<char>(b));
      while (pos_ < n_ && IsDigit(p_[pos_])) out->push_back(static_cast<char>(p_[pos_++]));
      *lit = true;
      return true;
    }
    *lit = false;
    if (b != kVariable) return false;
    const uint8_t code = Read();
    const int kind = ObjectKindOfCode(code);
    if (kind >= 0) {
      Kind(std::string("variable ") + kKindNames[kind]);
      *out += kKindNames[kind] + std::to_string(code % 10);
      // The indexes stand for person, army, plan and tech in kKindNames. These kinds are followed
      // by a field byte, while the others end with the code itself.
      const bool has_fields = kind == 0 || kind == 4 || kind == 6 || kind == 7;
      if (!has_fields) return true;
      const uint8_t f = Read();
      if (kind == 0 && f == kPersonExtendedField) {
        Kind("field extended");
        // The nested expression goes on through any operators that follow. The bytes for num1 + 2
        // after an extended field therefore all land inside the parentheses, as .x(num1 + 2).
        std::string e;
        const bool ok = Expression(&e, lit);
        *out += ".x(" + e + ")";
        *open_ended = true;
        return ok;
      }
      if (f < kFieldMin) Kind("field low");
      // Fields from kFieldRowBase up are written relative to it, so the base plus 3 becomes .3.
      // Lower fields keep their byte value behind an f, as in .f3, so the two ranges cannot be
      // confused.
      if (f >= kFieldRowBase) {
        Kind("field row");
        *out += "." + std::to_string(f - kFieldRowBase);
      } else {
        *out += ".f" + std::to_string(f);
      }
      return true;
    }
    if (code >= kNumberBase && code < kNumberBase + kSlotCount) {
      Kind("variable num");
      *out += "num" + std::to_string(code - kNumberBase);
      return true;
    }
    if (code >= kStringBase && code < kStringBase + kSlotCount) {
      Kind("variable str");
      *out += "str" + std::to_string(code - kStringBase);
      return true;
    }
    if (code == kEscapeStart || code == kEscapeStart2) {
      Kind(code == kEscapeStart ? "variable esc" : "variable esc2");
      *out += code == kEscapeStart ? "esc" : "esc2";
      return true;
    }
    if (code >= kPredicateBase) {
      // The number indexes kPredicateShapes directly, so that table has to cover every code that
      // gets this far.
      const int n = code - kPredicateBase;
      Kind("predicate " + std::to_string(n));
      *out += "pred" + std::to_string(n);
      const PredicateShape shape = kPredicateShapes[static_cast<size_t>(n)];
      const PredicateArg args[2] = {shape.first, shape.second};
      bool ok = true;
      int count = 0;
      std::string list;
      for (PredicateArg a : args) {
        if (a == PredicateArg::kNone) continue;
        // Counts the arguments really present, so the comma appears from the second one on and a
        // predicate without arguments gets no parentheses.
        if (count++) list += ", ";
        if (a == PredicateArg::kExpression) {
          ok = Expression(&list, lit) && ok;
          *open_ended = true;
        } else {
          *open_ended = false;
          *lit = false;
          // An object argument is a variable code of one given kind and has no field byte, so it
          // is read here and not through Operand. Both bytes are consumed even when they do not
          // fit, and the tag then falls back to hex.
          const uint8_t v = Read();
          const uint8_t c = Read();
          const int k = PredicateArgKind(a);
          if (v == kVariable && c >= kObjectKindBase[k] && c < kObjectKindBase[k] + kSlotCount) {
            list += kKindNames[k] + std::to_string(c - kObjectKindBase[k]);
          } else {
            ok = false;
          }
        }
      }
      if (count) *out += "(" + list + ")";
      return ok;
    }
    // An unassigned code still has a notation, its decimal value, so it does not make the tag raw.
    Kind("variable other");
    *out += "var" + std::to_string(code);
    return true;
  }

  const uint8_t* p_;
  size_t n_;
  size_t pos_ = 0;
  int depth_ = 0;
  bool truncated_ = false;
  std::set<std::string>* kinds_;
};

// Renders the pieces of one message body.
std::string RenderBody(const uint8_t* p, const std::vector<Piece>& pieces_in) {
  // Works on a copy because pieces may change kind below.
  std::vector<Piece> pieces = pieces_in;
  // ';' and '@' cannot start a source line.
  bool line_start = true;
  for (Piece& piece : pieces) {
    // The character is turned into hex instead: a semicolon at the start of a line comes out as {x
    // 3B}. Further along a line it stays plain.
    if (piece.kind == PieceKind::kText && line_start && (piece.notation == ";" || piece.notation == "@")) {
      piece.kind = PieceKind::kRaw;
    }
    if (piece.kind != PieceKind::kSeparator) line_start = piece.kind == PieceKind::kLineFeed;
  }
  // Finds the last piece that is not a line feed. The line feeds after it are written as \n, since
  // real ones could not be told from the line ends that Dump adds. A, LF, B, LF gives A and B on
  // two lines, with \n after the B. The value -1 means the message is nothing but line feeds.
  size_t last_non_lf = pieces.size();
  for (size_t i = pieces.size(); i > 0; --i) {
    if (pieces[i - 1].kind != PieceKind::kLineFeed) {
      last_non_lf = i - 1;
      break;
    }
    if (i == 1) last_non_lf = static_cast<size_t>(-1);
  }
  std::string out;
  std::string raw;
  // Neighbouring raw pieces gather in one {x ...} group, so the group must be closed before
  // anything else is written and once more after the loop.
  auto flush_raw = [&]() {
    if (raw.empty()) return;
    out += "{x" + raw + "}";
    raw.clear();
  };
  for (size_t i = 0; i < pieces.size(); ++i) {
    const Piece& piece = pieces[i];
    if (piece.kind == PieceKind::kRaw) {
      for (size_t k = piece.begin; k < piece.end; ++k) raw += " " + Hex(p[k]);
      continue;
    }
    flush_raw();
    switch (piece.kind) {
      case PieceKind::kSeparator:
        break;
      case PieceKind::kLineFeed:
        out += (last_non_lf == static_cast<size_t>(-1) || i > last_non_lf) ? "\\n" : "\n";
        break;
      default:
        out += piece.notation;
        break;
    }
  }
  flush_raw();
  return out;
}

// Does no bounds check: the caller must know that four bytes exist at this place.
uint32_t Le32(const std::string& s, size_t at) {
  return byte_order::LoadLe32(reinterpret_cast<const uint8_t*>(s.data()) + at);
}

// id_local is the place in the file's table, counted from 0. begin and end are offsets from the
// start of the unpacked data, with end exclusive.
struct Extent {
  uint32_t id_local;
  uint32_t begin;
  uint32_t end;
  bool shared_empty;  // the one end code that every empty message points at
};

// Messages of a file with their extents. An id whose offset is 0 holds no
// message and is left out; any other offset outside the bytes after the
// table goes to `bad`.
bool Extents(const std::string& u, std::vector<Extent>* out, std::vector<uint32_t>* bad) {
  if (u.size() < 2) return false;
  const uint32_t count = static_cast<uint8_t>(u[0]) | (static_cast<uint32_t>(static_cast<uint8_t>(u[1])) << 8);
  // A two-byte count is followed by four bytes per message, so three messages put the end of the
  // table at 2 + 12 = 14.
  const uint64_t table_end = 2 + 4ull * count;
  if (table_end > u.size()) return false;
  std::vector<uint32_t> offsets(count);
  for (uint32_t i = 0; i < count; ++i) offsets[i] = Le32(u, 2 + 4 * i);
  std::vector<uint32_t> sorted;
  for (uint32_t o : offsets) {
    // Offsets outside the message area are left out here so that they cannot cut a good message
    // short.
    if (o >= table_end && o < u.size()) sorted.push_back(o);
  }
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  const std::string end_code("\x05\x05\x05", 3);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t o = offsets[i];
    if (o == 0) continue;
    if (o < table_end || o >= u.size()) {
      if (bad) bad->push_back(i);
      continue;
    }
    // No lengths are stored, so a message runs to the next larger offset or to the end of the
    // data. With offsets 14, 20, 14 and a size of 30, the extents are 14 to 20, 20 to 30 and again
    // 14 to 20.
    auto next = std::upper_bound(sorted.begin(), sorted.end(), o);
    const uint32_t e = next == sorted.end() ? static_cast<uint32_t>(u.size()) : *next;
    const bool shared_empty = o == table_end && u.compare(o, 3, end_code) == 0 && e - o == 3;
    out->push_back({i, o, e, shared_empty});
  }
  return true;
}

}  // namespace

// Writes each message under a line with @ and its global id, which is the local id plus file_index
// times kMessagesPerFile. Problems are reported as lines starting with a semicolon, so a string
// comes back even for data that is not a message file.
std::string Dump(const std::string& unpacked, int file_index) {
  std::vector<Extent> extents;
  std::vector<uint32_t> bad;
  std::string out = "; message file " + std::to_string(file_index) + "\n";
  if (!Extents(unpacked, &extents, &bad)) return out + "; not a message file\n";
  for (uint32_t local : bad) {
    out += "; message " + std::to_string(static_cast<uint32_t>(file_index) * kMessagesPerFile + local) +
           ": offset outside the file\n";
  }
  const auto* p = reinterpret_cast<const uint8_t*>(unpacked.data());
  // Messages that share their bytes: each range is written once, under its
  // first message, and the others refer to it.
  std::map<uint32_t, uint32_t> first_at;  // begin -> first id there
  for (const Extent& e : extents) {
    const uint32_t id = static_cast<uint32_t>(file_index) * kMessagesPerFile + e.id_local;
    // Tested before the lookup of shared ranges, so each empty message gets a plain heading and
    // not a reference to the first one.
    if (e.shared_empty) {
      out += "\n@" + std::to_string(id) + "\n\n";
      continue;
    }
    if (const auto seen = first_at.find(e.begin); seen != first_at.end()) {
      out += "\n@" + std::to_string(id) + " = " + std::to_string(seen->second) + "\n";
      continue;
    }
    first_at.emplace(e.begin, id);
    uint32_t end = e.end;
    // The closing code is implied by the notation and cut off. A message that lacks it is marked
    // noend, so the difference stays visible.
    const bool ends = end - e.begin >= 3 && unpacked.compare(end - 3, 3, std::string("\x05\x05\x05", 3)) == 0;
    if (ends) end -= 3;
    // The walker sees this message alone, so a code cut off at its end turns raw and does not read
    // on into the next message.
    Walker walker(p + e.begin, end - e.begin, nullptr);
    out += "\n@" + std::to_string(id) + (ends ? "" : " noend") + "\n";
    out += RenderBody(p + e.begin, walker.Run());
    out += "\n";
  }
  return out;
}

// Runs the same walk as Dump, but for its census, and throws the pieces away. The closing code is
// left in the walked bytes here. Data without a valid table gives an empty set.
std::set<std::string> CoverageOf(const std::string& unpacked) {
  std::set<std::string> kinds;
  std::vector<Extent> extents;
  if (!Extents(unpacked, &extents, nullptr)) return kinds;
  const auto* p = reinterpret_cast<const uint8_t*>(unpacked.data());
  std::set<uint32_t> walked;  // each shared range once
  for (const Extent& e : extents) {
    // The end follows from the begin, so testing the begin is enough to recognise a shared range.
    if (e.shared_empty || !walked.insert(e.begin).second) continue;
    Walker walker(p + e.begin, e.end - e.begin, &kinds);
    walker.Run();
  }
  return kinds;
}

// The strings must match those passed to Walker::Kind letter for letter, so a token kind added
// there needs its entry here. The object kinds come from kKindNames and the predicates from
// kPredicateCount.
std::vector<std::string> AllTokenKinds() {
  std::vector<std::string> k = {
      "command C",      "command J",     "command F",  "command R",  "command S",   "command other",
      "block end",      "block if",      "block if9",  "block open", "block close", "block else",
      "block other",    "operator +",    "operator -", "operator *", "operator /",  "operator %",
      "operator other", "compare ==",    "compare !=", "compare <",  "compare >",   "compare <=",
      "compare >=",     "compare other", "logic &&",   "logic ||",   "logic other"};
  for (const char* name : kKindNames) k.push_back(std::string("variable ") + name);
  for (const char* name : {"variable num", "variable str", "variable esc", "variable esc2", "variable other",
                           "field row", "field extended", "field low"}) {
    k.push_back(name);
  }
  for (int n = 0; n < kPredicateCount; ++n) k.push_back("predicate " + std::to_string(n));
  for (const char* name :
       {"literal decimal", "literal octal",       "literal percent", "kana 1A H", "kana 1A K", "kana 1A k", "kana 1B H",
        "kana 1B K",       "kana 1B k",           "kana other",      "style C",   "style V",   "style W",   "link open",
        "link close",      "link other",          "byte 00",         "byte 08",   "byte 09",   "byte 0A",   "halfkana",
        "halfkana voiced", "halfkana semivoiced", "dropped control"}) {
    k.push_back(name);
  }
  return k;
}

// Makes plain CP932 text with control bytes readable as UTF-8. Ordinary bytes gather in pending
// and are converted in runs, and each control byte flushes the run first so that the order is
// kept.
std::string RenderText(std::string_view text) {
  std::string out;
  std::string pending;  // CP932 text not yet converted
  auto flush = [&]() {
    out += platform::Cp932ToUtf8(pending);
    pending.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<uint8_t>(text[i]);
    if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) {
      pending.push_back(text[i]);
      // The second byte goes along unchecked, so a character is never split between two
      // conversions.
      if (i + 1 < text.size()) pending.push_back(text[++i]);
      continue;
    }
    if (b >= 0x20 || b == '\n') {
      pending.push_back(text[i]);
      continue;
    }
    flush();
    if (b == kEscape && i + 1 < text.size() && text[i + 1] == '[') {
      // Accepts at most six digits and then needs a letter. For the escape byte, [, 1, 2 and m at
      // i = 0, k stops at 4 and the result is <ESC[12m>. Without the letter, the escape byte alone
      // is written in hex and the rest stays text.
      size_t k = i + 2;
      while (k < text.size() && k < i + 8 && IsDigit(static_cast<uint8_t>(text[k]))) ++k;
      if (k < text.size() && std::isalpha(static_cast<unsigned char>(text[k]))) {
        out += "<ESC" + std::string(text.substr(i + 1, k - i)) + ">";
        i = k;
        continue;
      }
    }
    out += "<" + Hex(b) + ">";
  }
  flush();
  return out;
}

std::string UnescapeExpectation(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Just \n and a doubled backslash are replaced, and any other backslash stays. Skipping both
    // characters matters: a doubled backslash followed by n gives one backslash and an n, not a
    // line feed.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out.push_back(text[i + 1] == 'n' ? '\n' : '\\');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Index 7 gives OVXMSG07.OVX. Indexes from 0 to 99 give the 12 characters that
// MessageFileIndexFromName asks for.
std::string MessageFileName(int index) {
  char name[32];
  std::snprintf(name, sizeof(name), "OVXMSG%02d.OVX", index);
  return name;
}

int MessageFileIndexFromName(std::string_view name) {
  const size_t slash = name.find_last_of("/\\");
  if (slash != std::string_view::npos) name = name.substr(slash + 1);
  // The exact length makes the fixed positions used below valid.
  if (name.size() != 12) return -1;
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (upper.compare(0, 6, "OVXMSG") != 0 || upper.compare(8, 4, ".OVX") != 0) return -1;
  if (!std::isdigit(static_cast<unsigned char>(upper[6])) || !std::isdigit(static_cast<unsigned char>(upper[7]))) {
    return -1;
  }
  return (upper[6] - '0') * 10 + (upper[7] - '0');
}

bool WriteMessageFile(const std::string& unpacked, bool stored, std::string* out, std::string* error) {
  if (stored) {
    // A stored file puts 16 + 256 + 12 = 284 bytes ahead of the unchanged data: zeros, the byte
    // values in order, and three numbers.
    std::string s(16, '\0');
    for (int v = 0; v < 256; ++v) s.push_back(static_cast<char>(v));
    const uint32_t size = static_cast<uint32_t>(unpacked.size());
    for (uint32_t v : {size, size, static_cast<uint32_t>(kLw2HeaderSize + kLw2EntryRecordSize)}) {
      // High byte first, unlike the message table: a size of 300 is written as 00 00 01 2C.
      for (int i = 3; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    *out = s + unpacked;
  } else {
    *out = mkdata::WriteLw2Container({unpacked});
  }
  // The limit applies to the finished file, so it is tested after both ways of building it. On
  // failure the output is left empty. The error text names the limit in words and has to change
  // along with the constant.
  if (out->size() > kMaxPackedFileSize) {
    if (error) {
      *error = "the file would take " + std::to_string(out->size()) + " bytes, above the 512 KiB the program reads";
    }
    out->clear();
    return false;
  }
  return true;
}

bool UnpackMessageFile(std::string_view image, std::string* unpacked, std::string* error) {
  CLw2MemFile lw2;
  // The size is tested before it is narrowed to 32 bits. The container is opened without a copy,
  // so the image must stay valid until this function returns.
  if (image.size() > 0xFFFFFFFFu ||
      !lw2.Open(nullptr, image.data(), static_cast<uint32_t>(image.size()), /*copy=*/false)) {
    if (error) *error = "not an Lw2 container";
    return false;
  }
  const int size = lw2.GetFirstEntrySize();
  // The program refuses larger files; a forged size must not make us
  // allocate gigabytes either.
  if (size <= 0 || static_cast<uint32_t>(size) > kMaxUnpackedMessageFileSize) {
    if (error) *error = size <= 0 ? "the first entry is empty" : "unpacked size above 2 MiB";
    return false;
  }
  unpacked->assign(static_cast<size_t>(size), '\0');
  // The buffer gets its full size first because ReadEntry writes straight into it. A different
  // count is a failure, and unpacked then no longer holds its old content, whereas the earlier
  // failures leave it untouched.
  if (lw2.ReadEntry(unpacked->data()) != size) {
    if (error) *error = "the first entry does not unpack";
    return false;
  }
  return true;
}

}  // namespace msgc
