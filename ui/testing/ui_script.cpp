/*
 * Turns script text into a flat list of steps and plays it back frame by frame on a scripted
 * input. Parse checks each line, converts names, ids and text up front and expands a drag or pan
 * into several small steps, so RunFrame only walks the list from next_. Time waits count
 * milliseconds in wait_left_, while condition waits poll and count frames in waited_frames_. A
 * step that fails at run time is counted with its line number and the script goes on. The locator,
 * sink and probe callbacks must be set before the steps that need them run.
 */
#include "ui/testing/ui_script.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "graphics/display/display_manager.h"
#include "platform/cp932.h"
#include "platform/win_constants.h"
#include "tests/support/input/input_script.h"
#include "ui/widgets/ui_trace.h"

namespace ui_testing {

using Kind = ScriptStep::Kind;

int KeyCodeOfName(const std::string& name) {
  static const struct {
    const char* name;
    int vk;
  } kKeys[] = {{"Escape", platform::VK_ESCAPE}, {"Enter", platform::VK_RETURN}, {"Space", platform::VK_SPACE},
               {"Tab", platform::VK_TAB},       {"Left", platform::VK_LEFT},    {"Right", platform::VK_RIGHT},
               {"Up", platform::VK_UP},         {"Down", platform::VK_DOWN}};
  for (const auto& k : kKeys) {
    if (name == k.name) return k.vk;
  }
  // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so "A" gives 65
  // and "7" gives 55; a lower-case letter falls through to 0.
  if (name.size() == 1 && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9'))) return name[0];
  return 0;
}

namespace {

// Takes exactly count integers, at most 2, the size of values. A missing number or a word after
// the last fails, so "click 10 20 30" is rejected. With one number *b becomes 0; on failure
// neither output is written.
bool ReadInts(std::istringstream& in, int count, int* a, int* b) {
  int values[2] = {0, 0};
  for (int i = 0; i < count; ++i) {
    if (!(in >> values[i])) return false;
  }
  std::string rest;
  if (in >> rest) return false;
  *a = values[0];
  *b = values[1];
  return true;
}

// Frames a wait-modal or expect-scene line waits without a budget: ten
// seconds at 60 Hz.
constexpr int kDefaultWaitFrames = 600;

// The optional frame budget that ends a wait line, into *frames (the
// default without one). Null when the rest of the line is good; "" when
// it has more words or one that is no number (the caller names the
// line's form); a message of its own for a budget that is not positive.
const char* ReadFrameBudget(std::istringstream& args, int* frames) {
  *frames = kDefaultWaitFrames;
  std::string word;
  if (!(args >> word)) return nullptr;
  char* end = nullptr;
  const long budget = std::strtol(word.c_str(), &end, 10);
  // strtol stops at the first character it cannot use, so "12x" leaves end on the x and fails, as
  // does a further word after a good number.
  if (end == nullptr || *end != 0 || (args >> word)) return "";
  if (budget <= 0) return "a frame budget must be positive";
  *frames = static_cast<int>(budget);
  return nullptr;
}

std::string ModalRootClass() {
  return UiTraceClassName(g_p_display_manager != nullptr ? g_p_display_manager->m_p_modal_root : nullptr);
}

}  // namespace

// Ends the registration of a script destroyed before its last step has run.
UiScript::~UiScript() { SetTraceWaiter(false); }

void UiScript::SetTraceWaiter(bool on) {
  // Acting only on a change keeps the add and remove calls paired, so Parse, RunFrame and the
  // destructor may ask for false repeatedly.
  if (on == trace_waiter_) return;
  trace_waiter_ = on;
  if (on) {
    AddUiTraceWaiter();
  } else {
    RemoveUiTraceWaiter();
  }
}

bool UiScript::Parse(const std::string& source, std::string* error) {
  SetTraceWaiter(false);
  steps_.clear();
  next_ = 0;
  wait_left_ = 0;
  waited_frames_ = 0;
  // Trace lines written before this parse lie behind the cursor, so an old line cannot meet the
  // first wait-trace.
  trace_cursor_ = UiTraceLineCount();
  expected_ = INT_MIN;
  std::istringstream lines(source);
  std::string line;
  int number = 0;
  const auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + what;
    // Dropping the steps collected so far leaves done() true after an error, so RunFrame plays no
    // part of a script with a bad line.
    steps_.clear();
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Load reads in binary mode, so lines of a CRLF file arrive with their carriage return, which
    // would otherwise end up in names and texts.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream in(line);
    std::string word;
    // The extraction fails on an empty or blank line. Skipped lines are already counted above, so
    // error messages keep the file's own numbering.
    if (!(in >> word) || word[0] == '#') continue;
    ScriptStep step;
    step.line = number;
    const struct {
      const char* word;
      Kind kind;
      int ints;
    } kWords[] = {{"wait", Kind::kWait, 1},          {"move", Kind::kMove, 2},
                  {"click", Kind::kClick, 2},        {"rclick", Kind::kRClick, 2},
                  {"down", Kind::kDown, 2},          {"up", Kind::kUp, 2},
                  {"wheel", Kind::kWheel, 1},        {"expect-result", Kind::kExpectResult, 1},
                  {"click-row", Kind::kClickRow, 1}, {"pan", Kind::kFingerDown, 2}};
    bool known = false;
    for (const auto& w : kWords) {
      if (word != w.word) continue;
      known = true;
      step.kind = w.kind;
      if (!ReadInts(in, w.ints, &step.a, &step.b))
        return fail("\"" + word + "\" wants " + std::to_string(w.ints) + " numbers");
      if (w.kind == Kind::kWait && step.a < 0) return fail("a wait cannot be negative");
      if (w.kind == Kind::kClickRow && step.a < 0) return fail("a row cannot be negative");
    }
    if (!known) {
      std::string rest;
      // Leading blanks go, but inner and trailing ones stay: a text or shot name may contain
      // spaces, while a key name followed by a blank is unknown.
      std::getline(in >> std::ws, rest);
      if (word == "key") {
        step.kind = Kind::kKey;
        // "alt+NAME": the key with Alt held.
        step.b = rest.rfind("alt+", 0) == 0 ? 1 : 0;
        step.a = KeyCodeOfName(step.b != 0 ? rest.substr(4) : rest);
        if (step.a == 0) return fail("unknown key \"" + rest + "\"");
      } else if (word == "flick") {
        step.kind = Kind::kFlick;
        step.a = rest == "left" ? platform::VK_LEFT : rest == "right" ? platform::VK_RIGHT : 0;
        if (step.a == 0) return fail("\"flick\" wants left or right");
      } else if (word == "text") {
        step.kind = Kind::kText;
        if (rest.empty()) return fail("\"text\" wants a text");
        size_t bad = 0;
        if (!platform::Utf8ToCp932Strict(rest, &step.text, &bad)) return fail("the text is not CP932 as UTF-8");
      } else if (word == "expect-line") {
        step.kind = Kind::kExpectLine;
        step.text = rest;
        if (rest.empty()) return fail("\"expect-line\" wants a line");
        // Also kept outside the step, because the caller compares it through expected_line() and
        // the step does nothing at run time. With several such lines the last one holds.
        expected_line_ = rest;
        has_expected_line_ = true;
      } else if (word == "wait-modal" || word == "expect-scene" || word == "wait-ctl" || word == "wait-click") {
        std::istringstream args(rest);
        std::string first;
        args >> first;
        if (first.empty()) {
          return fail("\"" + word + "\" wants " +
                      (word == "wait-modal"     ? "a class"
                       : word == "expect-scene" ? "a scene id"
                                                : "a control id"));
        }
        step.b = kDefaultWaitFrames;
        int budget = 0;
        if (args >> budget) {
          if (budget <= 0) return fail("a frame budget must be positive");
          step.b = budget;
        }
        if (word == "wait-modal") {
          step.kind = Kind::kWaitModal;
          step.text = first;
        } else if (word == "wait-ctl" || word == "wait-click") {
          step.kind = word == "wait-ctl" ? Kind::kWaitCtl : Kind::kWaitClick;
          char* end = nullptr;
          // Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so 0x10 is control 16
          // and 010 is control 8; scene ids below are read as plain decimal.
          const long id = std::strtol(first.c_str(), &end, 0);
          if (end == nullptr || *end != 0) return fail("\"" + word + "\" wants a control id");
          step.a = static_cast<int>(id);
        } else {
          step.kind = Kind::kExpectScene;
          char* end = nullptr;
          const long id = std::strtol(first.c_str(), &end, 10);
          if (end == nullptr || *end != 0) return fail("\"expect-scene\" wants a scene id");
          step.a = static_cast<int>(id);
        }
      } else if (word == "wait-trace") {
        std::istringstream args(rest);
        std::string kind, state;
        args >> kind >> state;
        if (state.empty()) return fail("\"wait-trace\" wants a kind and a state");
        step.kind = Kind::kWaitTrace;
        step.text = kind + " " + state;
        const char* bad = ReadFrameBudget(args, &step.b);
        // An empty message means the line's form is wrong and gets this step's wording; a budget
        // of 0 or less brings its own message.
        if (bad != nullptr) return fail(*bad != 0 ? bad : "\"wait-trace\" wants a kind and a state");
      } else if (word == "wait-shot") {
        std::istringstream args(rest);
        std::string name;
        args >> name;
        if (name.empty()) return fail("\"wait-shot\" wants a file name");
        step.kind = Kind::kWaitShot;
        step.text = name;
        const char* bad = ReadFrameBudget(args, &step.b);
        if (bad != nullptr) return fail(*bad != 0 ? bad : "\"wait-shot\" wants a file name");
      } else if (word == "click-ctl") {
        step.kind = Kind::kClickCtl;
        char* end = nullptr;
        const long id = std::strtol(rest.c_str(), &end, 0);
        if (rest.empty() || end == nullptr || *end != 0) return fail("\"click-ctl\" wants a control id");
        step.a = static_cast<int>(id);
      } else if (word == "drag-ctl") {
        // "drag-ctl ID DX": a press at the control's centre, six moves a
        // frame apart to DX pixels across, the release at the last point.
        std::istringstream args(rest);
        std::string id_text;
        int dx = 0;
        char* end = nullptr;
        long id = 0;
        if (args >> id_text) id = std::strtol(id_text.c_str(), &end, 0);
        std::string extra;
        if (end == nullptr || *end != 0 || !(args >> dx) || (args >> extra)) {
          return fail("\"drag-ctl\" wants a control id and a distance");
        }
        constexpr int kDragFrames = 6;
        steps_.push_back({Kind::kDragCtlDown, static_cast<int>(id), 0, {}, number});
        for (int i = 1; i <= kDragFrames; ++i) {
          steps_.push_back({Kind::kWait, 16, 0, {}, number});
          // Each move is an offset from the press point, not from the move before. Multiplying
          // before dividing keeps rounding from adding up: a DX of 100 gives 16, 33, 50, 66, 83
          // and exactly 100.
          steps_.push_back({Kind::kDragCtlMove, dx * i / kDragFrames, 0, {}, number});
        }
        steps_.push_back({Kind::kDragCtlUp, dx, 0, {}, number});
        continue;
      } else if (word == "shot") {
        step.kind = Kind::kShot;
        step.text = rest;
        if (rest.empty()) return fail("\"shot\" wants a file name");
      } else {
        return fail("unknown step \"" + word + "\"");
      }
    }
    if (step.kind == Kind::kExpectResult) expected_ = step.a;
    if (step.kind == Kind::kFingerDown) {
      // The drag's frames: down at the cursor, six moves a frame apart,
      // the lift at the last point.
      constexpr int kPanFrames = 6;
      const int dx = step.a, dy = step.b;
      // The step itself goes in as the finger-down, which ignores DX and DY at run time and lands
      // on the cursor. The moves carry offsets from that point: "pan 60 0" gives 10, 20, 30, 40,
      // 50 and 60, then the lift at 60.
      steps_.push_back(step);
      for (int i = 1; i <= kPanFrames; ++i) {
        steps_.push_back({Kind::kWait, 16, 0, {}, number});
        steps_.push_back({Kind::kFingerMove, dx * i / kPanFrames, dy * i / kPanFrames, {}, number});
      }
      steps_.push_back({Kind::kFingerUp, dx, dy, {}, number});
      continue;
    }
    steps_.push_back(step);
  }
  // The trace keeps its lines for this script's wait-trace lines.
  for (const ScriptStep& s : steps_) {
    // Reached only when the whole script was good, so a failed parse leaves no registration;
    // several wait-trace steps register once.
    if (s.kind == Kind::kWaitTrace) SetTraceWaiter(true);
  }
  return true;
}

bool UiScript::Load(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  // Returns before Parse, so a script parsed earlier stays in place, whereas a bad line clears it.
  if (!in) {
    if (error != nullptr) *error = "cannot read " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  return Parse(text.str(), error);
}

void UiScript::RunFrame(orvex::test::InputScript& input, uint32_t frame_ms,
                        const std::function<bool(const std::string&)>& shot) {
  if (wait_left_ > 0) {
    // Time past the end of a wait is dropped, not taken off the next one: "wait 40" at 16 ms a
    // frame counts 24, 8, -8, and the steps go on in the third frame after it.
    wait_left_ -= frame_ms;
    if (wait_left_ > 0) return;
  }
  while (next_ < steps_.size()) {
    const ScriptStep& s = steps_[next_];
    if (s.kind == Kind::kWaitModal || s.kind == Kind::kExpectScene || s.kind == Kind::kWaitCtl ||
        s.kind == Kind::kWaitClick || s.kind == Kind::kWaitTrace || s.kind == Kind::kWaitShot) {
      // Polled once per frame. wait-modal needs a running loop as well as the class, wait-trace
      // passes its cursor on to the next wait-trace, and wait-shot without a probe stays unmet
      // until the budget ends.
      const bool met = s.kind == Kind::kWaitModal   ? IsUiTraceLoopRunning() && ModalRootClass() == s.text
                       : s.kind == Kind::kWaitCtl   ? FindUiTraceControl(s.a, nullptr)
                       : s.kind == Kind::kWaitClick ? UiTraceControlTakesClick(s.a)
                       : s.kind == Kind::kWaitTrace ? FindUiTraceLine(s.text, &trace_cursor_)
                       : s.kind == Kind::kWaitShot  ? shot_probe_ && shot_probe_(s.text)
                                                    : UiTraceLastScene() == s.a;
      // A budget of N allows N frames of waiting and one last check: with 2, the step returns
      // twice and fails at the third poll.
      if (!met && waited_frames_ < s.b) {
        ++waited_frames_;
        return;
      }
      if (!met) {
        ++failed_waits_;
        failed_lines_.push_back(s.line);
      }
      waited_frames_ = 0;
      ++next_;
      continue;
    }
    // Moved on before the step runs, so a kWait that returns below is not started again in the
    // next frame.
    ++next_;
    switch (s.kind) {
      case Kind::kWait:
        wait_left_ = s.a;
        if (wait_left_ > 0) return;
        break;
      case Kind::kMove:
        input.MoveTo(s.a, s.b);
        break;
      case Kind::kWheel:
        input.Wheel(s.a);
        break;
      case Kind::kClick:
        input.MoveTo(s.a, s.b).LeftDown().LeftUp();
        break;
      case Kind::kClickRow: {
        int x = 0, y = 0;
        // The row's point is looked up only now. Without a locator or such a row nothing is
        // clicked and the line counts as failed.
        if (row_locator_ && row_locator_(s.a, &x, &y)) {
          input.MoveTo(x, y).LeftDown().LeftUp();
        } else {
          ++failed_rows_;
          failed_lines_.push_back(s.line);
        }
        break;
      }
      case Kind::kFingerDown:
      case Kind::kFingerMove:
      case Kind::kFingerUp: {
        if (s.kind == Kind::kFingerDown) {
          pan_x_ = input.x();
          pan_y_ = input.y();
        }
        const int phase = s.kind == Kind::kFingerDown ? 0 : s.kind == Kind::kFingerMove ? 1 : 2;
        if (finger_sink_) {
          finger_sink_(phase, pan_x_ + (phase == 0 ? 0 : s.a), pan_y_ + (phase == 0 ? 0 : s.b));
        } else if (phase == 0) {
          ++failed_pans_;
          failed_lines_.push_back(s.line);
        }
        break;
      }
      case Kind::kRClick:
        input.MoveTo(s.a, s.b).RightDown().RightUp();
        break;
      case Kind::kDown:
        input.MoveTo(s.a, s.b).LeftDown();
        break;
      case Kind::kUp:
        input.MoveTo(s.a, s.b).LeftUp();
        break;
      case Kind::kKey:
        if (s.b != 0) input.KeyDown(platform::VK_MENU);
        input.KeyDown(s.a).KeyUp(s.a);
        if (s.b != 0) input.KeyUp(platform::VK_MENU);
        break;
      case Kind::kFlick:
        // As the touch translator reports a sideways stroke: the gesture
        // notification, then the arrow key.
        input.Post(platform::WM_GESTURENOTIFY, 0, 0).KeyDown(s.a).KeyUp(s.a);
        break;
      case Kind::kText:
        input.Type(s.text);
        break;
      case Kind::kShot:
        if (!shot || !shot(s.text)) {
          ++failed_shots_;
          failed_lines_.push_back(s.line);
        }
        break;
      case Kind::kDragCtlDown: {
        IntRect r{0, 0, 0, 0};
        // The result is kept for the drag's move and release steps: when the control is missing
        // they do nothing, so no release is sent without a press and the line fails once.
        drag_held_ = FindUiTraceControl(s.a, &r);
        if (drag_held_) {
          drag_x_ = r.x + r.w / 2;
          drag_y_ = r.y + r.h / 2;
          input.MoveTo(drag_x_, drag_y_).LeftDown();
        } else {
          ++failed_controls_;
          failed_lines_.push_back(s.line);
        }
        break;
      }
      case Kind::kDragCtlMove:
        if (drag_held_) input.MoveTo(drag_x_ + s.a, drag_y_);
        break;
      case Kind::kDragCtlUp:
        if (drag_held_) input.MoveTo(drag_x_ + s.a, drag_y_).LeftUp();
        drag_held_ = false;
        break;
      case Kind::kClickCtl: {
        IntRect r{0, 0, 0, 0};
        if (FindUiTraceControl(s.a, &r)) {
          // The centre comes from the control's rectangle at this moment; x 100 and width 75 give
          // 137, since halving 75 yields 37.
          input.MoveTo(r.x + r.w / 2, r.y + r.h / 2).LeftDown().LeftUp();
        } else {
          ++failed_controls_;
          failed_lines_.push_back(s.line);
        }
        break;
      }
      // Parse has already taken up the expectations, and the waits are handled before the switch,
      // so these kinds have nothing left to do.
      case Kind::kExpectResult:
      case Kind::kExpectLine:
      case Kind::kWaitClick:
      case Kind::kWaitModal:
      case Kind::kExpectScene:
      case Kind::kWaitCtl:
      case Kind::kWaitTrace:
      case Kind::kWaitShot:
        break;
    }
  }
  // Reached only once the list is used up, because a pending wait returns earlier; on later frames
  // the call changes nothing.
  SetTraceWaiter(false);
}

}  // namespace ui_testing
