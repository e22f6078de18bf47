/*
 * Walks the user through a list of notice texts in a modal window, one text at a time. SetTexts
 * copies the list and ShowPage has the current text split into lines; DrawPage then draws the
 * visible rows from the line starts kept in m_line_starts. The scroll bar and the wheel both work
 * by changing m_first_line and drawing again, while OK and Enter move m_index on until
 * g_modalResult is set. Open has to come before SetTexts, because it creates the sprite that
 * DrawPage draws on and does not draw the page itself. DestroyParts undoes Open for both Close and
 * the destructor.
 */
#include "ui/login/announce_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/hvgl/system.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/skin/labels.h"
#include "graphics/sprites/sprite.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/view/view_event.h"
#include "platform/sj.h"
#include "platform/win_constants.h"
#include "platform/window_state.h"
#include "ui/login/login_dialogs.h"
#include "ui/login/login_parts.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/move_window.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

namespace {

constexpr int kOpBlend = 2;
// Held from Open until DestroyParts, unlike the frame groups below, which are needed only while
// their boxes are drawn.
constexpr int kHeldGroups[] = {83, 109};
constexpr int kFrameGroup = 70, kFrameFirst = 735, kFrameLast = 743;
constexpr int kTitleBarGroup = 71, kTitleBarFirst = 744, kTitleBarLast = 746;
constexpr int kTextFrameGroup = 69, kTextFrameFirst = 726, kTextFrameLast = 734;
constexpr IntRect kTitleBarRect{0, 1, kNoticeDialogW, 30};
constexpr IntRect kTitleRect{0, 6, kNoticeDialogW, 20};
constexpr IntRect kOkRect{359, 500, 110, 36};
constexpr IntRect kScrollRect{789, 48, 16, 436};
constexpr int kTitleStyle = 6;
constexpr int kOkCaptionStyle = 362;
constexpr int kLineStep = kNoticeCellH + kNoticeLineGap;
// Offsets from the scroll bar's id: OnEvent takes a click whose id is m_scroll.m_id plus one of
// these as a move of the bar.
constexpr int32_t kScrollNotifications[] = {kScrollUpArrow, kScrollDownArrow, kScrollThumbVertical, kScrollPageUp,
                                            kScrollPageDown};

// A framed image sprite at rect, drawn from parts first..last of the group.
CImageSprite* NewFramedSprite(hvgl::IMemoryAllocator* allocator, CView* owner, uint32_t z, const IntRect& rect,
                              int group, int first, int last) {
  CImageSprite* sprite = NewFrom<CImageSprite>(allocator);
  if (sprite == nullptr) return nullptr;
  // Create answers 1 on success. On anything else the sprite goes back to its allocator and the
  // caller gets null, so a part may be missing while the dialog still opens.
  if (sprite->Create(allocator, {rect.x, rect.y}, z, {rect.w, rect.h}, owner, 0) != 1) {
    FreeTo(&sprite, allocator);
    return nullptr;
  }
  LoadImageGroup(group);
  // The box starts at 0, 0 because it is drawn in the sprite's own surface; rect.x and rect.y only
  // place the sprite in the window.
  DrawFramedBox(first, last, &sprite->m_p_own_surface, {0, 0, rect.w, rect.h}, allocator, kOpBlend);
  ReleaseImageGroup(group);
  return sprite;
}

// Lines one wheel notch moves: the system's setting, a page for -1 (and
// any other negative) or 18 and above; 0 ignores the wheel.
int WheelLines() {
  const int n = g_wheel_scroll_lines;
  if (n == 0) return 0;
  if (n < 0 || n >= kNoticePageLines) return kNoticePageLines;
  return n;
}

}  // namespace

using login_parts::NewTextSprite;
using login_parts::ReleaseSprite;

CNetAnnounceDialog::CNetAnnounceDialog(hvgl::IMemoryAllocator* allocator, NoticeTick tick) : m_tick(tick) {
  if (allocator == nullptr && hvgl::g_hvgl_system != nullptr) allocator = hvgl::g_hvgl_system->allocator();
  m_p_owner_allocator = allocator;
  // Matches the initial m_lines of 1: one line that starts at byte 0.
  m_line_starts.push_back(0);
}

