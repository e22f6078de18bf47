/*
 * Implements the scenes' shared parts: an image group lookup, a window that reports events and
 * cancels the modal loop, a black ground, a list row painter and a view that owns its surface.
 */
#include "tools/widget_demo/scenes/scene_parts.h"

#include <string>

#include "graphics/blit_interface/blit_params.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_group_table.h"
#include "graphics/skin/labels.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {

// Both ends of a group's part range are inclusive, and the first group that matches wins.
int GroupOf(int part) {
  for (int g = 0; g < kImageGroupCount; ++g) {
    const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(g)];
    if (part >= e.first_part && part <= e.last_part) return g;
  }
  return -1;
}

// The sink sees the event before the cancel flag is set, and CWindow still handles it afterwards,
// so cancelling does not swallow the event.
int SceneWindow::OnEvent(const ViewEvent& e) {
  if (sink_) sink_(e);
  if (e.m_type == kViewEventKeyDown && e.m_id == platform::VK_ESCAPE) g_modalCancel = 1;
  if (e.m_type == kViewEventRightClick && e.m_id == m_id) g_modalCancel = 1;
  return CWindow::OnEvent(e);
}

SceneGround::SceneGround(int w, int h) {
  // If creation fails the sprite is never attached, and the scene goes without a ground.
  if (sprite_.Create(g_p_display_manager->m_p_allocator, {0, 0}, 0, {w, h}, nullptr, 0) == 0) return;
  sprite_.m_p_own_surface->FillRect({0, 0, w, h}, 0xFF000000u);
  sprite_.m_blit.m_operator = 4 * kBlitOpNormal + kAlphaOpaque;
  sprite_.SetVisible(true);
  AttachToTopmostScreen(&sprite_);
}

void SceneRowRenderer::RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) {
  static constexpr uint32_t kHoverMark = 0xFFE8C040, kSelectedMark = 0xFF40A0E8;
  const std::string text = std::string("行"_sj) + " " + std::to_string(item.item->index + 1);
  DrawSpriteLabelText(SpriteLabel{nullptr, kLabelLeft, 0, 0}, sprite, text.c_str());
  const bool selected = marks_selected_ && item.selected;
  // Selection wins over hover when a row has both, and the bar goes on after the text.
  if ((item.hover || selected) && sprite->m_p_own_surface != nullptr)
    sprite->m_p_own_surface->FillRect({0, 0, 6, kSceneRowH}, selected ? kSelectedMark : kHoverMark);
}

PictureView::~PictureView() {
  // The sprite draws from surface_, so it goes first.
  DestroySprite();
  DeleteSurface(surface_);
}

// Takes over the surface. The parent must already be set up, because the view's depth is taken as
// one above the parent's.
void PictureView::Show(COrvexSurface* surface, const IntRect& rect, int32_t id, CView* parent) {
  surface_ = surface;
  Setup(g_p_display_manager->m_p_allocator, id, rect, parent->m_z + 1, nullptr);
  m_flags |= kViewVisible;
  SetSpriteSource(surface, {0, 0, rect.w, rect.h});
  AttachChildView(this, parent);
}

}  // namespace widget_scenes
