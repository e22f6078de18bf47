// Line wrapping of message texts for fixed-width panes.
#include <cstring>

#include "data/messages/message_text.h"
#include "foundation/sjis_string.h"
#include "foundation/text/katakana.h"

namespace {

// The characters as 16-bit codes (one byte: the byte; two: lead << 8 |
// trail), so that no comparison depends on how literals are encoded.
constexpr uint16_t kLineStartForbidden[19] = {
    0x002E, 0x002C, 0x005D, 0x0029, 0x003E, 0x007D,  // . , ] ) > }
    0x8144, 0x8143, 0x8141, 0x8142,                  // ． ， 、 。
    0x8176, 0x8178, 0x816A, 0x8145,                  // 」 』 ） ・
    0x8184, 0x81E2, 0x817A, 0x816E, 0x8174,          // ＞ ≫ 】 ］ 》
};
constexpr uint16_t kLineEndForbidden[12] = {
    0x005B, 0x0028, 0x003C, 0x007B,  // [ ( < {
    0x8175, 0x8177, 0x8169, 0x8183,  // 「 『 （ ＜
    0x81E1, 0x8179, 0x816D, 0x8173,  // ≪ 【 ［ 《
};

constexpr uint8_t kEsc = 0x1B;
// This limit also sizes the saved colour escape: ESC, '[', two digits and the end letter make 5
// bytes.
constexpr int kMaxEscapeDigits = 2;
// A link byte, '[', a second link byte, 'I' and eight digits: 4 + 8 = 12 bytes.
constexpr int kLinkOpenLength = 12;

bool IsLinkByte(uint8_t b) { return b == 0x1C || b == 0x1D; }
bool IsDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// A lead byte directly before the NUL is returned as a single byte, so the code never includes the
// terminator.
uint16_t CodeAt(const uint8_t* p) {
  if (IsSjisLeadByte(p[0]) && p[1]) return static_cast<uint16_t>((p[0] << 8) | p[1]);
  return p[0];
}

template <size_t N>
bool InList(const uint16_t (&list)[N], uint16_t code) {
  for (uint16_t c : list) {
    if (c == code) return true;
  }
  return false;
}

// The output buffer with room kept for a closing link tag and the NUL.
class Output {
 public:
  explicit Output(std::span<char> out) : out_(out) {}
  size_t size() const { return len_; }
  // Counts the NUL, and 2 more bytes while a link is open for its closing tag. With 10 bytes used
  // of 16, 3 more fit inside an open link (10 + 3 + 2 + 1 = 16), but 4 do not.
  bool Fits(size_t n, bool link_open_after) const { return len_ + n + (link_open_after ? 2 : 0) + 1 <= out_.size(); }
  // Does no bounds check; the caller must have asked Fits first or be using up the room it
  // reserved.
  void Append(const void* bytes, size_t n) {
    std::memcpy(out_.data() + len_, bytes, n);
    len_ += n;
  }
  void Insert(size_t at, const void* bytes, size_t n) {
    // The tail has to move up before the new bytes are written, and the ranges may overlap, hence
    // memmove. The caller checks the room, and any saved position at or after `at` must be shifted
    // by n.
    std::memmove(out_.data() + at + n, out_.data() + at, len_ - at);
    std::memcpy(out_.data() + at, bytes, n);
    len_ += n;
  }
  void Truncate(size_t at) { len_ = at; }
  void Finish() { out_[len_] = '\0'; }

 private:
  std::span<char> out_;
  size_t len_ = 0;
};

}  // namespace

bool IsLineStartForbidden(const char* text) {
  if (!text || !*text) return false;
  return InList(kLineStartForbidden, CodeAt(reinterpret_cast<const uint8_t*>(text)));
}

bool IsLineEndForbidden(uint16_t character) { return InList(kLineEndForbidden, character); }

