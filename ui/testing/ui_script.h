// The UI script format, for tests and tools only (never the program): one
// step a line, driven through the scripted input (InputScript) over the
// scripted display and a FakeClock, a few steps per frame.
//
//   wait MS           the following steps wait MS of the clock
//   move X Y          the mouse to (X, Y) of the client area
//   click X Y         move, left down, left up
//   rclick X Y        move, right down, right up
//   down X Y / up X Y move, then the left button down or up
//   wheel N           N wheel notches at the cursor (positive: away from
//                     the user, which scrolls a list back)
//   key NAME          a key down and up: Escape, Enter, Space, Tab, Left,
//                     Right, Up, Down, a letter A..Z or a digit 0..9
//   text UTF8         the text typed as CP932 characters
//   shot PNG          the back buffer written as PNG (by the runner)
//   expect-result N   the modal loop must end with N
//   expect-line TEXT  the scene's result line (UTF-8) must be TEXT
//
// Empty lines and lines starting with '#' are skipped. Later screens add
// their lines here and to docs/widget-demo.md.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvex::test {
class InputScript;
}

namespace ui_testing {

struct ScriptStep {
  enum class Kind {
    kWait,
    kMove,
    kClick,
    kRClick,
    kDown,
    kUp,
    kKey,
    kText,
    kShot,
    kExpectResult,
    kWheel,
    kExpectLine,
    kFlick
  };
  Kind kind = Kind::kWait;
  int a = 0;
  int b = 0;
  std::string text;  // CP932 for text, the path for shot
  int line = 0;
};

class UiScript {
 public:
  // False with *error ("line N: ...") at the first bad line.
  bool Parse(const std::string& source, std::string* error);
  bool Load(const std::string& path, std::string* error);

  // Runs what is due in this frame: every step up to the next wait, and a
  // wait counts its time down by frame_ms per frame. shot(path) writes the
  // back buffer.
  void RunFrame(orvex::test::InputScript& input, uint32_t frame_ms,
                const std::function<bool(const std::string&)>& shot);
  bool done() const { return next_ >= steps_.size(); }
  // The result an expect-result line asks for; INT_MIN when none.
  int expected_result() const { return expected_; }
  // The result line an expect-line asks for (UTF-8).
  bool has_expected_line() const { return has_expected_line_; }
  const std::string& expected_line() const { return expected_line_; }
  const std::vector<ScriptStep>& steps() const { return steps_; }
  // Shots that could not be written.
  int failed_shots() const { return failed_shots_; }

 private:
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  int64_t wait_left_ = 0;
  int expected_ = INT_MIN;
  bool has_expected_line_ = false;
  std::string expected_line_;
  int failed_shots_ = 0;
};

// The virtual-key code of a key name, or 0.
int KeyCodeOfName(const std::string& name);

}  // namespace ui_testing
