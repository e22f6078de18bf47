/*
 * Draws the update download window and runs its life cycle for the shell. The shell's functions
 * keep one window in g_patch_window: opening builds it in online memory and puts it at the display
 * manager's head, the total and progress calls feed it, and closing gives the head back and frees
 * it. Inside the window each new figure is stored and then Refresh redraws the bar, the count, the
 * share and the abort button from m_done and m_total. A press on the button goes to the online
 * client's document as a cancel request and does not close the window.
 */
#include "online/scenes/patch_dialog.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "foundation/err_log.h"
#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "online/client/online_client.h"
#include "online/document/online_alloc.h"
#include "platform/sj.h"
#include "ui/login/login_parts.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/ui_trace.h"

namespace {

// Layout, in window coordinates, and the parts each piece is drawn from.
struct BoxPiece {
  // Position and size in the window; the box sprites draw their pieces from 0, 0 of their own
  // surface and use only w and h from it.
  IntRect rect;
  uint32_t z;  // above the window's
  int group, first, last;
};
// Pieces are centred on x = 230, half of the window's 460, apart from the bar and its share: the
// bar ends at 66 + 264 = 330 and the share text starts at 335. The fill has the same rectangle as
// its frame and lies one z step above it.
constexpr BoxPiece kFrame{{0, 0, kPatchDialogW, kPatchDialogH}, 1, 70, 735, 743};
constexpr BoxPiece kUpperBox{{50, 17, 360, 60}, 2, 69, 726, 734};
constexpr BoxPiece kLowerBox{{50, 82, 360, 46}, 2, 69, 726, 734};
constexpr BoxPiece kBarFrame{{66, 93, kPatchBarW, 24}, 16, 114, 1805, 1807};
constexpr BoxPiece kBarFill{{66, 93, kPatchBarW, 24}, 17, 115, 1808, 1810};
constexpr IntRect kCaptionRect{110, 25, 240, 20};
constexpr IntRect kCountRect{70, 49, 320, 20};
constexpr IntRect kShareRect{335, 95, 50, 20};
constexpr uint32_t kTextZ = 16;
constexpr IntRect kAbortRect{175, 152, 110, 36};
constexpr uint32_t kAbortZ = 1;
constexpr int kAbortImageBase = 362;
constexpr int kOpBlend = 2;
constexpr int kAlignCentre = 2;

// Makes a sprite with its own surface and draws the framed box into it once. The image group is
// held only for the drawing. Answers null when the allocation or Create fails, with a half-made
// sprite freed again, so callers must allow for a missing piece.
CImageSprite* NewBoxSprite(hvgl::IMemoryAllocator* allocator, CView* owner, uint32_t window_z, const BoxPiece& piece) {
  CImageSprite* sprite = NewFrom<CImageSprite>(allocator);
  if (sprite == nullptr) return nullptr;
  if (sprite->Create(allocator, {piece.rect.x, piece.rect.y}, window_z + piece.z, {piece.rect.w, piece.rect.h}, owner,
                     0) != 1) {
    FreeTo(&sprite, allocator);
    return nullptr;
  }
  LoadImageGroup(piece.group);
  DrawFramedBox(piece.first, piece.last, &sprite->m_p_own_surface, {0, 0, piece.rect.w, piece.rect.h}, allocator,
                kOpBlend);
  ReleaseImageGroup(piece.group);
  return sprite;
}

// Clears the text sprite's surface and draws the line centred in it.
void DrawCentredLine(CFontSprite* sprite, const char* text) {
  // Refresh can run when a text sprite was not made or has no surface; the line is then left out.
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  sprite->m_p_own_surface->Clear();
  CTextArea area(sprite->m_p_own_surface);
  area.SetFontSize(0);
  area.DrawStringAligned(nullptr, kAlignCentre, text);
}

}  // namespace

using login_parts::NewTextSprite;
using login_parts::ReleaseSprite;

// The allocator is kept for the life of the view, because the parts are freed through the same one
// that made them.
CPatchDialogView::CPatchDialogView(hvgl::IMemoryAllocator* allocator) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_p_owner_allocator = allocator;
}

// Close does nothing on a window that is not open, so DestroyParts is called again for parts that
// are left. After a normal close it runs a second time, which is why it checks parents and the
// frame pointer before letting go of them.
CPatchDialogView::~CPatchDialogView() {
  Close();
  DestroyParts();
}

