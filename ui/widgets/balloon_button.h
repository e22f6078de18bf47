// An image button that shows a short text in the shared balloon while the
// mouse moves over it (the fast-forward button, for one).
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "ui/widgets/image_button.h"

class COrvexBalloonButton : public COrvexButton {
 public:
  COrvexBalloonButton() = default;

  void OnMouseMove(const RoutedInput& input) override;
  void OnMouseLeave() override;

  // The balloon text: "早送り".
  void SetFastForwardText();
  // At most 255 bytes, never splitting a double-byte character.
  void SetBalloonText(const char* text);

  char m_balloon_text[256] = {};
  int32_t m_balloon_layout[3] = {};  // offset x, offset y, side
};
