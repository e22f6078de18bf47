/*
 * Assembles a list window around a list source and turns its column pages. Open computes the
 * layout, then makes the painter, the page tabs, the picture strip and the extra panels before the
 * base Setup runs. A tab click or a swipe goes through StartPageSlide, which only notes the next
 * page; the source's page changes when the slide ends or SelectColumnPage is called.
 * ReleaseGraphics also cleans up after an Open that stopped halfway. The card list adds a panel
 * that compares the cost of the checked cards with a limit.
 */
#include "ui/lists/list_base.h"

#include <algorithm>
#include <cstdio>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "foundation/err_log.h"
#include "foundation/text_format.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/router.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/list_header.h"
#include "ui/lists/list_parts.h"
#include "ui/lists/picture_strips.h"
#include "ui/lists/selection_flow.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/owned_objects.h"

// Set when a swipe has turned a page and cleared by the pan's last step, so one gesture turns one
// page at most. All lists share it.
int32_t g_list_swipe_latch = 0;

namespace {

constexpr int kTabGroup = 83;
constexpr int32_t kTabBasePart = 879;
constexpr int32_t kTabW = 104;
constexpr int32_t kTabH = 48;
// The pan steps' flags in the event's id (the gesture flags of the touch
// layer): 0x2 an inertia step after the lift, 0x4 the gesture's last step.
constexpr int32_t kPanInertia = 0x2;
constexpr int32_t kPanEnd = 0x4;
constexpr int32_t kSwipeMin = 10;
constexpr int32_t kOverLimitStyle = 1;
constexpr int kSwipeSound = 2;

void Log(const char* text) { g_err_log.Write(text); }

}  // namespace

ListBaseLayout ComputeListBaseLayout(int32_t w, int32_t h, int32_t list_type, int32_t row_step, bool record_list) {
  const int32_t s = row_step == 0 ? 1 : row_step;
  // The rows grow by whole steps between screen heights 576 and 720: at 720 a step of 32 turns 144
  // into 128, so rows_h is 450. Higher screens add no more.
  int32_t extra = h < 576 ? 0 : ((std::min(h, 720) - 576) / s) * s;
  // A record list also needs a multiple of 32: a step of 30 gives 120 at height 720, cut to 96
  // here.
  if (record_list) extra = extra / 32 * 32;
  ListBaseLayout l{};
  l.rows_h = extra + 322;
  const int32_t top = h >= 720 ? std::max(0, (h - 720) / 2 - 96) : 0;
  const int32_t bottom = std::min(h, (h < 720 ? h - 79 : (h - 720) / 2 + 631) + 172);
  // The middle formula reaches 307 at a height of 586, so the centre does not jump where the
  // ranges meet; from 720 on it moves with half the surplus.
  const int32_t centre = h <= 586 ? 307 : h < 720 ? 374 - (720 - h) / 2 : (h - 720) / 2 + 374;
  l.frame = {0, (h - (bottom - top)) / 2, w, bottom - top};
  const IntSize panel = ListPicturePanelSize(list_type);
  // Type 8 has no picture panel and keeps a margin of 42 instead.
  const int32_t m = list_type != 8 ? panel.w : 42;
  // The y is relative to the frame, hence the minus top. At 1024 x 576, type 8 and no record list
  // it is 307 - 0 - 225 + 78 = 160.
  l.rows = {(w - 1024) / 2 + m, centre - top - (l.rows_h + 128) / 2 + (record_list ? 110 : 78), 1024 - m, l.rows_h};
  if (list_type != 8) {
    l.strip = {l.rows.x - panel.w, l.rows.y + l.rows.h / 2 - panel.h / 2, panel.w, panel.h};
  }
  return l;
}

CListBase::CListBase(ListSource* source) : m_source(source) {}

CListBase::~CListBase() { CListBase::ReleaseGraphics(); }

CListBaseDL* CListBase::NewPainter() {
  CListBaseDL* painter = NewFrom<CListBaseDL>(m_allocator);
  if (painter != nullptr) painter->m_source = m_source;
  return painter;
}

