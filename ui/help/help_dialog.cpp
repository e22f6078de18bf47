/*
 * Runs the modal help browser: an index of topics on the left, the chosen topic's page on the
 * right and three navigation buttons above. CHelpDlg keeps one place, made of a folder whose
 * children the index lists and a topic whose message text the page shows. Clicks change that
 * place, HelpHistory records it or steps through it, and Refresh brings the title, buttons, index
 * and page into line with it. Scrolling travels the other way, from the page view through
 * SetPageScroll into the link text. The parts are built by CreateParts when the dialog opens and
 * go with DestroyParts.
 */
#include "ui/help/help_dialog.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "data/messages/message_request.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/sjis_string.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/help/help_content.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"

namespace {

constexpr int kOpBlend = 2;
constexpr int kCancelSound = 3;
constexpr int kIndexRowW = 220, kIndexRowH = 32;
constexpr int kPageLineW = 524;
// Gives 10 whole rows. The 320 is the height of kIndexViewRect, so the two must change together or
// IndexScrollRow computes wrong positions.
constexpr int kVisibleIndexRows = 320 / kIndexRowH;
constexpr int kCaptionStyle = 362;
constexpr uint32_t kIndexTextColour = 0xFFEFDFCE;
constexpr int kBarGroup = 72;
constexpr int kBarFirst = 747, kBarLast = 749;
constexpr int kFrameGroups[] = {70, 69, 95, 45};
// The entry of kFrames and m_p_frames that has no box of its own; DrawPage writes the page text to
// its surface. Reordering kFrames means changing this index too.
constexpr int kPageFrame = 3;

struct FrameLayout {
  IntRect rect;
  int first;  // -1: the page surface
  int last;
};
constexpr FrameLayout kFrames[kHelpFrameCount] = {
    {{296, 12, 604, 352}, 735, 743}, {{328, 17, 230, 36}, 1380, 1388}, {{328, 52, 540, 300}, 726, 734},
    {{336, 60, 524, 284}, -1, -1},   {{-5, 6, 284, 364}, 605, 613},
};
constexpr IntRect kIndexViewRect{31, 32, 236, 320};
constexpr IntRect kPageViewRect{336, 60, 540, 284};
constexpr IntRect kTitleRect{343, 25, 200, 20};
struct ButtonLayout {
  IntRect rect;
  int32_t id;
  const char* caption;
};

// A null sprite or one already on a screen counts as success, so parts whose creation failed don't
// make attaching fail. On failure m_p_screen stays null and a later call tries again.
bool AttachSprite(COrvexSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_screen != nullptr) return true;
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  if (screen == nullptr || !AddSpriteToScreen(sprite, screen)) return false;
  sprite->m_p_screen = screen;
  return true;
}

// Gives -1 both for a root and for an id outside the table, so callers that need a folder pass the
// result through Browsable.
int32_t ParentOf(int32_t topic) {
  const HelpTopic* t = GetHelpTopic(topic);
  return t != nullptr ? t->m_parent : -1;
}

bool IsGroup(int32_t topic) {
  const HelpTopic* t = GetHelpTopic(topic);
  return t != nullptr && t->m_message_id == -1;
}

// Maps ids outside the index tree to topic 0: 266 stays 266, while 267 and -1 become 0.
int32_t Browsable(int32_t topic) { return topic >= 0 && topic < kHelpBrowsableCount ? topic : 0; }

// The back row's two user-defined characters.
const char kBackRowText[] = "\xF0\xE8\xF0\xE9";

}  // namespace

// ---- history ----

void HelpHistory::Clear() {
  for (HelpPlace& e : m_entries) e = HelpPlace{};
  m_head = 0;
  m_count = 0;
  m_cursor = 0;
}

// A place recorded after going back cuts off everything ahead of the cursor: with 3 entries and
// the cursor at 0, the count drops to 1 and the new place becomes the second and last entry.
void HelpHistory::Push(const HelpPlace& place) {
  if (m_count > 0 && m_cursor < m_count - 1) m_count = m_cursor + 1;
  const int32_t old_count = m_count;
  if (m_count == kHelpHistorySize) {
    // The oldest entry gives way. With N slots and head 0, the head moves to 1 and the slot is (1
    // + N - 1) % N = 0.
    m_head = (m_head + 1) % kHelpHistorySize;
  } else {
    ++m_count;
  }
  // Full: the slot after the last is the old head, now overwritten.
  const int32_t slot = (m_head + (old_count == kHelpHistorySize ? old_count - 1 : old_count)) % kHelpHistorySize;
  m_entries[slot] = place;
  m_cursor = m_count - 1;
}