CNetAnnounceDialog::~CNetAnnounceDialog() {
  Close();
  // Needed as well as Close, which returns at once when the window is not open. After a real Close
  // this is a second run, and the cleared flags keep the image groups and the sprite screen from
  // being given back twice.
  DestroyParts();
}

void CNetAnnounceDialog::Open() {
  // A second Open would load the held groups and push the sprite screen again, while DestroyParts
  // gives each back once.
  if (IsOpen() || g_p_display_manager == nullptr) return;
  hvgl::IMemoryAllocator* allocator = m_p_owner_allocator;
  for (int g : kHeldGroups) LoadImageGroup(g);
  m_groups_loaded = true;
  g_p_display_manager->PushSpriteScreen();
  m_screen_pushed = true;

  const IntSize screen = PopupScreenSize();
  // Centred: on a 1024 x 768 screen the corner is at (1024 - 828) / 2 = 98 and (768 - 552) / 2 =
  // 108.
  const IntRect rect{(screen.w - kNoticeDialogW) / 2, (screen.h - kNoticeDialogH) / 2, kNoticeDialogW, kNoticeDialogH};
  Setup(allocator, kNoticeDialogId, rect, kLoginDialogZ, nullptr);
  m_p_background = NewWindowSurface(allocator, {kNoticeDialogW, kNoticeDialogH});
  if (m_p_background != nullptr) {
    LoadImageGroup(kFrameGroup);
    DrawFramedBox(kFrameFirst, kFrameLast, &m_p_background, {0, 0, kNoticeDialogW, kNoticeDialogH}, allocator,
                  kOpBlend);
    ReleaseImageGroup(kFrameGroup);
    SetSpriteSource(m_p_background, {0, 0, kNoticeDialogW, kNoticeDialogH});
  }
  m_p_title_bar =
      NewFramedSprite(allocator, this, m_z + 1, kTitleBarRect, kTitleBarGroup, kTitleBarFirst, kTitleBarLast);
  m_p_text_frame =
      NewFramedSprite(allocator, this, m_z + 1, kNoticePageRect, kTextFrameGroup, kTextFrameFirst, kTextFrameLast);
  m_p_title = NewTextSprite(allocator, this, m_z + 2, kTitleRect);
  if (m_p_title != nullptr) DrawSpriteLabel({"QUESTBAYからのお知らせ"_sj, kLabelCentre, kTitleStyle, 0}, m_p_title);
  // Shares kNoticePageRect with the text frame, so it needs the higher z to lie over it.
  m_p_page = NewTextSprite(allocator, this, m_z + 2, kNoticePageRect);

  SetupStrButton(this, m_z + 3, &m_ok, kOkRect, kNoticeDialogOkId, allocator);
  SetStrButtonImagesFromBase(kOkCaptionStyle, &m_ok);
  m_ok.SetFontSize(1);
  m_ok.SetCaption("確認"_sj, nullptr, 2);
  AttachChildView(&m_ok, this);
  m_ok.Refresh();

  SetupVScrollBar(allocator, m_z + 3, &m_scroll, true, kScrollRect, this);
  AttachChildView(&m_scroll, this);
  m_scroll.m_page = kNoticePageLines;
  // Inactive until ShowPage finds a text that does not fit on one page.
  m_scroll.SetActive(false);

  // The former modal root is kept so that Close can put it back. Dialogs opened on top of each
  // other must therefore close in the reverse order.
  m_p_prev_head = g_p_display_manager->m_p_modal_root;
  g_p_display_manager->m_p_modal_root = this;
  m_flags |= kViewCheckedOrCatchAll;
  CWindow::Open();
}

int CNetAnnounceDialog::Close() {
  if (!IsOpen()) return 0;
  CWindow::Close();
  if (g_p_display_manager != nullptr) g_p_display_manager->m_p_modal_root = m_p_prev_head;
  m_p_prev_head = nullptr;
  DestroyParts();
  // After OK on the last text m_index equals the number of texts, so closing after two texts
  // reports 2.
  NotifyLoginDialogTap("notice close", m_index);
  return 1;
}

