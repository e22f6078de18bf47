/*
 * Shows the cards that can fill a deck slot and writes the chosen one through the slot pointer of
 * the person view it was opened for. The pull-downs change m_filter, the scene builds the matching
 * candidates from it, and SetPickerCards passes their count and the shared entry array to the
 * strip. A strip click and the text list both end in TakeCheckedCard, which reads the check marks
 * in that array, refreshes the deck and closes the picker. The array is borrowed from the scene,
 * and m_entry_count limits how much of it is valid.
 */
#include "online/scenes/deck_edit_picker.h"

#include <cstdio>
#include <new>

#include "data/gamedata/online_tables.h"
#include "graphics/skin/framed_box.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/deck_edit_person_view.h"
#include "online/scenes/deck_edit_scene.h"
#include "online/scenes/page_sprites.h"
#include "platform/sj.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/pull_down.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout ----
constexpr IntRect kPickerRect{0, 0, 1024, 432};
constexpr IntPoint kStripAt{10, 61};
constexpr int32_t kStripMarginLeft = 8;
constexpr int32_t kStripMarginTop = 0;
constexpr uint32_t kStripZ = 256;
constexpr uint32_t kControlZ = 512;
constexpr uint32_t kFrameZ = 1;
struct LabelPlace {
  IntRect rect;
  ParamViewLayout layout;
  const char* title;
};
// Only the first label carries a value, written by ShowTotalCost through index 0; the other two
// are plain titles for the filter and sort groups.
const LabelPlace kLabels[kPickerLabelCount] = {
    {{12, 15, 180, 36}, {10, 80, 0, 110, 50, 1, 0}, "総コスト"_sj},
    {{227, 15, 60, 36}, {10, 40, 0, 0, 0, 2, 2}, "絞込"_sj},
    {{713, 15, 60, 36}, {10, 40, 0, 0, 0, 2, 2}, "並替"_sj},
};
// Each frame encloses a title and its pull-downs: the first spans x 222 to 678 around controls
// from 227 to 553 + 120 = 673, the second 708 to 889 around 713 to 883. A moved pull-down needs
// its frame checked as well.
constexpr IntRect kFrames[kPickerFrameCount] = {{222, 9, 456, 48}, {708, 9, 181, 48}};
// Pull-downs by index: 0 sort, 1 cost, 2 troop branch, 3 rarity.
constexpr IntRect kPullDownRects[kPickerPullDownCount] = {
    {773, 15, 110, 36}, {293, 15, 120, 36}, {423, 15, 120, 36}, {553, 15, 120, 36}};
constexpr int kSortImageBase = 362;
constexpr int kFilterImageBase = 2485;
constexpr int32_t kSortCaptionStyles[kButtonStateCount] = {10, 11, 12, 12, 13, 13};
constexpr int32_t kFilterCaptionStyles[kButtonStateCount] = {39, 40, 41, 41, 42, 42};
constexpr IntRect kListButtonRect{953, 15, 64, 36};
constexpr int kListButtonImageBase = 832;
constexpr int kAlignCentre = 2;
constexpr int32_t kOverLimitStyle = 1;
constexpr uint32_t kListZ = 0x58000;
constexpr int32_t kListBoxKind = 3;

}  // namespace

CDeckEditSelectCardView::CDeckEditSelectCardView() = default;

CDeckEditSelectCardView::~CDeckEditSelectCardView() { DestroyParts(); }

