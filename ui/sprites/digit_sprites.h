// Digit displays: a non-negative integer as a row of digit sprites cut from
// one of ten numeral fonts, loaded while a battle is open. A digit's glyph
// is copied into its own small surface only when the value changes.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/surface.h"
#include "ui/sprites/sprite_kinds.h"

class CView;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int kNumeralFontCount = 10;
inline constexpr int kNumeralFontResource = 2;

struct NumeralFont {
  COrvexSurface* m_p_image = nullptr;  // glyph d at (d x width, 0)
  int32_t m_digit_w = 0;
  int32_t m_digit_h = 0;
};

struct NumeralFontTable {
  COrvexSurface* m_p_images = nullptr;
  int32_t m_image_count = 0;
  int32_t m_loaded = 0;
  NumeralFont m_fonts[kNumeralFontCount];
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

  // Clears the loaded flag and the allocator, and makes the table the one
  // the functions below use (a built-in one until then).
  static void Init(NumeralFontTable* table);
};

NumeralFontTable* CurrentNumeralFonts();
// Makes the table the one the functions below use, as it stands (null: none,
// and they do nothing); returns the one they used before. Whoever makes a
// table of its own current gives the earlier one back with it.
NumeralFontTable* SetCurrentNumeralFonts(NumeralFontTable* table);

// Loads resource 2 (exactly ten images) with the battle's allocator. 0
// without a battle allocator, when called twice, for a bad container, or
// without a current table.
int LoadNumeralFonts();
void ReleaseNumeralFonts();
// The font entry, or null outside 0..9 or without a current table.
const NumeralFont* GetNumeralFont(int font);

struct DigitSpritesParams {
  int32_t m_font = 0;
  int32_t m_spacing = 0;
  int32_t m_digit_count = 0;  // 1..15
  int32_t m_z = 0;
  CView* m_p_owner = nullptr;
  int32_t m_x = 0;
  int32_t m_y = 0;
};

// A row of digit sprites (0 = leftmost), each with its own surface,
// registered with the topmost screen. Alignment 0 left (the first visible
// digit at m_x), 1 right (the number ends at m_x + pitch x count), 2 centre.
class DigitSprites {
 public:
  DigitSprites() = default;
  ~DigitSprites();
  DigitSprites(const DigitSprites&) = delete;
  DigitSprites& operator=(const DigitSprites&) = delete;

  // 1, or 0 for a null allocator, an alignment outside 0..2, a font
  // outside 0..9 or without image, a count outside 1..15, or a failed
  // allocation or registration (what was built stays until Release).
  int Create(const DigitSpritesParams& params, int align, hvgl::IMemoryAllocator* allocator);
  // Shows the value without leading zeros; a negative value shows 0.
  void SetValue(int value);
  // Moves by the change of the reference position, keeping the alignment
  // shift.
  void MoveTo(int x, int y);
  void SetOpacity(int opacity);
  void SetTint(uint32_t tint);
  void SetZ(uint32_t z);
  IntPoint GetDigitOffset(int i) const;
  void Release();

  int32_t m_count = 0;
  int32_t m_digit_w = 0;
  int32_t m_digit_h = 0;
  int32_t m_spacing = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  COrvexSurface* m_p_font_image = nullptr;
  COrvexSprite* m_p_digit_sprites = nullptr;
  int32_t m_reserved = 0;
  CImageSprite m_base_sprite;
  int32_t m_created = 0;
  int32_t m_shown = 1;
  int32_t m_align = -1;
  hvgl::IMemoryAllocator* m_p_allocator = nullptr;

 private:
  // Digit sprites follow the base sprite: they share its owner view.
  void PlaceDigits();
  void DestroyDigits();
};
