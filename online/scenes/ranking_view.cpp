/*
 * Drives the ranking page from query to cards. A query is prepared in m_query and sent by
 * RunQuery, which takes focus, position, total and entry count from the reply; RebuildEntries then
 * points m_entries at the received entries, and the list is given that array. Open fetches before
 * it builds the parts, because the count decides whether a list is made. Tick keeps buttons and
 * page label in step with these members. The position and scroll are globals, so they outlast the
 * view, and Close saves the scroll before the list is deleted.
 */
#include "online/scenes/ranking_view.h"

#include <algorithm>
#include <cstring>

#include "data/gamedata/game_data.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/detail_record_view.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/ranking_state.h"
#include "online/scenes/scene_records.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "ui/lists/card_image_lists.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/ime_input.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/notice_window.h"
#include "ui/widgets/ui_trace.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout (view coordinates of the 1024 x 464 page) ----
constexpr IntSize kViewSize{1024, 464};
constexpr int32_t kHelpTopic = 117;
constexpr int32_t kTitle = 12;
constexpr int32_t kCancelType = 0;
constexpr IntPoint kListAt{0, 0};
// As high as the buttons beside it: a single-line field's frame takes 16
// of its pixels, and the rest must hold one 20-pixel text cell, or the
// field draws no text.
constexpr IntRect kNameRect{24, 412, 136, 36};
constexpr IntRect kUpdateRect{216, 412, 240, 36};
constexpr IntRect kPageLabelRect{608, 412, 160, 36};
constexpr ParamViewLayout kPageLabelLayout{0, 0, 0, 0, 160, 2, 0};
// Rects and images share the button order: 0 is the search, 1 to 4 match RankingPageTurn. OnEvent
// passes the index on as the kind of turn, so reordering one array alone, or both, would make
// buttons do the wrong thing. From left to right the page shows search, first, previous, next,
// last.
constexpr IntRect kButtonRects[kRankingButtons] = {
    {164, 412, 40, 36}, {564, 412, 40, 36}, {772, 412, 40, 36}, {520, 412, 40, 36}, {816, 412, 40, 36}};
constexpr int kButtonImages[kRankingButtons] = {1614, 1626, 1630, 1618, 1622};
// Child ids count from the view's m_id: the name field is +1, ButtonId gives the buttons +2 to +6,
// and the page label is +8. Clicks are told apart by these ids, so they must not overlap.
constexpr int32_t kNameInputOffset = 1;
constexpr int32_t kPageLabelOffset = 8;
constexpr int kEnterKey = 13;
constexpr int kNoMatchMessage = 6116;
constexpr int kFocusScrollCap = 96;
// Equal to kRankingPageSize, the length of m_entries; a larger count must not reach m_entry_count.
constexpr int kMaxReplyEntries = 100;
// Ranking entries and the reply block.
constexpr int kEntryUserId = 164;
// Byte offsets of 32-bit ints in the reply block.
constexpr int kBlockCount = 0;
constexpr int kBlockFocus = 4;
constexpr int kBlockMatches = 12;
constexpr int kBlockTotal = 16;

const uint8_t* Block() { return GetNetRankingElement()->own_entry(); }
int32_t BlockWord(int at) { return byte_order::LoadLeI32(Block() + at); }

// A missing part counts as neither clickable nor enabled, so callers need no null check of their
// own.
bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
bool Enabled(const CView* v) { return v != nullptr && (v->m_flags & kViewEnabled) != 0; }

}  // namespace

COnlineSceneRankingView::COnlineSceneRankingView() { SetHelpTopic(kHelpTopic); }

// Also runs after Close, so DestroyParts must cope with parts that are already gone.
COnlineSceneRankingView::~COnlineSceneRankingView() { DestroyParts(); }

// Returns 0 only when the call fails. A search without a match still returns 1, so the caller has
// to look at the match count itself.
int COnlineSceneRankingView::RunQuery(bool search) {
  uint8_t bytes[sizeof(RankingQuery)];
  WriteRankingQuery(m_query, bytes);
  if (!GetOnlineSteps().RunGetUserRanking(bytes, static_cast<int32_t>(sizeof bytes))) return 0;
  DrawUpdateLabel();
  CNetRankingElement* table = GetNetRankingElement();
  const int32_t count = BlockWord(kBlockCount);
  // Kept within 0..99, since it serves as a row of the page and as an offset from its first rank.
  m_focus = std::clamp(BlockWord(kBlockFocus), 0, kMaxReplyEntries - 1);
  // Leaves before position, total and count are touched, so the page on show stays valid when
  // nobody matches.
  if (search && BlockWord(kBlockMatches) <= 0) return 1;
  const int64_t first = table->count() > 0 ? table->GetTopEntryRank() : 0;
  // The position is the focused row, not the top of the page: a top rank of 200 with focus 37
  // gives 237. Near the limit, 2147483600 + 99 is cut to 2147483647 instead of wrapping.
  g_rankingPosition = static_cast<int32_t>(std::clamp<int64_t>(first + m_focus, 0, INT32_MAX));
  m_total = std::max(BlockWord(kBlockTotal), 0);
  // A reply of more than 100 entries leaves the entries already shown.
  if (count >= 0 && count <= kMaxReplyEntries) m_entry_count = count;
  return 1;
}

