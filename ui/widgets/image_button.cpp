/*
 * Draws buttons whose look depends on six states. ShowPressed combines the button's flags with the
 * pressed value it is given into a state index; COrvexButton then points its sprite at that
 * state's surface and rectangle, while COrvexLinkButton redraws its caption surface in that
 * state's style. State images may be shared or borrowed, and ReleaseGraphics deletes them only
 * under kButtonOwnsImages. CScalableButton takes its state rectangles from rows of one sheet, so
 * its origin and size must be set before the states are built.
 */
#include "ui/widgets/image_button.h"

#include <cmath>
#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "foundation/sjis_string.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "sound/game/sound_calls.h"
#include "ui/widgets/battle_forward.h"

namespace {

constexpr hvgl::AllocTag kWidgetTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr float kAnimationFps = 32.0f;
constexpr IntRect kLinkRect{126, 122, 640, 28};
constexpr uint32_t kLinkColour = 0x000A172A;
constexpr int32_t kLinkStyles[kButtonStateCount] = {62, 63, 64, 64, 62, 62};
constexpr int kScalableRows[kButtonStateCount] = {0, 1, 2, 2, 3, 3};
constexpr uint32_t kScalableZ = 0x501;

bool IsGroupMember(uint32_t flags) { return (flags & (kButtonRadio | kButtonToggle)) != 0; }

IntRect WholeSurface(const COrvexSurface* s) { return IntRect{0, 0, s->m_width, s->m_height}; }

}  // namespace

void SetupWidget(hvgl::IMemoryAllocator* allocator, int32_t id, const IntRect& rect, CView* view, uint32_t z,
                 CView* parent) {
  if (view == nullptr) return;
  // Without a system allocator either, the view is set up with null, so a caller that allocates
  // has to test m_p_allocator afterwards.
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  view->Setup(allocator, id, rect, z, parent);
}

// An unclickable button ignores down: with hover it is 5 whether pressed or not. Clickable, down
// and hovered gives 2 + 1 = 3.
int ButtonStateIndex(uint32_t flags, bool down) {
  const int over = (flags & kViewHover) ? 1 : 0;
  if (!(flags & kButtonClickable)) return 4 + over;
  return (down ? 2 : 0) + over;
}

void CopyTextBounded(char* out, const char* text, int max_bytes) {
  int n = 0;
  if (text != nullptr) {
    while (text[n] != '\0') {
      // A lead byte directly before the terminator counts as one byte, so the walk cannot step
      // over the NUL. With max_bytes 255 and n at 254, a double-byte character would end at 256
      // and is left out whole.
      const int step = IsSjisLeadByte(static_cast<unsigned char>(text[n])) && text[n + 1] != '\0' ? 2 : 1;
      if (n + step > max_bytes) break;
      n += step;
    }
    for (int i = 0; i < n; ++i) out[i] = text[i];
  }
  out[n] = '\0';
}

// ---- COrvexButton ----

COrvexButton::COrvexButton() {
  m_press_sound = kButtonPressSound;
  m_miss_sound = kButtonRefusalSound;
}

COrvexButton::~COrvexButton() { COrvexButton::ReleaseGraphics(); }

bool COrvexButton::DownBit() const {
  return IsGroupMember(m_flags) ? (m_flags & kViewCheckedOrCatchAll) != 0 : (m_flags & kViewOpenOrPressed) != 0;
}

void COrvexButton::ReleaseGraphics() {
  if (m_flags & kButtonOwnsImages) {
    for (int s = 0; s < kButtonStateCount; ++s) {
      COrvexSurface* image = m_state_images[s];
      if (image == nullptr) continue;
      // A surface shared by several states goes once.
      for (int later = s; later < kButtonStateCount; ++later) {
        // The slots holding the surface, this one included, are cleared before the delete: with A,
        // A, B, B, C, C the second A slot is null when the outer loop gets there.
        if (m_state_images[later] == image) m_state_images[later] = nullptr;
      }
      if (m_p_image == image) m_p_image = nullptr;
      DeleteSurface(image);
    }
  }
  if (m_p_sprite != nullptr && m_p_allocator != nullptr) DestroySprite();
}

