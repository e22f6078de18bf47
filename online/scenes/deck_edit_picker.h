// CDeckEditSelectCardView: the deck editor's card picker. It takes the six
// slots' place when a slot's card is clicked: a scrolling strip of the
// owned cards that are not in the deck yet, filtered by cost, troop branch
// and rarity and sorted by a chosen value, with the deck's total cost
// against the limit. A strip card goes into the slot and the deck comes
// back; the list button shows the same candidates as a text list.
//
// Created hidden and disabled by the editor, which owns the entry array.
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/view/view.h"
#include "online/scenes/deck_edit_rules.h"

class CImageSprite;
class CNetUserCardImageListCtrl;
class COrvexNarButton;
class CParamView2;
class CPullDownButton;
namespace hvgl {
class IMemoryAllocator;
}

namespace online {

class CDeckEditPersonView;
class COnlineSceneDeckEdit;

inline constexpr int32_t kPickerId = 0x202020;
inline constexpr int32_t kPickerPullDownId = 0x500000;
inline constexpr int32_t kPickerListButtonId = 0x800000;
inline constexpr int kPickerLabelCount = 3;
inline constexpr int kPickerFrameCount = 2;

class CDeckEditSelectCardView : public CView {
 public:
  CDeckEditSelectCardView();
  ~CDeckEditSelectCardView() override;

  void ReleaseGraphics() override;
  void SetVisible(bool visible) override;
  void SetEnabled(bool enabled) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;

  // Binds the editor's entry array; makes the strip, the labels, the
  // pull-downs, the list button and the frame sprites. Hidden and disabled.
  void Create(COnlineSceneDeckEdit* scene, hvgl::IMemoryAllocator* allocator, ListEntry* entries, uint32_t z);
  // The captions back to their defaults, the filter to {0, -1, -1, -1, 0},
  // the strip to its first card.
  void ResetPickerFilter();
  // Remembers the slot and the count; the strip is shown from its start
  // with candidates and hidden without.
  void SetPickerCards(int count, CDeckEditPersonView* view);
  // Rebuilds the candidates with the current filter while shown.
  void RefreshPickerList();
  // A row chosen in pull-down i (0 sort, 1 cost, 2 branch, 3 rarity): the
  // filter and caption change, the list is rebuilt, and the list button
  // is clickable exactly when a candidate is left. -1 changes nothing.
  void ApplyChoice(int pull_down, int row);
  // The first checked entry goes into the slot; the deck comes back.
  void TakeCheckedCard();
  // The text list over the candidates; its answer takes a card, a cancel
  // restores the filter.
  void RunTextList();
  // "%d/%d" total/limit, in the over-limit style above the limit.
  void ShowTotalCost(int32_t total, int32_t limit);

  COnlineSceneDeckEdit* m_p_scene = nullptr;
  CNetUserCardImageListCtrl* m_p_image_list = nullptr;
  ListEntry* m_p_entries = nullptr;
  int32_t m_entry_count = -1;
  CDeckEditPersonView* m_p_person_view = nullptr;
  CParamView2* m_p_labels[kPickerLabelCount] = {};
  CImageSprite* m_p_frame_sprites[kPickerFrameCount] = {};
  PickerFilter m_filter{};
  CPullDownButton* m_p_pull_downs[kPickerPullDownCount] = {};
  COrvexNarButton* m_p_list_button = nullptr;

 private:
  void CreatePullDowns();
  void DestroyParts();
};

}  // namespace online