// The cursor counts from the oldest entry, not from the start of the array, so the head is added
// before wrapping.
const HelpPlace& HelpHistory::Current() const { return m_entries[(m_head + m_cursor) % kHelpHistorySize]; }

// ---- index rows ----

CRenderScrollSpriteHelpIdx::~CRenderScrollSpriteHelpIdx() { ReleaseTargetSurface(); }

// Ignores the surface it is given and prepares a row picture of its own, which RenderBackground
// then blends under each row. m_p_allocator must be set before the call.
void CRenderScrollSpriteHelpIdx::SetTargetSurface(COrvexSurface*) {
  ReleaseTargetSurface();
  m_p_row_surface = NewOwnSurface(m_p_allocator, {kIndexRowW, kIndexRowH});
  if (m_p_row_surface == nullptr) return;
  m_p_row_surface->Clear();
  m_p_row_surface->m_flags |= kSurfaceGlyphRenderer;
  LoadImageGroup(kBarGroup);
  // The strip covers y 24 to 31, directly below the title's clip rectangle, which ends at y 23.
  // Its image group has to be loaded only while the strip is drawn.
  DrawFramedBox(kBarFirst, kBarLast, &m_p_row_surface, {0, 24, kIndexRowW, 8}, m_p_allocator, kOpBlend);
  ReleaseImageGroup(kBarGroup);
}

void CRenderScrollSpriteHelpIdx::ReleaseTargetSurface() {
  if (m_p_row_surface != nullptr) DeleteSurface(m_p_row_surface);
  m_p_row_surface = nullptr;
}

void CRenderScrollSpriteHelpIdx::RenderBackground(CImageSprite* sprite) {
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr) return;
  COrvexSurface* target = sprite->m_p_own_surface;
  // Needed because the row picture is blended over what is there; without it an earlier title
  // would remain visible in the row.
  target->Clear();
  if (m_p_row_surface != nullptr) {
    BlitSurfaceOp({0, 0, kIndexRowW, kIndexRowH}, {0, 0, kIndexRowW, kIndexRowH}, target, m_p_row_surface, 0, kOpBlend);
  }
}

void CRenderScrollSpriteHelpIdx::RenderItem(CImageSprite* sprite, const ScrollRenderItem& item) {
  RenderBackground(sprite);
  if (sprite == nullptr || sprite->m_p_own_surface == nullptr || item.item == nullptr) return;
  const auto* row = static_cast<const HelpIndexRow*>(item.item);
  const char* title = kBackRowText;
  if (row->topic != kHelpBackRowTopic) {
    const HelpTopic* topic = GetHelpTopic(row->topic);
    // A topic outside the table leaves the title null, and the row then shows its background
    // alone.
    title = topic != nullptr ? topic->m_p_title : nullptr;
  }
  if (title == nullptr || title[0] == '\0') return;
  CTextArea area(sprite->m_p_own_surface);
  area.SetClipRect({10, 4, 200, 20});
  area.m_colour = kIndexTextColour;
  area.m_colour2 = 0;
  area.m_edge_colour = 0;
  area.m_edge_colour2 = 0;
  area.m_effect = 0;
  area.SetFontSize(0);
  area.DrawStringAt(0, 0, 0, title);
}

// ---- page view ----

void CScrollViewHelpExp::Redraw(bool forced) {
  CScrollView::Redraw(forced);
  // Passes on the first row after the base has redrawn, so the page text follows the scroll
  // position. DestroyParts clears m_p_dialog before it frees the view, and a redraw from then on
  // leaves the dialog alone.
  if (m_p_dialog != nullptr) m_p_dialog->SetPageScroll(m_first_row);
}

// ---- the dialog ----

