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

class CPullDownButton;

namespace online {

inline constexpr int kHomeMenuCount = 5;

class COnlineSceneUserView : public COnlineBaseView {
 public:
  COnlineSceneUserView();
  ~COnlineSceneUserView() override;

  int OnEvent(const ViewEvent& event) override;
  void Close() override;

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

  // Control ids 1..5: "編制", "カード", "情報", "ランキング", "機能".
  CPullDownButton* m_p_menus[kHomeMenuCount] = {};

  // Set when the player accepted the tutorial battle.
  int32_t m_tutorial_requested = 0;
  // Set when the after-win notice was shown; the page then closes at once.
  int32_t m_win_notice = 0;

 private:
  int32_t PageUser() const;
  void DestroyMenus();
};

}  // namespace online
