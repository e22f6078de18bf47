#include "ui/login/notice_layout.h"

#include "graphics/text/text_area.h"

namespace {

constexpr uint8_t kEsc = 0x1B;
// Before a character is placed a new line starts at these widths used.
constexpr int kBreakAlways = kNoticeBoxW;              // reached
constexpr int kBreakUnlessNoStart = kNoticeBoxW - 20;  // above, unless it may not start a line
constexpr int kBreakIfNoEnd = kNoticeBoxW - 40;        // above, if it may not end a line

bool IsLead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

bool IsSequenceEnd(char c) { return c == 'h' || c == 'x' || c == 'z'; }

}  // namespace

std::vector<int32_t> LayoutNoticeText(const char* text, NoticeTick tick) {
  std::vector<int32_t> starts{0};
  if (text == nullptr) return starts;
  int width = 0;
  int32_t i = 0;
  while (text[i] != 0) {
    if (tick != nullptr) tick();
    const auto byte = static_cast<uint8_t>(text[i]);
    if (byte == '\n') {
      ++i;
      if (text[i] != 0) {
        starts.push_back(i);
        width = 0;
      }
      continue;
    }
    if (byte == kEsc && text[i + 1] == '[') {
      // Up to and including the first h, x or z among the next three bytes;
      // without one the first two go and the third is laid out. A sequence
      // cut by the end of the text simply ends.
      int32_t at = i + 2;
      int32_t next = -1;
      for (int k = 0; k < 3; ++k) {
        if (text[at + k] == 0) {
          next = at + k;
          break;
        }
        if (IsSequenceEnd(text[at + k])) {
          next = at + k + 1;
          break;
        }
      }
      i = next >= 0 ? next : at + 2;
      continue;
    }
    int bytes = 1;
    int w = kNoticeCellW;
    bool double_byte = false;
    if (byte == kEsc) {
      // With the byte it escapes, one single-width character.
      bytes = text[i + 1] != 0 ? 2 : 1;
    } else if (IsLead(byte) && text[i + 1] != 0) {
      bytes = 2;
      w = 2 * kNoticeCellW;
      double_byte = true;
    }
    const char* at = text + i;
    const bool new_line = width >= kBreakAlways ||
                          (width > kBreakUnlessNoStart && !(double_byte && CTextArea::IsLineStartForbidden(at))) ||
                          (width > kBreakIfNoEnd && double_byte && CTextArea::IsLineEndForbidden(at));
    if (new_line) {
      starts.push_back(i);
      width = 0;
    }
    width += w;
    i += bytes;
  }
  return starts;
}
