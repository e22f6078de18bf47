/*
 * Builds a coloured frame with a centred label as a view that owns two drawables: a frame surface,
 * which the view's own sprite shows, and a separate label sprite. Create makes both and ends in
 * SetColour, which repaints the frame from the parts of a colour code; SetText and a change of
 * label style redraw the label from the stored text. The mouse handlers fill, show and hide a
 * shared balloon. DrawMarker paints the same look into a caller's surface without making a view.
 */
#include "ui/widgets/marker_view.h"

#include <new>

#include "data/gamedata/game_data.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/image_button.h"

namespace {

constexpr hvgl::AllocTag kMarkerTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;

bool IsMarkerCode(int code) { return code >= kMarkerFirstCode && code <= kMarkerLastCode; }

}  // namespace

// A code owns nine consecutive parts, so '!' (33) starts at 497, '#' (35) at 515 and '*' (42) at
// 578.
int MarkerFirstPart(int code) { return 497 + 9 * (code - kMarkerFirstCode); }
int MarkerLabelStyle(int code) { return code == '*' ? 9 : 8; }

CMarkerView::CMarkerView() = default;

CMarkerView::~CMarkerView() { CMarkerView::ReleaseGraphics(); }

// The label's allocator is read before the destructor runs, because that pointer lives inside the
// label. Label and frame are null afterwards, so a second call finds neither to free.
void CMarkerView::ReleaseGraphics() {
  if (m_p_label != nullptr) {
    CFontSprite* label = m_p_label;
    m_p_label = nullptr;
    hvgl::IMemoryAllocator* owner = label->m_p_allocator != nullptr ? label->m_p_allocator : m_p_marker_allocator;
    label->Release();
    label->~CFontSprite();
    if (owner != nullptr) owner->Free(label);
  }
  // The sprite only borrows the frame surface, so the link is cut before the sprite goes, and the
  // frame is deleted last.
  if (m_p_sprite != nullptr && m_p_sprite->m_blit.m_p_source == m_p_frame) m_p_sprite->m_blit.m_p_source = nullptr;
  if (m_p_sprite != nullptr) DestroySprite();
  COrvexSurface* frame = m_p_frame;
  m_p_frame = nullptr;
  DeleteSurface(frame);
}

void CMarkerView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  if (m_p_label != nullptr) m_p_label->SetVisible(visible);
}

void CMarkerView::SetOpacity(int value) {
  if (m_p_sprite != nullptr) m_p_sprite->SetOpacity(value);
  if (m_p_label != nullptr) m_p_label->SetOpacity(value);
  CView::SetOpacity(value);
}

int CMarkerView::AttachSprites() {
  // The label is a sprite of its own that the base class does not know. Its screen is recorded
  // only when adding succeeded, so a later call tries again after a failure.
  if (m_p_label != nullptr && m_p_label->m_p_screen == nullptr) {
    COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
    if (screen != nullptr && AddSpriteToScreen(m_p_label, screen)) m_p_label->m_p_screen = screen;
  }
  return CView::AttachSprites();
}

// Setup runs even when no allocator can be found, but then neither label nor frame is made. A
// label or frame that fails to build is destroyed and its member stays null, which the other
// methods check for.
void CMarkerView::Create(const IntRect& rect, hvgl::IMemoryAllocator* allocator, int32_t id, uint32_t z, int code,
                         CView* parent) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_p_marker_allocator = allocator;
  m_z_key = z;
  m_rect = rect;
  Setup(allocator, id, rect, z, parent);
  if (allocator == nullptr) return;
  if (void* block = allocator->Alloc(static_cast<int>(sizeof(CFontSprite)), &kMarkerTag)) {
    auto* label = new (block) CFontSprite();
    if (label->Create(allocator, {0, 0}, z + 2, {rect.w, rect.h}, this) == 0) {
      label->~CFontSprite();
      allocator->Free(label);
    } else {
      m_p_label = label;
    }
  }
  CreateSprite({0, 0, rect.w, rect.h});
  if (void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kMarkerTag)) {
    auto* frame = new (block) COrvexSurface();
    frame->m_allocator = allocator;
    if (frame->Create(rect.w, rect.h, allocator) == 0) {
      DeleteSurface(frame);
    } else {
      m_p_frame = frame;
      CView::SetSpriteSource(frame, {0, 0, rect.w, rect.h});
    }
  }
  SetColour(code);
}