CHelpDlg::CHelpDlg(int32_t topic) {
  m_topic = Browsable(topic);
  // The index opens on the level that contains the topic, so even a group starts as a row in its
  // parent's list. Topic 0 is its own folder.
  m_folder = m_topic == 0 ? 0 : Browsable(ParentOf(m_topic));
  m_history.Clear();
  // The starting place is the first entry, so the back button can return to it and Current has a
  // recorded place from the outset.
  PushHistory();
}

CHelpDlg::~CHelpDlg() { DestroyParts(); }

// Puts the current row at the top unless that would leave blank space below the last row. With 25
// rows, row 3 gives 3, but row 20 has only 4 rows after it and gives 25 - 10 = 15. Fewer than 10
// rows always start at 0.
int32_t CHelpDlg::IndexScrollRow(int32_t rows, int32_t current) {
  if (rows < kVisibleIndexRows) return 0;
  if (rows - current - 1 < kVisibleIndexRows) return rows - kVisibleIndexRows;
  return current;
}

// Builds the children in dependency order: frames before the page renderer, which takes the page
// frame's surface, and each renderer before its view. A part that can't be allocated is skipped,
// which is why the other methods test the pointers before use.
void CHelpDlg::CreateParts() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  CView* pane = m_p_content;
  if (allocator == nullptr || pane == nullptr) return;
  m_link_text.Init(allocator);

  for (int g : kFrameGroups) LoadImageGroup(g);
  for (int i = 0; i < kHelpFrameCount; ++i) {
    CImageSprite* frame = NewFrom<CImageSprite>(allocator);
    if (frame == nullptr) continue;
    const FrameLayout& f = kFrames[i];
    if (frame->Create(allocator, {f.rect.x, f.rect.y}, m_z + 1, {f.rect.w, f.rect.h}, pane, f.first < 0 ? 1 : 0) != 1) {
      FreeTo(&frame, allocator);
      continue;
    }
    if (f.first >= 0) {
      DrawFramedBox(f.first, f.last, &frame->m_p_own_surface, {0, 0, f.rect.w, f.rect.h}, allocator, kOpBlend);
    }
    m_p_frames[i] = frame;
  }
  // The boxes are already drawn into the frames' own surfaces, so the image groups can go.
  for (int g : kFrameGroups) ReleaseImageGroup(g);

  LoadImageGroups6To9(1);
  // The buttons lie above the content pane (y -38), where a point never
  // reaches the pane's children: they are the dialog's own children, at the
  // same place on the screen.
  const IntPoint at{pane->m_x, pane->m_y};
  const ButtonLayout buttons[kHelpButtonCount] = {
      {{6, -38, 130, 36}, kHelpIndexButtonId, "目次へ"_sj},
      {{136, -38, 70, 36}, kHelpBackButtonId, "←"_sj},
      {{206, -38, 70, 36}, kHelpForwardButtonId, "→"_sj},
  };
  for (int i = 0; i < kHelpButtonCount; ++i) {
    COrvexStrButton* button = NewFrom<COrvexStrButton>(allocator);
    if (button == nullptr) continue;
    const IntRect& r = buttons[i].rect;
    // Adds the pane's position because the rectangles are relative to the pane while the parent is
    // the dialog. The id is offset by content_id, which OnEvent subtracts again.
    SetupStrButton(this, m_z + 2, button, {at.x + r.x, at.y + r.y, r.w, r.h}, m_params.content_id + buttons[i].id,
                   allocator);
    SetStrButtonImagesFromBase(kCaptionStyle, button);
    button->SetCaption(buttons[i].caption, nullptr, 2);
    AttachChildView(button, this);
    button->Refresh();
    m_p_buttons[i] = button;
  }
  LoadImageGroups6To9(0);

  m_p_title_sprite = NewFrom<CFontSprite>(allocator);
  if (m_p_title_sprite != nullptr && m_p_title_sprite->Create(allocator, {kTitleRect.x, kTitleRect.y}, m_z + 2,
                                                              {kTitleRect.w, kTitleRect.h}, pane) != 1) {
    FreeTo(&m_p_title_sprite, allocator);
  }

  // Serves as a template for the row geometry and storage. The view starts from a copy with no
  // rows, and RebuildIndex later passes a copy with the real count.
  m_index_source = ScrollSource{};
  m_index_source.row_count = kHelpIndexRows;
  m_index_source.row_width = kIndexRowW;
  m_index_source.row_height = kIndexRowH;
  m_index_source.items = m_index_rows;
  m_index_source.item_size = sizeof(HelpIndexRow);
  m_index_row_count = 0;
  m_p_index_renderer = NewFrom<CRenderScrollSpriteHelpIdx>(allocator);
  if (m_p_index_renderer != nullptr) {
    // Must come before SetTargetSurface, which allocates the row picture from it.
    m_p_index_renderer->m_p_allocator = allocator;
    m_p_index_renderer->SetTargetSurface(nullptr);
  }
  m_p_index_view = NewFrom<CScrollView>(allocator);
  if (m_p_index_view != nullptr) {
    ScrollSource empty = m_index_source;
    empty.row_count = 0;
    m_p_index_view->Create(allocator, m_params.content_id + kHelpIndexViewId, m_z + 1, m_p_index_renderer, pane,
                           kIndexViewRect, empty);
    AttachChildView(m_p_index_view, pane);
  }

  m_page_source = ScrollSource{};
  m_page_source.row_count = kHelpPageLines;
  m_page_source.row_width = kPageLineW;
  m_page_source.row_height = kLinkLineHeight;
  m_page_source.items = m_page_lines;
  m_page_source.item_size = sizeof(HelpPageLine);
  m_p_page_renderer = NewFrom<CRenderScrollSpriteHelpExp>(allocator);
  if (m_p_page_renderer != nullptr) {
    m_p_page_renderer->SetTargetSurface(m_p_frames[kPageFrame] != nullptr ? m_p_frames[kPageFrame]->m_p_own_surface
                                                                          : nullptr);
  }
  m_p_page_view = NewFrom<CScrollViewHelpExp>(allocator);
  if (m_p_page_view != nullptr) {
    ScrollSource empty = m_page_source;
    empty.row_count = 0;
    m_p_page_view->Create(allocator, m_params.content_id + kHelpPageViewId, m_z + 1, m_p_page_renderer, pane,
                          kPageViewRect, empty);
    m_p_page_view->m_p_dialog = this;
    AttachChildView(m_p_page_view, pane);
  }
}

