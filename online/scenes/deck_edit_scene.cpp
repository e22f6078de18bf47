/*
 * Runs the deck editor scene: it loads the saved deck into six slots, lets the player change them
 * one by one through a picker or all at once through a list, and sends the result back. The slots
 * in m_deck_slots are the working copy; RefreshDeck derives the totals, the OK button and the slot
 * views from them, so it has to follow a change. m_state is 0 for the deck and 1 for the open
 * picker, and decides what OK, cancel and SetVisible do. The picker and the list share one entry
 * buffer, m_list_entries, which is rebuilt each time either is filled.
 */
#include "online/scenes/deck_edit_scene.h"

#include <cstdio>

#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "graphics/skin/framed_box.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/deck_edit_picker.h"
#include "online/scenes/guides.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/online_steps.h"
#include "online/scenes/page_sprites.h"
#include "online/scenes/scene_views.h"
#include "platform/sj.h"
#include "sound/game/sound_calls.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/button_styles.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/view_parts.h"

namespace online {
namespace {

// ---- layout ----
constexpr IntSize kSceneSize{1024, 432};
// Starts 80 left of the scene and ends at 1104, 80 past its right edge. A child's scene x is
// therefore its container x minus 80: the list button at 1033 appears at 953.
constexpr IntRect kContainerRect{-80, 0, 1184, 424};
// Container coordinates (scene x + 80).
constexpr IntRect kListButtonRect{1033, 15, 64, 36};
constexpr int kListButtonImageBase = 832;
struct SummaryPlace {
  IntRect rect;
  const char* title;
};
// The order is fixed by UpdateDeckTotals, which writes cost, troops and reserve to panels 0, 1 and
// 2.
const SummaryPlace kSummaries[kDeckSummaryCount] = {
    {{92, 15, 180, 36}, "総コスト"_sj},
    {{272, 15, 150, 36}, "兵力"_sj},
    {{422, 15, 190, 36}, "予備兵"_sj},
};
constexpr ParamViewLayout kSummaryLayout{10, 80, 0, 110, 50, 1, 0};
// Scene coordinates.
constexpr int32_t kPersonX = 5;
// Six slots fit the 1024 wide scene: the last one starts at 5 + 169 * 5 = 850.
constexpr int32_t kPersonStep = 169;
constexpr int32_t kPersonY = 61;
// This and the next two are offsets added to the scene's own m_z.
constexpr uint32_t kPersonZ = 16;
constexpr uint32_t kPickerZ = 4096;
constexpr uint32_t kButtonZ = 512;
constexpr int32_t kTitle = 2;
constexpr int32_t kHomeOkType = 0;
constexpr int32_t kMenuOkType = 4;
constexpr int32_t kCancelType = 0;
constexpr int kDeckGuide = 3;
constexpr int kPickerCloseSound = 3;
constexpr int32_t kOverLimitStyle = 1;
// Handed to the selection flow as it is, not added to m_z like the offsets above.
constexpr uint32_t kListZ = 0x58000;
constexpr int32_t kListBoxKind = 3;

}  // namespace

COnlineSceneDeckEdit::COnlineSceneDeckEdit() {
  for (ListEntry& e : m_list_entries) e = {nullptr, 1, 0};
  COnlineBaseView::SetHelpTopic(kDeckHelpTopic);
}

COnlineSceneDeckEdit::~COnlineSceneDeckEdit() { DestroyParts(); }

// Fills the slots from the user record and answers false when it can't, leaving the slots as they
// were. A wrong scene id only sets g_modalCancel, while a failed request or a missing user record
// aborts the online session.
bool COnlineSceneDeckEdit::LoadDeckForEdit() {
  if (m_record.scene() != kDeckSceneId) {
    g_modalCancel = 1;
    return false;
  }
  if (!GetOnlineSteps().RunGetUserDeckforEdit(0)) {
    AbortOnline();
    return false;
  }
  // Read only after the request step has succeeded, since the deck to edit is taken from this
  // record.
  const OnlineUserRecord* record = GetOrvexNet().m_user;
  if (record == nullptr) {
    AbortOnline();
    return false;
  }
  // IsSlotClickable compares this count with the filled slots: with 6 cards owned and all 6
  // placed, no card is left over for an empty slot.
  m_owned_card_count = GetNetUserCardElement()->count();
  m_p_deck_record = record->deck_for_edit;
  m_deck_slots = LoadDeckSlots(*record);
  return true;
}

void COnlineSceneDeckEdit::Open() {
  LoadDeckForEdit();
  Layout(kSceneSize, true);
  CreateParts();
  CreateBalloonInfo(&g_balloon_holder, m_p_allocator);
  SetOnlineTitle(m_p_manager, kTitle);
  SetOnlineHelpButton(m_p_manager, true);
  if (m_p_manager != nullptr && m_p_manager->m_p_help != nullptr) m_p_manager->m_p_help->SetClickable(true);
  // Open reads m_mode here, so SetMode has to come first. A mode other than 0 or 1 leaves the
  // buttons untouched.
  if (m_mode == 1) SetOnlineButtons(m_p_manager, kHomeOkType, kCancelType);
  if (m_mode == 0) SetOnlineButtons(m_p_manager, kMenuOkType, kCancelType);
  m_state = 0;
  COnlineBaseView::Open();
  if (m_p_manager != nullptr && m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetClickable(true);
  // The guide is held back when the load has set g_modalCancel or the manager is aborting.
  if (m_p_manager != nullptr && !m_p_manager->GetAbort() && g_modalCancel == 0) RunGuide(kDeckGuide);
}

// The container comes first because the list button and the summary panels are its children;
// without it nothing else is built. The slot views and the picker belong to the scene itself and
// are attached in AttachSprites.
void COnlineSceneDeckEdit::CreateParts() {
  m_p_container = NewContainerView(m_p_allocator, kContainerRect, m_z, this);
  if (m_p_container == nullptr) return;
  m_p_list_button = view_parts::New<COrvexNarButton>(m_p_allocator);
  if (m_p_list_button != nullptr) {
    SetupWidget(m_p_allocator, kDeckListButtonId, kListButtonRect, m_p_list_button, m_z + kButtonZ, m_p_container);
    LoadImageGroups6To9(1);
    SetButtonImagesFromBase(kListButtonImageBase, m_p_list_button);
    LoadImageGroups6To9(0);
    AttachChildView(m_p_list_button, m_p_container);
    m_p_list_button->SetVisible(true);
    m_p_list_button->SetClickable(true);
  }
  for (int i = 0; i < kDeckSlotCount; ++i) {
    CDeckEditPersonView* view = view_parts::New<CDeckEditPersonView>(m_p_allocator);
    m_p_person_views[i] = view;
    if (view == nullptr) continue;
    view->Create(m_p_allocator, this, kDeckPersonViewId + i, m_z + kPersonZ, this, kPersonX + kPersonStep * i,
                 kPersonY);
    // The view gets the address of its slot, not the card in it, so m_deck_slots must stay in
    // place as long as the views exist.
    view->BindSlot(&m_deck_slots[static_cast<size_t>(i)]);
    view->SetVisible(true);
  }
  m_p_picker = view_parts::New<CDeckEditSelectCardView>(m_p_allocator);
  // The picker keeps working on the scene's own entry buffer, the one BuildPickerList refills.
  if (m_p_picker != nullptr) m_p_picker->Create(this, m_p_allocator, m_list_entries.data(), m_z + kPickerZ);
  for (int i = 0; i < kDeckSummaryCount; ++i) {
    m_p_summary_panels[i] = NewTitlePanel(m_p_allocator, kSummaries[i].rect, kDeckSummaryId + i, m_z + 1,
                                          kSummaryLayout, m_p_container, kSummaries[i].title);
    if (m_p_summary_panels[i] != nullptr) m_p_summary_panels[i]->SetVisible(true);
  }
}

// Reached from both Close and the destructor, so it has to cope with parts that are already gone.
// Children are detached and deleted before the container, which is still needed as the parent of
// the panels and the list button.
void COnlineSceneDeckEdit::DestroyParts() {
  DestroyBalloonInfo(&g_balloon_holder);
  for (CParamView2*& panel : m_p_summary_panels) DeleteParamPanel(&panel, m_p_container, m_p_allocator);
  if (m_p_picker != nullptr) {
    m_p_picker->ReleaseGraphics();
    DetachChildView(this, m_p_picker);
    view_parts::Delete(&m_p_picker, m_p_allocator);
  }
  for (CDeckEditPersonView*& view : m_p_person_views) {
    if (view == nullptr) continue;
    view->ReleaseGraphics();
    DetachChildView(this, view);
    view_parts::Delete(&view, m_p_allocator);
  }
  if (m_p_list_button != nullptr) {
    m_p_list_button->ReleaseGraphics();
    DetachChildView(m_p_container, m_p_list_button);
    view_parts::Delete(&m_p_list_button, m_p_allocator);
  }
  DeleteContainerView(&m_p_container, m_p_allocator);
}

void COnlineSceneDeckEdit::Close() {
  DestroyParts();
  COnlineBaseView::Close();
  ReleaseGraphics();
}

// Stores m_total_cost, which ValidateDeck and OnOk read later, and shows the cost as "45/50" for a
// cost of 45 under a limit of 50. Two 32-bit numbers, the slash and the terminator need at most 24
// characters, so the buffer holds them.
void COnlineSceneDeckEdit::UpdateDeckTotals() {
  const DeckTotals totals = SumDeck(m_deck_slots);
  m_total_cost = totals.cost;
  const int32_t limit = CostLimit();
  char text[32];
  std::snprintf(text, sizeof text, "%d/%d", totals.cost, limit);
  if (CParamView2* cost = m_p_summary_panels[0]) {
    // Only a cost above the limit gets the over-limit style; 50 of 50 is still normal, matching
    // the check in the deck rules.
    cost->m_text_styles[CParamView2::kValueCell] = totals.cost > limit ? kOverLimitStyle : 0;
    cost->SetValueText(text);
  }
  if (m_p_summary_panels[1] != nullptr) m_p_summary_panels[1]->SetValueNumber(totals.troops);
  if (m_p_summary_panels[2] != nullptr) m_p_summary_panels[2]->SetValueNumber(totals.reserve);
  if (m_p_picker != nullptr) m_p_picker->ShowTotalCost(totals.cost, limit);
}

// Puts the verdict of the deck rules on the manager's OK button. The narration is replaced only
// when a rule fails, because a passing verdict carries -1 and no message.
void COnlineSceneDeckEdit::ValidateDeck() {
  const DeckVerdict verdict = online::ValidateDeck(m_mode, m_deck_slots, m_total_cost, CostLimit());
  COrvexNarButton* ok = m_p_manager != nullptr ? m_p_manager->m_p_ok : nullptr;
  if (ok == nullptr) return;
  if (!verdict.ok_clickable) ok->SetNarration(GetMessageTextOfId(verdict.narration));
  ok->SetClickable(verdict.ok_clickable);
}

// The totals go first, since ValidateDeck judges the m_total_cost they store.
void COnlineSceneDeckEdit::RefreshDeck() {
  UpdateDeckTotals();
  ValidateDeck();
  for (int i = 0; i < kDeckSlotCount; ++i) {
    if (m_p_person_views[i] != nullptr) {
      m_p_person_views[i]->Refresh(IsSlotClickable(m_deck_slots, i, m_owned_card_count));
    }
  }
}

// Sends 48 bytes, six serials of eight bytes in slot order, with zeros for an empty slot. A failed
// request cancels the modal and aborts the online session.
bool COnlineSceneDeckEdit::SaveDeck() {
  const DeckRecord record = BuildDeckRecord(m_deck_slots);
  if (GetOnlineSteps().RunEditUserDeck(record.data(), kDeckRecordBytes, 0)) return true;
  g_modalCancel = 1;
  AbortOnline();
  return false;
}

// Ignored while the picker is open. A deck below the limit is saved only after a yes, so 45 of 50
// asks and 50 of 50 does not; a no keeps the scene open with the slots unchanged.
void COnlineSceneDeckEdit::OnOk() {
  if (m_state != 0) return;
  if (m_total_cost < CostLimit() && !AskYesNo(GetMessageTextOfId(kDeckBelowLimitQuestion))) return;
  if (!SaveDeck()) return;
  if (m_p_manager != nullptr) m_p_manager->PopScene();
  g_modalResult = 1;
  COnlineBaseView::OnOk();
}

// From the deck this leaves the scene without sending the slots; from the picker it only returns
// to the deck.
void COnlineSceneDeckEdit::OnCancel() {
  if (m_state == 0) {
    if (m_p_manager != nullptr) m_p_manager->PopScene();
    g_modalCancel = 1;
    COnlineBaseView::OnCancel();
  } else if (m_state == 1) {
    ClosePicker();
    PlaySoundEffect(kPickerCloseSound);
  }
}

int COnlineSceneDeckEdit::OnEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventClick && event.m_id == kDeckListButtonId) {
    RunDeckList();
    RefreshDeck();
    return 1;
  }
  return COnlineBaseView::OnEvent(event);
}

