/*
 * Draws numbers by copying glyph cells from a shared font image into one small surface per digit.
 * LoadNumeralFonts fills the current font table, Create borrows an image from it and builds hidden
 * digit sprites, and SetValue then picks glyphs, hides leading places and shifts the row. An
 * invisible base sprite holds the row's shifted origin, from which PlaceDigits positions the
 * digits. The fonts must be loaded before Create and stay loaded while SetValue is in use.
 */
#include "ui/sprites/digit_sprites.h"

#include <new>

#include "data/resources/resource_archives.h"
#include "foundation/hvgl/memory_allocator.h"
#include "graphics/skin/framed_box.h"
#include "graphics/surface/texture_container.h"
#include "ui/sprites/battle_view.h"
#include "ui/sprites/sprite_support.h"

namespace {

NumeralFontTable g_default_numeral_fonts;
NumeralFontTable* g_p_numeral_fonts = &g_default_numeral_fonts;

constexpr hvgl::AllocTag kDigitTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpAlphaBlend = 4 * kBlitOpNormal + kAlphaBlend;
// Sizes the digit buffer in SetValue, so Create has to refuse larger counts.
constexpr int kMaxDigits = 15;

constexpr IntSize kFontCells[kNumeralFontCount] = {{7, 16},  {10, 16}, {12, 12}, {10, 16}, {12, 12},
                                                   {18, 12}, {18, 12}, {8, 14},  {32, 32}, {12, 16}};

}  // namespace

void NumeralFontTable::Init(NumeralFontTable* table) {
  *table = NumeralFontTable{};
  g_p_numeral_fonts = table;
}

NumeralFontTable* CurrentNumeralFonts() { return g_p_numeral_fonts; }

NumeralFontTable* SetCurrentNumeralFonts(NumeralFontTable* table) {
  NumeralFontTable* previous = g_p_numeral_fonts;
  g_p_numeral_fonts = table;
  return previous;
}

int LoadNumeralFonts() {
  if (g_p_numeral_fonts == nullptr) return 0;
  NumeralFontTable& t = *g_p_numeral_fonts;
  hvgl::IMemoryAllocator* allocator = BattleViewAllocator();
  // A stored allocator marks the table as taken, which is what turns a second load away.
  if (allocator == nullptr || t.m_p_allocator != nullptr) return 0;
  t.m_p_allocator = allocator;
  if (t.m_loaded != 0) return 0;
  CResManFileInputStream stream;
  if (!stream.OpenResource(kNumeralFontResource) ||
      LoadSurfaceArrayFromStream(&stream, &t.m_p_images, &t.m_image_count, allocator) == 0 ||
      t.m_image_count != kNumeralFontCount) {
    ReleaseSurfaceArray(&t.m_p_images, &t.m_image_count);
    // Clearing the allocator lets a later call try the load again.
    t.m_p_allocator = nullptr;
    return 0;
  }
  for (int f = 0; f < kNumeralFontCount; ++f) {
    t.m_fonts[f] = {&t.m_p_images[f], kFontCells[f].w, kFontCells[f].h};
  }
  t.m_loaded = 1;
  return 1;
}

void ReleaseNumeralFonts() {
  if (g_p_numeral_fonts == nullptr) return;
  NumeralFontTable& t = *g_p_numeral_fonts;
  ReleaseSurfaceArray(&t.m_p_images, &t.m_image_count);
  // The entries point into the image array just released; once emptied, their zero cell size makes
  // Create refuse them.
  for (NumeralFont& f : t.m_fonts) f = NumeralFont{};
  t.m_loaded = 0;
  t.m_p_allocator = nullptr;
}

const NumeralFont* GetNumeralFont(int font) {
  if (font < 0 || font >= kNumeralFontCount || g_p_numeral_fonts == nullptr) return nullptr;
  return &g_p_numeral_fonts->m_fonts[font];
}

DigitSprites::~DigitSprites() { Release(); }

int DigitSprites::Create(const DigitSpritesParams& params, int align, hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr || align < 0 || align > 2) return 0;
  m_p_allocator = allocator;
  m_align = align;
  const NumeralFont* font = GetNumeralFont(params.m_font);
  if (font == nullptr || font->m_digit_w == 0 || font->m_digit_h == 0) return 0;
  m_digit_w = font->m_digit_w;
  m_digit_h = font->m_digit_h;
  if (params.m_digit_count < 1 || params.m_digit_count > kMaxDigits) return 0;
  m_count = params.m_digit_count;
  m_spacing = params.m_spacing;
  m_x = params.m_x;
  m_y = params.m_y;
  if (font->m_p_image == nullptr) return 0;
  // Set before anything is built, because Release returns at once while this is null and would
  // leave a half-built row behind.
  m_p_font_image = font->m_p_image;
  const auto z = static_cast<uint32_t>(params.m_z);
  if (m_base_sprite.Create(allocator, {m_x, m_y}, z, {(m_digit_w + m_spacing) * m_count, m_digit_h}, params.m_p_owner,
                           0) == 0) {
    return 0;
  }
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSprite)) * m_count, &kDigitTag);
  if (block == nullptr) return 0;
  m_p_digit_sprites = static_cast<COrvexSprite*>(block);
  // All sprites are constructed before any step that can fail, since DestroyDigits walks all
  // m_count of them even after a partial Create.
  for (int i = 0; i < m_count; ++i) new (&m_p_digit_sprites[i]) COrvexSprite();
  for (int i = 0; i < m_count; ++i) {
    COrvexSprite& digit = m_p_digit_sprites[i];
    COrvexSurface* surface = NewOwnSurface(allocator, {m_digit_w, m_digit_h});
    if (surface == nullptr || !SetupSprite(surface, &digit, z, params.m_p_owner, kOpAlphaBlend)) {
      DeleteSurface(surface);
      return 0;
    }
    digit.SetSize({m_digit_w, m_digit_h});
    digit.SetVisible(false);
    if (!AttachToTopmostScreen(&digit)) return 0;
  }
  PlaceDigits();
  m_created = 1;
  m_shown = 1;
  return 1;
}