// Takes the parts down against the order of use: each view is detached from its parent and freed
// before the renderer it draws with, and the page renderer goes before the frame whose surface it
// was given. Both DetachSprites and the destructor call this.
void CHelpDlg::DestroyParts() {
  hvgl::IMemoryAllocator* allocator = m_params.owner_allocator;
  CView* pane = m_p_content;
  m_p_hovered_link = nullptr;
  if (m_p_page_view != nullptr) {
    m_p_page_view->m_p_dialog = nullptr;
    if (pane != nullptr) DetachChildView(pane, m_p_page_view);
    FreeTo(&m_p_page_view, allocator);
  }
  FreeTo(&m_p_page_renderer, allocator);
  if (m_p_index_view != nullptr) {
    if (pane != nullptr) DetachChildView(pane, m_p_index_view);
    FreeTo(&m_p_index_view, allocator);
  }
  FreeTo(&m_p_index_renderer, allocator);
  if (m_p_title_sprite != nullptr) m_p_title_sprite->Release();
  FreeTo(&m_p_title_sprite, allocator);
  for (COrvexStrButton*& button : m_p_buttons) {
    if (button == nullptr) continue;
    DetachChildView(this, button);
    FreeTo(&button, allocator);
  }
  for (CImageSprite*& frame : m_p_frames) {
    if (frame != nullptr) frame->Release();
    FreeTo(&frame, allocator);
  }
  m_link_text.Free();
}

void CHelpDlg::Open() {
  if (!m_built) {
    COrvexDialog::Create();
    COrvexDialog::CreateButtons();
  }
  // A null page view marks the parts as not built, either on first opening or after DetachSprites
  // has destroyed them.
  if (m_p_content != nullptr && m_p_page_view == nullptr) CreateParts();
  COrvexDialog::Open();
  Refresh(true);
  if (COrvexDisplayManager* dm = g_p_display_manager) {
    // Keeps just this one bit, so that Close can restore it without undoing changes made to other
    // input flags while the dialog was open.
    m_saved_touch_flag = dm->m_input_flags & kInputFlagRawTouch;
    dm->m_input_flags &= ~kInputFlagRawTouch;
    dm->ApplyTouchRegistration();
  }
}

