/*
 * Runs the common part of a modal details dialog: building the row list, sliding between pages,
 * turning keys and flicks into page changes, and taking everything down again. RunModal drives the
 * order Open, loop, Close, DetachSprites. SetupRows turns the caller's entries into a scroll list
 * with the key entry selected. ScrollTo only arms a slide; Tick then moves the page sprite's
 * source rectangle frame by frame. Failures during building are collected in m_failed, which Tick
 * turns into the end of the loop.
 */
#include "ui/lists/details_dialog.h"

#include <cstdio>

#include "foundation/err_log.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/view/view_event.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/columns/list_column.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/sprites/sprite_support.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/owned_objects.h"

namespace {

constexpr hvgl::AllocTag kDetailsTag{hvgl::kAllocCategoryGame, 0, 0};
constexpr int kRowBarGroup = 72;
constexpr int kRowBarFirst = 747;
constexpr int kRowBarLast = 749;
constexpr int kListFrameGroup = 45;
constexpr int kListFrameFirst = 605;
constexpr int kListFrameLast = 613;
constexpr int kMarkerGroup = 57;
constexpr int kMarkerFirst = 669;
constexpr int kMarkerLast = 671;
constexpr int kOpBlend = 2;
constexpr int kTabSound = 2;
constexpr int kCancelSound = 3;

void Log(const char* text) { g_err_log.Write(text); }

// The OK and Cancel buttons may be absent or not clickable; OnEvent asks this before it reads an
// id or picks an action.
bool Usable(const CView* button) { return button != nullptr && (button->m_flags & kButtonClickable) != 0; }

}  // namespace

// On a failed Create the half-made object is freed here, so the caller gets either a finished
// sprite, which it releases with FreeDetailsSprite and the same allocator, or null.
CImageSprite* NewDetailsPartsSprite(hvgl::IMemoryAllocator* allocator, const IntRect& rect, uint32_t z, CView* owner,
                                    int group, int first, int last) {
  CImageSprite* sprite = NewFrom<CImageSprite>(allocator, kDetailsTag);
  if (sprite == nullptr) return nullptr;
  if (sprite->Create(allocator, {rect.x, rect.y}, z, {rect.w, rect.h}, owner, 0) != 1) {
    FreeTo(&sprite, allocator);
    return nullptr;
  }
  // The group has to be loaded only while the box is drawn: the picture ends up in the sprite's
  // own surface. The box starts at 0,0 because it is drawn relative to that surface, not to the
  // owner.
  LoadImageGroup(group);
  DrawFramedBox(first, last, &sprite->m_p_own_surface, {0, 0, rect.w, rect.h}, allocator, kOpBlend);
  ReleaseImageGroup(group);
  return sprite;
}

void FreeDetailsSprite(CImageSprite** sprite, hvgl::IMemoryAllocator* allocator) {
  if (*sprite == nullptr) return;
  (*sprite)->Release();
  FreeTo(sprite, allocator);
}

void ShowDetailsSprite(COrvexSprite* sprite, bool visible) {
  if (sprite != nullptr) sprite->SetVisible(visible);
}

// ---- CRenderScrollSpriteDIBase ----

CRenderScrollSpriteDIBase::~CRenderScrollSpriteDIBase() { ReleaseTargetSurface(); }

// Drops the image of an earlier call first, so it can be called again with another row size
// without leaking. The allocator is remembered even if the new surface cannot be made.
bool CRenderScrollSpriteDIBase::SetTargetSurface(hvgl::IMemoryAllocator* allocator, const IntRect& row,
                                                 const IntRect& bar) {
  ReleaseTargetSurface();
  m_allocator = allocator;
  m_row_image = NewOwnSurface(allocator, {row.w, row.h});
  if (m_row_image == nullptr) return false;
  m_row_image->m_flags |= kSurfaceGlyphRenderer;
  LoadImageGroup(kRowBarGroup);
  DrawFramedBox(kRowBarFirst, kRowBarLast, &m_row_image, bar, allocator, kOpBlend);
  ReleaseImageGroup(kRowBarGroup);
  return true;
}