void CMarkerView::SetText(const char* text) {
  CopyTextBounded(m_label_text, text, kMarkerLabelBytes - 1);
  DrawLabel();
}

void CMarkerView::SetColour(int code) {
  if (m_p_label == nullptr) return;
  // Cleared before the code is checked, so an unknown code leaves an empty frame while the label
  // keeps its text and style.
  if (m_p_frame != nullptr) m_p_frame->Clear();
  if (!IsMarkerCode(code)) return;
  const int style = MarkerLabelStyle(code);
  // Going from '#' to '$' keeps style 8 and leaves the label alone; going on to '*' gives 9 and
  // redraws it.
  const bool changed = style != m_label_style;
  m_label_style = style;
  if (m_p_frame != nullptr) {
    LoadImageGroup(code);
    const int first = MarkerFirstPart(code);
    COrvexSurface* frame = m_p_frame;
    DrawFramedBox(first, first + 8, &frame, {0, 0, m_p_frame->m_width, m_p_frame->m_height}, nullptr, kOpBlend);
    ReleaseImageGroup(code);
  }
  if (changed) DrawLabel();
}

void CMarkerView::SetSkillBalloon(int skill) {
  m_skill_id = skill;
  m_balloon_kind = skill == -1 ? kMarkerBalloonNone : kMarkerBalloonSkill;
}

void CMarkerView::BlitImages(COrvexSurface* target, int dx, int dy) {
  if (target == nullptr) return;
  const IntRect at{m_x + dx, m_y + dy, m_w, m_h};
  if (m_p_frame != nullptr) BlitSurfaceOp(at, {0, 0, m_w, m_h}, target, m_p_frame, 0, kOpBlend);
  if (m_p_label != nullptr && m_p_label->m_p_own_surface != nullptr)
    BlitSurfaceOp(at, {0, 0, m_w, m_h}, target, m_p_label->m_p_own_surface, 0, kOpBlend);
}

void CMarkerView::DrawLabel() {
  if (m_p_label == nullptr) return;
  const int effect = TextEffectOfKind(kTextStyles[static_cast<size_t>(m_label_style)].kind);
  DrawSpriteLabel(SpriteLabel{m_label_text, kLabelCentre, m_label_style, effect}, m_p_label);
}

void CMarkerView::OnMouseMove(const RoutedInput&) {
  CBalloonInfo* balloon = GetBalloonInfo();
  if (m_balloon_kind != kMarkerBalloonNone && balloon != nullptr) {
    balloon->m_anchor = GetAbsoluteRect();
    balloon->m_offset_x = m_balloon_layout[0];
    balloon->m_offset_y = m_balloon_layout[1];
    balloon->m_side = m_balloon_layout[2];
    switch (m_balloon_kind) {
      case kMarkerBalloonSkill:
        balloon->SetKind(kBalloonSkill);
        balloon->SetParam(GetSkill(m_skill_id), 0);
        break;
      case kMarkerBalloonTechnology:
        balloon->SetKind(kBalloonTechnology);
        balloon->SetParam(GetTechnology(m_technology_id), 0);
        break;
      case kMarkerBalloonCity:
        balloon->SetKind(kBalloonCity);
        balloon->SetParam(GetCity(m_city_id), 0);
        break;
      default:
        break;
    }
    balloon->Refresh();
    balloon->SetVisible(true);
  }
  // The mouse-enter handling of a view, not its move event.
  CView::OnMouseEnter();
}

void CMarkerView::OnMouseLeave() {
  // The balloon is shared, so a marker without one must not hide what another widget shows.
  if (m_balloon_kind != kMarkerBalloonNone) ShowBalloon(false);
  CView::OnMouseLeave();
}

void DrawMarker(COrvexSurface* target, const char* text, int code, hvgl::IMemoryAllocator* allocator,
                const IntRect& rect) {
  if (target == nullptr || code < kMarkerFirstCode || code > '*') return;
  const int first = MarkerFirstPart(code);
  COrvexSurface* holder = target;
  DrawFramedBox(first, first + 8, &holder, rect, allocator, kOpBlendMax);
  CTextArea area;
  area.SetFontSize(0);
  area.SetTarget(target);
  SetTextAreaStyle(MarkerLabelStyle(code), &area);
  area.DrawStringAt(rect.x + rect.w / 2, rect.y + (rect.h - 20) / 2, 2, text != nullptr ? text : "");
}