int CHelpDlg::Close() {
  const int closed = COrvexDialog::Close();
  if (COrvexDisplayManager* dm = g_p_display_manager) {
    dm->m_input_flags = (dm->m_input_flags & ~kInputFlagRawTouch) | m_saved_touch_flag;
    dm->ApplyTouchRegistration();
  }
  return closed;
}

int CHelpDlg::AttachSprites() {
  // One failure doesn't stop the rest: the remaining sprites and the base are still attached, and
  // the result is 0 if any of them failed.
  int ok = 1;
  for (CImageSprite* frame : m_p_frames) {
    if (!AttachSprite(frame)) ok = 0;
  }
  if (!AttachSprite(m_p_title_sprite)) ok = 0;
  if (COrvexDialog::AttachSprites() == 0) ok = 0;
  return ok;
}

int CHelpDlg::DetachSprites() {
  DestroyParts();
  return COrvexDialog::DetachSprites();
}

void CHelpDlg::SetVisible(bool visible) {
  for (CImageSprite* frame : m_p_frames) {
    if (frame != nullptr) frame->SetVisible(visible);
  }
  for (COrvexStrButton* button : m_p_buttons) {
    if (button != nullptr) button->SetVisible(visible);
  }
  if (m_p_title_sprite != nullptr) m_p_title_sprite->SetVisible(visible);
  if (m_p_index_view != nullptr) m_p_index_view->SetVisible(visible);
  if (m_p_page_view != nullptr) m_p_page_view->SetVisible(visible);
  COrvexDialog::SetVisible(visible);
  // Comes after the base call because Refresh does nothing unless kViewVisible is set. The index
  // rows are kept as they are.
  Refresh(false);
}

// Brings the parts into line with m_folder and m_topic. The index is rebuilt only on request,
// since that also resets its scroll position; the page is reloaded every time.
void CHelpDlg::Refresh(bool rebuild_index) {
  if (!(m_flags & kViewVisible)) return;
  if (m_p_title_sprite != nullptr) {
    const HelpTopic* topic = GetHelpTopic(m_topic);
    DrawSpriteLabelText(SpriteLabel{nullptr, kLabelLeft, 0, 0}, m_p_title_sprite,
                        topic != nullptr ? topic->m_p_title : "");
  }
  // The contents button is off only at folder 0, topic 0. Back needs an entry before the cursor
  // and forward one after it: with 3 entries and the cursor at 2, only back is on.
  const bool clickable[kHelpButtonCount] = {m_folder != 0 || m_topic != 0, m_history.m_cursor > 0,
                                            m_history.m_cursor < m_history.m_count - 1};
  for (int i = 0; i < kHelpButtonCount; ++i) {
    if (m_p_buttons[i] != nullptr) m_p_buttons[i]->SetClickable(clickable[i]);
  }
  if (rebuild_index) RebuildIndex();
  LoadPage();
}

void CHelpDlg::RebuildIndex() {
  m_index_row_count = 0;
  int32_t current = -1;
  auto add = [&](int32_t topic) {
    if (m_index_row_count >= kHelpIndexRows) return;
    HelpIndexRow& row = m_index_rows[m_index_row_count];
    row = HelpIndexRow{};
    row.index = m_index_row_count;
    row.topic = topic;
    // Stays -1 when the topic isn't among the rows, as after opening a group, where folder and
    // topic are the same. The list then scrolls to the top.
    if (topic == m_topic) current = m_index_row_count;
    ++m_index_row_count;
  };
  // Every level except the top one begins with the back row, which moves the children down by one.
  if (m_folder != 0) add(kHelpBackRowTopic);
  // Children aren't stored with their parent, so the whole table is scanned; rows come out in
  // table order, and those beyond kHelpIndexRows are dropped.
  for (int32_t t = 0; t < kHelpTopicCount; ++t) {
    if (ParentOf(t) == m_folder) add(t);
  }
  if (m_p_index_view == nullptr) return;
  ScrollSource source = m_index_source;
  source.row_count = static_cast<uint32_t>(m_index_row_count);
  m_p_index_view->ResetRows(source);
  for (int32_t i = 0; i < m_index_row_count; ++i)
    m_p_index_view->SetRowData(&m_index_rows[i], static_cast<uint32_t>(i));
  m_p_index_view->SetScrollPos(static_cast<uint32_t>(m_index_row_count),
                               IndexScrollRow(m_index_row_count, std::max(current, 0)), true);
}

