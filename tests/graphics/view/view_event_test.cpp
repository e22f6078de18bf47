// Events built by the input operations, bubbling, the delivery guard and
// the text-focus delivery.
#include "graphics/view/view_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/view/view.h"
#include "platform/win_constants.h"
#include "tests/support/input/input_script.h"
#include "tests/support/input/recording_views.h"

namespace orvex::test {
namespace {

using platform::WM_MOUSEWHEEL;

// Each test starts with a fresh button inside a panel inside a dialog, all three writing to the
// shared log_. The views hold a pointer to log_, so it has to stay declared before them: members
// are destroyed in reverse order.
class ViewEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dialog_.SetRectValues(0, 0, 1280, 720);
    dialog_.m_id = 1;
    panel_.SetRectValues(100, 100, 400, 300);
    panel_.m_id = 2;
    button_.SetRectValues(10, 10, 100, 50);
    button_.m_id = 3;
    AttachChildView(&panel_, &dialog_);
    AttachChildView(&button_, &panel_);
  }
  void TearDown() override {
    // Both links are undone here, innermost first, so that no view is still linked when the
    // members are destroyed.
    DetachChildView(&panel_, &button_);
    DetachChildView(&dialog_, &panel_);
  }
  // Takes the first word of each log line that contains " event ", so the result lists the
  // receivers in delivery order and leaves out other logged calls.
  std::vector<std::string> Receivers() {
    std::vector<std::string> out;
    for (const std::string& l : log_.lines()) {
      if (l.find(" event ") != std::string::npos) out.push_back(l.substr(0, l.find(' ')));
    }
    return out;
  }

  InputTestEnv env_;
  EventLog log_;
  RecordingView dialog_{&log_, "dialog"};
  RecordingView panel_{&log_, "panel"};
  RecordingView button_{&log_, "button"};
};

TEST_F(ViewEventTest, InputOperationsFillTheRecord) {
  env_.script().MoveTo(700, 600);
  // The last input (33, 44) differs from the cursor (700, 600), so the expected coordinates in the
  // table tell which of the two an operation read.
  env_.manager().m_last_input.m_x = 33;
  env_.manager().m_last_input.m_y = 44;
  const uint32_t now = env_.clock().NowMs();
  // A move brings its own data: the table expects its position 5, 6 and its flags, 1, as the
  // event's value.
  RoutedInput touch_move;
  touch_move.m_x = 5;
  touch_move.m_y = 6;
  touch_move.m_flags = 1;
  struct Case {
    const char* name;
    std::function<void(CView&)> call;
    int type, id, x, y, value;
  } cases[] = {
      {"touch move", [&](CView& v) { v.OnMouseMove(touch_move); }, 1, 3, 5, 6, 1},
      {"wheel -240",
       [](CView& v) {
         RoutedInput in;
         // The wheel distance is the signed high word: 0xFF10 is 65296 - 65536 = -240, and -240 /
         // 120 gives the value -2.
         in.m_wparam = 0xFF100000u;
         v.OnMouseWheel(in);
       },
       6, kViewEventNoSender, 700, 600, -2},
      {"wheel -119",
       [](CView& v) {
         RoutedInput in;
         // 0xFF89 is -119 as a signed word. The division by 120 cuts towards zero and gives 0;
         // rounding down would give -1.
         in.m_wparam = 0xFF890000u;
         v.OnMouseWheel(in);
       },
       6, kViewEventNoSender, 700, 600, 0},
      {"wheel 119",
       [](CView& v) {
         RoutedInput in;
         in.m_wparam = 0x00770000u;
         v.OnMouseWheel(in);
       },
       6, kViewEventNoSender, 700, 600, 0},
      {"wheel 120",
       [](CView& v) {
         RoutedInput in;
         in.m_wparam = 0x00780000u;
         v.OnMouseWheel(in);
       },
       6, kViewEventNoSender, 700, 600, 1},
      {"wheel 240",
       [](CView& v) {
         RoutedInput in;
         in.m_wparam = 0x00F00000u;
         v.OnMouseWheel(in);
       },
       6, kViewEventNoSender, 700, 600, 2},
      {"key outside the view",
       [](CView& v) {
         RoutedInput in;
         // The key code is expected in the event's id, not in its value, which stays 0.
         in.m_wparam = 0x41;
         v.OnKeyDown(in);
       },
       7, 0x41, 700, 600, 0},
      {"click at the cursor", [](CView& v) { v.Click(); }, 2, 3, 700, 600, 0},
      {"enter", [](CView& v) { v.OnMouseEnter(); }, 11, 3, 33, 44, 0},
      {"leave", [](CView& v) { v.OnMouseLeave(); }, 12, 3, 33, 44, 0},
  };
  for (const Case& c : cases) {
    log_.events().clear();
    c.call(button_);
    ASSERT_FALSE(log_.events().empty()) << c.name;
    // Index 0 is the button's own delivery; the bubbled deliveries to the panel and the dialog
    // follow it in the log.
    const ViewEvent& e = log_.events()[0];
    EXPECT_EQ(e.m_type, c.type) << c.name;
    EXPECT_EQ(e.m_id, c.id) << c.name;
    EXPECT_EQ(e.m_x, c.x) << c.name;
    EXPECT_EQ(e.m_y, c.y) << c.name;
    EXPECT_EQ(e.m_value, c.value) << c.name;
    EXPECT_EQ(e.m_time, now) << c.name;
    EXPECT_EQ(e.m_arg, 0.0f) << c.name;
  }
}