// Scales the bar by multiplying before dividing, as done / total alone would be 0 until the end.
// 500 of 1000 gives 264 * 500 / 1000 = 132; more received than the total gives the full 264.
int32_t CPatchDialogView::FillWidth(int64_t done, int64_t total) {
  if (total <= 0 || done <= 0) return 0;
  // Both figures are below 2^63 / 264, so the product cannot overflow.
  const int64_t width = done >= total ? kPatchBarW : kPatchBarW * done / total;
  return static_cast<int32_t>(std::min<int64_t>(width, kPatchBarW));
}

// The percent is cut, not rounded: 999 of 1000 is 99.9 and shows 99. The cap at 99 also covers
// very large figures, where the division in double can come out as 1.0 before the last byte is in,
// so 100 appears only when done has reached the total.
int32_t CPatchDialogView::SharePercent(int64_t done, int64_t total) {
  if (total <= 0) return -1;
  if (done >= total) return 100;
  const double share = static_cast<double>(std::max<int64_t>(done, 0)) / static_cast<double>(total) * 100.0;
  return std::min(static_cast<int32_t>(share), 99);
}

void CPatchDialogView::Open() {
  if (IsOpen()) {
    CWindow::Open();  // activates
    return;
  }
  if (g_p_display_manager == nullptr) return;
  hvgl::IMemoryAllocator* allocator = m_p_owner_allocator;
  // Centres the window: on a screen of 800 x 600 it lands at (800 - 460) / 2 = 170 and (600 - 208)
  // / 2 = 196.
  const IntSize screen = PopupScreenSize();
  Setup(allocator, kPatchDialogId,
        {(screen.w - kPatchDialogW) / 2, (screen.h - kPatchDialogH) / 2, kPatchDialogW, kPatchDialogH}, kPatchDialogZ,
        nullptr);

  // The content view covers the whole window and is the abort button's parent, so it is set up and
  // attached before the button.
  m_content.Setup(allocator, 0, {0, 0, kPatchDialogW, kPatchDialogH}, m_z, this);
  m_content.m_flags |= kViewVisible | kViewEnabled | kViewBubble;
  AttachChildView(&m_content, this);

  // The frame is the window's own picture: the surface belongs to m_p_frame, and the window's
  // sprite only shows it. DestroyParts has to undo both.
  m_p_frame = NewWindowSurface(allocator, {kPatchDialogW, kPatchDialogH});
  if (m_p_frame != nullptr) {
    LoadImageGroup(kFrame.group);
    DrawFramedBox(kFrame.first, kFrame.last, &m_p_frame, kFrame.rect, allocator, kOpBlend);
    ReleaseImageGroup(kFrame.group);
    SetSpriteSource(m_p_frame, kFrame.rect);
  }
  m_p_upper_box = NewBoxSprite(allocator, this, m_z, kUpperBox);
  m_p_lower_box = NewBoxSprite(allocator, this, m_z, kLowerBox);
  m_p_caption = NewTextSprite(allocator, this, m_z + kTextZ, kCaptionRect);
  m_p_count = NewTextSprite(allocator, this, m_z + kTextZ, kCountRect);
  m_p_share = NewTextSprite(allocator, this, m_z + kTextZ, kShareRect);
  // The caption does not depend on the figures, so it is drawn once here and Refresh leaves it
  // alone.
  DrawCentredLine(m_p_caption, "ダウンロードしています"_sj);
  m_p_bar_frame = NewBoxSprite(allocator, this, m_z, kBarFrame);
  m_p_bar_fill = NewBoxSprite(allocator, this, m_z, kBarFill);

  // The button's id is the window's plus one, 2 with kPatchDialogId at 1; OnEvent recognises the
  // press by it.
  SetupStrButton(&m_content, m_z + kAbortZ, &m_abort, kAbortRect, m_id + 1, allocator);
  LoadImageGroups6To9(1);
  SetStrButtonImagesFromBase(kAbortImageBase, &m_abort);
  LoadImageGroups6To9(0);
  m_abort.SetCaption("中止"_sj, nullptr, kAlignCentre);
  m_abort.m_flags |= kViewVisible | kViewEnabled | kButtonClickable;
  AttachChildView(&m_abort, &m_content);
  m_abort.Refresh();

  // Fills the bar, count and share from the current figures before the window is shown.
  Refresh();
  CWindow::Open();
}

int CPatchDialogView::Close() {
  if (!IsOpen()) return 0;
  // The base closes first, while the sprites and surfaces still exist; they are freed after that.
  CWindow::Close();
  DestroyParts();
  return 1;
}

