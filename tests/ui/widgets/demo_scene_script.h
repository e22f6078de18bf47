// The demo scene's end-to-end script at 1920 x 1080, built from the
// scene's layout: a list row, the slider dragged to three quarters, the
// second choice, a name and a password typed, the question answered yes,
// then the name field clicked again (its caret shows) and OK.
#pragma once

#include <string>
#include <string_view>

#include "graphics/blit_interface/geometry.h"
#include "tools/widget_demo/scenes/scene_parts.h"
#include "ui/widgets/slider_view.h"

namespace orvex::test {

// Where the yes/no window's yes button lies at 1920 x 1080.
inline constexpr IntPoint kDemoYesAt{925, 850};

inline std::string Step(const char* word, int x, int y) {
  return std::string(word) + " " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// `pane` is the content pane's screen position, `ok` the OK button's centre.
inline std::string DemoScript(IntPoint pane, IntPoint ok, bool press_ok) {
  using namespace widget_scenes;
  const int row7_y = pane.y + kDemoListRect.y + 6 * 36 + 18;
  const int track_x = pane.x + kDemoSliderRect.x + kSliderFillX + kSliderThumbWidth / 2;
  const int slider_y = pane.y + kDemoSliderRect.y + 18;
  const int name_y = pane.y + kDemoNameRect.y + 18;
  std::string s = "wait 500\n";
  s += Step("click", pane.x + kDemoListRect.x + 100, row7_y);
  s += Step("down", track_x + 62, slider_y);  // the thumb at 50
  s += Step("move", track_x + 80, slider_y);
  s += Step("up", track_x + 93, slider_y);  // 75
  s += Step("click", pane.x + kDemoChoiceRect.x + 170, pane.y + kDemoChoiceRect.y + 18);
  s += Step("click", pane.x + kDemoNameRect.x + 100, name_y);
  // Script text lines are UTF-8, as typed.
  const std::u8string_view name = u8"オルベクス";
  s += "text " + std::string(reinterpret_cast<const char*>(name.data()), name.size()) + "\nkey Tab\ntext secret\n";
  s += Step("click", pane.x + kDemoAskRect.x + 80, pane.y + kDemoAskRect.y + 18);
  s += "wait 600\n";
  s += Step("click", kDemoYesAt.x, kDemoYesAt.y);
  s += "wait 1500\n";
  s += Step("click", pane.x + kDemoNameRect.x + 180, name_y);
  s += "wait 100\n";
  if (press_ok) s += Step("click", ok.x, ok.y);
  return s;
}

}  // namespace orvex::test
