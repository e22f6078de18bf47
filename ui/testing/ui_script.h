// The UI script format, for tests and tools only (never the program): one
// step a line, driven through the scripted input (InputScript) over the
// scripted display and a FakeClock, a few steps per frame.
//
//   wait MS           the following steps wait MS of the clock
//   move X Y          the mouse to (X, Y) of the client area
//   click X Y         move, left down, left up
//   rclick X Y        move, right down, right up
//   down X Y / up X Y move, then the left button down or up
//   click-row N       a click on visible row N of the open list (the
//                     point comes from the row locator when the line runs)
//   pan DX DY         a one-finger drag from the cursor by (DX, DY) over
//                     6 frames, through the finger sink (the touch
//                     translator turns it into pan steps with inertia)
//   wheel N           N wheel notches at the cursor (positive: away from
//                     the user, which scrolls a list back)
//   key NAME          a key down and up: Escape, Enter, Space, Tab, Left,
//                     Right, Up, Down, a letter A..Z or a digit 0..9
//   text UTF8         the text typed as CP932 characters
//   shot PNG          the back buffer written as PNG (by the runner)
//   expect-result N   the modal loop must end with N
//   expect-line TEXT  the scene's result line (UTF-8) must be TEXT
//   wait-modal CLASS [FRAMES]
//                     the following steps wait until a modal loop has
//                     pumped its first frame (its trace line) with a
//                     modal input root of class CLASS (demangled, as
//                     the UI trace names it), for at most FRAMES frames
//                     (default 600)
//   click-ctl ID      a press and release at the centre of the control
//                     ID under the modal input root (the last one, as
//                     the UI trace's ctl lines list them)
//   expect-scene ID [FRAMES]
//                     the following steps wait until the scene manager
//                     has last run scene ID, for at most FRAMES frames
//   wait-ctl ID [FRAMES]
//                     the following steps wait until control ID is under
//                     the modal input root (a window that takes the input
//                     without a modal loop of its own, such as the update
//                     download's), for at most FRAMES frames
//   wait-click ID [FRAMES]
//                     the following steps wait until a control ID under
//                     the modal input root takes a click (it and the views
//                     above it shown, it enabled and, a button,
//                     clickable), as a player waits for a button a view
//                     offers once its animation has ended, for at most
//                     FRAMES frames
//   wait-trace KIND STATE [FRAMES]
//                     the following steps wait until the UI trace has a
//                     line "KIND STATE ..." ("battle ready", "anime
//                     shown") after the one the previous wait-trace met
//                     (the first: after the script was parsed), for at
//                     most FRAMES frames; a shot right after it shows the
//                     frame that traced the line; the trace keeps its
//                     lines only while such a script has steps left (or
//                     its file is on)
//   wait-shot PNG [FRAMES]
//                     the following steps wait until the shot PNG is in
//                     the run's shot folder (one another program writes
//                     there too: the runner's shot probe answers), for
//                     at most FRAMES frames; without a probe it runs out
//
// A script may stay registered across many modal loops (a scene run is
// a chain of them) until its last step; a wait that runs out of frames
// counts as failed and the script goes on.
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
    kClickRow,
    kFingerDown,
    kFingerMove,
    kFingerUp,
    kFlick,
    kWaitModal,
    kClickCtl,
    kExpectScene,
    kDragCtlDown,
    kDragCtlMove,
    kDragCtlUp,
    kWaitCtl,
    kWaitTrace,
    kWaitShot,
    kWaitClick
  };
  Kind kind = Kind::kWait;
  int a = 0;
  int b = 0;
  std::string text;  // CP932 for text, the path for shot
  int line = 0;
};

class UiScript {
 public:
  UiScript() = default;
  UiScript(const UiScript&) = delete;
  UiScript& operator=(const UiScript&) = delete;
  ~UiScript();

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
  // Where click-row lines click: the point of a visible row of the open
  // list, false when there is none.
  using RowLocator = std::function<bool(int row, int* x, int* y)>;
  void SetRowLocator(RowLocator locator) { row_locator_ = std::move(locator); }
  // click-row lines that found no list.
  int failed_rows() const { return failed_rows_; }
  // Where pan lines put the finger: phase 0 down, 1 move, 2 up, at screen
  // (x, y).
  using FingerSink = std::function<void(int phase, int x, int y)>;
  void SetFingerSink(FingerSink sink) { finger_sink_ = std::move(sink); }
  // pan lines run without a finger sink.
  int failed_pans() const { return failed_pans_; }
  // Whether the shot of that name is in the run's shot folder, for
  // wait-shot lines.
  using ShotProbe = std::function<bool(const std::string& name)>;
  void SetShotProbe(ShotProbe probe) { shot_probe_ = std::move(probe); }
  // wait-modal, wait-ctl, wait-click, expect-scene, wait-trace and wait-shot lines that ran out of frames, click-ctl
  // and drag-ctl lines that found no control.
  int failed_waits() const { return failed_waits_; }
  int failed_controls() const { return failed_controls_; }
  // The script's line numbers of every failed step above, in the order
  // they failed: where a run's report says it went astray.
  const std::vector<int>& failed_lines() const { return failed_lines_; }

 private:
  std::vector<ScriptStep> steps_;
  size_t next_ = 0;
  int64_t wait_left_ = 0;
  int expected_ = INT_MIN;
  bool has_expected_line_ = false;
  std::string expected_line_;
  int failed_shots_ = 0;
  RowLocator row_locator_;
  int failed_rows_ = 0;
  FingerSink finger_sink_;
  int failed_pans_ = 0;
  ShotProbe shot_probe_;
  int pan_x_ = 0;
  int pan_y_ = 0;
  // Where the running drag-ctl pressed; false when it found no control.
  bool drag_held_ = false;
  int drag_x_ = 0;
  int drag_y_ = 0;
  int failed_waits_ = 0;
  int failed_controls_ = 0;
  std::vector<int> failed_lines_;
  // Frames the current wait-modal, wait-ctl, expect-scene, wait-trace or
  // wait-shot line has waited.
  int waited_frames_ = 0;
  // The number of the next UI trace line a wait-trace line looks at.
  uint64_t trace_cursor_ = 0;
  // Registered with the UI trace from a parse with a wait-trace line until
  // the last step has run (the trace keeps its lines meanwhile).
  bool trace_waiter_ = false;
  void SetTraceWaiter(bool on);
};

// The virtual-key code of a key name, or 0.
int KeyCodeOfName(const std::string& name);

}  // namespace ui_testing
