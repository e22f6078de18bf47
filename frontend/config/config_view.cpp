/*
 * Builds and runs a settings editor of four tabbed pages. The controls of all pages are created
 * together, filled from g_config_edit_manager, and paging only changes which are shown;
 * CollectValues later writes them back to that buffer. A tab click or a swipe ends in SetPage,
 * which arms a slide that Tick then plays and finishes by showing the new page. Pointer events end
 * in Explain, which finds a message by control id or by position. The choice rows are driven by
 * one table, whose order the group array and several index constants depend on.
 */
#include "frontend/config/config_view.h"

#include <algorithm>
#include <cstdio>

#include "data/messages/message_request.h"
#include "foundation/registry.h"
#include "frontend/config/config_edit.h"
#include "frontend/config/config_slider.h"
#include "frontend/startup/startup_dialog.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/display/router.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/group_button.h"
#include "ui/widgets/owned_objects.h"
#include "ui/widgets/view_parts.h"

// Set once a swipe has turned a page, so the rest of the same gesture cannot turn another. Being
// global, it outlives the view.
int g_config_swipe_latch = 0;

namespace {

constexpr int kOpBlend = 2;
constexpr int kRowStep = 48;
constexpr int kRowTop = 55;
constexpr int kFrameY = 34;
// Two page widths of 1024 side by side; Tick shows a 1024-wide part of it at a time.
constexpr IntSize kSlideSize{2048, 412};
constexpr int kTabImages = 1282;
constexpr int kFirstChoiceImages = 374;
constexpr int kMiddleChoiceImages = 386;
constexpr int kLastChoiceImages = 398;
constexpr int kChangeImages = 362;
constexpr int kTabSound = 2;
constexpr int kTabFontSize = 1;
constexpr int32_t kTabStyles[kButtonStateCount] = {37, 37, 38, 38, 37, 37};
constexpr int kPanelGroup = 44;
constexpr int kTabGroup = 69;
constexpr int kRowGroup = 80;
constexpr int kExplainFirst = 726;
constexpr int kExplainLast = 734;
constexpr int kFrameFirst = 596;
constexpr int kFrameLast = 604;
constexpr int kRowBackFirst = 783;
constexpr int kRowBackLast = 791;
constexpr ParamViewLayout kLabelLayout{10, 140, 2, 0, 0, 2, 2};
constexpr ParamViewLayout kModeLayout{0, 0, 0, 10, 360, 2, 8};
constexpr ParamViewLayout kSliderValueLayout{0, 0, 0, 10, 60, 2, 8};

// The id range of each page's controls and its first row's first id.
constexpr int32_t kPageFirstId[kConfigPageCount] = {4352, 4480, 4608, 4864};
// Ends are exclusive, so 4479 is the last id of page 0 and 4480 the first of page 1. These ids are
// offsets from the view's own id.
constexpr int32_t kPageEndId[kConfigPageCount] = {4480, 4608, 4864, 5888};
constexpr int kPageRows[kConfigPageCount] = {5, 5, 5, 6};
// Running sums of kPageRows: label 17 is page 3, row 2. Changing a row count shifts the later
// entries here and the order needed in kLabelCaptions.
constexpr int kPageFirstLabel[kConfigPageCount] = {0, 5, 10, 15};

const char* const kTabCaptions[kConfigPageCount] = {"ゲーム設定１"_sj, "ゲーム設定２"_sj, "戦闘環境設定"_sj,
                                                    "システム設定"_sj};

const char* const kLabelCaptions[kConfigLabelCount] = {
    "難易度"_sj,     "寿命"_sj,           "女性"_sj,         "登場都市"_sj,   "歴史イベント"_sj,   "戦略解説"_sj,
    "討死"_sj,       "金収入"_sj,         "兵糧収入"_sj,     "募兵量"_sj,     "他国の戦闘"_sj,     "操作タイプ"_sj,
    "戦闘速度"_sj,   "スクロール速度"_sj, "選択中の停止"_sj, "画面モード"_sj, "メッセージ速度"_sj, "ムービー"_sj,
    "ＢＧＭ音量"_sj, "効果音音量"_sj,     "ボイス音量"_sj};

const char* const kIncomeChoices[] = {"標準"_sj, "自勢力のみ多め"_sj, "他勢力のみ多め"_sj, "多め"_sj};

// One row of choice buttons: its page, row, choices, first id, message and
// the edit-buffer field it edits.
struct ChoiceRow {
  int page;
  int row;
  int count;
  int32_t first_id;
  int32_t message;
  // A member pointer, so CreateGroups can read and CollectValues can write any row's value without
  // a case for each setting.
  int32_t CConfigEditManager::*field;
  const char* choices[4];
};

// The position in this table is also the index into m_groups and m_row_backs. Explain expects the
// two page 3 rows at 15 and 16, and kLifespanRow and kHistoricalRow are positions here too, so a
// row cannot be inserted or moved without adjusting those. Ids within a row are consecutive, and
// the order of the choices is the stored value: "上級" is id 4354 and value 2.
const ChoiceRow kChoiceRows[kConfigGroupCount] = {
    {0, 0, 3, 4352, 5149, &CConfigEditManager::m_difficulty, {"初級"_sj, "中級"_sj, "上級"_sj}},
    {0, 1, 3, 4355, 5154, &CConfigEditManager::m_lifespan, {"史実"_sj, "長寿"_sj, "なし"_sj}},
    {0, 2, 2, 4358, 5151, &CConfigEditManager::m_female_officers, {"武将として登場"_sj, "イベントのみ"_sj}},
    {0, 3, 2, 4360, 5155, &CConfigEditManager::m_city_appearance, {"史実"_sj, "仮想"_sj}},
    {0, 4, 2, 4362, 5152, &CConfigEditManager::m_historical_events, {"あり"_sj, "なし"_sj}},
    {1, 0, 2, 4480, 5156, &CConfigEditManager::m_strategy_hints, {"あり"_sj, "なし"_sj}},
    {1, 1, 3, 4482, 5150, &CConfigEditManager::m_death_in_battle, {"なし"_sj, "標準"_sj, "多い"_sj}},
    {1,
     2,
     4,
     4485,
     5157,
     &CConfigEditManager::m_gold_income,
     {kIncomeChoices[0], kIncomeChoices[1], kIncomeChoices[2], kIncomeChoices[3]}},
    {1,
     3,
     4,
     4489,
     5158,
     &CConfigEditManager::m_food_income,
     {kIncomeChoices[0], kIncomeChoices[1], kIncomeChoices[2], kIncomeChoices[3]}},
    {1,
     4,
     4,
     4493,
     5159,
     &CConfigEditManager::m_recruit_amount,
     {kIncomeChoices[0], kIncomeChoices[1], kIncomeChoices[2], kIncomeChoices[3]}},
    {2,
     0,
     3,
     4608,
     5153,
     &CConfigEditManager::m_other_battles,
     {"観戦するか選択"_sj, "委任軍団のみ選択"_sj, "結果のみ表示"_sj}},
    {2, 1, 2, 4611, 5160, &CConfigEditManager::m_operation_type, {"マウス準拠"_sj, "タッチ準拠"_sj}},
    {2, 2, 3, 4613, 5161, &CConfigEditManager::m_battle_speed, {"普通"_sj, "速い"_sj, "最速"_sj}},
    {2, 3, 3, 4616, 5162, &CConfigEditManager::m_scroll_speed, {"遅い"_sj, "普通"_sj, "速い"_sj}},
    {2, 4, 2, 4619, 5163, &CConfigEditManager::m_pause_on_select, {"しない"_sj, "する"_sj}},
    {3, 1, 4, 4865, 5166, &CConfigEditManager::m_message_speed, {"停止"_sj, "遅い"_sj, "普通"_sj, "速い"_sj}},
    {3, 2, 2, 4869, 5167, &CConfigEditManager::m_movies_on, {"ＯＦＦ"_sj, "ＯＮ"_sj}},
};

// Page 3's own ids and their messages.
struct IdMessage {
  int32_t first;
  // Inclusive, unlike the page ends above: 5632 to 5647 are the 16 ids of the first slider.
  int32_t last;
  int32_t message;
};
constexpr IdMessage kSystemMessages[] = {{4864, 4864, 5165}, {4865, 4868, 5166}, {4869, 4870, 5167},
                                         {5632, 5647, 5168}, {5648, 5663, 5169}, {5664, 5679, 5170}};
constexpr int32_t kSliderMessages[kConfigSliderCount] = {5168, 5169, 5170};
constexpr int32_t kChangeMessage = 5165;
// With these two choices disabled, "なし" at index 2 is what remains, the value Begin forces into
// the buffer.
constexpr int kLifespanLockedChoices[] = {0, 1};  // "史実", "長寿"
constexpr int kHistoricalLockedChoice = 0;        // "あり"
constexpr int kLifespanRow = 1;
constexpr int kHistoricalRow = 4;

constexpr IntRect LabelRect(int row) { return {20, kRowTop + kRowStep * row, 160, 36}; }
// Each choice is 200 wide with a margin of 5 at both ends, so three choices make a box 610 wide
// and the buttons start at 5, 205 and 405.
constexpr IntRect GroupRect(int row, int count) { return {195, kRowTop + kRowStep * row, 10 + 200 * count, 36}; }
// 199 is 55 + 3 * 48, which puts the three sliders on rows 3 to 5, beside their labels.
constexpr IntRect SliderRect(int i) { return {200, 199 + kRowStep * i, 680, 36}; }
constexpr IntRect SliderValueRect(int i) { return {886, 199 + kRowStep * i, 80, 36}; }
constexpr IntRect kChangeRect{195, kRowTop, 210, 36};
constexpr IntRect kModeValueRect{416, kRowTop, 380, 36};

// The right and bottom edges are outside, so two rectangles that touch never both claim a point.
bool Contains(const IntRect& r, const IntPoint& p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

// Visibility and the enabled flag are switched together because other code reads the flag:
// TabUsable for tabs and Explain for groups.
void ShowView(CView* view, bool show) {
  if (view == nullptr) return;
  view->SetVisible(show);
  view->SetEnabled(show);
}

void ShowSprite(COrvexSprite* sprite, bool show) {
  if (sprite != nullptr) sprite->SetVisible(show);
}

// A null pointer is skipped, so a view whose creation failed part way can be released by the same
// code. Graphics go before the memory that holds them.
template <typename T>
void FreeView(T** view, hvgl::IMemoryAllocator* allocator) {
  if (*view == nullptr) return;
  (*view)->ReleaseGraphics();
  FreeTo(view, allocator);
}

// The surface is cleared first, so drawing an empty text is how Explain erases an old message.
void DrawTextInto(COrvexSurface* surface, const char* text) {
  if (surface == nullptr) return;
  surface->Clear();
  CTextArea area(surface);
  area.SetStyle(0);
  area.DrawString(text);
}

}  // namespace

// Answers the message for an id offset, 0 when the id lies in a page's range but belongs to no
// row, or -1 outside all the ranges, when *page is left untouched. For example 4486 falls in page
// 1 and in the gold income row, ids 4485 to 4488, and gives 5157.
int ConfigExplanationOfId(int32_t id, int* page) {
  for (int p = 0; p < kConfigSystemPage; ++p) {
    if (id < kPageFirstId[p] || id >= kPageEndId[p]) continue;
    *page = p;
    for (const ChoiceRow& row : kChoiceRows) {
      if (row.page == p && id >= row.first_id && id < row.first_id + row.count) return row.message;
    }
    return 0;
  }
  // The system page has its own table because its change button and sliders are not in
  // kChoiceRows.
  if (id >= kPageFirstId[kConfigSystemPage] && id < kPageEndId[kConfigSystemPage]) {
    *page = kConfigSystemPage;
    for (const IdMessage& m : kSystemMessages) {
      if (id >= m.first && id <= m.last) return m.message;
    }
    return 0;
  }
  return -1;
}

CStartupConfigurationView::~CStartupConfigurationView() = default;

// Guards both ways of changing page. A tab counts only when its button exists and is enabled; in
// versus mode the pages before the battle page are refused whatever their flags say.
bool CStartupConfigurationView::TabUsable(int page) const {
  if (page < 0 || page >= kConfigPageCount || m_tabs[page] == nullptr) return false;
  if (m_page_mode == kConfigPageModeVersus && page < kConfigBattlePage) return false;
  return (m_tabs[page]->m_flags & kViewEnabled) != 0;
}

CGroupButton* CStartupConfigurationView::RowGroup(int page, int row) const {
  for (int g = 0; g < kConfigGroupCount; ++g) {
    if (kChoiceRows[g].page == page && kChoiceRows[g].row == row) return m_groups[g];
  }
  return nullptr;
}

// In versus mode the battle page keeps rows 1 and 3, the operation type and the scroll speed. The
// hidden rows still have controls and keep their values.
bool CStartupConfigurationView::HiddenByPageMode(int page, int row) const {
  return m_page_mode == kConfigPageModeVersus && page == kConfigBattlePage && (row == 0 || row == 2 || row == 4);
}

// m_page_mode and m_initial_page must be set before this call, because the tabs and the first page
// are chosen from them here. The edit buffer must be filled too, since the controls copy its
// values as they are built. The view is placed first because the Create helpers read its
// allocator, id and depth.
void CStartupConfigurationView::Create(hvgl::IMemoryAllocator* allocator, int32_t id_base, uint32_t z,
                                       const IntRect& rect, CView* parent) {
  PlaceStartupView(this, allocator, id_base, z, rect, parent);
  m_p_frame = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
  // The frame is wider than a page: 80 on each side of 1024 gives 1184, hence the start at -80.
  if (m_p_frame != nullptr && m_p_frame->Create(allocator, {-80, kFrameY}, z, {1184, 412}, this, 0) == 1) {
    LoadImageGroup(kPanelGroup);
    DrawFramedBox(kFrameFirst, kFrameLast, &m_p_frame->m_p_own_surface, {0, 0, 1184, 412}, allocator, kOpBlend);
    ReleaseImageGroup(kPanelGroup);
  }
  CreateLabels();
  CreateExplanationBoxes();
  CreateGroups();
  CreateTabs();
  CreateSliders();
  m_p_slide = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
  if (m_p_slide != nullptr && m_p_slide->Create(allocator, {0, kFrameY}, z + 2, kSlideSize, this, 1) == 1) {
    ::SetSpriteSource(m_p_slide, {0, 0, rect.w, kSlideSize.h});
    m_p_slide->SetVisible(false);
  }
  // Zero stands for no request, so page 0 cannot be asked for as the first page; the battle page
  // opens instead.
  m_page = m_initial_page != 0 ? m_initial_page : kConfigBattlePage;
  m_previous_page = m_page;
  if (m_p_tab_group != nullptr && m_tabs[m_page] != nullptr) {
    // The button's pressed flag and the group's current member are separate state and have to be
    // set together, as CreateGroups and OnSwipe also do.
    m_tabs[m_page]->m_flags |= kViewOpenOrPressed;
    m_p_tab_group->Select(m_tabs[m_page], 0);
  }
  // -1 matches no slider, so the numbers are filled in without setting the music volume.
  UpdateVolumeTexts(-1);
  ApplyPageVisibility();
}

void CStartupConfigurationView::CreateLabels() {
  hvgl::IMemoryAllocator* allocator = m_p_allocator;
  for (int page = 0; page < kConfigPageCount; ++page) {
    for (int row = 0; row < kPageRows[page]; ++row) {
      const int n = kPageFirstLabel[page] + row;
      CParamView2* label = NewFrom<CParamView2>(allocator, kStartupAllocTag);
      if (label == nullptr) continue;
      label->Create(LabelRect(row), allocator, m_id + kConfigLabelId + n, m_z + 4, kLabelLayout, this);
      label->SetTitle(kLabelCaptions[n]);
      m_labels[n] = label;
    }
  }
  m_p_mode_value = NewFrom<CParamView2>(allocator, kStartupAllocTag);
  if (m_p_mode_value != nullptr) {
    // The ids continue after the labels: this view takes offset kConfigLabelCount, and the slider
    // values follow from one higher.
    m_p_mode_value->Create(kModeValueRect, allocator, m_id + kConfigLabelId + kConfigLabelCount, m_z + 4, kModeLayout,
                           this);
    // The text is built once, from the buffer as it stands now. A mode chosen later appears only
    // when the view is created again.
    const CConfigEditManager& e = g_config_edit_manager;
    char text[64];
    const char* format = e.m_full_screen != 0 ? "%6d X %4d フルスクリーン"_sj : "%6d X %4d ウィンドウ"_sj;
    std::snprintf(text, sizeof text, format, static_cast<int>(e.m_window_width), static_cast<int>(e.m_window_height));
    m_p_mode_value->SetValueText(text);
  }
}

void CStartupConfigurationView::CreateExplanationBoxes() {
  hvgl::IMemoryAllocator* allocator = m_p_allocator;
  for (int page = 0; page < kConfigPageCount; ++page) {
    const bool system = page == kConfigSystemPage;
    // The box starts 10 below the page's last row. Five rows end at 55 + 4 * 48 + 36 = 283, giving
    // 293; the six rows of the system page end at 331, giving 341, and leave room for a lower box.
    const IntRect frame = system ? IntRect{102, 341, 820, 60} : IntRect{102, 293, 820, 108};
    const IntRect text = system ? IntRect{116, 353, 800, 44} : IntRect{116, 305, 800, 92};
    m_explain_boxes[page] = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
    if (m_explain_boxes[page] != nullptr &&
        m_explain_boxes[page]->Create(allocator, {frame.x, frame.y}, m_z + 1, {frame.w, frame.h}, this, 0) == 1) {
      LoadImageGroup(kTabGroup);
      DrawFramedBox(kExplainFirst, kExplainLast, &m_explain_boxes[page]->m_p_own_surface, {0, 0, frame.w, frame.h},
                    allocator, kOpBlend);
      ReleaseImageGroup(kTabGroup);
    }
    m_explain_texts[page] = NewFrom<CFontSprite>(allocator, kStartupAllocTag);
    if (m_explain_texts[page] != nullptr) {
      m_explain_texts[page]->Create(allocator, {text.x, text.y}, m_z + 2, {text.w, text.h}, this);
    }
  }
}

void CStartupConfigurationView::CreateGroups() {
  hvgl::IMemoryAllocator* allocator = m_p_allocator;
  const int lifespan_locked = IsLifespanLocked();
  const int historical_locked = IsHistoricalEventsLocked();
  LoadImageGroup(kRowGroup);
  // The choice buttons' skins (styles 374, 386, 398): their state pictures
  // are drawn while the buttons are built.
  LoadImageGroups10To21(1);
  // Runs through m_choices across all rows and never restarts, so the first row fills slots 0 to 2
  // and the second begins at 3.
  int k = 0;
  for (int g = 0; g < kConfigGroupCount; ++g) {
    const ChoiceRow& row = kChoiceRows[g];
    const IntRect rect = GroupRect(row.row, row.count);
    m_row_backs[g] = NewFrom<CImageSprite>(allocator, kStartupAllocTag);
    if (m_row_backs[g] != nullptr &&
        m_row_backs[g]->Create(allocator, {rect.x, rect.y}, m_z, {rect.w, rect.h}, this, 0) == 1) {
      DrawFramedBox(kRowBackFirst, kRowBackLast, &m_row_backs[g]->m_p_own_surface, {0, 0, rect.w, rect.h}, allocator,
                    kOpBlend);
    }
    CGroupButton* group = NewFrom<CGroupButton>(allocator, kStartupAllocTag);
    m_groups[g] = group;
    if (group == nullptr) {
      // A group that could not be made still uses up its slots, so the buttons of later rows keep
      // their places in m_choices.
      k += row.count;
      continue;
    }
    group->Setup(row.count, allocator, m_z + 1, rect, this);
    const int32_t value = g_config_edit_manager.*row.field;
    for (int c = 0; c < row.count; ++c, ++k) {
      COrvexStrButton* b = NewFrom<COrvexStrButton>(allocator, kStartupAllocTag);
      m_choices[k] = b;
      if (b == nullptr) continue;
      SetupStrButton(group, m_z + 1, b, {5 + 200 * c, 0, 200, 36}, m_id + row.first_id + c, allocator);
      // A row of two has no middle piece: choice 0 gets the first skin and choice 1 the last.
      const int images = c == 0 ? kFirstChoiceImages : (c == row.count - 1 ? kLastChoiceImages : kMiddleChoiceImages);
      SetStrButtonImagesFromBase(images, b);
      const IntRect caption{0, 0, 200, 36};
      b->SetCaption(row.choices[c], &caption, 2);
      group->AddMember(b);
      // Locked choices stay visible but cannot be picked. The test uses g, the position in
      // kChoiceRows, not the row on the page.
      const bool locked = (g == kLifespanRow && lifespan_locked &&
                           (c == kLifespanLockedChoices[0] || c == kLifespanLockedChoices[1])) ||
                          (g == kHistoricalRow && historical_locked && c == kHistoricalLockedChoice);
      if (locked) {
        b->SetEnabled(false);
        b->SetClickable(false);
      }
      // The stored value is the choice's index. A value outside the row matches no button, so
      // nothing is selected for it here.
      if (c == value) {
        b->m_flags |= kViewOpenOrPressed;
        group->Select(b, 0);
      }
    }
  }
  LoadImageGroups10To21(0);
  ReleaseImageGroup(kRowGroup);
  m_p_change = NewFrom<COrvexStrButton>(allocator, kStartupAllocTag);
  if (m_p_change != nullptr) {
    // The parent is the view itself, not a group, so a click does not leave this button selected.
    SetupStrButton(this, m_z + 1, m_p_change, kChangeRect, m_id + kConfigChangeId, allocator);
    // The change button's skin (style 362).
    LoadImageGroups6To9(1);
    SetStrButtonImagesFromBase(kChangeImages, m_p_change);
    LoadImageGroups6To9(0);
    const IntRect caption{0, 0, kChangeRect.w, kChangeRect.h};
    m_p_change->SetCaption("変更"_sj, &caption, 2);
  }
}

void CStartupConfigurationView::CreateTabs() {
  hvgl::IMemoryAllocator* allocator = m_p_allocator;
  const bool versus = m_page_mode == kConfigPageModeVersus;
  const int shown = versus ? 2 : kConfigPageCount;
  m_p_tab_group = NewFrom<CGroupButton>(allocator, kStartupAllocTag);
  if (m_p_tab_group == nullptr) return;
  const IntRect strip = versus ? IntRect{4, 0, 396, 48} : IntRect{4, 0, 198 * (shown - 1) + 208, 48};
  m_p_tab_group->Setup(shown, allocator, m_z + 1, strip, this);
  LoadImageGroup(kTabGroup);
  // A tab is made for each page even in versus mode, so m_tabs can be indexed by page number
  // everywhere. Tabs of unavailable pages are hidden and left out of the group.
  for (int page = 0; page < kConfigPageCount; ++page) {
    COrvexStrButton* tab = NewFrom<COrvexStrButton>(allocator, kStartupAllocTag);
    m_tabs[page] = tab;
    if (tab == nullptr) continue;
    const bool hidden = versus && page < kConfigBattlePage;
    // In versus mode pages 2 and 3 move to slots 0 and 1. Pages 0 and 1 would come out negative
    // and are held at 0, where their hidden tabs do no harm to the layout.
    const int slot = versus ? std::max(page - kConfigBattlePage, 0) : page;
    // Tabs are 208 wide but placed 198 apart, so neighbours overlap by 10; four of them span 3 *
    // 198 + 208 = 802.
    SetupStrButton(m_p_tab_group, m_z + 1, tab, {198 * slot, 0, 208, 48}, m_id + kConfigTabId + page, allocator);
    SetStrButtonImagesFromBase(kTabImages, tab);
    tab->SetFontSize(kTabFontSize);
    tab->SetTextColors(kTabStyles);
    tab->m_press_sound = kTabSound;
    const IntRect caption{31, 9, 177, 24};
    tab->SetCaption(kTabCaptions[page], &caption, 2);
    if (hidden) {
      tab->SetVisible(false);
      tab->SetEnabled(false);
      tab->SetClickable(false);
    } else {
      m_p_tab_group->AddMember(tab);
    }
  }
  ReleaseImageGroup(kTabGroup);
}

void CStartupConfigurationView::CreateSliders() {
  hvgl::IMemoryAllocator* allocator = m_p_allocator;
  int sound_mode = 0;
  const bool mode_stored = ReadSettingDword("SoundMode", &sound_mode) == 1;
  // A missing value is stored as 0 at once, so the next read finds it. This time the sliders get
  // their normal range.
  if (!mode_stored) WriteSettingDword("SoundMode", 0);
  const uint8_t volumes[kConfigSliderCount] = {g_config_edit_manager.m_bgm_volume, g_config_edit_manager.m_se_volume,
                                               g_config_edit_manager.m_voice_volume};
  // The music slider has no preview sound, because UpdateVolumeTexts changes the music volume
  // directly while it is adjusted. Of the others, 1 is below kFirstVoiceSound and plays as an
  // effect, and 845 plays as a voice.
  const int previews[kConfigSliderCount] = {-1, 1, 845};
  for (int i = 0; i < kConfigSliderCount; ++i) {
    CConfigSliderView* s = NewFrom<CConfigSliderView>(allocator, kStartupAllocTag);
    m_sliders[i] = s;
    if (s != nullptr) {
      // Slider ids are 16 apart to leave room for each slider's own parts, the same spacing as the
      // ranges in kSystemMessages.
      s->Create(allocator, m_id + kConfigSliderId + 16 * i, m_z + 1, this, SliderRect(i));
      s->SetVisible(false);
      s->SetEnabled(false);
      const uint32_t v = volumes[i];
      if (mode_stored && sound_mode == 1) {
        // Both ends of the range equal the current volume, so the slider shows it but cannot be
        // moved.
        s->SetRange(v, v, v);
      } else {
        s->SetRange(100, 0, v);
      }
      if (previews[i] >= 0) s->SetPreviewSound(previews[i]);
    }
    m_slider_values[i] = NewFrom<CParamView2>(allocator, kStartupAllocTag);
    if (m_slider_values[i] != nullptr) {
      m_slider_values[i]->Create(SliderValueRect(i), allocator, m_id + kConfigLabelId + kConfigLabelCount + 1 + i,
                                 m_z + 4, kSliderValueLayout, this);
    }
  }
}

// Buttons are freed before the groups they were added to, and the base class comes last, after the
// children are gone. Null entries are skipped, so this also works after a creation that failed
// part way.
void CStartupConfigurationView::ReleaseGraphics() {
  hvgl::IMemoryAllocator* allocator = m_p_allocator;
  for (CConfigSliderView*& s : m_sliders) FreeView(&s, allocator);
  for (COrvexStrButton*& b : m_tabs) FreeView(&b, allocator);
  FreeView(&m_p_tab_group, allocator);
  for (COrvexStrButton*& b : m_choices) FreeView(&b, allocator);
  FreeView(&m_p_change, allocator);
  for (CGroupButton*& g : m_groups) FreeView(&g, allocator);
  for (CParamView2*& l : m_labels) FreeView(&l, allocator);
  for (CParamView2*& l : m_slider_values) FreeView(&l, allocator);
  FreeView(&m_p_mode_value, allocator);
  for (CFontSprite*& s : m_explain_texts) FreeStartupSprite(&s, allocator);
  for (CImageSprite*& s : m_explain_boxes) FreeStartupSprite(&s, allocator);
  for (CImageSprite*& s : m_row_backs) FreeStartupSprite(&s, allocator);
  FreeStartupSprite(&m_p_frame, allocator);
  FreeStartupSprite(&m_p_slide, allocator);
  CView::ReleaseGraphics();
}

int CStartupConfigurationView::AttachSprites() {
  int ok = 1;
  // The controls hang under the view here, so the view routes input to them.
  for (CParamView2* l : m_labels) AttachChildView(l, this);
  for (CParamView2* l : m_slider_values) AttachChildView(l, this);
  AttachChildView(m_p_mode_value, this);
  for (CGroupButton* g : m_groups) AttachChildView(g, this);
  AttachChildView(m_p_change, this);
  AttachChildView(m_p_tab_group, this);
  for (CConfigSliderView* s : m_sliders) AttachChildView(s, this);
  // Sprites go to the top screen rather than under the view. One failure makes the result 0, but
  // the remaining sprites are still attached.
  COrvexSprite* sprites[] = {m_p_frame, m_p_slide};
  for (COrvexSprite* s : sprites) {
    if (s != nullptr && !view_parts::AttachToTopScreen(s)) ok = 0;
  }
  for (COrvexSprite* s : m_explain_boxes) {
    if (s != nullptr && !view_parts::AttachToTopScreen(s)) ok = 0;
  }
  for (COrvexSprite* s : m_explain_texts) {
    if (s != nullptr && !view_parts::AttachToTopScreen(s)) ok = 0;
  }
  for (COrvexSprite* s : m_row_backs) {
    if (s != nullptr && !view_parts::AttachToTopScreen(s)) ok = 0;
  }
  if (CView::AttachSprites() == 0) ok = 0;
  return ok;
}

void CStartupConfigurationView::SetVisible(bool visible) {
  // Must be set before ApplyPageVisibility is called below, which does nothing while this is
  // false.
  m_visible = visible;
  CView::SetVisible(visible);
  COrvexSprite* sprites[] = {m_p_frame};
  for (COrvexSprite* s : sprites) ShowSprite(s, visible);
  if (!visible) {
    HideEverything();
    ShowSprite(m_p_slide, false);
    return;
  }
  if (m_p_tab_group != nullptr) m_p_tab_group->SetVisible(true);
  // Tabs are restored one by one, because showing them all would also bring back those versus mode
  // leaves out.
  for (int page = 0; page < kConfigPageCount; ++page) {
    const bool hidden = m_page_mode == kConfigPageModeVersus && page < kConfigBattlePage;
    ShowView(m_tabs[page], !hidden);
  }
  ApplyPageVisibility();
}

// Leaves the frame, the tabs and the slide strip alone, since Tick calls this at the start of a
// slide, when those have to stay on screen.
void CStartupConfigurationView::HideEverything() {
  for (CParamView2* l : m_labels) ShowView(l, false);
  for (int g = 0; g < kConfigGroupCount; ++g) {
    ShowView(m_groups[g], false);
    ShowSprite(m_row_backs[g], false);
  }
  for (int i = 0; i < kConfigSliderCount; ++i) {
    ShowView(m_sliders[i], false);
    ShowView(m_slider_values[i], false);
  }
  ShowView(m_p_mode_value, false);
  ShowView(m_p_change, false);
  for (int page = 0; page < kConfigPageCount; ++page) {
    ShowSprite(m_explain_boxes[page], false);
    ShowSprite(m_explain_texts[page], false);
  }
}

void CStartupConfigurationView::ApplyPageVisibility() {
  // During a slide the strip stands in for the labels, so the controls must stay hidden; Tick
  // calls this again once the time has run out.
  if (!m_visible || m_slide_time_left > 0.0f) return;
  for (int page = 0; page < kConfigPageCount; ++page) {
    const bool on = page == m_page;
    for (int row = 0; row < kPageRows[page]; ++row) {
      ShowView(m_labels[kPageFirstLabel[page] + row], on && !HiddenByPageMode(page, row));
    }
    ShowSprite(m_explain_boxes[page], on);
    ShowSprite(m_explain_texts[page], on);
  }
  for (int g = 0; g < kConfigGroupCount; ++g) {
    const bool on = kChoiceRows[g].page == m_page && !HiddenByPageMode(kChoiceRows[g].page, kChoiceRows[g].row);
    ShowView(m_groups[g], on);
    ShowSprite(m_row_backs[g], on);
  }
  const bool system = m_page == kConfigSystemPage;
  ShowView(m_p_mode_value, system);
  ShowView(m_p_change, system);
  for (int i = 0; i < kConfigSliderCount; ++i) {
    ShowView(m_sliders[i], system);
    ShowView(m_slider_values[i], system);
  }
}

// Only arms the slide; Tick does the drawing. m_page changes at once, so Explain already works on
// the new page while the strip still moves. A call during a slide restarts it at full time, from
// the page that was being slid to. The current page is ignored, so clicking its tab starts
// nothing.
void CStartupConfigurationView::SetPage(int page) {
  if (page == m_page) return;
  m_previous_page = m_page;
  m_page = page;
  m_slide_finish_pending = 1;
  m_slide_start_pending = 1;
  m_slide_time_left = kConfigSlideSeconds;
}

void CStartupConfigurationView::DrawSlideLabels() {
  if (m_p_slide == nullptr || m_p_slide->m_p_own_surface == nullptr) return;
  COrvexSurface* surface = m_p_slide->m_p_own_surface;
  surface->Clear();
  // The lower page is put in the left half whichever way the slide goes, and Tick chooses the
  // direction. Going from page 0 to 3 draws just those two, so the pages between are not seen.
  const int low = std::min(m_page, m_previous_page);
  const int high = std::max(m_page, m_previous_page);
  const int pages[2] = {low, high};
  for (int half = 0; half < 2; ++half) {
    const int page = pages[half];
    CTextArea area(surface);
    area.SetStyle(2);
    for (int row = 0; row < kPageRows[page]; ++row) {
      if (HiddenByPageMode(page, row)) continue;
      const IntRect r = LabelRect(row);
      // The strip's top is at kFrameY while label rectangles are relative to the view, so that
      // offset is taken off: row 0 at 55 is drawn at 21. The second half is shifted right by 1024.
      area.SetClipRect({half * 1024 + r.x + kLabelLayout.title_x, r.y - kFrameY, kLabelLayout.title_width, r.h});
      area.DrawStringAt(kLabelLayout.title_width / 2, 8, 2, kLabelCaptions[kPageFirstLabel[page] + row]);
    }
  }
}

void CStartupConfigurationView::Tick(float seconds) {
  if (m_p_slide != nullptr && m_p_slide->m_p_own_surface != nullptr) {
    // Held at zero, so one long frame can use up the whole slide; the finishing branch then runs
    // directly and the strip is never shown.
    m_slide_time_left = std::max(m_slide_time_left - seconds, 0.0f);
    if (m_slide_time_left > 0.0f) {
      // The labels are drawn once, on the first tick of the slide, before the real ones are
      // hidden; later ticks only move the source rectangle.
      if (m_slide_start_pending != 0) {
        m_slide_start_pending = 0;
        DrawSlideLabels();
        HideEverything();
        m_p_slide->SetVisible(true);
      }
      const float t = m_slide_time_left;
      // Forward the part grows from 0 to 1, backward it shrinks from 1 to 0. With a quarter of the
      // time left, a forward slide shows the strip from x = 768 and a backward one from x = 256.
      const float part =
          m_page > m_previous_page ? (kConfigSlideSeconds - t) / kConfigSlideSeconds : t / kConfigSlideSeconds;
      const int x = static_cast<int>(1024.0f * part);
      ::SetSpriteSource(m_p_slide, {x, 0, 1024, kSlideSize.h});
    } else if (m_slide_finish_pending != 0) {
      // The pending flag makes this run once per slide. The time left is already zero here, as
      // ApplyPageVisibility requires before it shows the controls again.
      m_slide_finish_pending = 0;
      m_slide_start_pending = 0;
      m_p_slide->SetVisible(false);
      ::SetSpriteSource(m_p_slide, {0, 0, 1024, kSlideSize.h});
      ApplyPageVisibility();
    }
  }
  CView::Tick(seconds);
}

// Refreshes the three numbers whatever the id is. Only offsets in the first slider's 16 ids also
// set the music volume; effects and voices get theirs from the slider's own preview.
void CStartupConfigurationView::UpdateVolumeTexts(int32_t id) {
  for (int i = 0; i < kConfigSliderCount; ++i) {
    if (m_sliders[i] != nullptr && m_slider_values[i] != nullptr) {
      m_slider_values[i]->SetValueNumber(static_cast<int>(m_sliders[i]->m_value));
    }
  }
  if (id >= kConfigSliderId && id < kConfigSliderId + 16 && m_sliders[0] != nullptr) {
    SetBgmVolumeWithFade(0, static_cast<int>(m_sliders[0]->m_value));
  }
}

// Refuses gestures over a visible slider, so a drag there moves the thumb instead of turning the
// page.
bool CStartupConfigurationView::WantsGestures(const IntPoint& point) {
  for (CConfigSliderView* s : m_sliders) {
    if (s == nullptr || (s->m_flags & kViewVisible) == 0) continue;
    // A slider whose sprite has a picture gets the view hit test; without one, its plain rectangle
    // on screen is used.
    if (s->m_p_sprite != nullptr && s->m_p_sprite->m_blit.m_p_source != nullptr) {
      if (HitTestView(s, point)) return false;
    } else {
      const IntPoint abs = s->GetAbsolutePos();
      if (Contains({abs.x, abs.y, s->m_w, s->m_h}, point)) return false;
    }
  }
  return true;
}

int CStartupConfigurationView::OnEvent(const ViewEvent& event) {
  const int32_t d = event.m_id - m_id;
  switch (event.m_type) {
    case kViewEventMouseMove: {
      const IntPoint abs = GetAbsolutePos();
      // Id 0 asks Explain to search by position, which needs the point relative to this view.
      Explain(0, {event.m_x - abs.x, event.m_y - abs.y});
      break;
    }
    case kViewEventClick:
      if (d >= kConfigTabId && d < kConfigTabId + kConfigPageCount) {
        // The tab group handles its own buttons on a click, so only the page has to change here; a
        // swipe has to do both.
        if (TabUsable(d - kConfigTabId)) SetPage(d - kConfigTabId);
      } else if (d >= kConfigSliderId && d < kConfigSliderId + 48) {
        UpdateVolumeTexts(d);
      }
      break;
    case kViewEventMouseEnter:
      Explain(d, {0, 0});
      break;
    case kViewEventMouseLeave:
      Explain(0, {0, 0});
      break;
    default:
      break;
  }
  return 0;
}

void CStartupConfigurationView::Explain(int32_t id, const IntPoint& point) {
  int page = m_page;
  int32_t message = 0;
  // 5887 is the last id of the system page. Id 0 and anything higher, such as a label or a tab,
  // fall through to the search by position.
  if (id != 0 && id <= 5887) {
    // May change page to the one that owns the id, and the text is then drawn in that page's box.
    message = ConfigExplanationOfId(id, &page);
    if (message < 0) message = 0;
  } else {
    // Compares group rectangles with the point. The enabled test is asked for on the battle page,
    // where versus mode disables some rows that still have a position.
    const auto group_hit = [&](int p, bool enabled_only) {
      for (int row = 0; row < kPageRows[p]; ++row) {
        CGroupButton* g = RowGroup(p, row);
        if (g == nullptr || (enabled_only && (g->m_flags & kViewEnabled) == 0)) continue;
        if (Contains({g->m_x, g->m_y, g->m_w, g->m_h}, point)) {
          for (const ChoiceRow& r : kChoiceRows) {
            if (r.page == p && r.row == row) return r.message;
          }
        }
      }
      return 0;
    };
    const auto label_hit = [&](int p, bool visible_only) {
      for (int row = 0; row < kPageRows[p]; ++row) {
        const CParamView2* l = m_labels[kPageFirstLabel[p] + row];
        if (l == nullptr || (visible_only && (l->m_flags & kViewVisible) == 0)) continue;
        if (!Contains(LabelRect(row), point)) continue;
        // The system page mixes kinds of rows: 0 is the change button, 1 and 2 are table entries
        // 15 and 16, and 3 to 5 are the sliders.
        if (p == kConfigSystemPage)
          return row == 0 ? kChangeMessage : (row < 3 ? kChoiceRows[14 + row].message : kSliderMessages[row - 3]);
        for (const ChoiceRow& r : kChoiceRows) {
          if (r.page == p && r.row == row) return r.message;
        }
      }
      return 0;
    };
    if (m_page < kConfigSystemPage) {
      const bool battle = m_page == kConfigBattlePage;
      message = group_hit(m_page, battle);
      // Labels are tried only when no group was hit, and on the system page the sliders and the
      // change button come after that.
      if (message == 0) message = label_hit(m_page, battle);
    } else {
      message = group_hit(kConfigSystemPage, false);
      if (message == 0) message = label_hit(kConfigSystemPage, false);
      for (int i = 0; message == 0 && i < kConfigSliderCount; ++i) {
        if (Contains(SliderRect(i), point) || Contains(SliderValueRect(i), point)) message = kSliderMessages[i];
      }
      if (message == 0 && Contains(kChangeRect, point)) message = kChangeMessage;
    }
  }
  if (message <= 0) {
    // Forgetting the last message matters: without it, returning to the same control would count
    // as unchanged and its box would stay empty.
    m_explained_message = -1;
    for (CFontSprite* s : m_explain_texts) {
      if (s != nullptr) DrawTextInto(s->m_p_own_surface, "");
    }
    return;
  }
  // Mouse moves within one control give the same message again, so the text is not redrawn each
  // time.
  if (message == m_explained_message) return;
  m_explained_message = message;
  CFontSprite* text = m_explain_texts[page];
  if (text != nullptr) DrawTextInto(text->m_p_own_surface, GetMessageTextOfId(message));
}

void CStartupConfigurationView::OnSwipe(const ViewEvent& event) {
  const int32_t flags = event.m_id;
  // The event's id field carries flags here. Without bit 1 no page turns, and neither does it
  // while the latch is set or a slide has yet to start; on this path bit 2 releases the latch for
  // the next gesture.
  if (g_config_swipe_latch != 0 || m_slide_start_pending != 0 || (flags & 1) == 0) {
    if (flags & 2) g_config_swipe_latch = 0;
    return;
  }
  IntPoint delta{event.m_x, event.m_y};
  // A mostly vertical movement is left with x = 0 and ignored.
  SnapToDominantAxis(&delta);
  if (delta.x == 0) return;
  int found = -1;
  // A movement to the right goes to a lower page, to the left to a higher one. Unusable tabs are
  // passed over and there is no wrap-around; at the end nothing happens and the latch stays clear.
  if (delta.x > 0) {
    for (int i = m_page - 1; i >= 0 && found < 0; --i) {
      if (TabUsable(i)) found = i;
    }
  } else {
    for (int i = m_page + 1; i < kConfigPageCount && found < 0; ++i) {
      if (TabUsable(i)) found = i;
    }
  }
  if (found < 0) return;
  SetPage(found);
  g_config_swipe_latch = 1;
  if (m_p_tab_group != nullptr) {
    // A swipe presses no tab, so the old tab's flag is cleared and the new one selected by hand,
    // and the tab sound is played below.
    CButton* previous = m_p_tab_group->m_p_current;
    if (previous != nullptr) previous->m_flags &= ~kViewOpenOrPressed;
    m_tabs[found]->m_flags |= kViewOpenOrPressed;
    m_p_tab_group->Select(m_tabs[found], 0);
  }
  PlaySoundEffect(kTabSound);
}

// Writes only to the edit buffer; nothing reaches the record until Apply. Rows hidden by versus
// mode are collected as well and give back the values they were created with.
void CStartupConfigurationView::CollectValues() {
  for (int g = 0; g < kConfigGroupCount; ++g) {
    CGroupButton* group = m_groups[g];
    // A row with no selected button leaves its field as it was, so a stored value outside the
    // choices is not overwritten.
    if (group == nullptr || group->m_p_current == nullptr) continue;
    // Members were added in choice order, so the position in the group is the value to store: the
    // third button of the difficulty row gives 2.
    const int position = group->IndexOfMember(group->m_p_current);
    if (position >= 0) g_config_edit_manager.*kChoiceRows[g].field = position;
  }
  uint8_t* volumes[kConfigSliderCount] = {&g_config_edit_manager.m_bgm_volume, &g_config_edit_manager.m_se_volume,
                                          &g_config_edit_manager.m_voice_volume};
  for (int i = 0; i < kConfigSliderCount; ++i) {
    // The cast loses nothing, because a slider runs from 0 to 100 or is fixed at a volume that
    // came from a byte.
    if (m_sliders[i] != nullptr) *volumes[i] = static_cast<uint8_t>(m_sliders[i]->m_value);
  }
}