// The member is cleared before the surface is deleted, so a second call, such as the destructor's
// after an explicit release, finds null and does nothing.
void CRenderScrollSpriteDIBase::ReleaseTargetSurface() {
  COrvexSurface* image = m_row_image;
  m_row_image = nullptr;
  if (image != nullptr) DeleteSurface(image);
}

// ---- CDetailsInfoBase ----

CDetailsInfoBase::CDetailsInfoBase() {
  for (int32_t n = 0; n < kDetailsMaxRows; ++n) m_rows[n].index = n;
  // The scroll view steps through the rows by this size. It must be that of ScrollRow, not of its
  // ScrollItem head, or every row after the first would be read from the wrong place.
  m_row_source.item_size = sizeof(ScrollRow);
  m_style |= kDialogOkButton | kDialogCancelButton;
  m_ok_style = 10;
  m_cancel_style = 1;
}

CDetailsInfoBase::~CDetailsInfoBase() = default;

// The inner block keeps the owner hidden until DetachSprites is done and shows the result only
// afterwards. DetachSprites also runs after a normal close, so an override must cope with parts
// that are already gone.
int CDetailsInfoBase::RunModal(CWindow* owner) {
  {
    const HiddenOwner hidden(owner);
    Open();
    RunModalLoop(1);
    Close();
    // A dialog that never opened was not closed by the window manager: give
    // back what its Open made.
    DetachSprites();
  }
  return m_result;
}

// Only the first failure is logged, since later ones often follow from it; the flag stays set for
// the life of the dialog.
void CDetailsInfoBase::MarkFailed(const char* what) {
  if (!m_failed) {
    char text[96];
    std::snprintf(text, sizeof(text), "details dialog: %s could not be made\n", what);
    Log(text);
  }
  m_failed = true;
}

void CDetailsInfoBase::SetEntries(ListEntry* entries) { m_entries = entries; }

// m_rows is a fixed array, so the count is bounded here: 1500 becomes 1024 and -3 becomes 0. Call
// it before SetupRows, which copies the count into the row source.
void CDetailsInfoBase::SetEntryCount(int32_t count) {
  if (count > kDetailsMaxRows) {
    char text[64];
    std::snprintf(text, sizeof(text), "details list: %d entries, showing 1024\n", static_cast<int>(count));
    Log(text);
    count = kDetailsMaxRows;
  }
  m_entry_count = count < 0 ? 0 : count;
}