IntPoint DigitSprites::GetDigitOffset(int i) const { return {i * (m_digit_w + m_spacing), 0}; }

void DigitSprites::PlaceDigits() {
  if (m_p_digit_sprites == nullptr) return;
  for (int i = 0; i < m_count; ++i) {
    const IntPoint offset = GetDigitOffset(i);
    m_p_digit_sprites[i].SetPos({m_base_sprite.m_x + offset.x, m_base_sprite.m_y + offset.y});
  }
}

// Splits the value from the lowest place up, then fills sprites from the left. With five places,
// 305 gives digits 5, 0, 3, 0, 0 and length 3, so two sprites are hidden and sprite 2 takes
// digits[2], the 3. Places beyond m_count are dropped: with three places 1234 shows 234, and 1004
// shows just 4.
void DigitSprites::SetValue(int value) {
  if (m_created == 0) return;
  if (m_shown == 0) {
    for (int c = 0; c < m_count; ++c) m_p_digit_sprites[c].SetVisible(false);
    return;
  }
  uint32_t rest = value > 0 ? static_cast<uint32_t>(value) : 0u;
  int digits[kMaxDigits] = {};
  // Starting at 1 keeps one place visible, so zero is drawn as 0.
  int length = 1;
  for (int place = 0; place < m_count; ++place) {
    digits[place] = static_cast<int>(rest % 10u);
    rest /= 10u;
    if (digits[place] != 0) length = place + 1;
  }
  const int hidden = m_count - length;
  for (int c = 0; c < m_count; ++c) {
    COrvexSprite& sprite = m_p_digit_sprites[c];
    if (c < hidden) {
      sprite.SetVisible(false);
      continue;
    }
    sprite.SetVisible(true);
    if (m_p_font_image != nullptr) {
      const int digit = digits[m_count - c - 1];
      // Visible glyphs are copied on every call; the previous value is not compared.
      BlitSurfaceOp({0, 0, m_digit_w, m_digit_h}, {digit * m_digit_w, 0, m_digit_w, m_digit_h},
                    sprite.m_blit.m_p_source, m_p_font_image, kGeomUnscaled, 0);
    }
  }
  const int pitch = m_digit_w + m_spacing;
  int x = m_x;
  // Hidden places sit on the left, so the row moves left to make up for them. With a pitch of 12
  // and two hidden places, alignment 0 shifts by 24, putting sprite 2 exactly at m_x; alignment 2
  // shifts by 12 and alignment 1 not at all.
  if (m_align == 0) x = m_x - pitch * hidden;
  if (m_align == 2) x = m_x - static_cast<int>(static_cast<uint32_t>(pitch * hidden) / 2u);
  m_base_sprite.SetPos({x, m_y});
  PlaceDigits();
}

void DigitSprites::MoveTo(int x, int y) {
  m_base_sprite.SetPos({m_base_sprite.m_x + (x - m_x), m_base_sprite.m_y + (y - m_y)});
  // SetValue computes the row's origin from these, not from the base sprite, so both have to move
  // together.
  m_x = x;
  m_y = y;
  PlaceDigits();
}

void DigitSprites::SetOpacity(int opacity) {
  for (int i = 0; m_p_digit_sprites != nullptr && i < m_count; ++i) m_p_digit_sprites[i].SetOpacity(opacity);
}

void DigitSprites::SetTint(uint32_t tint) {
  for (int i = 0; m_p_digit_sprites != nullptr && i < m_count; ++i) m_p_digit_sprites[i].m_blit.m_tint = tint;
}

void DigitSprites::SetZ(uint32_t z) {
  m_base_sprite.m_z = z;
  for (int i = 0; m_p_digit_sprites != nullptr && i < m_count; ++i) SetSpriteZ(&m_p_digit_sprites[i], z);
}

void DigitSprites::DestroyDigits() {
  if (m_p_digit_sprites == nullptr) return;
  for (int i = 0; i < m_count; ++i) {
    COrvexSprite& digit = m_p_digit_sprites[i];
    // The surface pointer is saved first because the sprite is reset before its surface is
    // deleted.
    COrvexSurface* own = digit.m_blit.m_p_source;
    LeaveSpriteScreen(&digit);
    digit.Reset();
    DeleteSurface(own);
    digit.~COrvexSprite();
  }
  m_p_allocator->Free(m_p_digit_sprites);
  m_p_digit_sprites = nullptr;
}

void DigitSprites::Release() {
  if (m_p_font_image == nullptr) return;
  // Needs m_count and m_p_allocator, so it runs before they are cleared.
  DestroyDigits();
  m_base_sprite.Release();
  m_p_font_image = nullptr;
  m_p_allocator = nullptr;
  m_count = 0;
  m_created = 0;
  m_shown = 0;
}