// Children are detached before their graphics go, and the sprite screen is popped only after the
// parts are released. Each step checks a pointer or flag where repeating it would matter, so a
// partly built window can be taken down too.
void CNetAnnounceDialog::DestroyParts() {
  hvgl::IMemoryAllocator* allocator = m_p_owner_allocator;
  if (m_scroll.m_p_parent != nullptr) DetachChildView(this, &m_scroll);
  m_scroll.ReleaseGraphics();
  if (m_ok.m_p_parent != nullptr) DetachChildView(this, &m_ok);
  m_ok.ReleaseGraphics();
  ReleaseSprite(&m_p_page, allocator);
  ReleaseSprite(&m_p_title, allocator);
  ReleaseSprite(&m_p_text_frame, allocator);
  ReleaseSprite(&m_p_title_bar, allocator);
  if (m_p_background != nullptr) {
    // The window's sprite must let go of the surface before it is deleted, or it would keep a
    // dangling source.
    if (m_p_sprite != nullptr) SetSpriteSource(nullptr, {0, 0, 0, 0});
    DeleteSurface(m_p_background);
    m_p_background = nullptr;
  }
  ReleaseGraphics();
  if (m_screen_pushed && g_p_display_manager != nullptr) g_p_display_manager->PopSpriteScreen();
  m_screen_pushed = false;
  if (m_groups_loaded) {
    for (int g : kHeldGroups) ReleaseImageGroup(g);
  }
  m_groups_loaded = false;
}

// Goes on after a failure so that the remaining sprites are still attached; the answer is 0 if one
// of them or the base class failed. DetachSprites works the same way but starts with the base
// class.
int CNetAnnounceDialog::AttachSprites() {
  int ok = 1;
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(m_p_title_bar), static_cast<COrvexSprite*>(m_p_text_frame),
                          static_cast<COrvexSprite*>(m_p_title), static_cast<COrvexSprite*>(m_p_page)}) {
    if (!login_parts::AttachSprite(s)) ok = 0;
  }
  if (CWindow::AttachSprites() == 0) ok = 0;
  return ok;
}

int CNetAnnounceDialog::DetachSprites() {
  int ok = CWindow::DetachSprites();
  for (COrvexSprite* s : {static_cast<COrvexSprite*>(m_p_title_bar), static_cast<COrvexSprite*>(m_p_text_frame),
                          static_cast<COrvexSprite*>(m_p_title), static_cast<COrvexSprite*>(m_p_page)}) {
    if (!login_parts::DetachSprite(s)) ok = 0;
  }
  return ok;
}

// With an empty list the page stays blank, and the first OK or Enter ends the loop.
void CNetAnnounceDialog::SetTexts(const std::vector<std::string>& texts) {
  m_texts = texts;
  m_index = 0;
  ShowPage();
}

void CNetAnnounceDialog::ShowPage() {
  // An index outside the list is laid out as an empty text.
  const char* text = m_index >= 0 && static_cast<size_t>(m_index) < m_texts.size()
                         ? m_texts[static_cast<size_t>(m_index)].c_str()
                         : "";
  m_line_starts = LayoutNoticeText(text, m_tick);
  m_lines = static_cast<int32_t>(m_line_starts.size());
  m_first_line = 0;
  // Switched off first, so that a short text does not keep the bar of a long one before it.
  m_scroll.SetActive(false);
  if (m_lines > kNoticePageLines) {
    m_scroll.m_minimum = 0;
    // The range counts lines, not top positions: with 40 lines the maximum is 40 and the page 18,
    // while the last useful top line is 22. OnEvent and Wheel hold m_first_line to that limit.
    m_scroll.m_maximum = m_lines;
    m_scroll.m_page = kNoticePageLines;
    m_scroll.m_position = m_first_line;
    m_scroll.m_fraction = 0;
    m_scroll.SetActive(true);
    m_scroll.Refresh();
  }
  DrawPage();
  NotifyLoginDialogTap("notice page", m_index);
}