// The entry array is kept by pointer and not copied, so it has to outlive the picker.
void CDeckEditSelectCardView::Create(COnlineSceneDeckEdit* scene, hvgl::IMemoryAllocator* allocator, ListEntry* entries,
                                     uint32_t z) {
  m_p_scene = scene;
  m_p_entries = entries;
  SetupWidget(allocator, kPickerId, kPickerRect, this, z, scene);
  if (scene != nullptr) AttachChildView(this, scene);
  // Events stay with the picker: cancels go to the editor by hand.
  m_flags &= ~(kViewVisible | kViewEnabled | kViewBubble);

  const IntPoint strip_at = kStripAt;
  // The strip's constructor takes arguments, so it is built by placement new in a block from the
  // view's allocator, the same one DestroyParts passes to view_parts::Delete. Without an allocator
  // or a block there is no strip, and the methods that need it return early.
  void* block = m_p_allocator != nullptr
                    ? m_p_allocator->Alloc(static_cast<int>(sizeof(CNetUserCardImageListCtrl)), &view_parts::kPartTag)
                    : nullptr;
  if (block != nullptr) {
    m_p_image_list = ::new (block) CNetUserCardImageListCtrl(z + kStripZ, &strip_at, entries, nullptr, nullptr, this,
                                                             m_p_allocator, kStripMarginLeft, kStripMarginTop);
  }
  if (m_p_image_list != nullptr) {
    AttachChildView(m_p_image_list, this);
    m_p_image_list->SetEntryCount(0);
    m_p_image_list->SetVisible(false);
  }
  for (int i = 0; i < kPickerLabelCount; ++i) {
    m_p_labels[i] = NewTitlePanel(m_p_allocator, kLabels[i].rect, 0, z + 1, kLabels[i].layout, this, kLabels[i].title);
  }
  CreatePullDowns();
  m_p_list_button = view_parts::New<COrvexNarButton>(m_p_allocator);
  if (m_p_list_button != nullptr) {
    SetupWidget(m_p_allocator, kPickerListButtonId, kListButtonRect, m_p_list_button, z + kControlZ, this);
    LoadImageGroups6To9(1);
    SetButtonImagesFromBase(kListButtonImageBase, m_p_list_button);
    LoadImageGroups6To9(0);
    AttachChildView(m_p_list_button, this);
  }
  for (int i = 0; i < kPickerFrameCount; ++i) {
    m_p_frame_sprites[i] = NewBoxSprite(m_p_allocator, kFrames[i], z + kFrameZ, this);
    DrawBoxFrame(m_p_frame_sprites[i], kRowFrame);
  }
  // Comes after the pull-downs and the strip are made, because it sets their captions and scroll
  // position.
  ResetPickerFilter();
  SetVisible(false);
  SetEnabled(false);
}

// The image groups are loaded only while the buttons pick up their pictures. Pull-down 0 gets the
// sort look and the others the filter look, and each id is kPickerPullDownId + i so that OnEvent
// can recover the index by subtraction.
void CDeckEditSelectCardView::CreatePullDowns() {
  LoadImageGroups6To9(1);
  for (int i = 0; i < kPickerPullDownCount; ++i) {
    CPullDownButton* p = view_parts::New<CPullDownButton>(m_p_allocator);
    m_p_pull_downs[i] = p;
    if (p == nullptr) continue;
    p->Create(this, m_z + kControlZ, kPullDownRects[i], kPickerPullDownId + i, m_p_allocator, 1);
    SetStrButtonImagesFromBase(i == 0 ? kSortImageBase : kFilterImageBase, p);
    p->SetTextColors(i == 0 ? kSortCaptionStyles : kFilterCaptionStyles);
    AttachChildView(p, this);
    p->m_flags |= kButtonClickable;
  }
  LoadImageGroups6To9(0);
}

// Changes the filter but does not rebuild the candidates; the strip keeps its old entries until
// SetPickerCards or RefreshPickerList runs.
void CDeckEditSelectCardView::ResetPickerFilter() {
  for (int i = 0; i < kPickerPullDownCount; ++i) {
    if (m_p_pull_downs[i] != nullptr) m_p_pull_downs[i]->SetCaption(PickerDefaultCaption(i), nullptr, kAlignCentre);
  }
  m_filter = PickerFilter{0, -1, -1, -1, 0};
  if (m_p_image_list != nullptr) m_p_image_list->SetScrollPosition(0);
}

// The slot and the count are stored even when there is no strip, since TakeCheckedCard,
// RunTextList and ApplyChoice depend on them.
void CDeckEditSelectCardView::SetPickerCards(int count, CDeckEditPersonView* view) {
  m_p_person_view = view;
  m_entry_count = count;
  if (m_p_image_list == nullptr) return;
  m_p_image_list->SetEntries(count, m_p_entries);
  // Both conditions are needed, and SetVisible combines the same two, so the strip comes out right
  // whether the picker is filled before or after it is shown.
  const bool shown = count > 0 && (m_flags & kViewVisible) != 0;
  m_p_image_list->SetVisible(shown);
  if (count > 0) m_p_image_list->SetScrollPosition(0);
}