bool CListBase::Open(int32_t list_type, hvgl::IMemoryAllocator* allocator, int32_t min, int32_t max, int32_t box_kind,
                     uint32_t z, int32_t row_step) {
  m_allocator = list_parts::OrSystem(allocator);
  m_list_type = list_type;
  m_open_z = z;
  // Without a display manager the layout falls back to 1024 x 576.
  const int32_t w = g_p_display_manager != nullptr ? g_p_display_manager->m_screen_w : 1024;
  const int32_t h = g_p_display_manager != nullptr ? g_p_display_manager->m_screen_h : 576;
  // Lists without column pages are laid out as type 8, whatever their own type.
  m_layout = ComputeListBaseLayout(w, h, HasColumnPages() ? list_type : 8, row_step, IsRecordList());
  const IntRect& rows = m_layout.rows;

  m_painter = NewPainter();
  m_p_drawer = m_painter;
  ListBoxSetup setup;
  setup.Init(static_cast<int32_t>(m_source->m_count), min, max);
  setup.row_pitch = row_step == 0 ? 1 : row_step;
  setup.focus_row = -1;

  // Creating the tabs can move m_source->m_page to the remembered page, so the tab is selected
  // only afterwards.
  CreateColumnPageTabs(z + 11, {rows.x, rows.y - 76});
  SelectColumnPageTab(m_source->m_page);
  // The group holds the open page's tab as its choice, as a click or a
  // swipe leaves it; otherwise the tab's next refresh draws it released.
  if (m_tab_group != nullptr && m_source->m_page >= 0 && m_source->m_page < m_tab_count &&
      m_tabs[m_source->m_page] != nullptr) {
    m_tab_group->Select(m_tabs[m_source->m_page], 0);
  }

  if (m_list_type != 8) {
    // A multiple-choice list may check every entry, any other just one.
    const int32_t max_checked = m_source->m_multi != 0 ? static_cast<int32_t>(m_source->m_count) : 1;
    const PictureStripResult strip =
        CreateListPictureStrip(m_list_type, m_layout.strip, z + 10, m_source->m_entries,
                               static_cast<int32_t>(m_source->m_count), max_checked, this, m_allocator);
    // Only kFailed stops the opening; a null strip with another status means going on without
    // pictures. Painter and tabs exist by now, so they are released before returning.
    if (strip.status == PictureStripStatus::kFailed) {
      char text[64];
      std::snprintf(text, sizeof(text), "list picture strip %d not created\n", static_cast<int>(m_list_type));
      Log(text);
      ReleaseGraphics();
      return false;
    }
    m_p_strip = strip.strip;
    if (m_p_strip != nullptr) {
      AttachChildView(m_p_strip, this);
      LinkPictureStrip(m_p_strip, this);
    }
  }
  // Panels are placed from m_layout and m_open_z, which are set by now.
  CreatePanels();
  Setup(m_allocator, m_layout.frame, rows, z, 2, box_kind, setup);
  SetPageArrows();
  LayoutPictureStrip(m_p_strip);
  return true;
}

// Each arrow value tells how many pages lie that way: 0 none, 1 one, 2 more. With four tabs, page
// 1 gives 1 and 2, page 3 gives 2 and 0.
void CListBase::SetPageArrows() {
  const int32_t page = m_source->m_page;
  const int32_t last = std::max(m_tab_count - 1, 0);
  const int32_t previous = page <= 0 ? 0 : page == 1 ? 1 : 2;
  const int32_t next = page >= last ? 0 : page == last - 1 ? 1 : 2;
  SetColumnPageArrows(previous, next);
}

void CListBase::CreateColumnPageTabs(uint32_t z, IntPoint position) {
  m_tab_count = m_source->PageCount();
  if (m_tab_count > kListMaxTabs) {
    char text[64];
    std::snprintf(text, sizeof(text), "list pages cut to %d (%d)\n", kListMaxTabs, static_cast<int>(m_tab_count));
    Log(text);
    m_tab_count = kListMaxTabs;
  }
  if (m_tab_count <= 0) return;
  LoadImageGroup(kTabGroup);
  m_tab_group = NewFrom<CGroupButton>(m_allocator);
  if (m_tab_group != nullptr) {
    m_tab_group->Setup(m_tab_count, m_allocator, z, {position.x, position.y, m_tab_count * kListTabStep, kTabH}, this);
    AttachChildView(m_tab_group, this);
    static constexpr int32_t kStyles[kButtonStateCount] = {37, 37, 38, 38, 37, 37};
    for (int32_t i = 0; i < m_tab_count; ++i) {
      COrvexStrButton* tab = NewFrom<COrvexStrButton>(m_allocator);
      // A tab that could not be made leaves a null entry but keeps its number, so later ids still
      // match their pages; users of m_tabs have to check for null.
      if (tab == nullptr) continue;
      // The page number is carried in the id, and OnEvent gets it back by subtracting
      // kListTabBaseId.
      SetupStrButton(m_tab_group, z, tab, {kListTabStep * i, 0, kTabW, kTabH}, kListTabBaseId + i, m_allocator);
      SetStrButtonImagesFromBase(kTabBasePart, tab);
      tab->SetFontSize(1);
      tab->SetTextColors(kStyles);
      const IntRect caption{3, -3, kTabW, kTabH};
      tab->SetCaption(m_source->m_sets[i].m_title, &caption, 2);
      m_tab_group->AddMember(tab);
      m_tabs[i] = tab;
    }
  }
  ReleaseImageGroup(kTabGroup);
  const int32_t remembered = g_selection_context.m_remembered_page;
  // A remembered page past this list's tabs is ignored and the source keeps its own.
  if (IsSelectionPageRestore() && remembered >= 0 && remembered < m_tab_count) m_source->m_page = remembered;
}

