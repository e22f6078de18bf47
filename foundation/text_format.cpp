#include "foundation/text_format.h"

#include <climits>
#include <cstring>

#include "foundation/sjis_string.h"
#include "platform/sj.h"

namespace {

// Width and precision written as digits saturate here, far above any real
// text, so that their arithmetic cannot overflow.
constexpr int64_t kMaxFieldDigits = 0x3FFFFFFF;

// The output of one formatting call.
class Sink {
 public:
  Sink(char* cursor, char* bound) : start_(cursor), cursor_(cursor), bound_(bound), full_(cursor == nullptr) {}

  char* cursor() const { return cursor_; }
  int64_t produced() const { return produced_; }

  void Put(char c) {
    ++produced_;
    if (full_) return;
    if (bound_ && cursor_ >= bound_) {
      Cut();
      return;
    }
    *cursor_++ = c;
  }

  void Write(const char* p, std::size_t n) {
    produced_ += static_cast<int64_t>(n);
    if (full_ || n == 0) return;
    std::size_t take = Room(n);
    std::memcpy(cursor_, p, take);
    cursor_ += take;
    if (take < n) Cut();
  }

  // n copies of one byte; nothing for n < 1.
  void Repeat(char c, int64_t n) {
    if (n <= 0) return;
    produced_ += n;
    if (full_) return;
    std::size_t take = Room(static_cast<std::size_t>(n));
    std::memset(cursor_, c, take);
    cursor_ += take;
    if (static_cast<int64_t>(take) < n) Cut();
  }

  // n copies of a two-byte cell; nothing for n < 1.
  void RepeatCell(const char* cell, int64_t n) {
    if (n <= 0) return;
    if (cell[0] == cell[1]) {
      Repeat(cell[0], 2 * n);
      return;
    }
    for (int64_t i = 0; i < n; ++i) {
      if (full_) {
        produced_ += 2 * (n - i);
        return;
      }
      Put(cell[0]);
      Put(cell[1]);
    }
  }

 private:
  std::size_t Room(std::size_t wanted) const {
    if (!bound_) return wanted;
    if (cursor_ >= bound_) return 0;
    std::size_t room = static_cast<std::size_t>(bound_ - cursor_);
    return wanted < room ? wanted : room;
  }

  // The first byte beyond the bound was dropped. When the last stored byte
  // is a lead byte, the dropped byte was its trail: drop the lead too, so
  // the text never ends inside a character. Everything after is dropped.
  // A run of lead-range bytes pairs up from its start, because the byte
  // before it ends a character; an odd run ends with a lone lead.
  void Cut() {
    full_ = true;
    std::size_t run = 0;
    for (const char* p = cursor_; p > start_ && IsSjisLeadByte(static_cast<unsigned char>(p[-1])); --p) ++run;
    if (run & 1) --cursor_;
  }

  char* start_;
  char* cursor_;
  char* bound_;
  bool full_;
  int64_t produced_ = 0;
};

class ArgReader {
 public:
  explicit ArgReader(FormatArgs args) : args_(args) {}

  // Takes the next slot; false (the slot still consumed) when it is missing
  // or not an integer.
  bool Integer(uint32_t* value) {
    const FormatArg* a = Take();
    if (!a || a->kind != FormatArg::Kind::kInteger) return false;
    *value = a->value;
    return true;
  }

  bool Text(const char** text) {
    const FormatArg* a = Take();
    if (!a || a->kind != FormatArg::Kind::kText) return false;
    *text = a->text;
    return true;
  }

 private:
  const FormatArg* Take() {
    if (next_ >= args_.count()) return nullptr;
    return &args_.slots()[next_++];
  }

  FormatArgs args_;
  int next_ = 0;
};

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool zero = false;
  bool alternate = false;
  bool centre = false;
  int64_t width = 0;
  int64_t precision = 0;
};

// Digits of value in base, most significant first, without leading zeros
// ("0" for zero). Returns their count; buf holds at least 11 bytes.
int Digits(uint32_t value, uint32_t base, bool upper, char* buf) {
  static constexpr char kLower[] = "0123456789abcdef";
  static constexpr char kUpper[] = "0123456789ABCDEF";
  const char* set = upper ? kUpper : kLower;
  char tmp[12];
  int n = 0;
  do {
    tmp[n++] = set[value % base];
    value /= base;
  } while (value != 0);
  for (int i = 0; i < n; ++i) buf[i] = tmp[n - 1 - i];
  return n;
}

constexpr char kFullWidthLead = '\x82';
constexpr char kFullWidthZeroTrail = 0x4F;