// Lets the player choose the whole deck from one list of owned cards, with the cards now in slots
// already checked. The command buttons and the help id are changed only for the run of the list
// and put back before the answer is applied.
void COnlineSceneDeckEdit::RunDeckList() {
  const int count = BuildDeckList(m_deck_slots, m_list_entries.data(), kDeckListCapacity);
  SelectionFlow flow;
  flow.Init();
  flow.m_overlay = 1;
  flow.m_hide_overlay_plate = 1;
  flow.m_cost_mode = 0;
  flow.m_cost_limit = CostLimit();
  ShowOnlineCommands(false, false, false);
  PushHelpId(kDeckListHelp);
  const int32_t result = RunSelectionFlow(this, &flow, kDeckListKind, m_list_entries.data(), count, 0, kDeckSlotCount,
                                          kListBoxKind, kUserCardPages, kListZ, m_p_allocator, m_p_allocator, 0);
  RemoveHelpId(kDeckListHelp);
  ShowOnlineCommands(true, true, true);
  if (m_p_picker != nullptr) m_p_picker->SetVisible(false);
  // Needs the same count the list ran with, because a result equal to it means nothing was
  // checked. With 120 entries, 120 empties the deck, 0 to 119 refills it from the checked entries
  // and -1 leaves it alone.
  ApplyDeckListResult(result, m_list_entries.data(), count, m_deck_slots);
  RefreshDeck();
}

