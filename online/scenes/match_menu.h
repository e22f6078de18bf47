// The match menu (scene 34): a versus battle against another player or a
// practice battle against the computer. The manager has loaded the match
// menu block before it runs the view and reads m_choice after it.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "online/scenes/online_base_view.h"

class COrvexNarButton;

namespace online {

inline constexpr int32_t kMatchChoiceNone = -1;
inline constexpr int32_t kMatchChoiceVersus = 0;
inline constexpr int32_t kMatchChoicePractice = 1;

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

  // A click on button 0 (versus) or 1 (practice): versus asks first when
  // the card box is full; a choice ends the loop.
  void Choose(int button);

  int32_t m_choice = kMatchChoiceNone;
  // 0 versus, 1 practice; children of the view.
  COrvexNarButton* m_p_buttons[2] = {};

 private:
  void DestroyButtons();
};

}  // namespace online
