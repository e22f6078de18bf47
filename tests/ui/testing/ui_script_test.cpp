// The UI script format: bad lines refused with their number, steps run a
// few per frame with waits counted down by the frame time.
#include "ui/testing/ui_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/win_constants.h"
#include "tests/support/scoped_env.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/ui_trace.h"

namespace orvex::test {
namespace {

TEST(UiScript, RefusesBadLinesWithTheirNumber) {
  const struct {
    const char* source;
    const char* error;
  } rows[] = {
      {"move 1\n", "line 1: \"move\" wants 2 numbers"},
      {"# comment\n\nclick 1 2 3\n", "line 3: \"click\" wants 2 numbers"},
      {"wait -5\n", "line 1: a wait cannot be negative"},
      {"key F13\n", "line 1: unknown key \"F13\""},
      {"jump 1 2\n", "line 1: unknown step \"jump\""},
      {"shot\n", "line 1: \"shot\" wants a file name"},
      {"wheel\n", "line 1: \"wheel\" wants 1 numbers"},
      {"pan 30\n", "line 1: \"pan\" wants 2 numbers"},
      {"click-row -1\n", "line 1: a row cannot be negative"},
      {"flick up\n", "line 1: \"flick\" wants left or right"},
      {"key alt+F13\n", "line 1: unknown key \"alt+F13\""},
      {"drag-ctl 57602\n", "line 1: \"drag-ctl\" wants a control id and a distance"},
      {"drag-ctl thumb -200\n", "line 1: \"drag-ctl\" wants a control id and a distance"},
      {"drag-ctl 57602 -200 9\n", "line 1: \"drag-ctl\" wants a control id and a distance"},
      {"wait-trace battle\n", "line 1: \"wait-trace\" wants a kind and a state"},
      {"wait-trace battle ready soon\n", "line 1: \"wait-trace\" wants a kind and a state"},
      {"wait-trace battle ready 5 6\n", "line 1: \"wait-trace\" wants a kind and a state"},
      {"wait-trace battle ready 0\n", "line 1: a frame budget must be positive"},
      {"wait-shot\n", "line 1: \"wait-shot\" wants a file name"},
      {"wait-shot a.png soon\n", "line 1: \"wait-shot\" wants a file name"},
      {"wait-shot a.png 5 6\n", "line 1: \"wait-shot\" wants a file name"},
      {"wait-shot a.png 0\n", "line 1: a frame budget must be positive"},
  };
  for (const auto& row : rows) {
    ui_testing::UiScript script;
    std::string error;
    EXPECT_FALSE(script.Parse(row.source, &error)) << row.source;
    EXPECT_EQ(error, row.error);
    EXPECT_TRUE(script.steps().empty());
  }
  ui_testing::UiScript script;
  std::string error;
  // Script files are UTF-8.
  const std::string source = reinterpret_cast<const char*>(u8"key Escape\ntext 決定\nexpect-result -1\n");
  ASSERT_TRUE(script.Parse(source, &error)) << error;
  EXPECT_EQ(script.steps()[0].a, platform::VK_ESCAPE);
  EXPECT_EQ(script.steps()[1].text, "\x8C\x88\x92\xE8");
  EXPECT_EQ(script.expected_result(), -1);
  // Alt held, and the flick's arrow key.
  ui_testing::UiScript page;
  ASSERT_TRUE(page.Parse("key Right\nkey alt+Right\nflick left\n", &error)) << error;
  ASSERT_EQ(page.steps().size(), 3u);
  EXPECT_EQ(page.steps()[0].b, 0);
  EXPECT_EQ(page.steps()[1].a, platform::VK_RIGHT);
  EXPECT_EQ(page.steps()[1].b, 1);
  EXPECT_EQ(page.steps()[2].kind, ui_testing::ScriptStep::Kind::kFlick);
  EXPECT_EQ(page.steps()[2].a, platform::VK_LEFT);
  // A control drag: the press, six moves a frame apart, the release at the
  // whole distance.
  ui_testing::UiScript drag;
  ASSERT_TRUE(drag.Parse("drag-ctl 0xE102 -200\n", &error)) << error;
  ASSERT_EQ(drag.steps().size(), 14u);
  EXPECT_EQ(drag.steps().front().kind, ui_testing::ScriptStep::Kind::kDragCtlDown);
  EXPECT_EQ(drag.steps().front().a, 57602);
  EXPECT_EQ(drag.steps()[2].a, -33);
  EXPECT_EQ(drag.steps().back().kind, ui_testing::ScriptStep::Kind::kDragCtlUp);
  EXPECT_EQ(drag.steps().back().a, -200);
}

TEST(UiScript, WaitsHoldTheFollowingStepsForTheirTime) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  ui_testing::UiScript script;
  ASSERT_TRUE(script.Parse("move 5 6\nwait 40\nmove 7 8\nshot a.png\n", &error)) << error;
  std::vector<std::string> shots;
  const auto shot = [&shots](const std::string& path) {
    shots.push_back(path);
    return true;
  };
  std::vector<int> xs;
  for (int frame = 0; frame < 5; ++frame) {
    script.RunFrame(h->script(), 16, shot);
    xs.push_back(h->script().x());
  }
  EXPECT_EQ(xs, (std::vector<int>{5, 5, 5, 7, 7})) << "40 ms is three frames of 16 ms";
  ui_testing::UiScript wheel;
  ASSERT_TRUE(wheel.Parse("wheel -1\n", &error)) << error;
  ASSERT_EQ(wheel.steps().size(), 1u);
  EXPECT_EQ(wheel.steps()[0].kind, ui_testing::ScriptStep::Kind::kWheel);
  EXPECT_EQ(wheel.steps()[0].a, -1);
  EXPECT_EQ(shots, std::vector<std::string>{"a.png"});
  EXPECT_TRUE(script.done());
}

// A pan is one finger from the cursor: down there, six moves a frame apart
// towards the end point, the lift at it; without a finger sink it counts as
// failed.
TEST(UiScript, PanDragsOneFingerFromTheCursor) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  ui_testing::UiScript script;
  ASSERT_TRUE(script.Parse("move 100 50\npan -60 12\n", &error)) << error;
  std::vector<std::string> fingers;
  script.SetFingerSink([&fingers](int phase, int x, int y) {
    fingers.push_back(std::to_string(phase) + " " + std::to_string(x) + " " + std::to_string(y));
  });
  for (int frame = 0; frame < 10 && !script.done(); ++frame) {
    script.RunFrame(h->script(), 16, nullptr);
    fingers.push_back("|");
  }
  EXPECT_EQ(fingers, (std::vector<std::string>{"0 100 50", "|", "1 90 52", "|", "1 80 54", "|", "1 70 56", "|",
                                               "1 60 58", "|", "1 50 60", "|", "1 40 62", "2 40 62", "|"}));
  EXPECT_EQ(script.failed_pans(), 0);
  ui_testing::UiScript no_sink;
  ASSERT_TRUE(no_sink.Parse("pan 10 0\n", &error)) << error;
  for (int frame = 0; frame < 10 && !no_sink.done(); ++frame) no_sink.RunFrame(h->script(), 16, nullptr);
  EXPECT_EQ(no_sink.failed_pans(), 1);
}