void COnlineSceneDeckEdit::ShowDeckViews(bool shown) {
  for (CDeckEditPersonView* view : m_p_person_views) {
    if (view == nullptr) continue;
    view->SetVisible(shown);
    view->SetEnabled(shown);
  }
  for (CParamView2* panel : m_p_summary_panels) {
    if (panel == nullptr) continue;
    panel->SetVisible(shown);
    panel->SetEnabled(shown);
  }
  if (m_p_list_button != nullptr) {
    m_p_list_button->SetVisible(shown);
    m_p_list_button->SetEnabled(shown);
  }
}

// Overwrites the shared entry buffer and answers how many entries are valid. The view's own card
// is passed along because cards in slots are otherwise left out, and it should stay on offer for
// its own slot.
int COnlineSceneDeckEdit::BuildPickerList(const PickerFilter* filter, const CDeckEditPersonView* view) {
  const CNetUserCard* current = view != nullptr ? view->SlotCard() : nullptr;
  return online::BuildPickerList(m_deck_slots, filter, current, m_list_entries.data(), kDeckListCapacity);
}

// The filter is reset before the list is built with no filter, so the pull-downs and the cards
// agree. Setting m_state to 1 makes OnCancel close the picker and OnOk do nothing.
void COnlineSceneDeckEdit::OpenPicker(CDeckEditPersonView* view) {
  if (view == nullptr || m_p_picker == nullptr) return;
  ShowDeckViews(false);
  SetOnlineButtons(m_p_manager, -1, kCancelType);
  ShowOnlineCommandBar(m_p_manager, true);
  m_p_picker->SetVisible(true);
  m_p_picker->SetEnabled(true);
  m_p_picker->ResetPickerFilter();
  m_p_picker->SetPickerCards(BuildPickerList(nullptr, view), view);
  m_state = 1;
}