void COrvexButton::Tick(float seconds) {
  // The animation clock stands still while the button is hidden or disabled.
  if ((m_flags & (kViewVisible | kViewEnabled)) == (kViewVisible | kViewEnabled)) AnimateStateImage(seconds);
  CView::Tick(seconds);
}

void COrvexButton::SetOpacity(int value) {
  if (m_p_sprite != nullptr) m_p_sprite->SetOpacity(value);
}

void COrvexButton::OnMouseEnter() {
  CView::OnMouseEnter();
  if (m_flags & kViewEnabled) {
    Refresh();
    // The six states share one clock; restarting it here makes a hover animation begin at its
    // first frame.
    m_anim_clock = 0.0f;
  }
}

void COrvexButton::OnMouseLeave() {
  CView::OnMouseLeave();
  Refresh();
}

void COrvexButton::PlaySound(int32_t sound_id) { PlaySoundEffect(sound_id); }

void COrvexButton::ShowPressed(bool pressed) { ShowStateImage(ButtonStateIndex(m_flags, pressed)); }

void COrvexButton::SetStateImageParts(const int32_t parts[kButtonStateCount], int) {
  for (int s = 0; s < kButtonStateCount; ++s) SetStateImagePart(parts[s], s);
}

void COrvexButton::SetStateImagePart(int part, int state) {
  if (state < 0 || state >= kButtonStateCount) return;
  // Replacing an owned surface would lose the pointer that ReleaseGraphics deletes it by, so an
  // owned slot is filled once.
  if ((m_flags & kButtonOwnsImages) && m_state_images[state] != nullptr) return;
  IntRect rect{0, 0, 0, 0};
  m_state_images[state] = GetImagePart(part, &rect);
  m_state_rects[state] = rect;
}

void COrvexButton::SetStateSurface(COrvexSurface* surface, int state, const IntRect* rect) {
  if (state < 0 || state >= kButtonStateCount) return;
  if ((m_flags & kButtonOwnsImages) && m_state_images[state] != nullptr) return;
  m_state_images[state] = surface;
  m_state_rects[state] = rect != nullptr ? *rect : surface != nullptr ? WholeSurface(surface) : IntRect{0, 0, 0, 0};
}

// A state with no image makes m_p_image null and passes that null on to the sprite; there is no
// fallback to another state.
void COrvexButton::ShowStateImage(int state) {
  if (state < 0 || state >= kButtonStateCount) return;
  m_p_image = m_state_images[state];
  m_image_rect = m_state_rects[state];
  SetSpriteSource(m_p_image, m_image_rect);
}

COrvexSurface* COrvexButton::GetStateImage(int state) const {
  return state >= 0 && state < kButtonStateCount ? m_state_images[state] : nullptr;
}

void COrvexButton::SetStateAnimation(int state, int base_part, int frame_count) {
  if (state < 0 || state >= kButtonStateCount) return;
  m_anim_base[state] = base_part;
  m_anim_count[state] = frame_count;
}

void COrvexButton::AnimateStateImage(float seconds) {
  const int state = ButtonStateIndex(m_flags, DownBit());
  // No frames is no animation (a count of 0 would divide by zero).
  if (m_anim_base[state] == -1 || m_anim_count[state] <= 0) return;
  m_anim_clock += seconds;
  // At 32 frames a second a clock of 0.5 s is step 16; with ten frames that is 16 % 10 = 6 after
  // the base. The clock runs on past the last frame and the remainder does the looping.
  const int64_t step = static_cast<int64_t>(std::floor(m_anim_clock * kAnimationFps));
  const int frame = m_anim_base[state] + static_cast<int>(step % m_anim_count[state]);
  IntRect rect{0, 0, 0, 0};
  m_state_images[state] = GetImagePart(frame, &rect);
  m_state_rects[state] = rect;
  Refresh();
}

