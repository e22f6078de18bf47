/*
 * Runs one scene view inside the manager's content view, with an optional framed panel behind it.
 * The manager binds the view, Layout sizes and centres it, and Run opens it, holds a modal loop
 * with the shared frame shown, and closes it. Button presses arrive from the manager and are
 * passed on to its dialog base. The view owns the panel surface, while its sprite merely points at
 * it, so the two must be released together.
 */
#include "online/scenes/online_base_view.h"

#include <algorithm>

#include "foundation/file_wait.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "online/scenes/online_main_manager.h"
#include "ui/widgets/modal_loop.h"

namespace online {
namespace {

constexpr int kPanelGroup = 44;
constexpr int kPanelFirstPart = 596;
constexpr int kPanelLastPart = 604;
constexpr int kOpBlendMax = 3;
constexpr uint32_t kViewBaseFlags = kViewVisible | kViewEnabled | kViewBubble;

int ScreenWidth(const COnlineMainManager* manager) { return manager != nullptr ? manager->m_visible_area.w : 0; }

// Draws the 9-slice frame at 1184 x height and copies its middle columns
// (the screen's width at most) into the panel at (0, y).
void DrawPanelFrame(COrvexSurface* panel, int32_t height, int32_t y, int screen_w, hvgl::IMemoryAllocator* allocator) {
  if (panel == nullptr) return;
  LoadImageGroup(kPanelGroup);
  COrvexSurface* box = nullptr;
  DrawFramedBox(kPanelFirstPart, kPanelLastPart, &box, {0, 0, kOnlinePanelWidth, height}, allocator, 0);
  ReleaseImageGroup(kPanelGroup);
  if (box == nullptr) return;
  // On a 1024-wide screen w is 1024 and the copy starts at column 80, cutting 80 columns from both
  // sides of the box; from 1184 up the whole box is copied.
  const int w = std::min(screen_w, kOnlinePanelWidth);
  BlitSurfaceOp({0, y, w, height}, {(kOnlinePanelWidth - w) / 2, 0, w, height}, panel, box, 0, kOpBlendMax);
  DeleteSurface(box);
}

}  // namespace

COnlineBaseView::COnlineBaseView() { m_flags = kViewBaseFlags; }

COnlineBaseView::~COnlineBaseView() { ReleasePanel(); }

void COnlineBaseView::Bind(hvgl::IMemoryAllocator* allocator, COnlineMainManager* manager,
                           const OnlineSceneRecord& record) {
  m_p_allocator = allocator;
  m_p_manager = manager;
  m_record = record;
  // The topic is copied here, so a view sets its own before Bind; the base SetHelpTopic changes
  // just the view's copy.
  if (manager != nullptr) manager->m_help_topic = m_help_topic;
}

void COnlineBaseView::Layout(IntSize size, bool with_panel) {
  CView* container = m_p_manager != nullptr ? m_p_manager->m_p_content : nullptr;
  const IntSize outer = container != nullptr ? IntSize{container->m_w, container->m_h} : IntSize{0, 0};
  m_id = 0;
  m_z = (m_p_manager != nullptr ? m_p_manager->m_z : 0) + 1;
  SetParent(container);
  // An 800 x 400 view in a 1024 x 464 container lands at (112, 32). The rectangle is set before
  // the panel is made because CreateBackgroundPanel takes its height from m_h.
  SetRect({(outer.w - size.w) / 2, (outer.h - size.h) / 2, size.w, size.h});
  if (with_panel) CreateBackgroundPanel();
  if (m_p_panel != nullptr) {
    const int pw = m_p_panel->m_width;
    const int ph = m_p_panel->m_height;
    // The panel may be wider than the view: 1024 over a view of 800 puts the sprite at x -112, so
    // both keep the same centre.
    CreateSprite({(size.w - pw) / 2, (size.h - ph) / 2, pw, ph});
    SetSpriteSource(m_p_panel, {0, 0, pw, ph});
  }
}

void COnlineBaseView::CreateBackgroundPanel() {
  // Drops the old surface and the sprite's pointer to it. The new surface reaches the sprite
  // through Layout, not here.
  ReleasePanel();
  const int w = std::min(ScreenWidth(m_p_manager), kOnlinePanelWidth);
  m_p_panel = NewOwnedSurface(w, m_h, m_p_allocator);
  DrawPanelFrame(m_p_panel, m_h, 0, ScreenWidth(m_p_manager), m_p_allocator);
}

void COnlineBaseView::DrawBackgroundPanel(int32_t height, int32_t y) {
  if (m_p_panel == nullptr) return;
  // Redraws into the same surface, so the sprite's source stays valid.
  m_p_panel->Clear();
  DrawPanelFrame(m_p_panel, height, y, ScreenWidth(m_p_manager), m_p_allocator);
}

void COnlineBaseView::Open() {
  // Attach takes the child first and Detach in Close takes the parent first; mind the order when
  // editing either.
  if (m_p_manager != nullptr && m_p_manager->m_p_content != nullptr) AttachChildView(this, m_p_manager->m_p_content);
  AttachSprites();
  OnOpened();
  Refresh();
}

void COnlineBaseView::Close() {
  DetachSprites();
  if (m_p_manager != nullptr && m_p_manager->m_p_content != nullptr) DetachChildView(m_p_manager->m_p_content, this);
}

void COnlineBaseView::Run() {
  Open();
  // Tested after Open, so OnOpened can settle what ShouldSkip answers. A skipped or aborted view
  // is still opened and closed, but runs no loop.
  if (!(m_p_manager != nullptr && m_p_manager->GetAbort()) && !ShouldSkip()) {
    ShowFrame(true);
    RunModalLoop(1);
    ShowFrame(false);
    CallFramePumpHook();
  }
  Close();
}

void COnlineBaseView::OnOk() {
  if (m_p_manager == nullptr) return;
  // Named with its class on purpose: the manager's own OnOk forwards to the current view, so a
  // virtual call would come straight back here and recurse without end. OnCancel does the same.
  m_p_manager->CStartupBaseDialog::OnOk();
  LockOnlineButtons(m_p_manager);
}

void COnlineBaseView::OnCancel() {
  if (m_p_manager == nullptr) return;
  m_p_manager->CStartupBaseDialog::OnCancel();
  LockOnlineButtons(m_p_manager);
}

void COnlineBaseView::OnExtra() { LockOnlineButtons(m_p_manager); }

void COnlineBaseView::AbortOnline() {
  // Raises a flag that Run tests before its loop; it does not end a loop already running.
  if (m_p_manager != nullptr) m_p_manager->SetAbort();
}

void COnlineBaseView::ShowFrame(bool show) { ShowOnlineFrame(m_p_manager, show); }

void COnlineBaseView::ReleaseGraphics() {
  ReleasePanel();
  CView::ReleaseGraphics();
}

void COnlineBaseView::ReleasePanel() {
  if (m_p_panel != nullptr) DeleteSurface(m_p_panel);
  m_p_panel = nullptr;
  // Keeps the sprite from pointing at the deleted surface.
  if (m_p_sprite != nullptr) m_p_sprite->m_blit.m_p_source = nullptr;
}

}  // namespace online
