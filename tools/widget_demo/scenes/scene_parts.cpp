#include "tools/widget_demo/scenes/scene_parts.h"

#include "graphics/display/display_manager.h"
#include "graphics/images/image_group_table.h"
#include "graphics/view/view_event.h"
#include "platform/win_constants.h"
#include "ui/widgets/modal_loop.h"

namespace widget_scenes {

int GroupOf(int part) {
  for (int g = 0; g < kImageGroupCount; ++g) {
    const ImageGroupEntry& e = ImageGroupTable[static_cast<size_t>(g)];
    if (part >= e.first_part && part <= e.last_part) return g;
  }
  return -1;
}

int SceneWindow::OnEvent(const ViewEvent& e) {
  if (sink_) sink_(e);
  if (e.m_type == kViewEventKeyDown && e.m_id == platform::VK_ESCAPE) g_modalCancel = 1;
  if (e.m_type == kViewEventRightClick && e.m_id == m_id) g_modalCancel = 1;
  return CWindow::OnEvent(e);
}

PictureView::~PictureView() {
  DestroySprite();
  DeleteSurface(surface_);
}

void PictureView::Show(COrvexSurface* surface, const IntRect& rect, int32_t id, CView* parent) {
  surface_ = surface;
  Setup(g_p_display_manager->m_p_allocator, id, rect, parent->m_z + 1, nullptr);
  m_flags |= kViewVisible;
  SetSpriteSource(surface, {0, 0, rect.w, rect.h});
  AttachChildView(this, parent);
}

}  // namespace widget_scenes