// A failed page query ends the online run, whereas a failed search leaves the view open.
int COnlineSceneRankingView::FetchRanking(int32_t position) {
  InitRankingQuery(&m_query);
  ResetRankingQuery(&m_query);
  if (position == -1) {
    // The query stays without a target. The 0 stands only until RunQuery takes the position from
    // the reply.
    g_rankingPosition = 0;
  } else {
    SetRankingQueryByPosition(&m_query, position);
  }
  if (RunQuery(false)) return 1;
  g_modalCancel = 1;
  AbortOnline();
  return 0;
}

// Packs the usable entries to the front: of three entries with the second missing, two remain and
// m_entry_count becomes 2. An index into m_entries is therefore not always an index into the
// ranking table. The entries hold pointers, not copies.
void COnlineSceneRankingView::RebuildEntries() {
  int filled = 0;
  for (int i = 0; i < m_entry_count && i < kRankingPageSize; ++i) {
    CNetRanking* entry = GetNetRanking(i);
    if (entry == nullptr || entry->record() == nullptr) continue;
    m_entries[filled++] = {entry, 1, 0};
  }
  m_entry_count = filled;
}

void COnlineSceneRankingView::Open() {
  if (m_record.scene() == ONLINE_SCENE_RANKING) FetchRanking(g_rankingPosition);
  Layout(kViewSize, true);
  hvgl::IMemoryAllocator* a = m_p_allocator;
  m_p_content = NewContainerView(a, {0, 0, kViewSize.w, kViewSize.h}, m_z, this);
  m_p_update_text = NewTextSprite(a, kUpdateRect, m_z + 2, this);
  m_p_page_label =
      NewTitlePanel(a, kPageLabelRect, m_id + kPageLabelOffset, m_z + 1, kPageLabelLayout, m_p_content, "");
  if (m_p_page_label != nullptr) m_p_page_label->SetVisible(true);
  for (int i = 0; i < kRankingButtons; ++i) {
    COrvexNarButton* button = view_parts::New<COrvexNarButton>(a);
    // Stored even when null; the other methods test each slot before using it.
    m_p_buttons[i] = button;
    if (button == nullptr) continue;
    SetupWidget(a, ButtonId(i), kButtonRects[i], button, m_z + 2, this);
    SetButtonImagesFromBase(kButtonImages[i], button);
    AttachChildView(button, this);
    button->SetVisible(true);
  }
  m_p_name_input = view_parts::New<CIMEInput>(a);
  if (m_p_name_input != nullptr) {
    // The field edits m_name in place, which is where RefreshButtons and the search read the typed
    // text.
    m_p_name_input->Create(a, m_id + kNameInputOffset, m_z + 2, kNameRect, kImeModeText, std::span<char>(m_name),
                           kRankingNameBuffer, false, this, false);
    // In the view tree, or no click reaches the field and it never takes
    // the text focus.
    AttachChildView(m_p_name_input, this);
    m_p_name_input->SetEnabled(true);
    m_p_name_input->SetVisible(true);
  }
  // After an abort the table is not read.
  if (!(m_p_manager != nullptr && m_p_manager->GetAbort())) RebuildEntries();
  if (m_entry_count > 0 && m_p_content != nullptr) {
    const IntPoint at = kListAt;
    m_p_list =
        new CRecordCardImageListCtrl(m_z + 1, &at, m_entry_count, m_entries, nullptr, nullptr, m_p_content, a, 0, 0);
    AttachChildView(m_p_list, m_p_content);
    m_p_list->HideHighlight();
    // A remembered scroll wins, cut to the entry count: 80 on a page of 30 entries becomes 30.
    // Without one, the first position starts at the top, and another position scrolls to its
    // focused row, at most 96.
    if (g_rankingScroll != -1) {
      m_p_list->SetScrollPosition(std::min(g_rankingScroll, m_entry_count));
    } else if (g_rankingPosition == 0 || g_rankingPosition == -1) {
      m_p_list->SetScrollPosition(0);
      g_rankingScroll = 0;
    } else {
      m_p_list->SetScrollPosition(std::min(m_focus, kFocusScrollCap));
    }
    m_p_list->SetVisible(true);
    m_p_list->SetEnabled(true);
  }
  COnlineBaseView::Open();
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  SetOnlineButtons(m_p_manager, -1, kCancelType);
}