void CListBase::SelectColumnPageTab(int32_t page) {
  for (int32_t i = 0; i < m_tab_count; ++i) {
    COrvexStrButton* tab = m_tabs[i];
    if (tab == nullptr) continue;
    // Look and flag are set together for each tab, so a page outside the range leaves all tabs
    // released.
    tab->ShowPressed(i == page);
    if (i == page) {
      tab->m_flags |= kViewOpenOrPressed;
    } else {
      tab->m_flags &= ~kViewOpenOrPressed;
    }
  }
}

// Tabs go before the group because each one still has to be removed from it. The count of 0 at the
// end makes OnEvent ignore tab ids and swipes.
void CListBase::DestroyColumnPageTabs() {
  for (COrvexStrButton*& tab : m_tabs) {
    if (tab == nullptr) continue;
    if (m_tab_group != nullptr) m_tab_group->RemoveMember(tab);
    tab->ReleaseGraphics();
    DetachChildView(tab->m_p_parent, tab);
    FreeTo(&tab, m_allocator);
  }
  if (m_tab_group != nullptr) {
    m_tab_group->ReleaseGraphics();
    DetachChildView(this, m_tab_group);
    FreeTo(&m_tab_group, m_allocator);
  }
  m_tab_count = 0;
}

bool CListBase::StartPageSlide(int32_t page) {
  // Covers swipes past either end as well as a click on the open page.
  if (page < 0 || page >= m_tab_count || page == m_source->m_page) return false;
  if (m_p_callback == nullptr) return false;
  // A slide already heading for this page is not restarted, but one heading elsewhere is
  // redirected.
  if (m_p_callback->m_mode != 0 && m_p_callback->m_target_page == page) return false;
  m_p_callback->m_from_page = m_source->m_page;
  m_p_callback->m_target_page = page;
  m_source->m_next_page = page;
  // 1 slides to a later page, 2 to an earlier one.
  m_p_callback->Start(page > m_source->m_page ? 1 : 2);
  return true;
}

int CListBase::OnEvent(const ViewEvent& event) {
  // Swallowed here, so CListBox does not see a deactivation.
  if (event.m_type == kViewEventDeactivate) return 0;
  if (event.m_type == kViewEventClick && event.m_id >= kListTabBaseId - 1 && event.m_id < kListTabBaseId + 16) {
    // Only the tabs that exist: 4099 and the ids past them do nothing.
    const int32_t p = event.m_id - kListTabBaseId;
    if (p >= 0 && p < m_tab_count) StartPageSlide(p);
    return 0;
  }
  if (event.m_type == kViewEventPan && m_tab_count >= 2) {
    IntPoint delta{event.m_x, event.m_y};
    // Only inertia steps count, so the page turns after the finger lifts, and only for a step of
    // more than 10 on one axis.
    if (g_list_swipe_latch == 0 && (event.m_id & kPanInertia) != 0 &&
        (std::abs(delta.x) > kSwipeMin || std::abs(delta.y) > kSwipeMin)) {
      SnapToDominantAxis(&delta);
      const int32_t page = m_source->m_page;
      // Moving right goes back a page: from page 2 a delta.x of 40 gives 1. A delta.x of 0 keeps
      // the page and starts nothing.
      const int32_t target = delta.x > 0 ? page - 1 : delta.x < 0 ? page + 1 : page;
      if (target != page && target >= 0 && target < m_tab_count && StartPageSlide(target)) {
        g_list_swipe_latch = 1;
        // The tab changes at once, while m_source->m_page waits for the slide to end.
        SelectColumnPageTab(target);
        if (m_tab_group != nullptr && m_tabs[target] != nullptr) m_tab_group->Select(m_tabs[target], 0);
        PlaySoundEffect(kSwipeSound);
      }
    }
    // Tested after the swipe, so a step that both turns the page and ends the gesture leaves the
    // latch open for the next one.
    if ((event.m_id & kPanEnd) != 0) g_list_swipe_latch = 0;
  }
  // Pan steps reach the list box too, even those that turned a page.
  return CListBox::OnEvent(event);
}

