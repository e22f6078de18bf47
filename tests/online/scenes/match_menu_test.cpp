// The match menu view over the manager's frame: which choice the buttons
// allow for the action points and the card box, the confirmation of a full
// box, and Cancel popping the menu.
#include "online/scenes/match_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "graphics/view/view_event.h"
#include "online/client/online_client.h"
#include "online/scenes/online_main_manager.h"
#include "tests/online/scenes/support/scene_test.h"
#include "ui/widgets/caption_button.h"
#include "graphics/sprites/sprite.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineMatchMenu;

class MatchMenu : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    g_game_data.m_net_config.Clear();
    byte_order::StoreLe32(g_game_data.m_net_config.data() + 4, 1);  // a versus costs 1
    byte_order::StoreLe16(g_game_data.m_net_user.data() + 166, 100);
    record_ = {};
    previous_ = online::GetOrvexNet().m_user;
    online::GetOrvexNet().m_user = &record_;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
    m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_MATCH_MENU));
    SetMessageWindowTapForTesting([this](const char* kind, const char* text) {
      if (std::string(kind) == "ask") asked_.emplace_back(text != nullptr ? text : "");
    });
  }
  void TearDown() override {
    SetMessageWindowTapForTesting(nullptr);
    if (m_ != nullptr) m_->Close();
    m_.reset();
    online::GetOrvexNet().m_user = previous_;
    OnlineSceneTest::TearDown();
  }

  void SetValues(uint16_t now, uint16_t max, uint16_t held) {
    byte_order::StoreLe16(record_.match_menu + 0, now);
    byte_order::StoreLe16(record_.match_menu + 2, max);
    byte_order::StoreLe16(record_.match_menu + 517, held);
  }

  // Opens a menu bound to the manager's top record.
  void OpenMenu(COnlineMatchMenu& menu) {
    menu.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    m_->m_p_current_view = &menu;
    menu.Open();
  }
  void CloseMenu(COnlineMatchMenu& menu) {
    menu.Close();
    m_->m_p_current_view = nullptr;
  }

  // Clicks button i as the button would report it.
  static void Click(COnlineMatchMenu& menu, int i) {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = menu.m_p_buttons[i]->m_id;
    menu.OnEvent(e);
  }

  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
  std::unique_ptr<online::COnlineMainManager> m_;
  std::vector<std::string> asked_;
};

bool Clickable(const CView* b) { return b != nullptr && (b->m_flags & kButtonClickable) != 0; }

TEST_F(MatchMenu, ActionPointsDecideTheVersusButton) {
  struct Row {
    uint16_t now;
    bool versus;
  };
  for (const Row r : {Row{1, true}, Row{0, false}, Row{5, true}}) {
    SCOPED_TRACE(r.now);
    SetValues(r.now, 5, 0);
    COnlineMatchMenu menu;
    OpenMenu(menu);
    EXPECT_EQ(Clickable(menu.m_p_buttons[0]), r.versus);
    EXPECT_TRUE(Clickable(menu.m_p_buttons[1]));
    EXPECT_STREQ(menu.m_p_buttons[0]->GetNarration(), r.versus ? "" : GetMessageTextOfId(6250));
    // An unclickable button chooses nothing, also through its id.
    Click(menu, 0);
    EXPECT_EQ(menu.m_choice, r.versus ? online::kMatchChoiceVersus : online::kMatchChoiceNone);
    CloseMenu(menu);
  }
}

TEST_F(MatchMenu, FullCardBoxAsksBeforeTheVersus) {
  struct Row {
    uint16_t held;
    bool yes;
    int32_t choice;
    size_t questions;
  };
  const Row rows[] = {{100, false, online::kMatchChoiceNone, 1},
                      {100, true, online::kMatchChoiceVersus, 1},
                      {99, false, online::kMatchChoiceVersus, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.held) + (r.yes ? " yes" : " no"));
    h_->Reset();
    InitModalState();
    asked_.clear();
    SetValues(3, 5, r.held);
    AnswerQuestions(r.yes);
    COnlineMatchMenu menu;
    OpenMenu(menu);
    Click(menu, 0);
    EXPECT_EQ(menu.m_choice, r.choice);
    ASSERT_EQ(asked_.size(), r.questions);
    if (r.questions > 0) {
      EXPECT_EQ(asked_[0], GetMessageTextOfId(6178));
    }
    CloseMenu(menu);
  }
}

// Practice needs neither points nor room; Cancel pops the menu's record.
TEST_F(MatchMenu, PracticeAndCancel) {
  SetValues(0, 5, 100);
  {
    COnlineMatchMenu menu;
    OpenMenu(menu);
    Click(menu, 1);
    EXPECT_EQ(menu.m_choice, online::kMatchChoicePractice);
    EXPECT_TRUE(asked_.empty());
    CloseMenu(menu);
  }
  COnlineMatchMenu menu;
  OpenMenu(menu);
  m_->OnCancel();
  EXPECT_EQ(menu.m_choice, online::kMatchChoiceNone);
  EXPECT_EQ(m_->ring().Top().scene(), online::ONLINE_SCENE_HOME);
  EXPECT_EQ(g_modalCancel, 1);
  CloseMenu(menu);
}

// The gauge's fill: now x 276 / max wide and 402 high (only the top band
// of the 3-slice shows), 0 x 0 for a maximum of 0; the costs, points and
// notice drawn and shown.
TEST_F(MatchMenu, GaugeAndTexts) {
  struct Row {
    uint16_t now, max;
    int w, h;
  };
  for (const Row r : {Row{7, 10, 193, 402}, Row{10, 10, 276, 402}, Row{12, 10, 276, 402}, Row{3, 0, 0, 0}}) {
    SCOPED_TRACE(std::to_string(r.now) + "/" + std::to_string(r.max));
    SetValues(r.now, r.max, 0);
    COnlineMatchMenu menu;
    OpenMenu(menu);
    const COrvexSprite* fill = menu.m_p_frame_sprites[5];
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->m_w, r.w);
    EXPECT_EQ(fill->m_h, r.h);
    for (const COrvexSprite* s : menu.m_p_frame_sprites) EXPECT_TRUE(s->m_flags & kSpriteVisible);
    for (const COrvexSprite* s : menu.m_p_text_sprites) EXPECT_TRUE(s->m_flags & kSpriteVisible);
    CloseMenu(menu);
  }
}

}  // namespace
}  // namespace orvex::test
