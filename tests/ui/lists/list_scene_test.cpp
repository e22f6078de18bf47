// The demo's list scene over the sample tree, driven by its script lines: the
// flow's answer and the line it prints.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "data/gamedata/game_data.h"
#include "platform/cp932.h"
#include "tests/support/ui_harness.h"
#include "tests/support/ui/harness_test.h"
#include "tools/widget_demo/scenes/list_scene.h"
#include "ui/lists/columns/troop_columns.h"
#include "ui/testing/ui_script.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

class SelectionFlowSample : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    if (HasFatalFailure()) return;
  }
  void TearDown() override {
    widget_scenes::SetListSceneFlow("tactics", "");
    if (h_ != nullptr) h_->Reset();
    InitModalState();
  }
  // Runs the scene's loop under the script; the loop's answer.
  int Run(const std::string& flow, const std::string& source) {
    widget_scenes::SetListSceneFlow(flow, UiHarness::SampleInstallDir());
    scene_ = widget_scenes::OpenScene("list", 1280, 720, nullptr);
    EXPECT_NE(scene_, nullptr);
    if (scene_ == nullptr) return INT_MIN;
    std::string error;
    EXPECT_TRUE(script_.Parse(source, &error)) << error;
    script_.SetRowLocator(widget_scenes::ListSceneRowPoint);
    h_->EveryFrame([this] { script_.RunFrame(h_->script(), 16, [](const std::string&) { return true; }); });
    // The frame budget: a loop still running ends and fails the test.
    h_->QuitAt(600);
    const int result = RunModalLoop(1);
    EXPECT_LT(h_->frames(), 600);
    return result;
  }

  ui_testing::UiScript script_;
  std::unique_ptr<widget_scenes::Scene> scene_;
};

TEST_F(SelectionFlowSample, TacticsClickOnRowThreeAnswersThreeAndNamesIt) {
  EXPECT_EQ(Run("tactics", "wait 300\nclick-row 3\nwait 200\n"), 3);
  ASSERT_NE(scene_, nullptr) << "a scene that did not open has no line to read";
  EXPECT_EQ(script_.failed_rows(), 0);
  const ListColumn* name = TacticsColumnTable(kTacticsPages[0].m_columns[0]);
  ASSERT_NE(name, nullptr);
  const std::string expected = platform::Cp932ToUtf8(name->m_text(g_game_data.m_tactics.Item(3)));
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(scene_->result_line(), expected);
  scene_.reset();
}

}  // namespace
}  // namespace orvex::test