void CListBase::OnColumnPageSlideEnd() { m_source->m_page = m_source->m_next_page; }

void CListBase::SelectColumnPage(int32_t page) {
  // Stored first because SetPageArrows reads it below.
  m_source->m_page = page;
  CListCtrlWin::SelectColumnPage(page);
  SelectColumnPageTab(page);
  SetPageArrows();
}

int32_t CListBase::IsRowSelectable(int32_t row) {
  if (row >= m_row_count) return 0;
  // Without a source there are no entries to ask, so every row below the count is selectable.
  if (m_source == nullptr) return 1;
  const ListEntry* e = m_painter != nullptr ? m_painter->GetEntry(row) : nullptr;
  return e != nullptr && e->enabled != 0 ? 1 : 0;
}

void CListBase::ReleaseGraphics() {
  CListBox::ReleaseGraphics();
  DestroyPanels();
  DestroyColumnPageTabs();
  if (m_painter != nullptr) {
    // The drawer is a second pointer to the same painter and would dangle after the free; a
    // different drawer is left alone.
    if (m_p_drawer == m_painter) m_p_drawer = nullptr;
    FreeTo(&m_painter, m_allocator);
  }
  if (m_p_strip != nullptr) {
    DetachChildView(this, m_p_strip);
    DestroyPictureStrip(m_p_strip, m_allocator);
    m_p_strip = nullptr;
  }
}

// ---- the player's cards ----

CListBaseDL* CNetUserCardListBase::NewPainter() {
  CListBaseDL* painter = NewFrom<CListNetUserCardDL>(m_allocator);
  if (painter != nullptr) painter->m_source = m_source;
  return painter;
}

// With a cost mode other than 0 the preset cost replaces the sum and the check marks do not
// matter.
int32_t CNetUserCardListBase::UsedCost() const {
  if (GetSelectionCostMode() != 0) return GetSelectionPresetCost();
  int32_t used = 0;
  for (uint32_t i = 0; i < m_source->m_count; ++i) {
    const ListEntry& e = m_source->m_entries[i];
    // The cast is unchecked, so the items of this list's source have to be CNetUserCard objects.
    if (e.checked != 0) used += GetUserCardCost(static_cast<const CNetUserCard*>(e.item));
  }
  return used;
}

void CNetUserCardListBase::UpdateCost() {
  if (m_cost_panel == nullptr) return;
  const int32_t used = UsedCost();
  const int32_t limit = GetSelectionCostLimit();
  // Reaching the limit exactly is still within it: 30/30 gives 0, 31/30 gives 1.
  m_over_limit = used > limit ? 1 : 0;
  // Over the limit the value is drawn in the red of text style 1.
  m_cost_panel->m_text_styles[CParamView2::kValueCell] = m_over_limit != 0 ? kOverLimitStyle : m_cost_style;
  // Two ints of up to 11 characters, the slash and the terminator need 24 bytes.
  char text[32];
  FormatTextN(static_cast<int>(sizeof(text)), text, "%d/%d", used, limit);
  m_cost_panel->SetValueText(text);
}

void CNetUserCardListBase::CreatePanels() {
  if (GetSelectionCostMode() == -1) return;
  m_cost_panel = NewFrom<CParamView2>(m_allocator);
  if (m_cost_panel == nullptr) return;
  const IntRect& rows = m_layout.rows;
  const ParamViewLayout layout{10, 80, 0, 110, 50, 1, 0};
  // Ends flush with the rows' right edge, its top level with the page tabs.
  m_cost_panel->Create({rows.x + rows.w - 180, rows.y - 76, 180, 36}, m_allocator, m_id + 1, m_open_z + 4096, layout,
                       this);
  AttachChildView(m_cost_panel, this);
  m_cost_panel->SetTitle("総コスト"_sj);
  // The panel's normal style has to be kept before UpdateCost may replace it with the over-limit
  // one.
  m_cost_style = m_cost_panel->m_text_styles[CParamView2::kValueCell];
  UpdateCost();
}

void CNetUserCardListBase::DestroyPanels() {
  if (m_cost_panel == nullptr) return;
  m_cost_panel->ReleaseGraphics();
  DetachChildView(this, m_cost_panel);
  FreeTo(&m_cost_panel, m_allocator);
}

void CNetUserCardListBase::ResetFocusRow() {
  CListBase::ResetFocusRow();
  // Other modes show a preset cost or no panel, so a changed selection leaves nothing to recount.
  if (GetSelectionCostMode() == 0) UpdateCost();
}
