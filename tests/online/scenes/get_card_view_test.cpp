// The card draw screen over the manager's frame at 1920 x 1080 with
// scripted steps: the panels per reward kind with their places and
// buttons, a missing item's slot left out, declining spends nothing, a
// draw spends the offer's id and plays the reveal, a failed spend aborts
// without it, a description is drawn as it stands, and the golden frame
// of two offers.
#include "online/scenes/get_card_view.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/online_main_manager.h"
#include "platform/message_queue.h"
#include "platform/sj.h"
#include "platform/window_layer_internal.h"
#include "tests/online/scenes/support/card_tables.h"
#include "tests/online/scenes/support/online_atlas.h"
#include "tests/online/scenes/support/scene_view_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineGetCardView;

bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
bool Visible(const CView* v) { return v != nullptr && (v->m_flags & kViewVisible) != 0; }

class GetCardView : public SceneViewTest {
 protected:
  void SetUp() override {
    SetUpScene(online::ONLINE_SCENE_GET_CARD);
    if (HasFatalFailure()) return;
    SetGuideShown(8);
    ImportMasters({{10, "かき"_sj, 5, 60, 70, 0, 0, 1}, {11, "があ"_sj, 5, 64, 72, 1, 3, 2}});
    ImportItems(12);
    // The offers' pictures come through the online atlas, as in the mode.
    atlas_.emplace(ScopedOnlineAtlas::FaceSource::kUntouched);
    ASSERT_TRUE(atlas_->up());
  }
  void TearDown() override {
    SceneViewTest::TearDown();
    atlas_.reset();
  }

  static void Click(COnlineGetCardView& view, int slot) { SceneViewTest::Click(&view, view.DrawButtonId(slot)); }
  void SetDrawnCard(int32_t id) {
    for (int b = 0; b < 4; ++b) record_.item_result[b] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * b));
  }

  std::optional<ScopedOnlineAtlas> atlas_;
};

TEST_F(GetCardView, PanelsPerRewardKind) {
  struct Row {
    int32_t mode;
    std::vector<int> xs;  // view x of the used slots, in slot order
    std::vector<bool> clickable;
  };
  const Row rows[] = {{0, {162, 558}, {true, false}},
                      {1, {162, 558}, {true, true}},
                      {2, {360}, {true}},
                      {7, {360, 162, 558}, {true, true, true}}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.mode);
    const int baseline = h_->allocator()->GetUsedSize();
    {
      COnlineGetCardView view;
      Open(view, r.mode);
      std::vector<int> xs;
      std::vector<bool> clickable;
      for (int s = 0; s < online::kGetCardSlotCount; ++s) {
        const online::GetCardSlot& slot = view.m_slots[s];
        if (!view.IsSlotUsed(s)) {
          EXPECT_EQ(slot.m_p_view, nullptr);
          continue;
        }
        ASSERT_NE(slot.m_p_view, nullptr);
        xs.push_back(slot.m_p_view->m_x - 80);
        EXPECT_EQ(slot.m_p_view->m_y, 32);
        EXPECT_EQ(slot.m_p_view->m_w, 304);
        EXPECT_EQ(slot.m_p_view->m_h, 360);
        clickable.push_back(Clickable(slot.m_p_draw_button));
        EXPECT_STREQ(slot.m_p_draw_button->m_caption,
                     ("Item" + std::to_string(view.m_offers[s].item_index) + "を引く"_sj).c_str());
        EXPECT_EQ(Visible(slot.m_p_price_panel), r.mode == 7) << "the reward kinds draw for free";
      }
      EXPECT_EQ(xs, r.xs);
      EXPECT_EQ(clickable, r.clickable);
      EXPECT_FALSE(Clickable(m_->m_p_cancel)) << "the screen ends only through a draw";
      Close(view);
    }
    EXPECT_EQ(h_->allocator()->GetUsedSize(), baseline) << "closing gives back every part";
  }
}

