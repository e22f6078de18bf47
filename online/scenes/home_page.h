// The home page (scene 1): the page of one user. For the player it is the
// hub of the online mode, with the way to the match menu (OK), the
// tutorial offer and the after-win notice; for another user a read-only
// page. Constructed, bound and run by the scene manager.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"
#include "online/scenes/scene_ring.h"

class CFontSprite;
class CImageSprite;
class COrvexSurface;
class CParamView2;
class CPullDownButton;

namespace online {

inline constexpr int kHomeMenuCount = 5;
inline constexpr int kHomeDeckSlots = 6;
inline constexpr int kHomeTitlePanels = 8;
inline constexpr int kHomeFrameSprites = 8;
inline constexpr int kHomeTextSprites = 4;
inline constexpr int32_t kDeckViewId = 0xFFFF01;

// One card of the page's deck: the card face, a name plate and the card's
// name. Hidden while it shows no card.
class COnlineSceneUserDeckView : public CView {
 public:
  COnlineSceneUserDeckView();
  ~COnlineSceneUserDeckView() override;

  void Setup(hvgl::IMemoryAllocator* allocator, uint32_t z, const IntRect& rect, CView* parent);
  // Card master id or -1; redraws.
  void SetCard(int32_t card);
  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void ReleaseGraphics() override;

  COrvexSurface* m_p_picture = nullptr;
  CImageSprite* m_p_plate = nullptr;
  CFontSprite* m_p_name = nullptr;
  int32_t m_card = -1;

 private:
  void Redraw();
};

class COnlineSceneUserView : public COnlineBaseView {
 public:
  COnlineSceneUserView();
  ~COnlineSceneUserView() override;

  int OnEvent(const ViewEvent& event) override;
  void Close() override;
  int AttachSprites() override;
  int DetachSprites() override;

  void Open() override;
  void Run() override;
  void OnOk() override;
  void OnCancel() override;
  void OnOpened() override;
  int ShouldSkip() override { return m_win_notice; }

  // The record's user is 0 or the player's id.
  bool IsOwnPage() const;
  // The deck's cards and, on the player's page, whether OK may be clicked:
  // the deck's cost within the limit and at least one card.
  void UpdateDeck();
  // The menus shown: all five on the player's page; "カード" and "情報"
  // in the first two places on another user's page.
  void UpdateMenuButtons();
  // Menu 0..4: the chosen row's scene is pushed and the page's loop ends;
  // a cancelled choice changes nothing.
  void OnMenuButton(int index);
  OnlineSceneRecord ChooseCardMenu();
  OnlineSceneRecord ChooseInfoMenu();
  OnlineSceneRecord ChooseRankingMenu();
  OnlineSceneRecord ChooseFunctionMenu();

  // The force name, the record panel, the action points or the fame, the
  // cards held and the panels' titles (OnOpened's first two steps).
  void DrawPageTexts();
  void UpdateParamPanels();

  // Parent of the panels, boxes, texts and deck views at (246, 46).
  CView* m_p_container = nullptr;
  COnlineSceneUserDeckView* m_p_deck_views[kHomeDeckSlots] = {};
  CParamView2* m_p_title_panels[kHomeTitlePanels] = {};
  CParamView2* m_p_card_panel = nullptr;
  // 0..4 and 7 boxes, 5 the gauge's background, 6 its fill.
  CImageSprite* m_p_frame_sprites[kHomeFrameSprites] = {};
  CImageSprite* m_p_record_sprite = nullptr;
  // Force name, fame, (empty), action points.
  CFontSprite* m_p_text_sprites[kHomeTextSprites] = {};
  // Control ids 1..5: "編制", "カード", "情報", "ランキング", "機能".
  CPullDownButton* m_p_menus[kHomeMenuCount] = {};

  // Set when the player accepted the tutorial battle.
  int32_t m_tutorial_requested = 0;
  // Set when the after-win notice was shown; the page then closes at once.
  int32_t m_win_notice = 0;

 private:
  int32_t PageUser() const;
  const uint8_t* PageProfile() const;
  void CreatePageParts();
  void DestroyPageParts();
  void DestroyMenus();
};

}  // namespace online