// Needs the content pane, the entries and the count to be in place. The order matters: rows are
// filled first, then the renderer is made, because the list is created with both. After a failure
// the parts made so far stay in their members for ReleaseRows.
bool CDetailsInfoBase::SetupRows(const IntRect& list, const IntRect& row, const CObject* key) {
  // The search for the key below reads m_entries for each index under the count, so a count
  // without an array is reduced to 0.
  if (m_entries == nullptr && m_entry_count > 0) {
    Log("details list: no entries for a count above 0\n");
    m_entry_count = 0;
  }
  // Resets all rows, not just the used ones, so nothing from an earlier filling remains before
  // FillRows writes.
  for (int32_t n = 0; n < kDetailsMaxRows; ++n) m_rows[n] = ScrollRow{{n}, 0, 0, nullptr};
  FillRows();
  if (!CreateRenderer()) {
    MarkFailed("the row renderer");
    return false;
  }
  // The first entry holding the key is checked and selected; the break leaves later duplicates
  // alone. Without a match row 0 is selected and nothing is checked.
  int32_t selected = 0;
  for (int32_t n = 0; n < m_entry_count; ++n) {
    if (m_entries[n].item == key) {
      m_entries[n].checked = 1;
      selected = n;
      break;
    }
  }
  // Puts the selected row at the top unless that would leave blank rows below the end. With 25
  // entries and 10 visible, row 3 gives first row 3, while row 20 gives 25 - 10 = 15.
  if (m_entry_count <= kDetailsVisibleRows) {
    m_first_row = 0;
  } else if (selected + kDetailsVisibleRows > m_entry_count) {
    m_first_row = m_entry_count - kDetailsVisibleRows;
  } else {
    m_first_row = selected;
  }
  m_row_source.row_count = static_cast<uint32_t>(m_entry_count);
  m_row_source.row_width = row.w;
  m_row_source.row_height = row.h;
  m_row_source.items = m_rows;
  m_row_source.item_size = sizeof(ScrollRow);

  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  m_list = NewFrom<CScrollView>(allocator, kDetailsTag);
  if (m_list == nullptr) {
    MarkFailed("the row list");
    return false;
  }
  m_list->Create(allocator, m_params.content_id + kDetailsListId, m_z + 1, m_renderer, m_p_content, list, m_row_source);
  m_list->SetScrollPos(m_row_source.row_count, m_first_row, true);
  m_list->m_behaviour |= kScrollCursorFrame;
  m_list->m_selected_row = selected;
  m_list->Redraw(true);

  // The frame surrounds the list: 34 to the left and 36 above, and with 50 more width and 40 more
  // height that leaves 16 on the right and 4 below.
  m_frame_sprite = NewDetailsPartsSprite(allocator, {list.x - 34, list.y - 36, list.w + 50, list.h + 40}, m_z + 1,
                                         m_p_content, kListFrameGroup, kListFrameFirst, kListFrameLast);
  // Set before the frame is checked, so a dialog that fails on the frame still answers with the
  // selected row.
  m_result_row = m_list->m_selected_row;
  if (m_frame_sprite == nullptr) {
    MarkFailed("the list frame");
    return false;
  }
  return true;
}

// Also works on a partly built dialog. The list was created with the renderer, so the renderer is
// destroyed last.
void CDetailsInfoBase::ReleaseRows() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  FreeDetailsSprite(&m_frame_sprite, allocator);
  if (m_list != nullptr) {
    m_list->ReleaseGraphics();
    if (m_list->m_p_parent != nullptr) DetachChildView(m_list->m_p_parent, m_list);
    FreeTo(&m_list, allocator);
  }
  DestroyRenderer();
}

// If the second marker fails, the first stays in m_edge_markers until ReleaseArrowSprites frees
// it.
bool CDetailsInfoBase::CreateArrowSprites() {
  static constexpr IntPoint kAt[2] = {{168, 65}, {1014, 65}};
  for (int i = 0; i < 2; ++i) {
    m_edge_markers[i] = NewDetailsPartsSprite(m_params.owner_allocator, {kAt[i].x, kAt[i].y, 8, 274}, m_z + 3,
                                              m_p_content, kMarkerGroup, kMarkerFirst, kMarkerLast);
    if (m_edge_markers[i] == nullptr) {
      MarkFailed("a page-edge marker");
      return false;
    }
  }
  return true;
}

void CDetailsInfoBase::ReleaseArrowSprites() {
  for (CImageSprite*& marker : m_edge_markers) FreeDetailsSprite(&marker, m_params.owner_allocator);
}

// Arms both one-time steps of the slide and sets its full time; the movement itself happens in
// Tick. The page is not range-checked here, HandlePageKey does that before calling.
void CDetailsInfoBase::ScrollTo(int32_t page) {
  if (page == m_page) return;
  m_page = page;
  m_slide_start_pending = 1;
  m_slide_end_pending = 1;
  m_slide_time = kDetailsSlideSeconds;
}