// A wait-trace line holds the steps until a line of its kind and state is
// traced: lines traced before the script was parsed do not count, one line
// meets one wait, a line of another state or a longer word does not meet
// it, and a wait that runs out of frames counts as failed and lets the
// script go on.
TEST(UiScript, WaitTraceMeetsEachTracedLineOnce) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  ScopedEnv env("ORVEX_UI_TRACE", nullptr);
  ResetUiTraceForTesting();
  TraceBattle("ready");
  ui_testing::UiScript script;
  ASSERT_TRUE(
      script.Parse("move 1 1\nwait-trace battle ready 50\nmove 2 2\nwait-trace battle ready 50\nmove 3 3\n"
                   "wait-trace anime shown 3\nmove 4 4\n",
                   &error))
      << error;
  const auto frame = [&] {
    script.RunFrame(h->script(), 16, nullptr);
    return h->script().x();
  };
  EXPECT_EQ(frame(), 1) << "the line traced before the parse";
  TraceBattle("readying");
  TraceAnime("shown", 5500);
  EXPECT_EQ(frame(), 1) << "another word, another kind";
  TraceBattle("ready");
  TraceBattle("ready");
  EXPECT_EQ(frame(), 3) << "two lines meet two waits";
  EXPECT_EQ(frame(), 3);
  EXPECT_EQ(frame(), 3) << "the anime line came before the line the last wait met";
  EXPECT_EQ(frame(), 4);
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.failed_waits(), 1);
  EXPECT_EQ(script.failed_lines(), std::vector<int>{6});
  ResetUiTraceForTesting();
}