int WrapMessageText(std::span<char> out, const char* text) {
  // Even an empty result needs one byte for its NUL, so a buffer without any is left untouched.
  if (out.empty()) return 0;
  out[0] = '\0';
  if (!text || !*text) return 0;

  Output o(out);
  int lines = 1;
  int column = 0;
  // Holds the byte offset where that character starts, so that a break can still be inserted
  // before it; -1 means the line has none yet.
  long last_pos = -1;  // the last visible character of the line in the output
  int last_width = 0;
  uint8_t colour[5];
  int colour_len = 0;
  uint8_t link[kLinkOpenLength];
  int link_len = 0;
  bool narrow = false;

  const auto* p = reinterpret_cast<const uint8_t*>(text);
  while (*p) {
    // 1. What the character is.
    int len = 1;
    int width = 1;
    bool line_feed = false;
    enum class Effect {
      kNone,
      kColour,
      kColourClear,
      kNarrowOn,
      kNarrowOff,
      kLinkOpen,
      kLinkClear
    } effect = Effect::kNone;
    if (p[0] == kEsc && p[1] == '[') {
      // Counting goes up to three digits so that a third one is noticed and the sequence refused.
      // Its ESC then passes as an ordinary character one column wide.
      int digits = 0;
      while (digits < kMaxEscapeDigits + 1 && IsDigit(p[2 + digits])) ++digits;
      const uint8_t end = p[2 + digits];
      if (digits <= kMaxEscapeDigits && (end == 'x' || end == 'd' || end == 'h' || end == 'z')) {
        len = 3 + digits;
        width = 0;
        int value = 0;
        // No digits give the value 0, so ESC "[x" clears the colour just as ESC "[0x" does, while
        // ESC "[12x" gives 12 and is remembered as the active colour.
        for (int i = 0; i < digits; ++i) value = value * 10 + (p[2 + i] - '0');
        effect = end == 'x'   ? (value == 0 ? Effect::kColourClear : Effect::kColour)
                 : end == 'd' ? Effect::kColourClear
                 : end == 'h' ? Effect::kNarrowOn
                              : Effect::kNarrowOff;
      }
    } else if (IsLinkByte(p[0]) && p[1] == ']') {
      len = 2;
      width = 0;
      effect = Effect::kLinkClear;
    } else if (IsLinkByte(p[0]) && p[1] == '[') {
      // Each test runs only if the one before it held, so the scan stops at the NUL of a text that
      // ends inside the tag. A malformed tag falls through as a plain character.
      bool ok = IsLinkByte(p[2]) && p[3] == 'I';
      for (int i = 0; ok && i < 8; ++i) ok = IsDigit(p[4 + i]);
      if (ok) {
        len = kLinkOpenLength;
        width = 0;
        effect = Effect::kLinkOpen;
      }
    } else if (IsLinkByte(p[0]) && p[1] != 0) {
      // A link byte followed by anything else takes no column and ends the active link; only that
      // one byte is consumed.
      width = 0;
      effect = Effect::kLinkClear;
    } else if (p[0] == '\n') {
      width = 0;
      line_feed = true;
    } else if (IsSjisLeadByte(p[0])) {
      // Stopping here leaves *p nonzero, so a link still open is closed after the loop.
      if (!p[1]) break;  // a lead byte without its trail byte ends the text
      len = 2;
      // While narrow mode is on, a katakana that has a half-width form counts as one column,
      // though its two bytes are copied unchanged.
      width = narrow && HasHalfWidthKatakana(CodeAt(p)) ? 1 : 2;
    } else if (p[1] && IsHalfWidthVoicedPair(static_cast<char>(p[0]), static_cast<char>(p[1]))) {
      len = 2;
      width = 1;
    }

    // 2. A break before it.
    const bool forced = line_feed || (width > 0 && column + width > kWrapColumns);
    // A character that must not begin a line stays on the current one even past the limit. At
    // column 50 a full-width period brings the line to 52, and the next visible character then
    // forces the break.
    if (forced && !IsLineStartForbidden(reinterpret_cast<const char*>(p))) {
      // An opening bracket at the end of the line has to go down with the text that follows it, so
      // the break is put before the bracket.
      const bool moves =
          last_pos >= 0 && IsLineEndForbidden(CodeAt(reinterpret_cast<const uint8_t*>(out.data()) + last_pos));
      // Sized for the largest break: closing tag 2, line feed 1, colour escape 5, reopened link
      // 12.
      uint8_t brk[2 + 1 + 5 + kLinkOpenLength];
      int brk_len = 0;
      if (link_len) {
        brk[brk_len++] = link[0];
        brk[brk_len++] = ']';
      }
      // The last permitted line is full, so the text ends here. A bracket that would have moved
      // down is cut off instead of being left at the line's end.
      if (lines == kWrapMaxLines) {
        if (moves) o.Truncate(static_cast<size_t>(last_pos));
        if (o.Fits(static_cast<size_t>(brk_len), false)) {
          o.Append(brk, static_cast<size_t>(brk_len));
        } else if (link_len) {
          o.Append(brk, 2);  // room for the close tag is always kept
        }
        o.Finish();
        return lines;
      }
      // The colour and link are repeated after the line feed, so each line carries its own
      // styling.
      brk[brk_len++] = '\n';
      std::memcpy(brk + brk_len, colour, static_cast<size_t>(colour_len));
      brk_len += colour_len;
      std::memcpy(brk + brk_len, link, static_cast<size_t>(link_len));
      brk_len += link_len;
      if (!o.Fits(static_cast<size_t>(brk_len), link_len > 0)) break;
      if (moves) {
        o.Insert(static_cast<size_t>(last_pos), brk, static_cast<size_t>(brk_len));
        // The insertion pushed the bracket up by brk_len bytes, and the new line already holds its
        // width. A full-width bracket makes column 2 before the current character is added.
        last_pos += brk_len;
        column = last_width;
      } else {
        o.Append(brk, static_cast<size_t>(brk_len));
        column = 0;
        // The finished line's last character must no longer count, or the next break could be
        // inserted into the earlier line.
        last_pos = -1;
      }
      ++lines;
    }

    // 3 and 4. Copy it.
    const bool link_after = effect == Effect::kLinkOpen || (effect != Effect::kLinkClear && link_len > 0);
    // A line feed from the text is not copied, since the break above has already written one.
    if (!line_feed) {
      if (!o.Fits(static_cast<size_t>(len), link_after)) break;
      if (width > 0) {
        last_pos = static_cast<long>(o.size());
        last_width = width;
      }
      o.Append(p, static_cast<size_t>(len));
      column += width;
    }
    switch (effect) {
      case Effect::kColour:
        // The raw escape is kept, not its value, so that a break can repeat it byte for byte. A
        // later colour replaces it.
        colour_len = len;
        std::memcpy(colour, p, static_cast<size_t>(len));
        break;
      case Effect::kColourClear:
        colour_len = 0;
        break;
      case Effect::kNarrowOn:
        narrow = true;
        break;
      case Effect::kNarrowOff:
        narrow = false;
        break;
      case Effect::kLinkOpen:
        link_len = kLinkOpenLength;
        std::memcpy(link, p, kLinkOpenLength);
        break;
      case Effect::kLinkClear:
        link_len = 0;
        break;
      case Effect::kNone:
        break;
    }
    p += len;
  }
  // The text ended, or the buffer is full: close a link the output leaves
  // open only in the second case.
  if (*p && link_len) {
    const char close[2] = {static_cast<char>(link[0]), ']'};
    o.Append(close, 2);
  }
  o.Finish();
  return lines;
}