void CNetAnnounceDialog::DrawPage() {
  // Counted before the early returns, so calls that find no surface or no text count too.
  ++m_page_draws;
  if (m_p_page == nullptr || m_p_page->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = m_p_page->m_p_own_surface;
  // Cleared before the index check, which leaves a blank page rather than the former text when
  // there is nothing to show.
  surface->Clear();
  if (m_index < 0 || static_cast<size_t>(m_index) >= m_texts.size()) return;
  const std::string& text = m_texts[static_cast<size_t>(m_index)];
  CTextArea area(surface);
  area.SetFontSize(0);
  area.m_char_gap = 0;
  area.m_line_gap = kNoticeLineGap;
  // The line breaks were already settled by LayoutNoticeText; wrapping here could break a line a
  // second time and run it out of its row.
  area.m_wrap = 0;
  std::string line;
  const int32_t last = std::min(m_lines, m_first_line + kNoticePageLines);
  for (int32_t l = std::max(m_first_line, 0); l < last; ++l) {
    const size_t from = static_cast<size_t>(m_line_starts[static_cast<size_t>(l)]);
    // A line ends where the next one starts, and the last one at the end of the text.
    size_t to = l + 1 < m_lines ? static_cast<size_t>(m_line_starts[static_cast<size_t>(l) + 1]) : text.size();
    // The newline belongs to the line it ends and is not drawn: with starts 0 and 4 in "abc\nd"
    // the first line is bytes 0 to 2. Testing a single byte is enough in Shift-JIS, as a trail
    // byte is never below 0x40.
    if (to > from && text[to - 1] == '\n') --to;
    line.assign(text, from, to - from);
    const int row = l - m_first_line;
    // Wide enough for a line the kinsoku rules let run past the box.
    area.SetClipRect({kNoticeBoxX, kNoticeBoxY + row * kLineStep, kNoticePageRect.w - kNoticeBoxX, kNoticeCellH});
    area.DrawStringAt(0, 0, 0, line.c_str());
  }
}

void CNetAnnounceDialog::NextText() {
  ++m_index;
  if (static_cast<size_t>(m_index) < m_texts.size()) {
    ShowPage();
  } else {
    // m_index is now past the end, which ShowPage and DrawPage both allow for.
    g_modalResult = 1;
  }
}

// Negative notches move down the text, positive ones up. With 40 lines and 3 lines a notch, -2
// notches take the top line from 0 to 6, and from 20 to 22, where the last page begins.
void CNetAnnounceDialog::Wheel(int32_t notches) {
  const int n = WheelLines();
  if (n == 0 || notches == 0) return;
  // Worked out in 64 bits, so neither the absolute value nor the product can overflow.
  const int64_t move = int64_t{std::abs(int64_t{notches})} * n;
  const int32_t bottom = std::max(m_lines - kNoticePageLines, 0);
  int64_t first = m_first_line;
  first = notches < 0 ? std::min<int64_t>(first + move, bottom) : std::max<int64_t>(first - move, 0);
  if (first == m_first_line) return;
  m_first_line = static_cast<int32_t>(first);
  m_scroll.m_position = m_first_line;
  m_scroll.m_fraction = 0;
  m_scroll.Refresh();
  DrawPage();
}

int CNetAnnounceDialog::OnEvent(const ViewEvent& e) {
  switch (e.m_type) {
    case kViewEventClick:
      if (e.m_id == kNoticeDialogOkId) {
        NextText();
        break;
      }
      for (int32_t n : kScrollNotifications) {
        if (e.m_id != m_scroll.m_id + n) continue;
        // The bar has already moved its own position by now; the page only follows, and is not
        // drawn again when nothing changed.
        if (m_scroll.m_position != m_first_line) {
          m_first_line = std::clamp(m_scroll.m_position, 0, std::max(m_lines - kNoticePageLines, 0));
          DrawPage();
        }
        break;
      }
      break;
    case kViewEventKeyDown:
      if (e.m_id == platform::VK_RETURN) NextText();
      break;
    case kViewEventWheel:
      // The bar may have moved itself when the wheel turned over it: the
      // page's own rule decides.
      m_scroll.m_p_applied_event = nullptr;
      // An inactive bar means the whole text is visible, so the wheel has nothing to do.
      if (m_scroll.IsActive()) {
        // Drops a move the bar made itself. Wheel counts from m_first_line and returns early at
        // either end without writing the position, which would leave bar and page apart.
        m_scroll.m_position = m_first_line;
        Wheel(e.m_value);
      }
      break;
    default:
      break;
  }
  return 0;
}
