// Caption buttons (a caption drawn per state over skinned backgrounds) and
// narration buttons (a line for their dialog's narration bar while the
// mouse is over them).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/widgets/image_button.h"

class COrvexStrButton : public COrvexButton {
 public:
  COrvexStrButton();
  ~COrvexStrButton() override;

  void ReleaseGraphics() override;
  void OnMouseMove(const RoutedInput& input) override;
  // Draws the backgrounds from parts; the captions follow with the next
  // RedrawCaptions.
  void SetStateImageParts(const int32_t parts[kButtonStateCount], int parts_per_state) override;
  virtual void RedrawCaptions();

  void CreateStateSurfaces();
  void SetTextColors(const int32_t styles[kButtonStateCount]);
  void SetFontSize(int size);
  // At most 255 bytes (never splitting a double-byte character); a null
  // text keeps the caption. Redraws the captions either way.
  void SetCaption(const char* text, const IntRect* rect, int alignment);

  COrvexSurface* m_backgrounds[kButtonStateCount] = {};
  uint32_t m_colours[kButtonStateCount];
  int32_t m_styles[kButtonStateCount];
  int32_t m_font_size = 0;
  char m_caption[256] = {};
  IntRect m_caption_rect{0, 0, 0, 0};
  int32_t m_char_gap = 0;
  int32_t m_line_gap = 0;
  int32_t m_alignment = 2;
  IntPoint m_anchor{0, 0};
  int32_t m_forward_mouse_move = 0;
  int32_t m_style_mode = 1;
  IntPoint m_down_offset{2, 1};
  IntPoint m_over_offset{0, 0};
};

// SetupWidget, the twelve state surfaces, and the owns-images bit.
void SetupStrButton(CView* parent, uint32_t z, COrvexStrButton* button, const IntRect& rect, int32_t id,
                    hvgl::IMemoryAllocator* allocator);
void SetStrButtonStateParts(COrvexStrButton* button, const int32_t parts[kButtonStateCount], int parts_per_state);
// One state's background from parts p .. p + n - 1 (see the .cpp).
void DrawStateBackground(int part, COrvexSurface* background, int parts_per_state);

inline constexpr int kNarrationBytes = 80;

// Whether the view shows narrations through its parent (enabled, bubble
// bit, a parent).
bool ShowsNarrationToParent(const CView* view);
// Both texts emptied, then each given one copied (at most 80 bytes).
void SetNarrationTexts(char* a, char* b, const char* text_a, const char* text_b);

// The narration half of both narration buttons: text A while the button is
// enabled and clickable, else text B, shown in the parent's narration line
// while the mouse is over it.
template <class Base>
class CNarrationButton : public Base {
 public:
  void OnMouseEnter() override {
    const char* text = GetNarration();
    if (ShowsNarrationToParent(this)) this->m_p_parent->ShowNarration(text);
    COrvexButton::OnMouseEnter();
  }
  void OnMouseLeave() override {
    if (ShowsNarrationToParent(this)) this->m_p_parent->ShowNarration("");
    COrvexButton::OnMouseLeave();
  }

  void SetNarrations(const char* a, const char* b) { SetNarrationTexts(m_narration_a, m_narration_b, a, b); }
  void SetNarration(const char* b) { CopyTextBounded(m_narration_b, b, kNarrationBytes); }
  const char* GetNarration() const {
    const uint32_t need = kViewEnabled | kButtonClickable;
    return (this->m_flags & need) == need ? m_narration_a : m_narration_b;
  }

  char m_narration_a[kNarrationBytes + 1] = {};
  char m_narration_b[kNarrationBytes + 1] = {};
};

class COrvexNarButton : public CNarrationButton<COrvexButton> {};
class COrvexStrNarButton : public CNarrationButton<COrvexStrButton> {};
