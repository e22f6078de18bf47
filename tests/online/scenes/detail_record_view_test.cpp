// The detailed record over the manager's frame with the scripted service
// steps: the values and their caps, the recent results' marks, the next
// title's distance, draws never negative, a failed fetch that builds
// nothing and runs no loop, and the shared OK and Cancel.
#include "online/scenes/detail_record_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "graphics/text/text_area.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/online_main_manager.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/detail_record_sample.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineSceneDetailRecordView;

// A distance runs to the next multiple of 1000: 2500 gives 3000 - 2500 = 500, and 28999 gives 1.
// From 29000 on there is no further title, so it stays 0, and a deeply negative value stops at
// 99999.
TEST(DetailRecordRules, NextTitleAndMarks) {
  const struct {
    int32_t fame, distance;
  } titles[] = {{0, 1000}, {2500, 500}, {28999, 1}, {29000, 0}, {29999, 0}, {1000000, 0}, {-200000, 99999}};
  for (const auto& t : titles) EXPECT_EQ(online::NextTitleDistance(t.fame), t.distance) << t.fame;

  // The results are ten bytes from offset 220, the valid count is the byte at 230. Code 3 means no
  // result, for an entry past the count as well as for an unknown value such as 5.
  uint8_t block[online::kDetailBlockSize] = {};
  const uint8_t results[10] = {1, 0, 2, 5, 1, 1, 1, 1, 1, 1};
  std::memcpy(block + 220, results, 10);
  block[230] = 4;  // the fourth entry's 5 is inside the valid count
  const int want[10] = {1, 0, 2, 3, 3, 3, 3, 3, 3, 3};
  for (int k = 0; k < 10; ++k) EXPECT_EQ(online::DetailResultCode(block, k), want[k]) << k;
  block[230] = 255;  // a count past ten reads no further than the ten entries
  EXPECT_EQ(online::DetailResultCode(block, 9), 1);
  const struct {
    int code;
    const char* mark;
    int style;
  } marks[] = {{0, "×"_sj, 72}, {1, "○"_sj, 71}, {2, "△"_sj, 73}, {3, "－"_sj, 0}};
  for (const auto& m : marks) {
    EXPECT_STREQ(online::DetailResultMark(m.code), m.mark);
    EXPECT_EQ(online::DetailResultStyle(m.code), m.style);
  }
}

// The draw observer is a plain function without a context argument, so it reaches the running
// test's list through this pointer; while it is null, drawn texts are dropped.
std::vector<std::string>* g_texts = nullptr;
void RecordText(const CTextArea&, const char* text) {
  if (g_texts != nullptr) g_texts->emplace_back(text);
}

// Puts its own user record in place of the global one, opens a manager over it and only then
// starts recording, so texts drawn while the manager opens stay out of texts_. Each test scripts
// the fetch first, then opens a view.
class DetailRecordView : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    // A fatal failure in the base's SetUp returns only from that function, so it has to be checked
    // here before h_ is used.
    if (HasFatalFailure()) return;
    previous_ = online::GetOrvexNet().m_user;
    record_ = {};
    online::GetOrvexNet().m_user = &record_;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
    g_texts = &texts_;
    SetTextDrawObserver(&RecordText);
  }
  void TearDown() override {
    // Recording stops first, so nothing drawn while closing is added to texts_.
    SetTextDrawObserver(nullptr);
    g_texts = nullptr;
    // TearDown runs even when SetUp returned early, and then there is no manager to close.
    if (m_ != nullptr) m_->Close();
    m_.reset();
    online::GetOrvexNet().m_user = previous_;
    OnlineSceneTest::TearDown();
  }

  // The block the service answers: the sample's figures, then the edit.
  void AnswerBlock(const std::function<void(uint8_t*)>& edit) {
    // The step runs later, when a view fetches, so the edit is captured by value. An empty edit
    // leaves the sample as it is.
    steps_.OnStep("RunGetUserDetailData", [this, edit] {
      uint8_t* d = record_.detail_data;
      WriteSampleDetailBlock(d);
      if (edit) edit(d);
    });
  }
  void Open(COnlineSceneDetailRecordView& view, int32_t user) {
    // The record must be pushed before Bind, which takes the ring's top. This opens the view
    // without a modal loop, leaving a test free to inspect it.
    m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_DETAIL_RECORD, user));
    view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    m_->m_p_current_view = &view;
    view.Open();
  }
  void Close(COnlineSceneDetailRecordView& view) {
    // Leaves the scene record on the ring; a test that opens another view pops it itself.
    view.Close();
    m_->m_p_current_view = nullptr;
  }
  // Matches a whole drawn string, padding included: "6勝" would not find "      6勝".
  bool Drawn(const std::string& text) const { return std::find(texts_.begin(), texts_.end(), text) != texts_.end(); }

  ScriptedOnlineSteps steps_;
  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
  std::unique_ptr<online::COnlineMainManager> m_;
  std::vector<std::string> texts_;
};

