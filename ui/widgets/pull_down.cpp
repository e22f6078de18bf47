/*
 * Draws a drop-down list of text rows and runs it as a modal choice for the button that owns it.
 * CPullDownButton::Choose builds a CPullDownWindow on the stack, whose Create draws the background
 * and six state images per row before making the row buttons that use them. DoModal then takes the
 * modal input root and waits until OnEvent stores a row number or sets g_modalCancel. The window
 * owns its surfaces and buttons, and detaching its sprites frees the rows, so a list serves one
 * opening per Create.
 */
#include "ui/widgets/pull_down.h"

#include <new>

#include "foundation/hvgl/memory_allocator.h"
#include "foundation/hvgl/system.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "ui/widgets/modal_loop.h"

// One entry per state image, indexed by the state number in DrawRowImages, so the order must match
// the state order the buttons expect. The strip field indexes the three-element strips array there
// and must stay within 0..2.
const PullDownRowLook kPullDownRowLooks[6] = {
    {0xFFEFDFCE, 0, 0, 0, 0, 0},
    {0xFFFDE0CA, 0, 0, 0, 0, 1},
    {0xFFFFFFFF, 0, 0xFFFF861A, 0x47D92517, 2, 2},
    {0xFFFFFFFF, 0, 0xFFFF861A, 0xFFD92517, 2, 2},
    {0xFFA0A0A0, 0, 0, 0, 0, 0},
    {0xFFA0A0A0, 0, 0, 0, 0, 1},
};

namespace {

constexpr hvgl::AllocTag kListTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kOpBlend = 2;
constexpr int kBackgroundGroup = 76;
constexpr int kHoverGroup = 77;
constexpr int kPressedGroup = 78;

COrvexSurface* NewSurface(hvgl::IMemoryAllocator* allocator, int w, int h) {
  if (allocator == nullptr || w <= 0 || h <= 0) return nullptr;
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kListTag);
  if (block == nullptr) return nullptr;
  auto* s = new (block) COrvexSurface();
  // Recorded before Create, so that the failure path hands DeleteSurface an object that already
  // knows its allocator.
  s->m_allocator = allocator;
  if (s->Create(w, h, allocator) == 0) {
    DeleteSurface(s);
    return nullptr;
  }
  s->Clear();
  return s;
}

// A three-slice strip of parts first..first+2, (width + 16) x 32.
COrvexSurface* Strip(int group, int first, int width, hvgl::IMemoryAllocator* allocator) {
  // The group is needed just while the slices are drawn; the strip keeps its own pixels, so the
  // group is released straight away.
  LoadImageGroup(group);
  COrvexSurface* strip = NewSurface(allocator, width + 16, kPullDownRowHeight);
  if (strip != nullptr)
    DrawFramedBox(first, first + 2, &strip, {0, 0, width + 16, kPullDownRowHeight}, nullptr, kOpBlend);
  ReleaseImageGroup(group);
  return strip;
}

}  // namespace

// ---- CPullDownWindow ----

CPullDownWindow::~CPullDownWindow() {
  // The buttons go before the surfaces they display. Both steps clear the pointers they free, so
  // it does no harm if they already ran when the list closed.
  FreeRows();
  CPullDownWindow::ReleaseGraphics();
}

void CPullDownWindow::Create(const char* const* texts, const PullDownEntry* entries, int open_below, int32_t id,
                             uint32_t z, CView* parent, const IntRect& rect, hvgl::IMemoryAllocator* allocator, int n) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_p_list_allocator = allocator;
  // With no source of rows nothing is set up, and the row count is left untouched.
  if (texts == nullptr && entries == nullptr) return;
  // A negative count becomes 0 and 64 or more becomes kPullDownMaxRows, which keeps row numbers
  // inside the fixed row arrays.
  m_row_count = n < 0 ? 0 : n >= 64 ? kPullDownMaxRows : n;
  m_width = rect.w;
  m_row_height = kPullDownRowHeight;
  m_open_below = open_below;
  LoadImageGroup(kBackgroundGroup);
  COrvexSurface* background = NewSurface(allocator, rect.w, rect.h);
  if (background != nullptr) DrawFramedBox(759, 767, &background, {0, 0, rect.w, rect.h}, nullptr, kOpBlend);
  ReleaseImageGroup(kBackgroundGroup);
  m_p_background = background;
  Setup(allocator, id, rect, z, parent);
  if (background != nullptr) CView::SetSpriteSource(background, {0, 0, rect.w, rect.h});
  // Images come first because CreateRows hands each button its row of m_row_images; both need the
  // width and allocator stored above.
  DrawRowImages(texts, entries);
  CreateRows(entries);
  m_flags &= ~kViewBubble;
}

