// The ranking (scene 25): the ranked players in pages of up to 100 cards,
// with the first, previous, next and last page, a search by name that
// steps through the matches on every repeat, and a click on a player that
// opens that player's home page (or, for the player's own card, goes back).
// Every page or search is one ranking call; the position and the list's
// scroll outlive the scene (ranking_state.h).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"
#include "online/scenes/ranking_query.h"
#include "ui/lists/columns/list_column.h"

class CFontSprite;
class CIMEInput;
class COrvexNarButton;
class CParamView2;
class CRecordCardImageListCtrl;

namespace online {

inline constexpr int kRankingButtons = 5;  // search, previous, next, first, last
inline constexpr int kRankingNameBuffer = 12;

class COnlineSceneRankingView : public COnlineBaseView {
 public:
  COnlineSceneRankingView();
  ~COnlineSceneRankingView() override;

  void Tick(float seconds) override;
  void SetVisible(bool visible) override;
  int OnEvent(const ViewEvent& event) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  void OnOpened() override;
  void OnOk() override;
  void OnCancel() override;

  // One position query (-1: the service's default page); 1 on success.
  int FetchRanking(int32_t position);
  void SearchRankingByName();
  // 1 previous, 2 next, 3 first, 4 last.
  void TurnRankingPage(int kind);
  void OpenRankingEntry(int index);

  int32_t ButtonId(int index) const { return m_id + 2 + index; }

  CView* m_p_content = nullptr;
  CRecordCardImageListCtrl* m_p_list = nullptr;
  COrvexNarButton* m_p_buttons[kRankingButtons] = {};
  CIMEInput* m_p_name_input = nullptr;
  CParamView2* m_p_page_label = nullptr;
  CFontSprite* m_p_update_text = nullptr;
  char m_name[kRankingNameBuffer] = {};
  char m_last_search[kRankingNameBuffer + 1] = {};
  int32_t m_busy = 0;
  int32_t m_entry_count = 0;
  int32_t m_total = 0;
  int32_t m_focus = 0;
  int32_t m_match_index = 0;
  ListEntry m_entries[kRankingPageSize] = {};
  RankingQuery m_query{};

 private:
  // Runs the query; on success takes the reply's figures.
  int RunQuery(bool search);
  void RebuildEntries();
  void DrawUpdateLabel();
  void RefreshButtons();
  void DestroyParts();
};

}  // namespace online
