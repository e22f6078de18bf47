// Image buttons: a CButton that shows one of six state images (normal,
// hover, pressed, pressed and hovered, not clickable, not clickable and
// hovered) with an optional frame animation per state; the text-only link
// button; and the scalable button whose states are rows of one sheet.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/view/button.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

// The button owns its state images (they go with it).
inline constexpr uint32_t kButtonOwnsImages = 0x2000000;
inline constexpr int kButtonStateCount = 6;
inline constexpr int kButtonPressSound = 1;
inline constexpr int kButtonRefusalSound = 5;

// CView::Setup with a null allocator meaning the system allocator; the
// visible and enabled bits are left alone.
void SetupWidget(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect, CView* view, uint32_t z,
                 CView* parent);

// The state index: not clickable 4 + over, else (down ? 2 : 0) + over.
int ButtonStateIndex(uint32_t flags, bool down);

class COrvexButton : public CButton {
 public:
  COrvexButton();
  ~COrvexButton() override;

  // Releases owned state images once each, then the sprite.
  void ReleaseGraphics() override;
  void Tick(float seconds) override;
  // The button's own sprite only.
  void SetOpacity(int value) override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void PlaySound(int32_t sound_id) override;
  void ShowPressed(bool pressed) override;

  // Six part ids in state order; the seventh value is for caption buttons.
  virtual void SetStateImageParts(const int32_t parts[kButtonStateCount], int parts_per_state);
  virtual int Get500() { return 500; }
  virtual int Get100() { return 100; }

  // Ignored above 5, and on a button that owns its images where the state
  // has one already. An unloaded part gives a null image.
  void SetStateImagePart(int part, int state);
  // A null rectangle is the whole surface; the same refusals.
  void SetStateSurface(COrvexSurface* surface, int state, const IntRect* rect);
  void ShowStateImage(int state);
  COrvexSurface* GetStateImage(int state) const;
  // Animation of a state: frames base .. base + count - 1 at 32 per second;
  // base -1 or count <= 0 is none.
  void SetStateAnimation(int state, int base_part, int frame_count);

  // The down bit: checked for group members, held otherwise.
  bool DownBit() const;

  COrvexSurface* m_p_image = nullptr;
  IntRect m_image_rect{0, 0, 0, 0};
  COrvexSurface* m_state_images[kButtonStateCount] = {};
  IntRect m_state_rects[kButtonStateCount] = {};
  int32_t m_anim_base[kButtonStateCount] = {-1, -1, -1, -1, -1, -1};
  int32_t m_anim_count[kButtonStateCount] = {};
  float m_anim_clock = 0.0f;

 protected:
  void AnimateStateImage(float seconds);
};

void SetButtonStateParts(COrvexButton* button, const int32_t parts[kButtonStateCount]);
void SetButtonStateSurfaces(COrvexButton* button, COrvexSurface* const surfaces[kButtonStateCount],
                            const IntRect* rects);
void SetButtonStateSurface(COrvexSurface* surface, COrvexButton* button, int state, const IntRect* rect);

// A text-only link of fixed size (640 x 28 at (126, 122)) drawn into its
// own caption surface.
class COrvexLinkButton : public CButton {
 public:
  COrvexLinkButton();
  ~COrvexLinkButton() override;

  void ReleaseGraphics() override;
  void OnMouseEnter() override;
  void OnMouseLeave() override;
  void PlaySound(int32_t sound_id) override;
  void ShowPressed(bool pressed) override;
  virtual void DrawText(int state);

  void Setup(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CView* parent);
  void ClearText();
  void SetDefaultStyles();
  // At most 255 bytes, never splitting a double-byte character; a null text
  // empties it. Null rectangle: the whole button. Redraws the current state.
  void SetText(const char* text, const IntRect* rect, int alignment);

  COrvexSurface* m_p_caption = nullptr;
  uint32_t m_colours[kButtonStateCount];
  int32_t m_styles[kButtonStateCount];
  int32_t m_font_size = 0;
  char m_text[256] = {};
  IntRect m_text_rect{0, 0, 0, 0};
  int32_t m_alignment = 0;
  int32_t m_style_mode = 1;
  IntPoint m_pressed_offset{0, 0};
};

// Six states from rows 0, 1, 2, 2, 3, 3 of one sheet, drawn scaled to the
// button's size; input over the battle map goes on to the battle.
class CScalableButton : public COrvexButton {
 public:
  CScalableButton() = default;

  void SetSizeValues(int32_t w, int32_t h) override;
  void OnMouseMove(const RoutedInput& input) override;
  void OnLButtonUp(const RoutedInput& input) override;

  // 0 with a null allocator.
  int Setup(hvgl::IMemoryAllocator* allocator, IntPoint origin, int32_t id, const IntRect& rect, COrvexSurface* sheet,
            CView* parent);
  void BuildStateImages(COrvexSurface* sheet);
  void SetStateFromSheet(int state, int x, int y);
  void SetSheetOrigin(int x, int y);

  IntPoint m_origin{0, 0};
};

// Copies at most max_bytes of text into out (max_bytes + 1 bytes), never
// ending inside a double-byte character.
void CopyTextBounded(char* out, const char* text, int max_bytes);
