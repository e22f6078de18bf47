// CIMEInput: the program's editable text field. It edits a caller-owned
// Shift-JIS buffer in place: a blinking caret, Tab and Shift+Tab moves
// between fields, one line scrolled sideways or several lines wrapped as
// the text area wraps them, a password mode, and Japanese input through the
// desktop's input method, whose characters arrive as WM_CHAR bytes, lead
// byte first.
//
// The field takes keys and characters while it is the display manager's
// text focus (SetFocus); clicks reach it through its own chain or, while it
// has the focus, after the chain (BubbleViewEvent). The owner reads the
// text from its buffer.
//
// Window's thread only; the Shift flag is shared by all fields.
#pragma once

#include <cstdint>
#include <span>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/view.h"

class CImageSprite;
class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

// Input modes.
inline constexpr int kImeModeText = 0;      // everything
inline constexpr int kImeModeHalfKana = 1;  // full-width kana become half-width katakana
inline constexpr int kImeModeAlnum = 2;     // printable ASCII only
inline constexpr int kImeModePassword = 3;  // printable ASCII, shown as one "*" a byte

inline constexpr int32_t kImeCaretTimer = 0x20120126;
inline constexpr int32_t kImeCaretBlinkMs = 500;
inline constexpr int kImeCellWidth = 10;
inline constexpr int kImeCellHeight = 20;
inline constexpr int kImeLineHeight = 24;

class CIMEInput : public CView {
 public:
  CIMEInput();
  ~CIMEInput() override;

  // Frees the caret and text sprites, the surfaces and the view's sprite.
  void ReleaseGraphics() override;
  // Also the text sprite; the caret shows again only with the focus.
  void SetVisible(bool visible) override;
  // When enabled: a cancel event (type 3) with the field's id.
  void OnRButtonUp(const RoutedInput& input) override;
  void OnKeyDown(const RoutedInput& input) override;
  void OnKeyUp(const RoutedInput& input) override;
  void OnChar(const RoutedInput& input) override;
  // A click inside puts the caret before the character hit; a click
  // outside or a cancel ends editing.
  int OnEvent(const ViewEvent& event) override;
  // The caret timer toggles the caret.
  void OnTimer(int32_t id, int32_t count) override;
  int AttachSprites() override;
  int DetachSprites() override;

  // Null allocator: the system allocator. `buffer` is the caller's memory
  // with its capacity; the field edits at most min(size, capacity - 1)
  // bytes and writes its terminator inside that, never at or past the
  // capacity. The full-width flag halves the limit in cells.
  void Create(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, const IntRect& rect, int mode,
              std::span<char> buffer, int size, bool multi_line, CView* parent, bool full_width);
  // Nothing when the field has the focus already.
  void SetFocus();
  // Nothing unless the field has the focus; the focus goes back to the
  // field that had it before (which shows its caret again).
  void KillFocus();
  bool HasFocus() const;
  void DrawText();
  // Trims the text to the limit, scrolls, places the caret and the input
  // method's composition window.
  void UpdateCaretAndIme();

  // The stored open state of the input method (true between SetFocus and
  // KillFocus of a field).
  static bool IsImeOpen();
  // The one Shift flag of all fields.
  static bool IsShiftHeld();

  int32_t m_mode = 0;
  int32_t m_columns = 0;
  int32_t m_rows = 0;
  IntRect m_inner{0, 0, 0, 0};
  int32_t m_caret = -1;
  int32_t m_scroll_start = 0;
  char* m_p_buffer = nullptr;
  int32_t m_size = 0;
  int32_t m_caret_column = -1;
  int32_t m_limit = 0;
  uint16_t m_pending_lead = 0;
  uint32_t m_saved_conversion = 0;
  uint32_t m_saved_sentence = 0;
  int32_t m_multi_line = 0;
  int32_t m_scrolling = 0;
  COrvexSurface* m_p_frame_surface = nullptr;
  CImageSprite* m_p_caret = nullptr;
  CImageSprite* m_p_text_sprite = nullptr;  // its own surface is the text surface
  CIMEInput* m_p_prev_focus = nullptr;
  CIMEInput* m_p_next_field = nullptr;  // Tab
  CIMEInput* m_p_prev_field = nullptr;  // Shift+Tab

 private:
  bool IsLead(int32_t at) const;
  bool IsVoicedPairStart(int32_t at) const;
  // Whether the position falls inside a double-byte character or a voiced
  // pair.
  bool IsInsideCharacter(int32_t at) const;
  // Bytes and cells of the character at the position (0 bytes at the end).
  int CharBytes(int32_t at) const;
  int CharCells(int32_t at) const;
  int32_t TextLength() const;
  int32_t CellsBetween(int32_t from, int32_t to) const;
  // The text's first byte drawn and its x, relative to the field.
  int32_t DrawStart(int32_t* x) const;
  // Lays the text out from the scroll start up to `stop`; the position of
  // `stop`, or with a point the byte before which it falls.
  IntPoint LayOut(int32_t stop, const IntPoint* hit, int32_t* hit_at) const;
  bool NeedsBreakBefore(int32_t at, int32_t x) const;
  void StepRight();
  void RemoveAt(int32_t at, int count);
  void InsertByte(uint8_t byte);
  void InsertDoubleByte(uint8_t lead, uint8_t trail);
  // Applies the mode to one character of input (one or two bytes).
  void Accept(uint8_t lead, uint8_t trail);
  void ClearTrailingLead();
  void PlaceCompositionWindow();
  // Hides the caret and stops its timer.
  void StopCaret();
  void ForgetField(const CIMEInput* field);

  CIMEInput* next_live_ = nullptr;
  CIMEInput* prev_live_ = nullptr;
};

// The half-width katakana of a full-width kana or the prolonged sound mark
// (CP932, voiced kana as their letter followed by 0xDE or 0xDF): the count
// of bytes written to out (1 or 2), or 0 for any other character.
int HalfWidthKanaOf(uint16_t sjis, uint8_t out[2]);