// Does nothing while the picker is hidden, so the previous count and entries then stay in place.
// The slot's view goes to the scene along with the filter and is kept as the target.
void CDeckEditSelectCardView::RefreshPickerList() {
  if ((m_flags & kViewVisible) == 0 || m_p_scene == nullptr || m_p_image_list == nullptr) return;
  SetPickerCards(m_p_scene->BuildPickerList(&m_filter, m_p_person_view), m_p_person_view);
}

void CDeckEditSelectCardView::ApplyChoice(int pull_down, int row) {
  // Writes the choice into m_filter and returns the new caption, or null when nothing was chosen.
  // The rebuild has to follow it, and the list button comes last because it depends on the new
  // m_entry_count.
  const char* caption = ApplyPickerChoice(pull_down, row, m_filter);
  if (caption == nullptr) return;
  if (m_p_pull_downs[pull_down] != nullptr) m_p_pull_downs[pull_down]->SetCaption(caption, nullptr, kAlignCentre);
  RefreshPickerList();
  if (m_p_list_button != nullptr) m_p_list_button->SetClickable(m_entry_count > 0);
}

void CDeckEditSelectCardView::TakeCheckedCard() {
  // Only the entries of this build count; the array behind them may hold
  // older ones.
  const int first = FirstCheckedEntry(m_p_entries, m_entry_count);
  // The item is a general CObject, so its type code is checked before the cast. If no entry is
  // checked or the type differs, the slot keeps its card, yet the deck is still refreshed and the
  // picker closed.
  CObject* item = first >= 0 ? m_p_entries[first].item : nullptr;
  if (item != nullptr && item->GetTypeCode() == CNetUserCard::kTypeCode && m_p_person_view != nullptr &&
      m_p_person_view->m_p_slot != nullptr) {
    *m_p_person_view->m_p_slot = static_cast<CNetUserCard*>(item);
  }
  if (m_p_scene == nullptr) return;
  m_p_scene->RefreshDeck();
  m_p_scene->ClosePicker();
}

// The candidates are rebuilt first so that the list starts from the current filter. The online
// commands and the help id are switched for the duration of the list and restored before the
// result is examined, so both outcomes leave them as they were.
void CDeckEditSelectCardView::RunTextList() {
  if (m_p_scene == nullptr) return;
  const PickerFilter saved = m_filter;
  RefreshPickerList();
  SelectionFlow flow;
  flow.Init();
  flow.m_overlay = 1;
  flow.m_hide_overlay_plate = 1;
  flow.m_cost_mode = 1;
  flow.m_preset_cost = m_p_scene->m_total_cost;
  flow.m_cost_limit = COnlineSceneDeckEdit::CostLimit();
  m_p_scene->ShowOnlineCommands(false, false, false);
  PushHelpId(kDeckListHelp);
  // m_entry_count is -1 until the first SetPickerCards, so it is raised to 0 here. With a count of
  // 0 no result can pass the range test below, and the call ends like a cancel.
  const int count = m_entry_count < 0 ? 0 : m_entry_count;
  const int32_t result = RunSelectionFlow(m_p_scene, &flow, kDeckListKind, m_p_entries, count, 0, 1, kListBoxKind,
                                          kUserCardPages, kListZ, m_p_allocator, m_p_allocator, 0);
  RemoveHelpId(kDeckListHelp);
  m_p_scene->ShowOnlineCommands(true, true, false);
  // The result only tells a choice from a cancel; the card itself is found by TakeCheckedCard
  // through the check marks.
  if (result >= 0 && result < count) {
    TakeCheckedCard();
    return;
  }
  m_filter = saved;
  RefreshPickerList();
}

void CDeckEditSelectCardView::ShowTotalCost(int32_t total, int32_t limit) {
  CParamView2* panel = m_p_labels[0];
  if (panel == nullptr) return;
  // Two 32-bit numbers need at most 11 characters each, so with the slash and the terminator 24 of
  // the 32 bytes are used.
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", total, limit);
  // Reaching the limit is still allowed: 20/20 keeps style 0, while 21/20 takes kOverLimitStyle.
  panel->m_text_styles[CParamView2::kValueCell] = total > limit ? kOverLimitStyle : 0;
  panel->SetValueText(text);
}