void CPullDownWindow::DrawRowImages(const char* const* texts, const PullDownEntry* entries) {
  hvgl::IMemoryAllocator* allocator = m_p_list_allocator;
  COrvexSurface* strips[3] = {nullptr, Strip(kHoverGroup, 768, m_width, allocator),
                              Strip(kPressedGroup, 771, m_width, allocator)};
  for (int row = 0; row < m_row_count; ++row) {
    // Entries win when both sources are given.
    const char* text = entries != nullptr ? entries[row].text : texts[row];
    for (int state = 0; state < 6; ++state) {
      COrvexSurface* s = NewSurface(allocator, m_width, kPullDownRowHeight);
      m_row_images[row][state] = s;
      // A surface that could not be made leaves a null slot, and the remaining states are still
      // drawn.
      if (s == nullptr) continue;
      s->m_flags |= kSurfaceGlyphRenderer;
      const PullDownRowLook& look = kPullDownRowLooks[state];
      CTextArea area;
      area.SetFontSize(0);
      area.SetTarget(s);
      // Leaves 15 pixels free on the left and right and 6 above and below the 20-pixel text band
      // in a 32-pixel row.
      area.SetClipRect({15, 6, m_width - 30, 20});
      area.SetColours(look.colour, look.colour2);
      area.m_edge_colour = look.edge;
      area.m_edge_colour2 = look.edge2;
      area.m_effect = TextEffectOfKind(look.effect_kind);
      // A strip that could not be made is null and is skipped, so the row still gets its text. The
      // strip is blended before DrawString, which puts the text on top.
      if (COrvexSurface* strip = strips[look.strip]; strip != nullptr) {
        s->m_flags &= ~kSurfaceGlyphRenderer;
        // The strip is 16 pixels wider than the row and is read from x 8, which cuts 8 pixels off
        // each end: for a 200-pixel row, columns 8 to 207 of 216 are used.
        BlitSurfaceOp({0, 0, m_width, kPullDownRowHeight}, {8, 0, m_width, kPullDownRowHeight}, s, strip, 0, kOpBlend);
      }
      if (text != nullptr) area.DrawString(text);
    }
  }
  DeleteSurface(strips[1]);
  DeleteSurface(strips[2]);
}

void CPullDownWindow::CreateRows(const PullDownEntry* entries) {
  hvgl::IMemoryAllocator* allocator = m_p_list_allocator;
  if (allocator == nullptr) return;
  // A list that opens below leaves its first step empty, where it lies over the owning button; one
  // that opens above starts its rows at the top.
  const int y0 = m_open_below ? kPullDownRowStep : 0;
  for (int row = 0; row < m_row_count; ++row) {
    // Views come from the system allocator (CView's operator new).
    auto* button = new COrvexNarButton();
    // Rows made so far stay usable; the later slots remain null, and the other methods skip them.
    if (button == nullptr) break;
    m_row_buttons[row] = button;
    // Ids follow the window's own, so with window id 500 row 2 gets 503. OnEvent finds the chosen
    // row by comparing these ids.
    SetupWidget(allocator, m_id + 1 + row, {0, y0 + kPullDownRowStep * row, m_width, kPullDownRowHeight}, button,
                m_z + 1, this);
    SetButtonStateSurfaces(button, m_row_images[row], nullptr);
    // Plain texts have no enabled flag, so rows made from them can all be clicked.
    button->SetClickable(entries == nullptr || entries[row].enabled != 0);
    if (entries != nullptr) button->SetNarrations(entries[row].narration_enabled, entries[row].narration_disabled);
    button->Refresh();
  }
}

void CPullDownWindow::FreeRows() {
  // Covers the whole array instead of m_row_count, so the result does not depend on the current
  // count.
  for (int row = 0; row < 64; ++row) {
    if (COrvexNarButton* button = m_row_buttons[row]) {
      m_row_buttons[row] = nullptr;
      // Detached before deletion, so the window's child list does not keep a pointer to a deleted
      // button.
      DetachChildView(this, button);
      delete button;
    }
    for (COrvexSurface*& image : m_row_images[row]) {
      DeleteSurface(image);
      image = nullptr;
    }
  }
}