void SetButtonStateParts(COrvexButton* button, const int32_t parts[kButtonStateCount]) {
  if (button != nullptr) button->SetStateImageParts(parts, -1);
}

void SetButtonStateSurfaces(COrvexButton* button, COrvexSurface* const surfaces[kButtonStateCount],
                            const IntRect* rects) {
  if (button == nullptr) return;
  for (int s = 0; s < kButtonStateCount; ++s)
    button->SetStateSurface(surfaces[s], s, rects != nullptr ? &rects[s] : nullptr);
}

void SetButtonStateSurface(COrvexSurface* surface, COrvexButton* button, int state, const IntRect* rect) {
  if (button != nullptr) button->SetStateSurface(surface, state, rect);
}

// ---- COrvexLinkButton ----

COrvexLinkButton::COrvexLinkButton() {
  m_press_sound = kButtonPressSound;
  m_miss_sound = kButtonRefusalSound;
  // These colours take effect only with m_style_mode 0; SetDefaultStyles sets it to 1, which draws
  // by m_styles.
  for (uint32_t& c : m_colours) c = kLinkColour;
  SetDefaultStyles();
}

COrvexLinkButton::~COrvexLinkButton() { COrvexLinkButton::ReleaseGraphics(); }

void COrvexLinkButton::ReleaseGraphics() {
  COrvexSurface* caption = m_p_caption;
  m_p_caption = nullptr;
  DeleteSurface(caption);
  DestroySprite();
}

void COrvexLinkButton::OnMouseEnter() {
  CView::OnMouseEnter();
  if (m_flags & kViewEnabled) Refresh();
}

void COrvexLinkButton::OnMouseLeave() {
  CView::OnMouseLeave();
  Refresh();
}

void COrvexLinkButton::PlaySound(int32_t sound_id) { PlaySoundEffect(sound_id); }

void COrvexLinkButton::ShowPressed(bool pressed) { DrawText(ButtonStateIndex(m_flags, pressed)); }

void COrvexLinkButton::SetDefaultStyles() {
  for (int s = 0; s < kButtonStateCount; ++s) m_styles[s] = kLinkStyles[s];
  m_style_mode = 1;
}

void COrvexLinkButton::ClearText() {
  m_text[0] = '\0';
  m_text_rect = IntRect{0, 0, 0, 0};
  m_alignment = 0;
}

void COrvexLinkButton::Setup(hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, CView* parent) {
  SetupWidget(allocator, id, kLinkRect, this, z, parent);
  ClearText();
  // Setup may run again: the caption of an earlier call is deleted first. After a failure below,
  // m_p_caption stays null and DrawText draws nothing.
  COrvexSurface* old = m_p_caption;
  m_p_caption = nullptr;
  DeleteSurface(old);
  if (m_p_allocator == nullptr) return;
  void* block = m_p_allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kWidgetTag);
  if (block == nullptr) return;
  auto* caption = new (block) COrvexSurface();
  caption->m_allocator = m_p_allocator;
  if (caption->Create(kLinkRect.w, kLinkRect.h, m_p_allocator) == 0) {
    DeleteSurface(caption);
    return;
  }
  caption->m_flags |= kSurfaceGlyphRenderer;
  m_p_caption = caption;
  SetSpriteSource(caption, {0, 0, kLinkRect.w, kLinkRect.h});
}

void COrvexLinkButton::SetText(const char* text, const IntRect* rect, int alignment) {
  // m_text holds 256 bytes, so 255 leave room for the terminator.
  CopyTextBounded(m_text, text, 255);
  m_text_rect = rect != nullptr ? *rect : IntRect{0, 0, 0, 0};
  m_alignment = alignment;
  Refresh();
}

