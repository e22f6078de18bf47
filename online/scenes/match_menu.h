// The match menu (scene 34): a versus battle against another player or a
// practice battle against the computer. The manager has loaded the match
// menu block before it runs the view and reads m_choice after it.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"

class CFontSprite;
class CImageSprite;
class COrvexNarButton;
class CParamView2;

namespace online {

inline constexpr int32_t kMatchChoiceNone = -1;
inline constexpr int32_t kMatchChoiceVersus = 0;
inline constexpr int32_t kMatchChoicePractice = 1;
inline constexpr int kMatchFrameSprites = 6;
inline constexpr int kMatchTextSprites = 4;

class COnlineMatchMenu : public COnlineBaseView {
 public:
  COnlineMatchMenu();
  ~COnlineMatchMenu() override;

  int OnEvent(const ViewEvent& event) override;
  void Open() override;
  void Close() override;
  void OnOpened() override;
  void OnOk() override;
  void OnCancel() override;
  int AttachSprites() override;
  int DetachSprites() override;
  void SetVisible(bool visible) override;

  // A click on button 0 (versus) or 1 (practice): versus asks first when
  // the card box is full; a choice ends the loop.
  void Choose(int button);

  // Parent of the sprites and the panel; the buttons are the view's.
  CView* m_p_container = nullptr;
  int32_t m_choice = kMatchChoiceNone;
  // Boxes of the notice and the two costs, the points row, the gauge's
  // background and its fill.
  CImageSprite* m_p_frame_sprites[kMatchFrameSprites] = {};
  // The notice, the two costs and the points.
  CFontSprite* m_p_text_sprites[kMatchTextSprites] = {};
  CParamView2* m_p_ap_panel = nullptr;
  // 0 versus, 1 practice; children of the view.
  COrvexNarButton* m_p_buttons[2] = {};

 private:
  void DestroyButtons();
  void DestroyParts();
  // OnOpened's frames and texts.
  void DrawFrames();
  void DrawTexts();
};

}  // namespace online