void CDetailsInfoBase::Tick(float seconds) {
  // A dialog whose Open failed ends its loop at once.
  if (m_failed) g_modalCancel = 1;
  if (m_page_surface != nullptr && m_page_sprite != nullptr) {
    // The time is cut to exactly 0, so the frame that passes the end goes straight to the closing
    // step below.
    if (m_slide_time > 0.0f) {
      m_slide_time -= seconds;
      if (m_slide_time < 0.0f) m_slide_time = 0.0f;
    }
    const BlitDescriptor& blit = m_page_sprite->m_blit;
    IntRect source{blit.m_src_x, blit.m_src_y, blit.m_src_w, blit.m_src_h};
    const double width = kDetailsPageWidth;
    const double duration = kDetailsSlideSeconds;
    const double left = m_slide_time;
    if (m_slide_time > 0.0f) {
      // AnimateScroll is called once before the first shifted frame, which is where a subclass can
      // prepare the surface for the slide.
      if (m_slide_start_pending != 0) {
        m_slide_start_pending = 0;
        AnimateScroll();
      }
      // The two pages move in opposite directions: page 0 runs from 852 down to 0, page 1 from 0
      // up to 852. With 0.2 of the 0.4 seconds left both are at 426.
      if (m_page == 0) {
        source.x = static_cast<int32_t>(width * left / duration);
      } else if (m_page == 1) {
        source.x = static_cast<int32_t>((duration - left) * width / duration);
      }
      ::SetSpriteSource(m_page_sprite, source);
    } else if (m_slide_end_pending != 0) {
      m_slide_end_pending = 0;
      AnimateScroll();
      source.x = 0;
      ::SetSpriteSource(m_page_sprite, source);
    }
  }
  CView::Tick(seconds);
}

// Left acts on the key-down message and right on the key-up message; other combinations leave at
// once. Keys during a slide are dropped, so one slide always finishes before a key starts the
// next.
void CDetailsInfoBase::HandlePageKey(uint32_t message, uint32_t key) {
  if (IsSliding()) return;
  if (message == kDetailsSysKeyDown && key == kDetailsKeyLeft) {
    if (m_page > 0) ScrollTo(m_page - 1);
  } else if (message == kDetailsSysKeyUp && key == kDetailsKeyRight) {
    if (m_page < GetPageCount() - 1) ScrollTo(m_page + 1);
  } else {
    return;
  }
  // There are two tabs, so a page from 2 on would change the page but touch no tab and play no
  // sound.
  COrvexStrButton* tab = m_page >= 0 && m_page < 2 ? m_tabs[m_page] : nullptr;
  if (tab == nullptr || m_tab_group == nullptr) return;
  tab->m_flags |= kViewOpenOrPressed;
  tab->Refresh();
  // The current member loses its look unless it is the page's own tab,
  // which stays selected.
  CButton* current = m_tab_group->m_p_current;
  if (current != nullptr && current != tab) {
    current->m_flags &= ~(kViewOpenOrPressed | kViewCheckedOrCatchAll);
    current->Refresh();
  }
  m_tab_group->Select(tab, 0);
  PlaySoundEffect(kTabSound);
}

void CDetailsInfoBase::OnSysKeyDown(const RoutedInput& input) {
  HandlePageKey(input.m_message, input.m_wparam);
  if ((m_flags & kViewOpenOrPressed) && g_p_display_manager != nullptr) g_p_display_manager->ActivateWindow(this);
  CView::OnSysKeyDown(input);
}

void CDetailsInfoBase::OnSysKeyUp(const RoutedInput& input) { HandlePageKey(input.m_message, input.m_wparam); }

