// The home page's menus over the manager's frame: which menus a page shows
// and where, the scene each row pushes, the disabled rows' narrations, the
// tutorial row, and "ゲーム終了" asking the frame window to close while the
// page stays.
#include "online/scenes/home_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "foundation/byte_order.h"
#include "online/client/online_client.h"
#include "online/scenes/online_main_manager.h"
#include "platform/message_queue.h"
#include "platform/win_constants.h"
#include "platform/window_layer_internal.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/ui/harness_test.h"
#include "graphics/view/view_event.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/pull_down.h"

namespace orvex::test {
namespace {

using online::COnlineSceneUserView;

class HomePage : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
    platform::PlatformMessage drained;
    while (platform::layer::TakePostedMessage(&drained)) {}
  }
  void TearDown() override {
    if (m_ != nullptr) m_->Close();
    m_.reset();
    OnlineSceneTest::TearDown();
  }

  void OpenPage(COnlineSceneUserView& page, int32_t user) {
    m_->ring().Top().v[4] = user;
    page.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    m_->m_p_current_view = &page;
    page.Open();
  }
  void ClosePage(COnlineSceneUserView& page) {
    page.Close();
    m_->m_p_current_view = nullptr;
  }
  // The open pull-down gets a click on this row (-1: cancelled), as the
  // row's button reports it.
  void AnswerRow(int row) {
    h_->EveryFrame([this, row] {
      auto* window = dynamic_cast<CPullDownWindow*>(h_->display()->m_p_modal_root);
      if (ModalStateDepth() == 0 || window == nullptr) return;
      if (row < 0 || row >= window->m_row_count || window->m_row_buttons[row] == nullptr) {
        g_modalCancel = 1;
        return;
      }
      ViewEvent click;
      click.m_type = kViewEventClick;
      click.m_id = window->m_row_buttons[row]->m_id;
      window->OnEvent(click);
    });
  }

  ScriptedOnlineSteps steps_;
  std::unique_ptr<online::COnlineMainManager> m_;
};

bool Shown(const CView* v) { return v != nullptr && (v->m_flags & kViewVisible) != 0; }

TEST_F(HomePage, MenusOfOwnAndOtherPages) {
  struct Row {
    int32_t user;
    bool own;
    const char* load;
  };
  for (const Row& r : {Row{0, true, "RunGetUserData"}, Row{kScenePlayer, true, "RunGetUserData"},
                       Row{1002, false, "RunGetUserData2 1002"}}) {
    SCOPED_TRACE(r.user);
    COnlineSceneUserView page;
    OpenPage(page, r.user);
    EXPECT_EQ(page.IsOwnPage(), r.own);
    EXPECT_EQ(steps_.calls().back(), "RunGetUserDataStatus");
    EXPECT_EQ(steps_.calls()[steps_.calls().size() - 2], r.load);
    for (int i = 0; i < online::kHomeMenuCount; ++i) {
      EXPECT_EQ(Shown(page.m_p_menus[i]), r.own || i == 1 || i == 2) << i;
    }
    if (!r.own) {
      EXPECT_EQ((IntPoint{page.m_p_menus[1]->m_x, page.m_p_menus[1]->m_y}), (IntPoint{240, 5}));
      EXPECT_EQ((IntPoint{page.m_p_menus[2]->m_x, page.m_p_menus[2]->m_y}), (IntPoint{370, 5}));
    }
    EXPECT_EQ((m_->m_p_ok->m_flags & kViewEnabled) != 0, r.own);
    ClosePage(page);
  }
}

// Every row of the player's menus and the scene it pushes (0: none).
TEST_F(HomePage, MenuRowsPushTheirScenes) {
  struct Row {
    int menu, row;
    int32_t scene, user;
  };
  const Row rows[] = {{0, -1, 7, 0},
                      {1, 0, 13, 0},
                      {1, 1, 8, kScenePlayer},
                      {1, 2, 18, 0},
                      {1, 3, 4, 0},
                      {1, -1, 0, 0},
                      {2, 0, 3, kScenePlayer},
                      {2, 1, 6, 0},
                      {2, 2, 9, 0},
                      {3, 0, 25, kScenePlayer},
                      {4, 1, 19, 0},
                      {4, -1, 0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.menu) + "/" + std::to_string(r.row));
    h_->Reset();
    InitModalState();
    g_game_data.m_net_user.data()[232] = 1;
    g_game_data.m_net_user.data()[252] = 1;
    COnlineSceneUserView page;
    OpenPage(page, kScenePlayer);
    const int top = m_->ring().top();
    AnswerRow(r.row);
    page.OnMenuButton(r.menu);
    if (r.scene == 0) {
      EXPECT_EQ(m_->ring().top(), top);
    } else {
      EXPECT_EQ(m_->ring().Top().scene(), r.scene);
      EXPECT_EQ(m_->ring().Top().user(), r.user);
      EXPECT_EQ(g_modalResult, 1);
      m_->PopScene();
    }
    ClosePage(page);
  }
}

// The history and ranking rows are disabled, with their narrations, while
// the profile says there is nothing to show.
TEST_F(HomePage, DisabledRowsCarryTheirNarrations) {
  COnlineSceneUserView page;
  OpenPage(page, 0);
  std::vector<std::string> narrations;
  h_->EveryFrame([&] {
    if (ModalStateDepth() == 0) return;
    auto* window = dynamic_cast<CPullDownWindow*>(h_->display()->m_p_modal_root);
    if (window != nullptr) {
      for (int i = 0; i < window->m_row_count; ++i) {
        if (window->m_row_buttons[i] != nullptr && !(window->m_row_buttons[i]->m_flags & kButtonClickable)) {
          narrations.emplace_back(window->m_row_buttons[i]->m_narration_b);
        }
      }
    }
    g_modalCancel = 1;
  });
  const int top = m_->ring().top();
  page.OnMenuButton(2);
  page.OnMenuButton(3);
  EXPECT_EQ(m_->ring().top(), top);
  EXPECT_EQ(narrations, (std::vector<std::string>{GetMessageTextOfId(6253), GetMessageTextOfId(6263)}));
  ClosePage(page);
}

// "ゲーム終了" posts one close command to the frame window and stays; the
// tutorial row asks for the tutorial and ends the loop.
TEST_F(HomePage, FunctionMenu) {
  COnlineSceneUserView page;
  OpenPage(page, 0);
  AnswerRow(2);
  page.OnMenuButton(4);
  EXPECT_EQ(platform::PostedMessageCount(), 1u);
  platform::PlatformMessage posted;
  ASSERT_TRUE(platform::layer::TakePostedMessage(&posted));
  EXPECT_EQ(posted.message, platform::WM_SYSCOMMAND);
  EXPECT_EQ(posted.wParam, platform::SC_CLOSE);
  EXPECT_EQ(page.m_tutorial_requested, 0);
  h_->Reset();
  InitModalState();
  AnswerRow(0);
  page.OnMenuButton(4);
  EXPECT_EQ(page.m_tutorial_requested, 1);
  EXPECT_EQ(g_modalResult, 1);
  ClosePage(page);
}

}  // namespace
}  // namespace orvex::test
