// The detailed battle record (scene 3): one player's long-term record,
// fetched for the user of the scene record, so the same screen shows the
// player's own record or another's. Ten rows (cards, force name, fame and
// the points still needed for the next title, cards obtained, wins, losses
// and draws, the longest streak, the latest ten results as marks) beside
// the player's record panel. Values past a row's cap show the cap.
//
// OK (home page) and Cancel (back) are shared with the ranking scene.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"

class CFontSprite;
class CImageSprite;
class CParamView2;

namespace online {

inline constexpr int kDetailRows = 10;
inline constexpr int kDetailResults = 10;
inline constexpr int kDetailImageSprites = 12;
inline constexpr int kDetailTextSprites = 11;
inline constexpr int kDetailBlockSize = 240;

// The fame still needed for the next title, 0..99999 (0 at the last).
int32_t NextTitleDistance(int32_t fame);
// The result code of entry k (0 loss, 1 win, 2 draw, 3 none): the stored
// byte when k is below the valid count and the byte below 3, else 3.
int DetailResultCode(const uint8_t* block, int k);
// The mark of a result code and its text style.
const char* DetailResultMark(int code);
int DetailResultStyle(int code);

class COnlineSceneDetailRecordView : public COnlineBaseView {
 public:
  COnlineSceneDetailRecordView();
  ~COnlineSceneDetailRecordView() override;

  void SetVisible(bool visible) override;
  int AttachSprites() override;
  int DetachSprites() override;
  void Open() override;
  void Close() override;
  // Home page of nobody in particular: pushes scene 1 and ends the loop.
  void OnOk() override;
  // Back: pops the record and ends the loop.
  void OnCancel() override;
  void OnOpened() override;

  CParamView2* m_p_rows[kDetailRows] = {};
  CImageSprite* m_p_images[kDetailImageSprites] = {};
  CFontSprite* m_p_texts[kDetailTextSprites] = {};
  const uint8_t* m_p_detail = nullptr;  // the fetched 240-byte block, null when the fetch failed
  int32_t m_valid_results = 0;
  int32_t m_results[kDetailResults] = {};

 private:
  void Fetch();
  void CreateRows();
  void DrawTexts();
  void ReleaseParts();
};

// The shared OK and Cancel of the record and ranking scenes.
void PushHomeAndEnd(COnlineBaseView* view);
void PopAndEnd(COnlineBaseView* view);

}  // namespace online