int CDetailsInfoBase::OnEvent(const ViewEvent& event) {
  switch (event.m_type) {
    case kViewEventClick:
      if (Usable(m_p_ok) && m_p_ok->m_id == event.m_id) {
        OnOK();
      } else if (Usable(m_p_cancel) && m_p_cancel->m_id == event.m_id) {
        OnCancel();
      }
      break;
    // A right click takes the OK path when that button is usable and falls back to Cancel
    // otherwise.
    case kViewEventRightClick:
      PlaySoundEffect(kCancelSound);
      if (Usable(m_p_ok)) {
        OnOK();
      } else {
        OnCancel();
      }
      break;
    // A flick is recognised in two parts: this notice sets the flag, and the arrow key that
    // follows uses it up. One flick therefore turns at most one page, and an arrow key without a
    // preceding notice does nothing here.
    case kViewEventGestureNotify:
      m_gesture_seen = 1;
      break;
    case kViewEventKeyDown:
      if (m_gesture_seen != 0 && (event.m_id == kDetailsKeyLeft || event.m_id == kDetailsKeyRight)) {
        m_gesture_seen = 0;
        // Translated into the message and key pairs HandlePageKey accepts, so flicks share its
        // limits, tab handling and sound.
        if (event.m_id == kDetailsKeyLeft) {
          HandlePageKey(kDetailsSysKeyDown, kDetailsKeyLeft);
        } else {
          HandlePageKey(kDetailsSysKeyUp, kDetailsKeyRight);
        }
      }
      break;
    default:
      break;
  }
  return 0;
}

// A subclass calls this last, because the press sound can only be given to tabs that already
// exist. The pen flag set here is taken back in Close.
void CDetailsInfoBase::Open() {
  for (COrvexStrButton* tab : m_tabs) {
    if (tab != nullptr) tab->m_press_sound = kTabSound;
  }
  COrvexDialog::Open();
  if (g_p_display_manager != nullptr) {
    g_p_display_manager->m_input_flags |= kInputFlagPenFlicks;
    g_p_display_manager->ApplyPenFeedback();
  }
}

int CDetailsInfoBase::Close() {
  if (g_p_display_manager != nullptr) {
    g_p_display_manager->m_input_flags &= ~kInputFlagPenFlicks;
    g_p_display_manager->ApplyPenFeedback();
  }
  ShowBalloon(false);
  const int closed = COrvexDialog::Close();
  // The checks are cleared through the caller's array after the base has closed, so the array has
  // to outlive Close.
  if (m_entries != nullptr) {
    for (int32_t n = 0; n < m_entry_count; ++n) m_entries[n].checked = 0;
  }
  return closed;
}

// Passes the state on to parts the dialog holds through its own pointers. The null checks matter
// because a failed Open can leave some of them unmade.
void CDetailsInfoBase::SetVisible(bool visible) {
  COrvexDialog::SetVisible(visible);
  if (m_list != nullptr) m_list->SetEnabled(visible);
  if (m_tab_group != nullptr) m_tab_group->SetEnabled(visible);
  for (COrvexStrButton* tab : m_tabs) {
    if (tab != nullptr) tab->SetEnabled(visible);
  }
  ShowDetailsSprite(m_frame_sprite, visible);
  for (CImageSprite* marker : m_edge_markers) ShowDetailsSprite(marker, visible);
  ShowDetailsSprite(m_page_sprite, visible);
}

void CDetailsInfoBase::UpdateControls() {
  if (m_flags & kViewVisible) ShowBalloon(false);
}

// Tries all parts even after one fails and reports the failure at the end. A sprite that already
// has a screen is skipped, so a repeated call does not attach it twice.
int CDetailsInfoBase::AttachSprites() {
  int ok = 1;
  const auto attach = [&ok](COrvexSprite* sprite) {
    if (sprite != nullptr && sprite->m_p_screen == nullptr && !AttachToTopmostScreen(sprite)) ok = 0;
  };
  attach(m_page_sprite);
  if (m_list != nullptr && m_p_content != nullptr) AttachChildView(m_list, m_p_content);
  attach(m_frame_sprite);
  for (CImageSprite* marker : m_edge_markers) attach(marker);
  if (m_tab_group != nullptr) AttachChildView(m_tab_group, this);
  if (COrvexDialog::AttachSprites() == 0) ok = 0;
  return ok;
}