// A wait-shot line holds the steps until the runner's probe finds the shot
// of its name (another program's, in a folder they share), asked once a
// frame; without a probe the wait runs out of frames and counts as failed.
TEST(UiScript, WaitShotHoldsUntilTheProbeFindsTheShot) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  ui_testing::UiScript script;
  ASSERT_TRUE(script.Parse("move 1 1\nwait-shot p-a.png 50\nmove 2 2\nwait-shot p-b.png 2\nmove 3 3\n", &error))
      << error;
  std::vector<std::string> asked;
  bool written = false;
  script.SetShotProbe([&](const std::string& name) {
    asked.push_back(name);
    return written && name == "p-a.png";
  });
  const auto frame = [&] {
    script.RunFrame(h->script(), 16, nullptr);
    return h->script().x();
  };
  EXPECT_EQ(frame(), 1);
  EXPECT_EQ(frame(), 1) << "not written yet";
  written = true;
  EXPECT_EQ(frame(), 2);
  EXPECT_EQ(frame(), 2);
  EXPECT_EQ(frame(), 3) << "p-b.png never comes: the wait runs out after its two frames";
  EXPECT_TRUE(script.done());
  EXPECT_EQ(script.failed_waits(), 1);
  EXPECT_EQ(script.failed_lines(), std::vector<int>{4}) << "the report names the line that ran out";
  EXPECT_EQ(asked, (std::vector<std::string>{"p-a.png", "p-a.png", "p-a.png", "p-b.png", "p-b.png", "p-b.png"}));
  ui_testing::UiScript no_probe;
  ASSERT_TRUE(no_probe.Parse("wait-shot p-a.png 3\nmove 4 4\n", &error)) << error;
  for (int f = 0; f < 10 && !no_probe.done(); ++f) no_probe.RunFrame(h->script(), 16, nullptr);
  EXPECT_EQ(h->script().x(), 4);
  EXPECT_EQ(no_probe.failed_waits(), 1);
}

// Only a script with a wait-trace line registers with the trace, from its
// parse until its last step has run or it goes; the trace keeps lines only
// meanwhile (its file off).
TEST(UiScript, OnlyAScriptThatWaitsOnTheTraceKeepsItsLines) {
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  ScopedEnv env("ORVEX_UI_TRACE", nullptr);
  ResetUiTraceForTesting();
  const auto kept_by = [](const std::function<void()>& between) {
    const uint64_t before = UiTraceLineCount();
    between();
    TraceBattle("ready");
    return UiTraceLineCount() - before;
  };
  ui_testing::UiScript plain;
  EXPECT_EQ(kept_by([&] { ASSERT_TRUE(plain.Parse("move 1 1\n", &error)) << error; }), 0u);
  ui_testing::UiScript waiting;
  EXPECT_EQ(kept_by([&] { ASSERT_TRUE(waiting.Parse("wait-trace battle ready 5\nmove 2 2\n", &error)) << error; }), 1u);
  EXPECT_EQ(kept_by([&] { waiting.RunFrame(h->script(), 16, nullptr); }), 0u) << "its last step has run";
  EXPECT_TRUE(waiting.done());
  EXPECT_EQ(h->script().x(), 2);
  {
    ui_testing::UiScript gone;
    ASSERT_TRUE(gone.Parse("wait-trace anime shown 5\n", &error)) << error;
  }
  EXPECT_EQ(kept_by([] {}), 0u) << "a script that went";
  ResetUiTraceForTesting();
}

}  // namespace
}  // namespace orvex::test
