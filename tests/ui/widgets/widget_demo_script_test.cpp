// The demo scene driven end to end by a UI script on the sample tree: the
// line it prints when the dialog ends.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "graphics/surface/sse2.h"
#include "tests/support/ui_harness.h"
#include "tests/ui/widgets/demo_scene_script.h"
#include "tools/widget_demo/scenes/scenes.h"
#include "ui/testing/ui_script.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/dialog.h"
#include "ui/widgets/ime_input.h"

namespace orvex::test {
namespace {

TEST(WidgetDemoScript, ListSliderChoiceFieldsQuestionAndOk) {
  ScopedSse2Flag portable(0);
  std::string error;
  UiHarness* h = UiHarness::Shared(&error);
  ASSERT_NE(h, nullptr) << error;
  h->Reset();
  auto scene = widget_scenes::OpenScene("demo", 1920, 1080, nullptr);
  ASSERT_NE(scene, nullptr);
  auto* dialog = static_cast<COrvexDialog*>(scene->window());
  ASSERT_NE(dialog->m_p_content, nullptr);
  ASSERT_NE(dialog->m_p_ok, nullptr);
  const IntPoint ok = dialog->m_p_ok->GetAbsolutePos();
  ui_testing::UiScript script;
  // The demo prints the name in UTF-8.
  const std::u8string_view name = u8"オルベク";
  ASSERT_TRUE(script.Parse(DemoScript(dialog->m_p_content->GetAbsolutePos(), {ok.x + 38, ok.y + 28}, true) +
                               "expect-line result=1 row=7 slider=75 choice=1 name=" +
                               std::string(reinterpret_cast<const char*>(name.data()), name.size()) +
                               " password-length=6\n",
                           &error))
      << error;
  h->EveryFrame([&] { script.RunFrame(h->script(), 16, [](const std::string&) { return true; }); });
  for (int i = 0; i < 2000 && !script.done(); ++i) h->PumpFrame();
  ASSERT_TRUE(script.done());
  h->PumpFrame();
  // The name field holds 16 bytes with the full-width limit: 8 cells, so
  // four of the five kana.
  EXPECT_EQ(scene->result_line(), script.expected_line());
  scene.reset();
  h->Reset();
}

}  // namespace
}  // namespace orvex::test