// The label is drawn here because the query in Open runs before the text sprite exists, so
// RunQuery's own call to DrawUpdateLabel returned early.
void COnlineSceneRankingView::OnOpened() {
  RefreshButtons();
  DrawUpdateLabel();
}

void COnlineSceneRankingView::DrawUpdateLabel() {
  if (m_p_update_text == nullptr) return;
  const std::string text = RankingUpdateLabel(Block(), CNetRankingElement::kOwnEntryBytes);
  DrawTextBlock(m_p_update_text, {0, 0, kUpdateRect.w, kUpdateRect.h}, 0, text.c_str());
  m_p_update_text->SetVisible((m_flags & kViewVisible) != 0);
}

// Works everything out again from m_busy, m_name, position and total, so a clickable state set
// elsewhere lasts only until the next Tick. On page 0 of several, next and last work while
// previous and first do not; with nobody ranked all four are off.
void COnlineSceneRankingView::RefreshButtons() {
  const bool idle = m_busy == 0;
  const int32_t page = RankingCurrentPage(g_rankingPosition);
  const int32_t last = RankingLastPage(m_total);
  const bool none = m_total <= 0;
  const bool clickable[kRankingButtons] = {idle && m_name[0] != '\0', idle && !none && page > 0,
                                           idle && !none && page < last, idle && !none && page > 0,
                                           idle && !none && page < last};
  for (int i = 0; i < kRankingButtons; ++i) {
    if (m_p_buttons[i] != nullptr) m_p_buttons[i]->SetClickable(clickable[i]);
  }
  if (m_p_manager != nullptr) {
    // Cancel also needs a scene to go back to.
    if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(idle && m_p_manager->HasSceneBelow());
    if (m_p_manager->m_p_ok != nullptr) m_p_manager->m_p_ok->SetClickable(idle);
    if (m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(idle);
  }
  if (m_p_page_label != nullptr) m_p_page_label->SetValueText(RankingPageLabel(g_rankingPosition, m_total).c_str());
  if (m_p_name_input != nullptr) {
    m_p_name_input->SetEnabled(idle);
    m_p_name_input->DrawText();
  }
}

// Polling here lets the search button follow the typed text without any change event from the
// field.
void COnlineSceneRankingView::Tick(float seconds) {
  RefreshButtons();
  CView::Tick(seconds);
}

// The Enter key comes here without passing the button's clickable test, so the busy and empty
// checks are needed here too.
void COnlineSceneRankingView::SearchRankingByName() {
  if (m_busy != 0) return;
  if (m_name[0] == '\0') return;
  m_busy = 1;
  InitRankingQuery(&m_query);
  ResetRankingQuery(&m_query);
  // A new name starts at match 0; the same name again asks for the index left by the last
  // successful search.
  if (std::strncmp(m_name, m_last_search, sizeof m_last_search) != 0) {
    m_match_index = 0;
    SetRankingQueryByName(&m_query, m_name, 0);
    std::memset(m_last_search, 0, sizeof m_last_search);
    // At most 12 bytes go into the 13-byte buffer, so a zero always follows them. The name is
    // stored before the call, so a retry after a failure counts as a repeat, still at match 0.
    std::memcpy(m_last_search, m_name, strnlen(m_name, kRankingNameBuffer));
  } else {
    SetRankingQueryByName(&m_query, m_name, m_match_index);
  }
  COrvexNarButton* search = m_p_buttons[0];
  if (search != nullptr) search->SetClickable(false);
  // Each exit from here on must run this, or m_busy would keep the controls off and block further
  // searches.
  const auto done = [&] {
    m_busy = 0;
    if (search != nullptr) search->SetClickable(true);
  };
  if (!RunQuery(true)) {
    done();
    return;
  }
  const int32_t matches = BlockWord(kBlockMatches);
  if (matches <= 0) {
    TraceMessage(kNoMatchMessage);
    ShowNotice(m_p_allocator, GetMessageTextOfId(kNoMatchMessage));
    done();
    return;
  }
  // Steps and wraps: with three matches, repeated searches ask for 0, 1, 2 and then 0 again.
  m_match_index = m_match_index + 1 >= matches ? 0 : m_match_index + 1;
  RebuildEntries();
  if (m_p_list != nullptr) {
    m_p_list->SetScrollPosition(std::min(m_focus, kFocusScrollCap));
    m_p_list->SetEntries(m_entry_count, m_entries);
  }
  done();
}

// The turn starts from the focused position, which a search may have moved to another page.
void COnlineSceneRankingView::TurnRankingPage(int kind) {
  if (!FetchRanking(RankingTurnPosition(kind, g_rankingPosition, m_total))) return;
  RebuildEntries();
  if (m_p_list != nullptr) m_p_list->SetEntries(m_entry_count, m_entries);
}

// Moves only the manager's scene records and sets a modal flag; the next scene is not opened from
// here.
void COnlineSceneRankingView::OpenRankingEntry(int index) {
  if (m_p_manager == nullptr || index < 0 || index >= m_entry_count) return;
  const CObject* item = m_entries[index].item;
  // A missing item reads as user 0 and is treated like the player's own card: it goes back.
  const int32_t user = item != nullptr ? byte_order::LoadLeI32(item->record() + kEntryUserId) : 0;
  if (user == 0 || user == PlayerId()) {
    m_p_manager->PopScene();
    g_modalCancel = 1;
    return;
  }
  m_record.v[4] = user;
  m_p_manager->PushScene(SceneRecord(ONLINE_SCENE_HOME, user));
  g_modalResult = 1;
}

// The list is asked first, because a chosen card is known by its checked state and not by the
// event's id. Only then is the id compared with the buttons and the name field.
int COnlineSceneRankingView::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventKeyDown) {
    if (event.m_id == kEnterKey) SearchRankingByName();
    return 0;
  }
  if (event.m_type != kViewEventClick) return 0;
  if (m_p_list != nullptr && Enabled(m_p_list)) {
    // The list lets one card be chosen, so at most one entry opens.
    for (int i = 0; i < m_entry_count; ++i) {
      if (!m_p_list->IsEntryChecked(i) || m_entries[i].item == nullptr || m_entries[i].enabled == 0) continue;
      // Unchecked before it opens, or a later click would find the card still chosen.
      m_p_list->SetEntryChecked(i, false);
      OpenRankingEntry(i);
      return 1;
    }
  }
  for (int i = 0; i < kRankingButtons; ++i) {
    const COrvexNarButton* b = m_p_buttons[i];
    if (b == nullptr || b->m_id != event.m_id || !Clickable(b) || !Enabled(b)) continue;
    if (i == 0) {
      SearchRankingByName();
    } else {
      TurnRankingPage(i);
    }
    return 1;
  }
  if (event.m_id == m_id + kNameInputOffset && m_p_name_input != nullptr &&
      (m_p_name_input->m_flags & kViewVisible) != 0) {
    m_p_name_input->SetFocus();
  }
  return 0;
}