TEST_F(DetailRecordView, RowsWithTheirCaps) {
  const struct {
    const char* name;
    std::function<void(uint8_t*)> edit;
    std::vector<std::string> shown;
  } rows[] = {
      {"sample",
       nullptr,
       {"999/999枚"_sj, "12位"_sj, "28999", "次の称号まで  あと1"_sj, "31枚"_sj, "      6勝"_sj, "      5敗"_sj,
        "      0分"_sj, "      4連勝"_sj, "ZetaCrown"}},
      {"caps",
       [](uint8_t* d) {
         // Each figure but the zero exceeds its cap: 1234567 is shown as 999999, the larger ones
         // as 9999999. The padded fields are seven characters wide, which 9999999 fills exactly.
         byte_order::StoreLe32(d + 144, 123456789);
         byte_order::StoreLe32(d + 140, 1234567);
         byte_order::StoreLe32(d + 148, 99999999);
         byte_order::StoreLe32(d + 152, 12345678);
         byte_order::StoreLe32(d + 156, 0);
         byte_order::StoreLe32(d + 184, 10000000);
         byte_order::StoreLe32(d + 188, 10000000);
       },
       {"9999999位"_sj, "999999", "次の称号まで  あと0"_sj, "9999999枚"_sj, "9999999勝"_sj, "      0敗"_sj,
        "9999999分"_sj, "9999999連勝"_sj}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Without this, a string drawn for the previous row could satisfy this one.
    texts_.clear();
    AnswerBlock(r.edit);
    COnlineSceneDetailRecordView view;
    Open(view, 1002);
    for (const std::string& s : r.shown) EXPECT_TRUE(Drawn(s)) << s;
    Close(view);
    m_->PopScene();
  }
  // One fetch for each opening, with the user taken from the scene record.
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"RunGetUserDetailData 1002", "RunGetUserDetailData 1002"}));
}

// Three valid results (the third a 5, so none), then seven dashes.
TEST_F(DetailRecordView, RecentResultMarks) {
  AnswerBlock(nullptr);
  COnlineSceneDetailRecordView view;
  Open(view, 1001);
  std::vector<std::string> marks;
  // Keeps the drawing order, so the comparison below checks each mark's position too.
  for (const std::string& t : texts_) {
    if (t == "×"_sj || t == "○"_sj || t == "△"_sj || t == "－"_sj) marks.push_back(t);
  }
  std::vector<std::string> want = {"○"_sj, "×"_sj};
  // Two marks grown to ten entries: eight dashes, one for the 5 and seven past the count.
  want.resize(10, "－"_sj);
  EXPECT_EQ(marks, want);
  Close(view);
}

// A failed fetch: the abort flag, no values, marks or panel, and Run ends
// without its loop.
TEST_F(DetailRecordView, FailedFetchBuildsNothing) {
  steps_.Fail("RunGetUserDetailData");
  const int baseline = h_->allocator()->GetUsedSize();
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_DETAIL_RECORD, 1002));
  COnlineSceneDetailRecordView view;
  h_->QuitAt(h_->frames() + 30);  // a loop that ran would be stopped here
  const int frames = h_->frames();
  // Goes through the manager's own run instead of the fixture's Open, as the loop's absence is
  // what is tested.
  m_->RunView(view);
  EXPECT_EQ(m_->GetAbort(), 1);
  EXPECT_LT(h_->frames() - frames, 5) << "no modal loop";
  EXPECT_EQ(view.m_p_detail, nullptr);
  const std::vector<std::string> titles = {"カード"_sj,   "勢力名"_sj,   "全国順位"_sj, "勇名"_sj, "カード入手"_sj,
                                           "通算成績"_sj, "最大連勝"_sj, "最新10戦"_sj, ""};
  for (const std::string& t : texts_) {
    EXPECT_NE(std::find(titles.begin(), titles.end(), t), titles.end()) << "only the titles: " << t;
  }
  // The view is still in scope here, so its destructor cannot be what returned the memory.
  EXPECT_EQ(h_->allocator()->GetUsedSize(), baseline) << "closing gives back every part";
}

// OK pushes the home page; Cancel pops back.
TEST_F(DetailRecordView, SharedOkAndCancel) {
  AnswerBlock(nullptr);
  // Taken before Open pushes its record, so Cancel has to remove that record to get back to this
  // depth.
  const int depth = m_->ring().top();
  COnlineSceneDetailRecordView view;
  Open(view, 1002);
  // Clears the modal state, so that the result checked below comes from OnOk.
  InitModalState();
  view.OnOk();
  EXPECT_GE(g_modalResult, 0) << "the loop ends";
  EXPECT_EQ(m_->ring().Top().scene(), online::ONLINE_SCENE_HOME);
  EXPECT_EQ(m_->ring().Top().v[4], 0);
  // Removes the home page OnOk pushed, so Cancel starts with the detail record on top again.
  m_->PopScene();
  InitModalState();
  view.OnCancel();
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(m_->ring().top(), depth);
  Close(view);
}

}  // namespace
}  // namespace orvex::test