void COnlineSceneDeckEdit::ClosePicker() {
  ShowDeckViews(true);
  SetOnlineButtons(m_p_manager, kHomeOkType, kCancelType);
  ShowOnlineCommandBar(m_p_manager, true);
  // Comes after the buttons are set up, so the verdict on the current slots is what the OK button
  // ends with.
  RefreshDeck();
  if (m_p_picker != nullptr) {
    m_p_picker->SetVisible(false);
    m_p_picker->SetEnabled(false);
  }
  m_state = 0;
}

// Empties one slot and leaves the others where they are, so a gap can remain between cards. An
// index outside 0 to 5 is ignored.
void COnlineSceneDeckEdit::ClearSlot(int slot) {
  if (slot < 0 || slot >= kDeckSlotCount) return;
  m_deck_slots[static_cast<size_t>(slot)] = nullptr;
  RefreshDeck();
}

void COnlineSceneDeckEdit::ClearSlot(CDeckEditPersonView* view) {
  for (int i = 0; i < kDeckSlotCount; ++i) {
    if (m_p_person_views[i] == view) ClearSlot(i);
  }
}

// Lets child views pass their events up. A right click counts as cancel, so it closes an open
// picker or otherwise leaves the scene.
int COnlineSceneDeckEdit::ForwardEvent(const ViewEvent& event) {
  if (event.m_type == kViewEventRightClick) {
    OnCancel();
    return 1;
  }
  return OnEvent(event);
}

