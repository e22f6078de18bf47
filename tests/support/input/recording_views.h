// Views that log every input call, event, timer call, tick, refresh and
// (buttons) sound and look into one EventLog, prefixed with their name, so
// tests compare what reached the views against tables.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "graphics/display/display_manager.h"
#include "graphics/view/button.h"
#include "graphics/view/view.h"
#include "graphics/view/view_event.h"
#include "graphics/view/window.h"

namespace orvex::test {

// Gathers text lines in call order and, beside them, the raw events that Recording::OnEvent
// pushes. Views sharing one log therefore show their calls in a single sequence.
class EventLog {
 public:
  void Add(std::string line) {
    // The sink has to see the line before the move below empties it.
    if (sink_) sink_(line);
    lines_.push_back(std::move(line));
  }
  const std::vector<std::string>& lines() const { return lines_; }
  // Drops the lines only; the stored events and the sink stay, so a test that wants no old events
  // clears events() as well.
  void Clear() { lines_.clear(); }
  // Lines that start with the prefix.
  std::vector<std::string> Matching(const std::string& prefix) const;
  std::vector<ViewEvent>& events() { return events_; }
  // Also hands every line to the sink (the shell's tests merge them into
  // their step list).
  void SetSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

 private:
  std::vector<std::string> lines_;
  std::vector<ViewEvent> events_;
  std::function<void(const std::string&)> sink_;
};

std::string FormatEvent(const ViewEvent& e);

// The recording overrides over any view class.
template <typename Base>
class Recording : public Base {
 public:
  // The log is borrowed, not owned, and must outlive the view. Base is default-constructed.
  Recording(EventLog* log, std::string name) : log_(log), name_(std::move(name)) {}

  // "<name> <text>"
  void Log(const std::string& text) { log_->Add(name_ + " " + text); }
  const std::string& name() const { return name_; }
  // Called after the line of each event is logged.
  std::function<void(const ViewEvent&)> on_event;
  // Runs after the tick is logged but before Base::Tick, whereas on_event and on_timer run after
  // the base method.
  std::function<void(float)> on_tick;
  std::function<void(int32_t, int32_t)> on_timer;

  void Tick(float seconds) override {
    char text[32];
    std::snprintf(text, sizeof text, "Tick %.3f", static_cast<double>(seconds));
    Log(text);
    if (on_tick) on_tick(seconds);
    Base::Tick(seconds);
  }
  void OnMouseEnter() override {
    Log("OnMouseEnter");
    Base::OnMouseEnter();
  }
  void OnMouseLeave() override {
    Log("OnMouseLeave");
    Base::OnMouseLeave();
  }
// Generates one override per input method: the stringized method name and the input's fields are
// logged first, then the base behaviour runs. Lines that the base call causes thus follow the
// input line.
#define ORVEX_RECORD_INPUT(Op)              \
  void Op(const RoutedInput& in) override { \
    Log(std::string(#Op) + Describe(in));   \
    Base::Op(in);                           \
  }
  ORVEX_RECORD_INPUT(OnMouseMove)
  ORVEX_RECORD_INPUT(OnMouseWheel)
  ORVEX_RECORD_INPUT(OnLButtonDown)
  ORVEX_RECORD_INPUT(OnLButtonUp)
  ORVEX_RECORD_INPUT(OnLButtonDblClk)
  ORVEX_RECORD_INPUT(OnRButtonDown)
  ORVEX_RECORD_INPUT(OnRButtonUp)
  ORVEX_RECORD_INPUT(OnRButtonDblClk)
  ORVEX_RECORD_INPUT(OnKeyDown)
  ORVEX_RECORD_INPUT(OnKeyUp)
  ORVEX_RECORD_INPUT(OnChar)
  ORVEX_RECORD_INPUT(OnSysKeyDown)
  ORVEX_RECORD_INPUT(OnSysKeyUp)
  ORVEX_RECORD_INPUT(OnGestureNotify)
  ORVEX_RECORD_INPUT(OnZoom)
  ORVEX_RECORD_INPUT(OnPan)
  ORVEX_RECORD_INPUT(OnRotate)
  ORVEX_RECORD_INPUT(OnTwoFingerTap)
  ORVEX_RECORD_INPUT(OnPressAndTap)
  ORVEX_RECORD_INPUT(OnTwoFingerTouch)
#undef ORVEX_RECORD_INPUT
  void Click() override {
    Log("Click");
    Base::Click();
  }
  // Logs the text, stores the raw event, then lets the base class handle it. The hook runs last,
  // when the answer is already fixed, so it can react to the event but not change the return
  // value.
  int OnEvent(const ViewEvent& e) override {
    Log(FormatEvent(e));
    log_->events().push_back(e);
    const int answer = Base::OnEvent(e);
    if (on_event) on_event(e);
    return answer;
  }
  void OnTimer(int32_t id, int32_t count) override {
    Log("OnTimer " + Hex(id) + " " + std::to_string(count));
    Base::OnTimer(id, count);
    if (on_timer) on_timer(id, count);
  }
  void Refresh() override {
    Log("Refresh");
    Base::Refresh();
  }

 protected:
  // Negative values print as their 32-bit pattern: -1 becomes 0xFFFFFFFF, which still fits the
  // buffer.
  static std::string Hex(int32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(v));
    return text;
  }
  // Starts with a space because it is appended straight to the method name. With wparam 1, x 20, y
  // 30 and flags 0, the macro logs "OnLButtonDown 1 20 30 f0" after the view's name.
  static std::string Describe(const RoutedInput& in) {
    return " " + std::to_string(in.m_wparam) + " " + std::to_string(in.m_x) + " " + std::to_string(in.m_y) + " f" +
           std::to_string(in.m_flags);
  }

  EventLog* log_;
  std::string name_;
};

class RecordingView : public Recording<CView> {
 public:
  using Recording::Recording;
};

class RecordingWindow : public Recording<CWindow> {
 public:
  using Recording::Recording;
};

class RecordingButton : public Recording<CButton> {
 public:
  using Recording::Recording;
  // Only logs: CButton's own PlaySound is not called.
  void PlaySound(int32_t id) override { Log("PlaySound " + std::to_string(id)); }
  // Also replaces the base behaviour, so the pressed look appears in the log and nowhere else.
  void ShowPressed(bool pressed) override { Log(pressed ? "ShowPressed 1" : "ShowPressed 0"); }
};

}  // namespace orvex::test