// Fill split for the centre flag: the smaller half before the text.
struct FillSplit {
  int64_t before;
  int64_t after;
};

FillSplit SplitFill(const Spec& s, int64_t fill) {
  if (fill <= 0) return {0, 0};
  if (s.centre) return {fill / 2, fill - fill / 2};
  return {fill, 0};
}

// d, i, u, o, x, X (and y above 9, as u).
void IntegerConversion(Sink& out, Spec s, char conversion, uint32_t raw) {
  bool negative = false;
  bool hex_prefix = false;
  uint32_t magnitude = raw;
  uint32_t base = 10;
  switch (conversion) {
    case 'd':
    case 'i':
      s.alternate = false;
      if (raw == 0) s.plus = false;
      if (static_cast<int32_t>(raw) < 0) {
        s.plus = false;
        negative = true;
        magnitude = 0u - raw;
      }
      break;
    case 'o':
      s.plus = s.space = false;
      base = 8;
      break;
    case 'x':
    case 'X':
      s.plus = s.space = false;
      base = 16;
      hex_prefix = s.alternate;
      break;
    default:  // 'u'
      s.alternate = false;
      break;
  }
  char sign = 0;
  if (s.plus) sign = '+';
  if (s.space) sign = ' ';
  if (s.alternate) sign = '0';
  if (negative) sign = '-';
  char prefix = hex_prefix ? (conversion == 'X' ? 'X' : 'x') : 0;

  char digits[12];
  int n = Digits(magnitude, base, conversion == 'X', digits);
  int64_t fill = s.width - (s.precision > n ? s.precision : n) - (sign ? 1 : 0) - (hex_prefix ? 1 : 0);
  int64_t zeros = s.precision - n;

  auto head = [&] {
    if (sign) out.Put(sign);
    if (prefix) out.Put(prefix);
  };
  if (s.left) {
    head();
    out.Repeat('0', zeros);
    out.Write(digits, static_cast<std::size_t>(n));
    out.Repeat(' ', fill);
  } else if (s.zero) {
    head();
    out.Repeat('0', fill);
    out.Repeat('0', zeros);
    out.Write(digits, static_cast<std::size_t>(n));
  } else {
    FillSplit f = SplitFill(s, fill);
    out.Repeat(' ', f.before);
    head();
    out.Repeat('0', zeros);
    out.Write(digits, static_cast<std::size_t>(n));
    out.Repeat(' ', f.after);
  }
}

// Writes digits as full-width characters into buf; returns the bytes.
int FullWidth(const char* digits, int n, char* buf) {
  for (int i = 0; i < n; ++i) {
    buf[2 * i] = kFullWidthLead;
    buf[2 * i + 1] = static_cast<char>(kFullWidthZeroTrail + (digits[i] - '0'));
  }
  return 2 * n;
}

// w (and y up to 9): measured in two-byte cells.
void FullWidthConversion(Sink& out, Spec s, uint32_t value) {
  static constexpr char kTwoSpaces[] = "  ";
  static constexpr char kFullZero[] = {kFullWidthLead, kFullWidthZeroTrail, 0};
  s.alternate = false;
  const char* sign = s.plus ? "＋"_sj : s.space ? kTwoSpaces : nullptr;
  char digits[12];
  int n = Digits(value, 10, false, digits);
  char wide[24];
  int bytes = FullWidth(digits, n, wide);
  int64_t fill = s.width - (s.precision > n ? s.precision : n) - (sign ? 1 : 0);
  int64_t zeros = s.precision - n;

  auto head = [&] {
    if (sign) out.Write(sign, 2);
  };
  if (s.left) {
    head();
    out.RepeatCell(kFullZero, zeros);
    out.Write(wide, static_cast<std::size_t>(bytes));
    out.RepeatCell(kTwoSpaces, fill);
  } else if (s.zero) {
    head();
    out.RepeatCell(kFullZero, fill);
    out.RepeatCell(kFullZero, zeros);
    out.Write(wide, static_cast<std::size_t>(bytes));
  } else {
    FillSplit f = SplitFill(s, fill);
    out.RepeatCell(kTwoSpaces, f.before);
    head();
    out.RepeatCell(kFullZero, zeros);
    out.Write(wide, static_cast<std::size_t>(bytes));
    out.RepeatCell(kTwoSpaces, f.after);
  }
}