void COnlineSceneDeckEdit::ForwardNarration(const char* text) { ShowNarration(text); }

// The arguments run cancel, title, ok, while LayoutOnlineButtons takes ok before cancel; mind the
// order when changing a call.
void COnlineSceneDeckEdit::ShowOnlineCommands(bool cancel, bool title, bool ok) {
  if (m_p_manager == nullptr) return;
  if (m_p_manager->m_p_ok != nullptr) m_p_manager->m_p_ok->SetVisible(ok);
  if (m_p_manager->m_p_cancel != nullptr) m_p_manager->m_p_cancel->SetVisible(cancel);
  ShowOnlineTitleBar(m_p_manager, title);
  LayoutOnlineButtons(m_p_manager, ok, cancel, false);
}

// Showing the scene again must not bring back the deck under an open picker, so m_state picks
// which group follows the flag and the other stays hidden.
void COnlineSceneDeckEdit::SetVisible(bool visible) {
  COnlineBaseView::SetVisible(visible);
  if (m_state == 1) {
    ShowDeckViews(false);
    if (m_p_picker != nullptr) m_p_picker->SetVisible(visible);
  } else {
    ShowDeckViews(visible);
    if (m_p_picker != nullptr) m_p_picker->SetVisible(false);
  }
}

// Attaches only the scene's direct children; DestroyParts detaches them again.
int COnlineSceneDeckEdit::AttachSprites() {
  for (CDeckEditPersonView* view : m_p_person_views) {
    if (view != nullptr) AttachChildView(view, this);
  }
  if (m_p_picker != nullptr) AttachChildView(m_p_picker, this);
  return COnlineBaseView::AttachSprites();
}

int COnlineSceneDeckEdit::DetachSprites() { return COnlineBaseView::DetachSprites(); }

// The scene is a local that ends with this call, and its destructor removes any parts still there,
// so the manager can't keep using it after RunView returns.
void RunDeckEditView(COnlineMainManager* manager, int32_t mode) {
  if (manager == nullptr) return;
  COnlineSceneDeckEdit view;
  view.SetMode(mode);
  manager->RunView(view);
}

}  // namespace online