// Takes the window apart from the inside out: the button leaves the content view before the
// content view leaves the window. Works on a window that was only partly built or already taken
// apart.
void CPatchDialogView::DestroyParts() {
  hvgl::IMemoryAllocator* allocator = m_p_owner_allocator;
  if (m_abort.m_p_parent != nullptr) DetachChildView(&m_content, &m_abort);
  m_abort.ReleaseGraphics();
  ReleaseSprite(&m_p_bar_fill, allocator);
  ReleaseSprite(&m_p_bar_frame, allocator);
  ReleaseSprite(&m_p_share, allocator);
  ReleaseSprite(&m_p_count, allocator);
  ReleaseSprite(&m_p_caption, allocator);
  ReleaseSprite(&m_p_lower_box, allocator);
  ReleaseSprite(&m_p_upper_box, allocator);
  if (m_p_frame != nullptr) {
    // The window's sprite must stop using the frame surface before the surface is deleted, or it
    // would be left pointing at freed memory.
    if (m_p_sprite != nullptr) SetSpriteSource(nullptr, {0, 0, 0, 0});
    DeleteSurface(m_p_frame);
    m_p_frame = nullptr;
  }
  if (m_content.m_p_parent != nullptr) DetachChildView(this, &m_content);
  m_content.ReleaseGraphics();
  ReleaseGraphics();
}

// Tries every sprite even after one has failed, and answers 0 if any of them or the window itself
// did not attach.
int CPatchDialogView::AttachSprites() {
  int ok = 1;
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(m_p_upper_box), static_cast<COrvexSprite*>(m_p_lower_box),
                          static_cast<COrvexSprite*>(m_p_caption), static_cast<COrvexSprite*>(m_p_count),
                          static_cast<COrvexSprite*>(m_p_share), static_cast<COrvexSprite*>(m_p_bar_frame),
                          static_cast<COrvexSprite*>(m_p_bar_fill)}) {
    if (!login_parts::AttachSprite(s)) ok = 0;
  }
  if (CWindow::AttachSprites() == 0) ok = 0;
  return ok;
}

// Runs in the opposite order to AttachSprites: the window's own sprite first, then the parts. One
// failure makes the result 0 but does not stop the rest.
int CPatchDialogView::DetachSprites() {
  int ok = CWindow::DetachSprites();
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(m_p_upper_box), static_cast<COrvexSprite*>(m_p_lower_box),
                          static_cast<COrvexSprite*>(m_p_caption), static_cast<COrvexSprite*>(m_p_count),
                          static_cast<COrvexSprite*>(m_p_share), static_cast<COrvexSprite*>(m_p_bar_frame),
                          static_cast<COrvexSprite*>(m_p_bar_fill)}) {
    if (!login_parts::DetachSprite(s)) ok = 0;
  }
  return ok;
}

void CPatchDialogView::SetTotal(int64_t total) {
  m_total = std::max<int64_t>(total, 0);
  Refresh();
}

void CPatchDialogView::SetProgress(int64_t done) {
  m_done = std::max<int64_t>(done, 0);
  Refresh();
}

void CPatchDialogView::DrawFill() {
  if (m_p_bar_fill == nullptr || m_p_bar_fill->m_p_own_surface == nullptr) return;
  const int32_t width = FillWidth(m_done, m_total);
  COrvexSurface* surface = m_p_bar_fill->m_p_own_surface;
  // Cleared before each drawing, so a shorter fill leaves nothing of a longer one behind, for
  // example when a total arrives after progress.
  surface->Clear();
  // The 3-slice is drawn at the fill's width, so its right cap moves with it.
  if (width > 0) {
    LoadImageGroup(kBarFill.group);
    DrawFramedBox(kBarFill.first, kBarFill.last, &surface, {0, 0, width, kBarFill.rect.h}, m_p_owner_allocator,
                  kOpBlend);
    ReleaseImageGroup(kBarFill.group);
  }
  // The sprite's size and source are cut to the same width, so at 0 no part of the fill is shown.
  m_p_bar_fill->SetSize({width, kBarFill.rect.h});
  ::SetSpriteSource(m_p_bar_fill, {0, 0, width, kBarFill.rect.h});
}