void CHelpDlg::LoadPage() {
  const HelpTopic* topic = GetHelpTopic(m_topic);
  const int32_t id = topic != nullptr ? topic->m_message_id : -1;
  MessageRequest request;
  PrepareMessageRequest(&request, id);
  const char* text = id == -1 ? "" : GetMessageText(&request);
  // Our own copy: the manager's buffer is reused by the next request.
  size_t length = text != nullptr ? std::strlen(text) : 0;
  // Longer text is cut to leave room for the terminating zero. A null text has length 0 and shows
  // an empty page.
  if (length >= sizeof(m_page_text)) length = sizeof(m_page_text) - 1;
  if (length > 0) std::memcpy(m_page_text, text, length);
  m_page_text[length] = '\0';
  m_p_page_text = m_page_text;
  // Dropped before the new text is parsed, or a click could still follow a link of the previous
  // page.
  m_p_hovered_link = nullptr;
  m_link_text.m_hovered_seq = -1;
  m_link_text.m_scroll_y = 0;
  m_link_text.Parse(m_p_page_text);
  DrawPage();

  // The lines of the raw text, for the page view's scrolling.
  m_page_line_count = 0;
  const char* p = m_p_page_text;
  while (m_page_line_count < kHelpPageLines && *p != '\0') {
    HelpPageLine& line = m_page_lines[m_page_line_count];
    line = HelpPageLine{};
    line.index = m_page_line_count;
    // Points into m_page_text, so it holds only until the next LoadPage overwrites that buffer.
    line.p_start = p;
    ++m_page_line_count;
    while (*p != '\0' && *p != '\r' && *p != '\n') ++p;
    // Steps over the break only if there is one, so p never passes the terminating zero. "A\nB"
    // gives two lines, and a break at the very end adds none.
    if (*p != '\0') ++p;
  }
  if (m_p_page_view != nullptr) {
    ScrollSource source = m_page_source;
    source.row_count = static_cast<uint32_t>(m_page_line_count);
    m_p_page_view->ResetRows(source);
    m_p_page_view->SetScrollPos(static_cast<uint32_t>(m_page_line_count), 0, true);
  }
}

void CHelpDlg::DrawPage() {
  CImageSprite* page = m_p_frames[kPageFrame];
  if (page != nullptr && page->m_p_own_surface != nullptr) m_link_text.Draw(page->m_p_own_surface);
}

// Turns the page view's first row into a pixel offset: row 3 scrolls the text up by 3 *
// kLinkLineHeight. This relies on both using the same line height.
void CHelpDlg::SetPageScroll(int32_t first_line) {
  m_link_text.m_scroll_y = first_line * kLinkLineHeight;
  DrawPage();
}

void CHelpDlg::PushHistory() { m_history.Push({m_folder, m_topic}); }

void CHelpDlg::SetPlace(int32_t folder, int32_t topic) {
  m_folder = folder;
  m_topic = topic;
}

// Moves only the cursor. Pushing the place here would cut off the entries that GoForward needs. At
// the oldest entry the cursor stays and the same place is shown again.
void CHelpDlg::GoBack() {
  if (m_history.m_cursor > 0) --m_history.m_cursor;
  const HelpPlace& place = m_history.Current();
  SetPlace(place.folder, place.topic);
  Refresh(true);
}

void CHelpDlg::GoForward() {
  if (m_history.m_cursor < m_history.m_count - 1) ++m_history.m_cursor;
  const HelpPlace& place = m_history.Current();
  SetPlace(place.folder, place.topic);
  Refresh(true);
}

