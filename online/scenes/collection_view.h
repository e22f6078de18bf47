// COnlineSceneCollectionView: the card collection (scene 18). Every card
// master in card-number order, eighteen to a page in two rows of nine,
// eight page tabs to a block of 144. Obtained cards show their face and
// name and open the card details; the others show a card back. The header
// reads how many were obtained out of how many exist.
//
// Window's thread only.
#pragma once

#include <array>
#include <cstdint>

#include "online/scenes/collection_pages.h"
#include "online/scenes/online_base_view.h"
#include "ui/lists/columns/list_column.h"

class CFontSprite;
class CGroupButton;
class CImageSprite;
class COrvexButton;
class COrvexNarButton;
class COrvexStrButton;
class COrvexSurface;
class CParamView2;

namespace online {

inline constexpr int32_t kCollectionHelpTopic = 208;
inline constexpr int32_t kCollectionCardId = 4096;
inline constexpr int32_t kCollectionTabId = 4352;
inline constexpr int32_t kCollectionNavId = 4608;
inline constexpr int kCollectionNavCount = 4;
inline constexpr int kCollectionStates = 6;
inline constexpr int kCollectionListCapacity = 1000;

class COnlineSceneCollectionView : public COnlineBaseView {
 public:
  COnlineSceneCollectionView();
  ~COnlineSceneCollectionView() override;

  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  // Back: pops the record and ends the loop.
  void OnCancel() override;

  // The loaded card masters' count, before Open.
  void SetCardCount(int32_t count) { m_card_count = count < 0 ? 0 : count; }
  void Redraw();
  // The card number of a cell on the shown page.
  int CardNumber(int cell) const { return CollectionCardNumber(m_block, m_tab, cell); }

  CView* m_p_container = nullptr;
  CParamView2* m_p_count_panel = nullptr;
  CImageSprite* m_p_plate_sprites[kCollectionCells] = {};
  CFontSprite* m_p_name_sprites[kCollectionCells] = {};
  COrvexButton* m_p_card_buttons[kCollectionCells] = {};
  COrvexSurface* m_state_surfaces[kCollectionCells][kCollectionStates] = {};
  COrvexStrButton* m_p_tab_buttons[kCollectionTabs] = {};
  CGroupButton* m_p_tab_group = nullptr;
  CImageSprite* m_p_tab_frame = nullptr;
  COrvexNarButton* m_p_nav_buttons[kCollectionNavCount] = {};
  int32_t m_tab = 0;
  int32_t m_block = 0;
  int32_t m_card_count = 0;
  std::array<ListEntry, kCollectionListCapacity> m_list_entries{};

 private:
  void CreateParts();
  void DestroyParts();
  void RenderCell(int cell, COrvexSurface* work);
  void OpenDetails(int cell);
};

}  // namespace online