void CPatchDialogView::Refresh() {
  DrawFill();
  const bool complete = m_total > 0 && m_done >= m_total;
  const bool clickable = (m_abort.m_flags & kButtonClickable) != 0;
  // The button should be clickable exactly while the download is not complete, so equal values
  // mean it is out of step. With 1000 of 1000 both are true and the flag is cleared; otherwise the
  // button is not redrawn at each progress call. An unknown total is never complete.
  if (clickable == complete) {
    if (complete) {
      m_abort.m_flags &= ~(kButtonClickable | kViewOpenOrPressed);
    } else {
      m_abort.m_flags |= kButtonClickable;
    }
    m_abort.Refresh();
  }
  // Two 64-bit figures take at most 19 digits each, so with the slash and the terminator 40 bytes
  // are enough.
  char text[64];
  if (m_total > 0) {
    std::snprintf(text, sizeof(text), "%15" PRId64 "/%15" PRId64, m_done, m_total);
  } else {
    std::snprintf(text, sizeof(text), "%15" PRId64, m_done);
  }
  DrawCentredLine(m_p_count, text);
  const int32_t share = SharePercent(m_done, m_total);
  if (share >= 0) {
    std::snprintf(text, sizeof(text), "%d%%", static_cast<int>(share));
  } else {
    // An unknown total draws an empty line, which also wipes a share shown earlier.
    text[0] = '\0';
  }
  DrawCentredLine(m_p_share, text);
}

int CPatchDialogView::OnEvent(const ViewEvent& event) {
  // An id of 0 is excluded, so a click from a view without an id cannot match a button that has
  // not been set up yet.
  if (event.m_type == kViewEventClick && event.m_id != 0 && event.m_id == m_abort.m_id) {
    // The runner stops at its next step and reports the end, which closes
    // the window; the press itself leaves it open.
    online::GetOrvexNet().m_document.CancelPatchScript();
    ++m_abort_requests;
  }
  return 0;
}

// ---- the shell's operations ----

namespace {

CPatchDialogView* g_patch_window = nullptr;
// The display manager's head from before the window opened; it has a meaning only while the window
// exists.
CView* g_patch_prev_head = nullptr;

}  // namespace

CPatchDialogView* GetPatchWindow() { return g_patch_window; }

void OpenPatchWindow() {
  if (g_p_display_manager == nullptr) {
    // Progress goes on without a window, so the missing display is logged once per run and not at
    // each call.
    static bool logged = false;
    if (!logged) g_err_log.Write("patch download window: no display, the download goes on without it\n");
    logged = true;
    return;
  }
  if (g_patch_window == nullptr) {
    // Views have an operator new of their own (the system allocator): the
    // block comes from the online allocator and is built in place.
    void* block = online::OnlineAlloc(sizeof(CPatchDialogView));
    if (block != nullptr) g_patch_window = ::new (block) CPatchDialogView(online::OnlineAllocator());
    if (g_patch_window == nullptr) {
      g_err_log.Write("patch download window: could not be made\n");
      return;
    }
  }
  // An open window is only activated. Saving the head again here would store the window as its own
  // predecessor, and closing could not give the old head back.
  if (g_patch_window->IsOpen()) {
    g_patch_window->Open();
    return;
  }
  // Read before Open, so the value kept is the head from before the window, whatever opening does
  // to it.
  g_patch_prev_head = g_p_display_manager->m_p_modal_root;
  g_patch_window->Open();
  g_p_display_manager->m_p_modal_root = g_patch_window;
  TracePatchWindow("open", 0, g_patch_window);
}

void SetPatchWindowTotal(int64_t total) {
  if (g_patch_window != nullptr) g_patch_window->SetTotal(total);
}

void SetPatchWindowProgress(int64_t bytes) {
  if (g_patch_window == nullptr) return;
  g_patch_window->SetProgress(bytes);
  TracePatchWindow("progress", bytes, nullptr);
}

void ClosePatchWindow() {
  if (g_patch_window == nullptr) return;
  g_patch_window->Close();
  // The head is given back only if it is still this window; a head set by someone else in the
  // meantime stays.
  if (g_p_display_manager != nullptr && g_p_display_manager->m_p_modal_root == g_patch_window) {
    g_p_display_manager->m_p_modal_root = g_patch_prev_head;
  }
  g_patch_prev_head = nullptr;
  // The window was built in place in a block from OnlineAlloc, so the destructor is called by hand
  // and the block goes back through OnlineFree. A plain delete would use the wrong allocator.
  g_patch_window->~CPatchDialogView();
  online::OnlineFree(g_patch_window);
  g_patch_window = nullptr;
  TracePatchWindow("closed", 0, nullptr);
}