// Handles the dialog's own clicks and hover, then passes the event on to the base, which closes
// the dialog on cancel. Deactivation is the exception: it returns 0 at once and doesn't reach the
// base.
int CHelpDlg::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventDeactivate) return 0;
  if (event.m_type == kViewEventMouseMove && m_p_page_view != nullptr) {
    const IntPoint origin = m_p_page_view->GetAbsolutePos();
    // Hit testing works in the page view's coordinates: with its origin at (340, 100), a pointer
    // at (350, 130) is tested as (10, 30).
    const LinkSegment* hit = m_link_text.HitTest({event.m_x - origin.x, event.m_y - origin.y});
    // Redraws only when the pointer enters another link or leaves one, not on every move.
    if (hit != m_p_hovered_link) {
      m_p_hovered_link = hit;
      DrawPage();
    }
  } else if (event.m_type == kViewEventClick) {
    switch (event.m_id - m_params.content_id) {
      case kHelpIndexButtonId:
        SetPlace(0, 0);
        PushHistory();
        Refresh(true);
        break;
      case kHelpBackButtonId:
        GoBack();
        break;
      case kHelpForwardButtonId:
        GoForward();
        break;
      case kHelpIndexViewId: {
        // The click event doesn't say which row was hit, so the row under the pointer is taken. It
        // can be -1 or lie past the current rows, and the click is then ignored.
        const int32_t row = m_p_index_view != nullptr ? m_p_index_view->m_hover_row : -1;
        if (row < 0 || row >= m_index_row_count) break;
        const int32_t t = m_index_rows[row].topic;
        if (t == kHelpBackRowTopic) {
          // Goes up one level and selects that folder itself as the topic. From a folder directly
          // under topic 0, this gives 0 for both.
          const int32_t up = Browsable(ParentOf(m_folder));
          SetPlace(up, up);
          PushHistory();
          Refresh(true);
          break;
        }
        bool rebuild = false;
        const HelpPlace before{m_folder, m_topic};
        if (t != m_topic) {
          m_topic = t;
          // A group becomes the new folder, so its children replace the rows. An ordinary topic
          // leaves the index and its scroll position alone and changes just the page.
          if (IsGroup(t)) {
            m_folder = t;
            rebuild = true;
          }
        }
        SetPlace(Browsable(m_folder), Browsable(m_topic));
        // Clicking the topic already shown adds no entry, so back never has to step through
        // repeats made here.
        if (m_folder != before.folder || m_topic != before.topic) PushHistory();
        Refresh(rebuild);
        break;
      }
      case kHelpPageViewId:
        if (m_p_hovered_link != nullptr) {
          // Only the topic changes; the index stays on its folder. The target isn't passed through
          // Browsable, so a link can show a topic that the index doesn't list.
          m_topic = GetHelpLinkTarget(m_p_hovered_link->m_link_id);
          m_p_hovered_link = nullptr;
          m_link_text.m_hovered_seq = -1;
          PushHistory();
          Refresh(false);
        }
        break;
      default:
        break;
    }
  } else if (event.m_type == kViewEventRightClick) {
    PlaySoundEffect(kCancelSound);
  }
  return COrvexDialog::OnEvent(event);
}

// Sets the parameters first, because the base is created from them and CreateParts later reads the
// allocator and content_id. The help parts themselves wait until Open.
void CHelpDlg::Prepare(hvgl::IMemoryAllocator* allocator, int32_t style) {
  DialogParams params;
  params.owner_allocator = allocator;
  params.work_allocator = allocator;
  params.view_id = 0;
  params.z = 0x50000;
  params.x = 0;
  params.y = 0;
  params.width = 1024;
  params.height = 376;
  params.content_id = 4096;
  params.title_id = 40;
  params.frame_preference = 0;
  SetParams(params);
  m_frame_style = style;
  // Right click and Escape close it through the base's cancel.
  m_style = kDialogCancelButton;
  COrvexDialog::Create();
  COrvexDialog::CreateButtons();
}

// The dialog lives on the stack for the length of the modal run, and its destructor frees whatever
// parts remain, so the allocator has to outlive this call.
void OpenHelpBrowser(hvgl::IMemoryAllocator* allocator, int32_t topic, CWindow* owner, int32_t style) {
  CHelpDlg dialog(topic);
  dialog.Prepare(allocator, style);
  dialog.RunModal(owner);
  dialog.DestroyButtons();
}