// The update text is a sprite, not an attached child view, so attaching, detaching and visibility
// are passed on to it by hand.
int COnlineSceneRankingView::AttachSprites() {
  AttachPageSprite(m_p_update_text);
  return COnlineBaseView::AttachSprites();
}

int COnlineSceneRankingView::DetachSprites() {
  DetachPageSprite(m_p_update_text);
  return COnlineBaseView::DetachSprites();
}

void COnlineSceneRankingView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  if (m_p_update_text != nullptr) m_p_update_text->SetShownByOwner(visible);
}

void COnlineSceneRankingView::Close() {
  // Has to come before DestroyParts. Without a list the earlier scroll is kept.
  if (m_p_list != nullptr) g_rankingScroll = m_p_list->GetScrollPosition();
  COnlineBaseView::Close();
  DestroyParts();
  ReleaseGraphics();
}

// Takes the children down before the content view, which the list and page label still need for
// their removal. The list was made with plain new, hence plain delete; the buttons and name field
// go back through the allocator.
void COnlineSceneRankingView::DestroyParts() {
  hvgl::IMemoryAllocator* a = m_p_allocator;
  if (m_p_list != nullptr) {
    m_p_list->ReleaseGraphics();
    if (m_p_content != nullptr) DetachChildView(m_p_content, m_p_list);
    delete m_p_list;
    m_p_list = nullptr;
  }
  if (m_p_name_input != nullptr) {
    m_p_name_input->ReleaseGraphics();
    DetachChildView(this, m_p_name_input);
    view_parts::Delete(&m_p_name_input, a);
  }
  for (COrvexNarButton*& b : m_p_buttons) {
    if (b == nullptr) continue;
    b->ReleaseGraphics();
    DetachChildView(this, b);
    view_parts::Delete(&b, a);
  }
  DeleteParamPanel(&m_p_page_label, m_p_content, a);
  DeleteTextSprite(&m_p_update_text, a);
  DeleteContainerView(&m_p_content, a);
}

void COnlineSceneRankingView::OnOk() { PushHomeAndEnd(this); }

void COnlineSceneRankingView::OnCancel() { PopAndEnd(this); }

// The view lives on the stack for a single run.
void RunRankingView(COnlineMainManager* manager) {
  if (manager == nullptr) return;
  COnlineSceneRankingView view;
  manager->RunView(view);
}

}  // namespace online