int CPullDownWindow::AttachSprites() {
  for (COrvexNarButton* button : m_row_buttons) {
    if (button != nullptr && button->m_p_parent == this) AttachChildView(button, this);
  }
  return CView::AttachSprites();
}

int CPullDownWindow::DetachSprites() {
  FreeRows();
  return CView::DetachSprites();
}

void CPullDownWindow::ReleaseGraphics() {
  // The sprite drops the background before it is deleted, but a source set by someone else is left
  // alone. Choose calls this and the destructor calls it again; the cleared pointer prevents a
  // second delete.
  if (m_p_sprite != nullptr && m_p_sprite->m_blit.m_p_source == m_p_background) m_p_sprite->m_blit.m_p_source = nullptr;
  COrvexSurface* background = m_p_background;
  m_p_background = nullptr;
  DeleteSurface(background);
  CView::ReleaseGraphics();
}

// Row narrations are passed up to the parent, which for a list made by Choose is the pull-down
// button.
void CPullDownWindow::ShowNarration(const char* text) {
  if ((m_flags & kViewEnabled) && m_p_parent != nullptr) m_p_parent->ShowNarration(text);
}

void CPullDownWindow::Open() {
  SetVisible(true);
  if (g_p_display_manager != nullptr) {
    m_p_previous_root = g_p_display_manager->m_p_modal_root;
    g_p_display_manager->m_p_modal_root = this;
  }
  // Makes clicks outside the list arrive at OnEvent, where they cancel it.
  m_flags |= kViewCheckedOrCatchAll;
  CWindow::Open();
}

int CPullDownWindow::Close() {
  // Gives input back to whatever held it before Open, so a list opened from within another modal
  // window returns control to that window.
  if (g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = m_p_previous_root;
  return CWindow::Close();
}

int CPullDownWindow::DoModal() {
  Open();
  // The loop gives the outer g_modalResult back when it ends: keep its answer.
  m_modal_result = RunModalLoop(1);
  Close();
  return m_chosen;
}

int CPullDownWindow::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick) {
    // Row 0 stores 0, which still ends the loop because just -1 means no answer yet. A row that is
    // not clickable is passed over here, so a click carrying its id falls through to the cancel
    // below.
    for (int row = 0; row < m_row_count; ++row) {
      const COrvexNarButton* button = m_row_buttons[row];
      if (button == nullptr || !(button->m_flags & kButtonClickable) || button->m_id != event.m_id) continue;
      m_chosen = 1;
      g_modalResult = row;
      return 1;
    }
    m_chosen = 0;
    g_modalCancel = 1;
    return 1;
  }
  if (event.m_type == kViewEventRightClick) {
    m_chosen = 0;
    g_modalCancel = 1;
    return 1;
  }
  return 0;
}

// ---- CPullDownButton ----

void CPullDownButton::Create(CView* parent, uint32_t z, const IntRect& rect, int32_t id,
                             hvgl::IMemoryAllocator* allocator, int update_caption) {
  SetupStrButton(parent, z, this, rect, id, allocator);
  m_open_below = 1;
  m_update_caption = update_caption;
}

int CPullDownButton::Choose(const char* const* texts, const PullDownEntry* entries, int count) {
  const int n = count < 0 ? 0 : count;
  // The extra 32 is the height of one row: opening below, the rows start one step down, so the
  // last of n ends exactly at step * n + 32.
  const int height = kPullDownRowStep * n + 32;
  // Opening above, the window is raised by n steps, so the last row starts at 1 - step, just over
  // the button.
  const int y = m_open_below ? 3 : 1 - kPullDownRowStep * n;
  CPullDownWindow window;
  // At m_z - 1 the list's background lies behind the button, while its rows, one higher, share the
  // button's z.
  window.Create(texts, entries, m_open_below, m_id + kPullDownIdOffset, m_z - 1, this, {0, y, m_w, height},
                m_p_allocator, n);
  const int chosen = window.DoModal();
  const int index = window.m_modal_result;
  window.ReleaseGraphics();
  return chosen ? index : -1;
}

int CPullDownButton::ChooseText(const char* const* texts, int count) {
  const int index = Choose(texts, nullptr, count);
  // A cancelled choice is -1 and leaves the caption as it was.
  if (index >= 0 && m_update_caption && index < count) SetCaption(texts[index], nullptr, 2);
  return index;
}

// Does not touch the caption, whatever m_update_caption says; a caller that wants it changed sets
// it from the returned index.
int CPullDownButton::ChooseEntry(const PullDownEntry* entries, int count) { return Choose(nullptr, entries, count); }