void COrvexLinkButton::DrawText(int state) {
  CTextArea area;
  area.SetFontSize(m_font_size);
  // A width and height of 0 mean the whole button; a rectangle with one of them set is used as
  // given.
  const IntRect r = (m_text_rect.w != 0 || m_text_rect.h != 0) ? m_text_rect : IntRect{0, 0, m_w, m_h};
  const IntPoint offset = (state == 2 || state == 3) ? m_pressed_offset : IntPoint{0, 0};
  if (m_p_caption == nullptr) return;
  // Cleared before the test for empty text, so that setting an empty text erases the old caption.
  m_p_caption->Clear();
  if (m_text[0] == '\0') return;
  area.SetTarget(m_p_caption);
  // In states 2 and 3 the clip rectangle shifts by m_pressed_offset, and the text aligned in it
  // moves along.
  area.SetClipRect({r.x + offset.x, r.y + offset.y, r.w, r.h});
  if (m_style_mode != 0) {
    SetTextAreaStyle(m_styles[state], &area);
  } else {
    area.SetColours(m_colours[state], 0);
  }
  area.DrawStringAligned(nullptr, m_alignment, m_text);
}

// ---- CScalableButton ----

int CScalableButton::Setup(hvgl::IMemoryAllocator* allocator, IntPoint origin, int32_t id, const IntRect& rect,
                           COrvexSurface* sheet, CView* parent) {
  if (allocator == nullptr) return 0;
  m_origin = origin;
  SetupWidget(allocator, id, rect, this, kScalableZ, parent);
  BuildStateImages(sheet);
  CView::SetVisible(true);
  // An unclickable button becomes clickable. A button outside a group also loses its pressed and
  // checked bits, while a group member keeps them, because its checked bit is the group's choice.
  if (!(m_flags & kButtonClickable)) {
    m_flags |= kButtonClickable;
    if (!IsGroupMember(m_flags)) m_flags &= ~(kViewOpenOrPressed | kViewCheckedOrCatchAll);
    Refresh();
  }
  m_flags |= kViewEnabled;
  return 1;
}

void CScalableButton::BuildStateImages(COrvexSurface* sheet) {
  if (sheet == nullptr) return;
  m_p_image = sheet;
  // The rows are m_h apart: with the origin at y 20 and a height of 30, states 2 and 3 take row 2,
  // which starts at 20 + 2 * 30 = 80.
  for (int s = 0; s < kButtonStateCount; ++s) SetStateFromSheet(s, m_origin.x, m_origin.y + kScalableRows[s] * m_h);
}

void CScalableButton::SetStateFromSheet(int state, int x, int y) {
  if (m_p_image == nullptr) return;
  const IntRect rect{x, y, m_w, m_h};
  SetButtonStateSurface(m_p_image, this, state, &rect);
  COrvexButton::ShowPressed(DownBit());
}

void CScalableButton::SetSheetOrigin(int x, int y) {
  m_origin = IntPoint{x, y};
  COrvexSurface* sheet = m_p_image;
  for (COrvexSurface*& image : m_state_images) image = nullptr;
  BuildStateImages(sheet);
}

// Stretches the sprite and records the new size; the state rectangles keep the size they were made
// with, so the sheet cells are scaled. Without a sprite nothing changes, m_w and m_h included.
void CScalableButton::SetSizeValues(int32_t w, int32_t h) {
  if (m_p_sprite == nullptr) return;
  m_p_sprite->SetSize(IntSize{w, h});
  if (m_p_sprite->m_x != 0 || m_p_sprite->m_y != 0 || m_p_sprite->m_w != w || m_p_sprite->m_h != h) {
    m_p_sprite->SetRect(IntRect{0, 0, w, h});
  }
  m_p_sprite->SetSize(IntSize{w, h});
  m_w = w;
  m_h = h;
  m_p_sprite->m_blit.m_geometry = kGeomBilinear;
}

// The button handles the input itself first, then the same input goes on to the battle map.
void CScalableButton::OnMouseMove(const RoutedInput& input) {
  CButton::OnMouseMove(input);
  ForwardBattleMapPress(kBattleForwardMouseMove, input);
}

void CScalableButton::OnLButtonUp(const RoutedInput& input) {
  CButton::OnLButtonUp(input);
  ForwardBattleMapPress(kBattleForwardLButtonUp, input);
}
