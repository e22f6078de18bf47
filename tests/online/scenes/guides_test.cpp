// First-visit guides over the UI harness and the sample's messages and
// scenario: the guide table, a guide read once (sound, the page with the
// guide officer, marked and saved only after the page was read), and a
// shown guide doing nothing.
#include "online/scenes/guides.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/ui/harness_test.h"
#include "ui/widgets/message_window.h"

namespace orvex::test {
namespace {

TEST(GuidePagesTable, ScenesGuidesHaveOnePageEach) {
  const struct {
    int guide, page;
  } rows[] = {{0, 6291}, {1, 6292}, {2, 6293}, {3, 6297}, {4, -1},  {5, -1},
              {6, 6299}, {7, 6300}, {8, 6301}, {9, -1},   {-1, -1}, {63, -1}};
  for (const auto& r : rows) {
    const GuidePages p = GetGuidePages(r.guide);
    EXPECT_EQ(p.first, r.page) << r.guide;
    EXPECT_EQ(p.last, r.page) << r.guide;
  }
}

class Guides : public UiHarnessTest {
 protected:
  void SetUp() override {
    UiHarnessTest::SetUp();
    // The sample's message files, loaded once per process into the
    // harness's allocator.
    if (GetMessageManager() == nullptr) {
      g_message_manager = new COrvexMessageManager();
      g_message_manager->set_allocator(h_->allocator());
      ASSERT_EQ(InitMessageManager(), 1);
    }
    // The guide officer's record, from the sample scenario.
    if (GetPerson(kGuideOfficer) == nullptr || GetPerson(kGuideOfficer)->record() == nullptr) {
      ASSERT_EQ(ResetToInitialScenario(), 1);
    }
    ResetGameConfig();
    SetMessageWindowTapForTesting([this](const char* kind, const char* text) {
      if (std::string(kind) == "person") pages_.emplace_back(text != nullptr ? text : "");
    });
  }
  void TearDown() override {
    SetMessageWindowTapForTesting(nullptr);
    ResetGameConfig();
  }
  std::vector<std::string> pages_;
};

TEST_F(Guides, ReadOnceThenMarkedAndSaved) {
  MessageRequest request;
  PrepareMessageRequest(&request, 6291);
  const std::string page = GetMessageText(&request);
  ASSERT_FALSE(page.empty());

  int marked_while_open = -1;
  h_->EveryFrame([&] {
    if (!g_mesWin.IsShownOpen() || h_->frames() % 20 != 10) return;
    marked_while_open = IsGuideShown(0);
    const IntPoint p = g_mesWin.GetAbsolutePos();
    h_->script().Click(p.x + 500, p.y + 100);
  });
  RunGuide(0);
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect 22"}).size(), 1u);
  EXPECT_EQ(pages_, std::vector<std::string>{page});
  EXPECT_EQ(marked_while_open, 0) << "marked only after the page was read";
  EXPECT_FALSE(g_mesWin.IsShownOpen());
  EXPECT_EQ(IsGuideShown(0), 1);
  GameConfigRecord saved{};
  GetSavedConfigRecord(&saved);
  EXPECT_EQ(saved.guide_pages[0] & 1u, 1u) << "saved at once";

  // Shown: no sound, no window, no frame.
  ResetDoubles();
  pages_.clear();
  const int frames = h_->frames();
  RunGuide(0);
  EXPECT_TRUE(DoubleCallsStartingWith({"PlaySoundEffect"}).empty());
  EXPECT_TRUE(pages_.empty());
  EXPECT_EQ(h_->frames(), frames);
  // A guide without pages is neither shown nor marked.
  RunGuide(4);
  EXPECT_EQ(IsGuideShown(4), 0);
  EXPECT_EQ(h_->frames(), frames);
}

}  // namespace
}  // namespace orvex::test