void StringConversion(Sink& out, const Spec& s, const char* text) {
  if (!text) return;
  std::size_t n;
  if (s.precision > 0) {
    std::size_t cap = static_cast<std::size_t>(s.precision);
    const void* nul = std::memchr(text, 0, cap);
    n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - text) : cap;
    if (n == cap) {
      // The cap may fall inside a double-byte character: leave it out.
      std::size_t i = 0;
      while (i < n) {
        if (IsSjisLeadByte(static_cast<unsigned char>(text[i]))) {
          if (i + 1 >= n) {
            if (text[n] != 0) n = i;
            break;
          }
          i += 2;
        } else {
          ++i;
        }
      }
    }
  } else {
    n = std::strlen(text);
  }
  int64_t fill = s.width - static_cast<int64_t>(n);
  if (s.left) {
    out.Write(text, n);
    out.Repeat(' ', fill);
    return;
  }
  FillSplit f = SplitFill(s, fill);
  out.Repeat(s.zero ? '0' : ' ', f.before);
  out.Write(text, n);
  out.Repeat(' ', f.after);
}

// Builds the texts of m/M, t/T and k: a sign, then a body.
class Composer {
 public:
  explicit Composer(bool wide) : wide_(wide) {}

  void Number(uint32_t v) {
    char digits[12];
    int n = Digits(v, 10, false, digits);
    if (wide_) {
      len_ += FullWidth(digits, n, buf_ + len_);
    } else {
      std::memcpy(buf_ + len_, digits, static_cast<std::size_t>(n));
      len_ += n;
    }
  }
  void Text(const char* sj) {
    std::size_t n = std::strlen(sj);
    std::memcpy(buf_ + len_, sj, n);
    len_ += static_cast<int>(n);
  }
  const char* data() const { return buf_; }
  int size() const { return len_; }

 private:
  bool wide_;
  char buf_[96];
  int len_ = 0;
};

// Sign, then the fill as ASCII spaces, then the body. Flags and precision
// do not apply.
void EmitSigned(Sink& out, const Spec& s, const char* sign, const Composer& body) {
  int64_t total = (sign ? 2 : 0) + body.size();
  if (sign) out.Write(sign, 2);
  out.Repeat(' ', s.width - total);
  out.Write(body.data(), static_cast<std::size_t>(body.size()));
}

// Splits a signed value into its magnitude; true when negative.
bool Magnitude(uint32_t raw, uint32_t* magnitude) {
  bool negative = static_cast<int32_t>(raw) < 0;
  *magnitude = negative ? 0u - raw : raw;
  return negative;
}

// m / M: the value counts hundreds of 文; ten of them make one 貫.
void MoneyConversion(Sink& out, const Spec& s, bool wide, uint32_t raw) {
  uint32_t v;
  bool negative = Magnitude(raw, &v);
  Composer body(wide);
  uint32_t rest = v;
  bool done = false;
  if (v > 9) {
    body.Number(v / 10);
    body.Text("貫"_sj);
    rest = v % 10;
    done = rest == 0;
  }
  if (!done) {
    body.Number(rest * 100);
    body.Text("文"_sj);
  }
  EmitSigned(out, s, negative ? (wide ? "－"_sj : " -") : nullptr, body);
}

// t / T: grouped with 万.
void GroupedConversion(Sink& out, const Spec& s, bool wide, uint32_t raw) {
  uint32_t v;
  bool negative = Magnitude(raw, &v);
  Composer body(wide);
  uint32_t rest = v;
  bool done = false;
  if (v >= 10000) {
    body.Number(v / 10000);
    body.Text("万"_sj);
    rest = v % 10000;
    done = rest == 0;
  }
  if (!done) body.Number(rest);
  EmitSigned(out, s, negative ? (wide ? "－"_sj : " -") : nullptr, body);
}

