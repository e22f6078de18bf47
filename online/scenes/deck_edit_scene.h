// COnlineSceneDeckEdit: the deck editor (scene 7). It loads the deck and
// the owned cards from the service, shows the six slots with the deck's
// total cost, troops and reserve troops above them, lets the player fill
// or empty a slot through the card picker or pick the whole deck from a
// text list, checks the deck after every change and saves it on OK.
//
// States: -1 constructed, 0 deck shown, 1 picker shown. Constructed,
// bound, run and destroyed by the scene loop within one scene. Window's
// thread only.
#pragma once

#include <array>
#include <cstdint>

#include "online/scenes/deck_edit_person_view.h"
#include "online/scenes/deck_edit_rules.h"
#include "online/scenes/online_base_view.h"
#include "ui/lists/columns/list_column.h"

class COrvexNarButton;
class CParamView2;

namespace online {

class CDeckEditSelectCardView;

inline constexpr int32_t kDeckSceneId = 7;
inline constexpr int32_t kDeckListButtonId = 0x400000;
inline constexpr int32_t kDeckPersonViewId = 0x40000;
inline constexpr int32_t kDeckSummaryId = 4096;
inline constexpr int kDeckSummaryCount = 3;  // total cost, troops, reserve troops
inline constexpr int32_t kDeckHelpTopic = 230;
inline constexpr int32_t kDeckListHelp = 99;
inline constexpr int32_t kDeckListKind = 76;

class COnlineSceneDeckEdit : public COnlineBaseView, public DeckSlotHost {
 public:
  COnlineSceneDeckEdit();
  ~COnlineSceneDeckEdit() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  void OnOk() override;
  void OnCancel() override;
  void OnOpened() override { RefreshDeck(); }

  // What the slot views ask.
  void OpenPicker(CDeckEditPersonView* view) override;
  void ClearSlot(CDeckEditPersonView* view) override;
  int ForwardEvent(const ViewEvent& event) override;
  void ForwardNarration(const char* text) override;

  // 1 below the home page, 0 below the match menu.
  void SetMode(int32_t mode) { m_mode = mode; }
  // The deck and the owned cards from the service; false when the record
  // is not the deck editor's or the step failed (abort set).
  bool LoadDeckForEdit();
  // Totals, validity and the slots' clickable states.
  void RefreshDeck();
  void UpdateDeckTotals();
  void ValidateDeck();
  // The 48-byte record through the service; false when the step failed.
  bool SaveDeck();
  void RunDeckList();
  void ClosePicker();
  void ClearSlot(int slot);
  void ShowOnlineCommands(bool cancel, bool title, bool ok);
  // The picker's candidates for a slot view's slot into m_list_entries.
  int BuildPickerList(const PickerFilter* filter, const CDeckEditPersonView* view);
  // The cost limit of the online configuration.
  static int32_t CostLimit() { return GetDeckCostLimit(); }

  CView* m_p_container = nullptr;
  CParamView2* m_p_summary_panels[kDeckSummaryCount] = {};
  CDeckEditPersonView* m_p_person_views[kDeckSlotCount] = {};
  DeckSlots m_deck_slots{};
  const uint8_t* m_p_deck_record = nullptr;
  int32_t m_mode = -1;
  int32_t m_owned_card_count = -1;
  int32_t m_total_cost = -1;
  CDeckEditSelectCardView* m_p_picker = nullptr;
  std::array<ListEntry, kDeckListCapacity> m_list_entries{};
  COrvexNarButton* m_p_list_button = nullptr;
  int32_t m_state = -1;

 private:
  void CreateParts();
  void DestroyParts();
  void ShowDeckViews(bool shown);
};

}  // namespace online