int CDeckEditSelectCardView::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventRightClick) {
    if (m_p_scene != nullptr) m_p_scene->OnCancel();
    return 1;
  }
  if (event.m_type != kViewEventClick) return CView::OnEvent(event);
  const int32_t id = event.m_id;
  // The id gives the pull-down by subtraction: 0x500002 is index 2, the troop branch. The row
  // picked from its text list goes straight to ApplyChoice.
  if (id >= kPickerPullDownId && id < kPickerPullDownId + kPickerPullDownCount) {
    const int i = id - kPickerPullDownId;
    CPullDownButton* p = m_p_pull_downs[i];
    if (p == nullptr) return 1;
    int count = 0;
    const char* const* rows = PickerPullDownRows(i, &count);
    ApplyChoice(i, p->ChooseText(rows, count));
    return 1;
  }
  if (id == kPickerListButtonId) {
    if (m_p_list_button != nullptr && (m_p_list_button->m_flags & kButtonClickable) != 0) RunTextList();
    return 1;
  }
  // All strip button ids lead to the same call, because the clicked card is taken from its check
  // mark and not from the id.
  if (id >= IMAGE_LIST_BUTTON_ID_BASE && id < IMAGE_LIST_BUTTON_ID_BASE + kImageListMaxSlots) {
    TakeCheckedCard();
    return 1;
  }
  return CView::OnEvent(event);
}

// The strip stays hidden while there are no candidates, which includes the initial count of -1;
// the other parts simply follow the picker.
void CDeckEditSelectCardView::SetVisible(bool visible) {
  CView::SetVisible(visible);
  if (m_p_image_list != nullptr) m_p_image_list->SetVisible(visible && m_entry_count > 0);
  for (CImageSprite* s : m_p_frame_sprites) {
    if (s != nullptr) s->SetVisible(visible);
  }
  for (CParamView2* label : m_p_labels) {
    if (label != nullptr) label->SetVisible(visible);
  }
  for (CPullDownButton* p : m_p_pull_downs) {
    if (p != nullptr) p->SetVisible(visible);
  }
  if (m_p_list_button != nullptr) m_p_list_button->SetVisible(visible);
}

void CDeckEditSelectCardView::SetEnabled(bool enabled) {
  CView::SetEnabled(enabled);
  if (m_p_image_list != nullptr) m_p_image_list->SetEnabled(enabled);
}

// The frames are page sprites and not child views, so they are attached here by hand, and
// DestroyParts detaches them the same way before deleting them.
int CDeckEditSelectCardView::AttachSprites() {
  if (m_p_scene == nullptr || m_p_image_list == nullptr) return 1;
  for (CImageSprite* s : m_p_frame_sprites) AttachPageSprite(s);
  return CView::AttachSprites();
}

// Reached from both ReleaseGraphics and the destructor, so missing parts are skipped. Each child
// view is released and detached before its memory goes, and the borrowed entry array is left
// alone.
void CDeckEditSelectCardView::DestroyParts() {
  for (CImageSprite*& s : m_p_frame_sprites) {
    DetachPageSprite(s);
    DeleteBoxSprite(&s, m_p_allocator);
  }
  for (CPullDownButton*& p : m_p_pull_downs) {
    if (p == nullptr) continue;
    p->ReleaseGraphics();
    DetachChildView(this, p);
    view_parts::Delete(&p, m_p_allocator);
  }
  if (m_p_list_button != nullptr) {
    m_p_list_button->ReleaseGraphics();
    DetachChildView(this, m_p_list_button);
    view_parts::Delete(&m_p_list_button, m_p_allocator);
  }
  for (CParamView2*& label : m_p_labels) DeleteParamPanel(&label, this, m_p_allocator);
  if (m_p_image_list != nullptr) {
    m_p_image_list->ReleaseGraphics();
    DetachChildView(this, m_p_image_list);
    view_parts::Delete(&m_p_image_list, m_p_allocator);
  }
}

// The parts go first, while the base view they are attached to still has its graphics.
void CDeckEditSelectCardView::ReleaseGraphics() {
  DestroyParts();
  CView::ReleaseGraphics();
}

}  // namespace online