TEST_F(ViewEventTest, DisabledViewsAndTheCaptureHolderSendNothing) {
  button_.m_flags &= ~kViewEnabled;
  // The hover bit is set by hand, so that the leave below has something to clear although the view
  // is disabled.
  button_.m_flags |= kViewHover;
  RoutedInput in;
  button_.OnMouseMove(in);
  button_.OnLButtonUp(in);
  button_.OnMouseLeave();
  EXPECT_TRUE(log_.events().empty());
  EXPECT_FALSE(button_.m_flags & kViewHover) << "leave still clears the hover bit";
  button_.m_flags |= kViewEnabled;
  // The button is enabled again, so from here on only the capture can be what holds its
  // right-button events back.
  env_.manager().m_p_capture = &button_;
  button_.OnRButtonUp(in);
  button_.OnRButtonDblClk(in);
  EXPECT_TRUE(log_.events().empty());
  env_.manager().m_p_capture = nullptr;
  button_.OnRButtonUp(in);
  EXPECT_EQ(log_.events().size(), 3u) << "button, panel and dialog";
}

TEST_F(ViewEventTest, BubblingFollowsEnabledAndBubbleBits) {
  RoutedInput in;
  button_.OnLButtonUp(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"button", "panel", "dialog"}));
  for (const ViewEvent& e : log_.events()) EXPECT_EQ(e.m_id, 3);

  log_.Clear();
  // A view without the bubble bit still receives the event itself; it only ends the chain, so the
  // dialog hears nothing.
  panel_.m_flags &= ~kViewBubble;
  button_.OnLButtonUp(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"button", "panel"}));
  panel_.m_flags |= kViewBubble;

  log_.Clear();
  // A disabled view neither receives nor passes on: the dialog is skipped too, although it is
  // enabled.
  panel_.m_flags &= ~kViewEnabled;
  button_.OnLButtonUp(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"button"}));
  panel_.m_flags |= kViewEnabled;

  log_.Clear();
  // The panel's handler clears the bit while it is being served, so the bit must be read after the
  // handler has returned, not before.
  panel_.on_event = [&](const ViewEvent&) { panel_.m_flags &= ~kViewBubble; };
  button_.OnLButtonUp(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"button", "panel"})) << "cleared mid-chain";
  panel_.on_event = nullptr;
  panel_.m_flags |= kViewBubble;
}

TEST_F(ViewEventTest, HandlerDeletingTheDeliveringViewEndsTheDelivery) {
  auto* doomed = new RecordingView(&log_, "doomed");
  doomed->SetRectValues(0, 0, 10, 10);
  AttachChildView(doomed, &button_);
  // The handler unlinks and frees the view whose event is under way. The delivery may not touch
  // the view after that, and so the former parent, the button, gets nothing.
  doomed->on_event = [&](const ViewEvent&) {
    DetachChildView(&button_, doomed);
    delete doomed;
  };
  RoutedInput in;
  doomed->OnLButtonUp(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"doomed"}));
}

TEST_F(ViewEventTest, TextFocusHearsEveryClickOnce) {
  RecordingView field(&log_, "field");
  field.SetRectValues(200, 0, 100, 20);
  field.m_id = 9;
  AttachChildView(&field, &panel_);
  env_.manager().SetTextFocus(&field);
  RoutedInput in;
  button_.OnLButtonUp(in);
  // The field is a sibling of the button and not in its chain; it is served last, once the
  // bubbling is over.
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"button", "panel", "dialog", "field"}));
  for (const ViewEvent& e : log_.events()) EXPECT_EQ(e.m_id, 3) << "the same record";

  log_.Clear();
  // Here the field is the sender and has already heard the click, so the text-focus delivery must
  // not add a second one.
  field.OnLButtonUp(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"field", "panel", "dialog"}));

  log_.Clear();
  button_.OnRButtonUp(in);
  EXPECT_EQ(Receivers().back(), "field");

  log_.Clear();
  button_.OnMouseMove(in);
  EXPECT_EQ(Receivers(), (std::vector<std::string>{"button", "panel", "dialog"})) << "moves are not handed on";
  // The field is local while panel_ outlives the test body, so it must be unlinked before it goes
  // out of scope.
  DetachChildView(&panel_, &field);
}

}  // namespace
}  // namespace orvex::test
