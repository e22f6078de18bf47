/*
 * Builds, draws and frees the views and sprites that make up the scene pages. Each piece is
 * created from an allocator and has to be deleted with the same one. Sprites and panels start
 * hidden, so a page creates a piece, draws into it, and then shows it. Sprites must also be
 * attached to a screen, while container views and panels hang from a parent view. The creating
 * functions return null on failure, and the drawing and attaching functions accept that null.
 */
#include "online/scenes/page_sprites.h"

#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view.h"
#include "graphics/widgets/param_view.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

constexpr uint32_t kContainerFlags = kViewVisible | kViewEnabled | kViewBubble;
constexpr int kPageFont = 0;
constexpr int kPageTextStyle = 0;

// Makes the display manager drop its references to a view that is about to be freed.
void Forget(CView* view) {
  if (g_p_display_manager != nullptr) g_p_display_manager->ForgetView(view);
}

}  // namespace

CView* NewContainerView(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* parent) {
  CView* view = view_parts::New<CView>(allocator);
  if (view == nullptr) return nullptr;
  view->m_flags = kContainerFlags;
  view->m_id = 0;
  view->m_z = z;
  view->m_p_allocator = allocator;
  // The parent is set before the rectangle, and the view joins the parent's children only once all
  // its fields are filled in.
  view->SetParent(parent);
  view->SetRect(rect);
  if (parent != nullptr) AttachChildView(view, parent);
  return view;
}

void DeleteContainerView(CView** view, hvgl::IMemoryAllocator* allocator) {
  if (*view == nullptr) return;
  CView* v = *view;
  // The order matters: the view leaves its parent and the display manager while it still exists,
  // and its memory goes last, so neither keeps a pointer to a freed view.
  if (v->m_p_parent != nullptr) DetachChildView(v->m_p_parent, v);
  v->ReleaseGraphics();
  Forget(v);
  view_parts::Delete(view, allocator);
}

CImageSprite* NewBoxSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* owner) {
  CImageSprite* sprite = view_parts::New<CImageSprite>(allocator);
  if (sprite == nullptr) return nullptr;
  // Create reports failure with 0. The half-made sprite is then freed here, so the caller gets
  // either a usable sprite or null with nothing to clean up.
  if (sprite->Create(allocator, {rect.x, rect.y}, z, {rect.w, rect.h}, owner, 0) == 0) {
    view_parts::Delete(&sprite, allocator);
    return nullptr;
  }
  sprite->SetVisible(false);
  return sprite;
}

void DrawBoxFrame(CImageSprite* sprite, const FrameParts& parts) {
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = sprite->m_p_own_surface;
  surface->Clear();
  // The group is held only while the frame is drawn. The pixels stay in the sprite's own surface,
  // so the images are not needed afterwards.
  LoadImageGroup(parts.group);
  DrawFramedBox(parts.first, parts.last, &surface, {0, 0, surface->m_width, surface->m_height}, sprite->m_p_allocator,
                0);
  ReleaseImageGroup(parts.group);
}

void DeleteBoxSprite(CImageSprite** sprite, hvgl::IMemoryAllocator* allocator) {
  view_parts::DeleteImageSprite(sprite, allocator);
}

CFontSprite* NewTextSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* owner) {
  CFontSprite* sprite = view_parts::New<CFontSprite>(allocator);
  if (sprite == nullptr) return nullptr;
  if (sprite->Create(allocator, {rect.x, rect.y}, z, {rect.w, rect.h}, owner) == 0) {
    view_parts::Delete(&sprite, allocator);
    return nullptr;
  }
  // Cleared at once so that a sprite shown before its first DrawTextBlock is blank.
  sprite->m_p_own_surface->Clear();
  sprite->SetVisible(false);
  return sprite;
}

void DrawTextBlock(CFontSprite* sprite, const IntRect& area, int alignment, const char* text, int line_gap) {
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = sprite->m_p_own_surface;
  surface->Clear();
  // The surface is already cleared at this point, so passing null or an empty string is the way to
  // wipe old text.
  if (text == nullptr || text[0] == '\0') return;
  CTextArea block(surface);
  block.SetFontSize(kPageFont);
  block.SetStyle(kPageTextStyle);
  block.m_default_style = kPageTextStyle;
  block.SetClipRect(area);
  block.m_char_gap = 0;
  block.m_line_gap = line_gap;
  block.DrawStringAligned(nullptr, alignment, text);
}

void DeleteTextSprite(CFontSprite** sprite, hvgl::IMemoryAllocator* allocator) {
  // The sprite lets go of what it holds before its memory is returned to the allocator.
  if (*sprite != nullptr) (*sprite)->Release();
  view_parts::Delete(sprite, allocator);
}

// Unlike the sprite functions, this does not test a result from Create; null comes back only when
// the panel cannot be allocated. The panel is also disabled, so a page must both show and enable
// it.
CParamView2* NewTitlePanel(hvgl::IMemoryAllocator* allocator, const IntRect& rect, int32_t id, uint32_t z,
                           const ParamViewLayout& layout, CView* parent, const char* title) {
  CParamView2* panel = view_parts::New<CParamView2>(allocator);
  if (panel == nullptr) return nullptr;
  panel->Create(rect, allocator, id, z, layout, parent);
  if (parent != nullptr) AttachChildView(panel, parent);
  panel->SetTitle(title);
  panel->SetVisible(false);
  panel->SetEnabled(false);
  return panel;
}

// The parent must be the one given to NewTitlePanel, since it is taken from the caller and not
// read from the panel.
void DeleteParamPanel(CParamView2** panel, CView* parent, hvgl::IMemoryAllocator* allocator) {
  if (*panel == nullptr) return;
  if (parent != nullptr) DetachChildView(parent, *panel);
  (*panel)->ReleaseGraphics();
  Forget(*panel);
  view_parts::Delete(panel, allocator);
}

void AttachPageSprite(COrvexSprite* sprite) {
  // A sprite that already has a screen is left where it is, so attaching twice does not register
  // it twice.
  if (sprite != nullptr && sprite->m_p_screen == nullptr) AttachToTopmostScreen(sprite);
}

void DetachPageSprite(COrvexSprite* sprite) {
  if (sprite != nullptr) LeaveSpriteScreen(sprite);
}

}  // namespace online