// k: kanji numerals.
void KanjiConversion(Sink& out, const Spec& s, uint32_t raw) {
  static const char* const kDigits[10] = {nullptr, "一"_sj, "二"_sj, "三"_sj, "四"_sj,
                                          "五"_sj, "六"_sj, "七"_sj, "八"_sj, "九"_sj};
  static const char* const kPositions[4] = {"千"_sj, "百"_sj, "十"_sj, nullptr};
  static constexpr uint32_t kPositionValues[4] = {1000, 100, 10, 1};
  static const char* const kGroups[3] = {"億"_sj, "万"_sj, nullptr};
  static constexpr uint32_t kGroupValues[3] = {100000000, 10000, 1};

  uint32_t rest;
  bool negative = Magnitude(raw, &rest);
  Composer body(false);
  for (int g = 0; g < 3; ++g) {
    uint32_t group = rest / kGroupValues[g];
    if (group == 0) continue;
    rest %= kGroupValues[g];
    const uint32_t whole_group = group;
    for (int p = 0; p < 4; ++p) {
      uint32_t digit = group / kPositionValues[p];
      if (digit == 0) continue;
      group %= kPositionValues[p];
      bool write_digit = true;
      if (digit == 1) {
        if (p == 1 || p == 2) write_digit = false;
        if (p == 0) write_digit = kGroups[g] && whole_group == 1000;
      }
      if (write_digit) body.Text(kDigits[digit]);
      if (kPositions[p]) body.Text(kPositions[p]);
      if (group == 0) break;
    }
    if (kGroups[g]) body.Text(kGroups[g]);
    if (rest == 0) break;
  }
  EmitSigned(out, s, negative ? "－"_sj : nullptr, body);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Width or precision: digits, or '*' taking the next argument (0 when it is
// missing or not an integer).
int64_t ReadField(const char*& f, ArgReader& args) {
  if (*f == '*') {
    ++f;
    uint32_t v = 0;
    return args.Integer(&v) ? static_cast<int32_t>(v) : 0;
  }
  int64_t v = 0;
  for (; IsDigit(*f); ++f) {
    v = v * 10 + (*f - '0');
    if (v > kMaxFieldDigits) v = kMaxFieldDigits;
  }
  return v;
}

void Run(Sink& out, const char* f, FormatArgs list) {
  ArgReader args(list);
  while (*f) {
    if (*f != '%') {
      const char* run = f;
      while (*f && *f != '%') ++f;
      out.Write(run, static_cast<std::size_t>(f - run));
      continue;
    }
    ++f;
    if (!*f) {
      out.Put('%');
      return;
    }
    Spec s;
    for (bool more = true; more;) {
      switch (*f) {
        case '-':
          s.left = true;
          break;
        case '+':
          s.plus = true;
          break;
        case ' ':
          s.space = true;
          break;
        case '0':
          s.zero = true;
          break;
        case '#':
          s.alternate = true;
          break;
        case '=':
          s.centre = true;
          break;
        default:
          more = false;
          continue;
      }
      ++f;
    }
    if (s.centre || s.left) s.zero = false;
    if (s.plus) s.space = false;
    s.width = ReadField(f, args);
    if (*f == '.') {
      ++f;
      s.precision = ReadField(f, args);
    }
    if (*f == 'F' || *f == 'N' || *f == 'l') ++f;
    char conversion = *f;
    if (!conversion) return;
    ++f;

    uint32_t v = 0;
    switch (conversion) {
      case 'c':
        if (args.Integer(&v)) out.Put(static_cast<char>(v & 0xFF));
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'o':
      case 'x':
      case 'X':
        if (args.Integer(&v)) IntegerConversion(out, s, conversion, v);
        break;
      case 's': {
        const char* text = nullptr;
        if (args.Text(&text)) StringConversion(out, s, text);
        break;
      }
      case 'w':
        if (args.Integer(&v)) FullWidthConversion(out, s, v);
        break;
      case 'y':
        if (args.Integer(&v)) {
          if (v <= 9) {
            FullWidthConversion(out, s, v);
          } else {
            IntegerConversion(out, s, 'u', v);
          }
        }
        break;
      case 'm':
      case 'M':
        if (args.Integer(&v)) MoneyConversion(out, s, conversion == 'M', v);
        break;
      case 't':
      case 'T':
        if (args.Integer(&v)) GroupedConversion(out, s, conversion == 'T', v);
        break;
      case 'k':
        if (args.Integer(&v)) KanjiConversion(out, s, v);
        break;
      case '%':
        out.Put('%');
        break;
      default:  // not a conversion: nothing, and no argument taken
        break;
    }
  }
}

int ClampCount(int64_t n) { return n > INT_MAX ? INT_MAX : static_cast<int>(n); }

}  // namespace

int FormatEngine(FormatOutput& out, const char* format, FormatArgs args) {
  if (!format) return 0;
  Sink sink(out.cursor, out.bound);
  Run(sink, format, args);
  out.cursor = sink.cursor();
  return ClampCount(sink.produced());
}

int FormatTextN(int size, char* buffer, const char* format, FormatArgs args) {
  if (size < 1 || !buffer) return 0;
  FormatOutput out{buffer, buffer + (size - 1)};
  FormatEngine(out, format, args);
  *out.cursor = 0;
  return static_cast<int>(out.cursor - buffer);
}

int FormatText(char* buffer, const char* format, FormatArgs args) {
  if (!buffer) return 0;
  FormatOutput out{buffer, nullptr};
  int produced = FormatEngine(out, format, args);
  *out.cursor = 0;
  return produced;
}