TEST_F(GetCardView, MissingItemLeavesItsSlotOutAndNoneSkipsTheScreen) {
  ImportItems(9);  // items 9 and 11 missing
  COnlineGetCardView view;
  Open(view, 1);
  EXPECT_TRUE(view.IsSlotUsed(0));
  EXPECT_FALSE(view.IsSlotUsed(1));
  EXPECT_EQ(view.m_slots[1].m_p_view, nullptr);
  EXPECT_EQ(view.ShouldSkip(), 0);
  Click(view, 1);  // nothing there to draw
  EXPECT_TRUE(asked_.empty());
  Close(view);

  ImportItems(8);
  COnlineGetCardView none;
  Open(none, 0);
  EXPECT_EQ(none.ShouldSkip(), 1) << "no offer: the loop is skipped and the manager goes on";
  Close(none);
}

TEST_F(GetCardView, DecliningSpendsNothingAndADrawRevealsTheCard) {
  COnlineGetCardView view;
  Open(view, 1);
  AnswerQuestions(false);
  g_modalResult = -1;
  Click(view, 1);
  ASSERT_EQ(asked_.size(), 1u);
  MessageRequest request;
  PrepareMessageRequest(&request, online::kDrawQuestionMessage);
  SetMessageStringArg(&request, 0, "Item9");
  EXPECT_EQ(asked_[0], GetMessageText(&request));
  EXPECT_NE(asked_[0].find("Item9"), std::string::npos) << "the question names the offer";
  EXPECT_TRUE(steps_.calls().empty());
  EXPECT_EQ(g_modalResult, -1) << "the screen stays";

  // Yes: the item's id is spent and the reveal runs its whole time with
  // the drawn card (1200 names no card: empty sprites, normal end).
  h_->Reset();
  h_->SetFrameStep(125);  // the reveal's 7.8 s in few frames
  InitModalState();
  AnswerQuestions(true);
  SetDrawnCard(1200);
  ResetDoubles();
  const int frames = h_->frames();
  Click(view, 1);
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"RunSpendItem 109"}));
  EXPECT_EQ(g_modalResult, 1);
  EXPECT_EQ(m_->GetAbort(), 0);
  EXPECT_GE((h_->frames() - frames) * 125, 7833 - 125) << "the reveal ran to its end";
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect 9"}).size(), 1u);
  Close(view);
}

TEST_F(GetCardView, FailedSpendAbortsWithoutTheReveal) {
  steps_.Fail("RunSpendItem");
  COnlineGetCardView view;
  Open(view, 2);
  AnswerQuestions(true);
  ResetDoubles();
  Click(view, 0);
  EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"RunSpendItem 111"}));
  EXPECT_EQ(m_->GetAbort(), 1);
  EXPECT_EQ(g_modalResult, 1) << "the screen closes";
  EXPECT_TRUE(DoubleCallsStartingWith({"PlaySoundEffect 9"}).empty()) << "no reveal";
  Close(view);
}

// Service text is drawn as it stands: a description full of conversions
// reads back unchanged.
TEST_F(GetCardView, DescriptionIsNeverAFormat) {
  ImportItems(12, "%s%s%n%d");
  COnlineGetCardView view;
  Open(view, 2);
  EXPECT_EQ(LastText(view.m_slots[0].m_p_text_sprite->m_p_own_surface), "%s%s%n%d");
  Close(view);
}

TEST_F(GetCardView, GoldenTwoOffers) {
  h_->display()->m_back_buffer.Clear();
  COnlineGetCardView view;
  Open(view, 0);
  ShowOnlineFrame(m_.get(), true);
  const GoldenFrame g = CheckGoldenFrame("CardDraw", h_->display(), 1920, 1080,
                                         "6c8523744951c29cde7ac5079089476c5512b653888d96bae355757247cd9593");
  // Both offers' descriptions stand on the screen, each in its slot.
  int offers = 0;
  for (int s = 0; s < online::kGetCardSlotCount; ++s) {
    if (!view.IsSlotUsed(s)) continue;
    ++offers;
    const COrvexSurface* surface = view.m_slots[s].m_p_text_sprite->m_p_own_surface;
    const DrawnText* text = nullptr;
    for (const DrawnText& t : texts_.texts()) {
      if (t.target == surface && !t.text.empty()) text = &t;
    }
    ASSERT_NE(text, nullptr) << "slot " << s << ": no description drawn";
    EXPECT_GE(TextPixelsShown(g, h_->display(), *text), 20) << "slot " << s << ": \"" << text->text << "\"";
  }
  EXPECT_EQ(offers, 2);
  ShowOnlineFrame(m_.get(), false);
  Close(view);
}

}  // namespace
}  // namespace orvex::test
