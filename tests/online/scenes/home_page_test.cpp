// The home page's menus over the manager's frame: which menus a page shows
// and where, the scene each row pushes, the disabled rows' narrations, the
// tutorial row, and "ゲーム終了" asking the frame window to close while the
// page stays.
#include "online/scenes/home_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/messages/message_request.h"
#include "data/resources/game_config.h"
#include "foundation/byte_order.h"
#include "online/client/online_client.h"
#include "online/scenes/online_main_manager.h"
#include "platform/message_queue.h"
#include "platform/present/presenter.h"
#include "platform/win_constants.h"
#include "platform/window_layer_internal.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/ui/harness_test.h"
#include "tests/support/ui/surface_pixels.h"
#include "graphics/images/image_atlas.h"
#include "graphics/view/view_event.h"
#include "ui/help/help_dialog.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/pull_down.h"
#include "graphics/display/display_manager.h"
#include "graphics/display/sprite_screen.h"
#include "graphics/sprites/sprite.h"
#include "graphics/widgets/param_view.h"
#include "ui/sprites/sprite_kinds.h"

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

// The menus are caption buttons over the images of base 362: every state
// has its background (normal 362, pressed 368), drawn while the button
// groups are held, and the groups are given back once the menus exist.
TEST_F(HomePage, MenusWearTheirButtonImages) {
  const auto held = [] {
    std::vector<int> counts;
    for (int group : {6, 7, 8, 9, 80}) counts.push_back(g_image_part_atlas->ref_count[group]);
    return counts;
  };
  ASSERT_NE(g_image_part_atlas, nullptr);
  const std::vector<int> before = held();
  COnlineSceneUserView page;
  OpenPage(page, 0);
  EXPECT_EQ(held(), before);
  for (int i = 0; i < online::kHomeMenuCount; ++i) {
    SCOPED_TRACE(i);
    const CPullDownButton* menu = page.m_p_menus[i];
    ASSERT_NE(menu, nullptr);
    for (const COrvexSurface* background : menu->m_backgrounds) ASSERT_NE(background, nullptr);
    const std::vector<uint32_t> normal = SurfacePixels(*menu->m_backgrounds[0]);
    EXPECT_TRUE(std::any_of(normal.begin(), normal.end(), [](uint32_t p) { return p != 0; }));
    EXPECT_NE(normal, SurfacePixels(*menu->m_backgrounds[2]));
  }
  ClosePage(page);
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

bool SpriteShown(const COrvexSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible) != 0; }

// What each page draws: the boxes and titles of its rows, the gauge's
// width, the deck views of the used slots, the cards held; a card whose
// master is missing stays hidden on another user's page too.
TEST_F(HomePage, PagePartsOfOwnAndOtherPages) {
  uint8_t* own = g_game_data.m_net_user.data();
  byte_order::StoreLe16(own + 248, 12);  // more points than the maximum
  byte_order::StoreLe16(own + 250, 10);
  uint8_t* other = g_game_data.m_net_user2.data();
  byte_order::StoreLe32(other + 140, 2350);
  for (int slot = 0; slot < 6; ++slot) byte_order::StoreLe32(other + 176 + 4 * slot, slot == 1 ? 7 : -1);
  struct Row {
    int32_t user;
    std::vector<int> frames;
    std::vector<int> titles;
  };
  for (const Row& r : {Row{0, {0, 1, 5, 6}, {0, 1, 5}}, Row{1002, {0, 7}, {0, 6, 7}}}) {
    SCOPED_TRACE(r.user);
    COnlineSceneUserView page;
    OpenPage(page, r.user);
    for (int i = 0; i < online::kHomeFrameSprites; ++i) {
      const bool want = std::find(r.frames.begin(), r.frames.end(), i) != r.frames.end();
      EXPECT_EQ(SpriteShown(page.m_p_frame_sprites[i]), want) << "box " << i;
    }
    for (int i = 0; i < online::kHomeTitlePanels; ++i) {
      const bool want = std::find(r.titles.begin(), r.titles.end(), i) != r.titles.end();
      EXPECT_EQ(Shown(page.m_p_title_panels[i]), want) << "title " << i;
    }
    EXPECT_TRUE(Shown(page.m_p_card_panel));
    EXPECT_TRUE(SpriteShown(page.m_p_record_sprite));
    for (const CFontSprite* text : page.m_p_text_sprites) EXPECT_TRUE(SpriteShown(text));
    // No card master is loaded: every used slot keeps its view hidden,
    // but enabled with its card.
    for (int slot = 0; slot < 6; ++slot) {
      const online::COnlineSceneUserDeckView* deck = page.m_p_deck_views[slot];
      ASSERT_NE(deck, nullptr);
      EXPECT_FALSE(Shown(deck)) << slot;
      EXPECT_EQ(deck->m_y, r.user == 0 ? 121 : 132);
    }
    if (r.user != 0) {
      EXPECT_EQ(page.m_p_deck_views[1]->m_card, 7);
      EXPECT_TRUE(page.m_p_deck_views[1]->m_flags & kViewEnabled);
      EXPECT_FALSE(page.m_p_deck_views[0]->m_flags & kViewEnabled);
    } else {
      // 12 of 10 points: the gauge stops at its 276 pixels.
      EXPECT_EQ(page.m_p_frame_sprites[6]->m_w, 276);
    }
    ClosePage(page);
  }
}

// A deck view shows only while it holds a card whose master exists;
// showing it without one keeps it and its plate hidden.
TEST_F(HomePage, DeckViewShowsOnlyAKnownCard) {
  COnlineSceneUserView page;
  OpenPage(page, 0);
  online::COnlineSceneUserDeckView* deck = page.m_p_deck_views[0];
  ASSERT_NE(deck, nullptr);
  deck->SetCard(-1);
  deck->SetVisible(true);
  EXPECT_FALSE(Shown(deck));
  EXPECT_FALSE(SpriteShown(deck->m_p_plate));
  EXPECT_FALSE(SpriteShown(deck->m_p_name));
  deck->SetCard(3);  // no master record loaded
  EXPECT_FALSE(Shown(deck));
  EXPECT_EQ(deck->m_card, 3);
  ClosePage(page);
}

// The frame's help button over a page: the browser runs with the manager and
// everything it shows hidden (its page's panels and menus lie above the
// browser and were drawn into it), and after it the manager comes back as it
// was: the menus another player's page hides stay hidden, and the frame is
// the one before.
TEST_F(HomePage, HelpRunsOverTheHiddenManagerThatComesBackAsItWas) {
  COnlineSceneUserView page;
  OpenPage(page, 1002);
  ASSERT_NE(m_->m_help_topic, -1);
  const auto presented = [] {
    auto* presenter = dynamic_cast<platform::HeadlessPresenter*>(platform::ActivePresenter());
    return presenter != nullptr ? presenter->LastFrame().pixels : std::vector<uint32_t>{};
  };
  // Every view under the manager, in tree order, with its shown bit.
  const auto views = [this] {
    std::vector<std::pair<const CView*, bool>> out;
    const auto walk = [&out](const CView* v, const auto& self) -> void {
      out.emplace_back(v, (v->m_flags & kViewVisible) != 0);
      for (const CView* c = v->m_p_first_child; c != nullptr; c = c->m_p_next) self(c, self);
    };
    walk(m_.get(), walk);
    return out;
  };
  // The shown sprites on every screen that belong to a view under the
  // manager.
  const auto shown_sprites = [this] {
    int n = 0;
    COrvexSpriteScreenManager& screens = h_->display()->m_screens;
    for (COrvexBaseLink* l = screens.m_sentinel.m_p_next; l != &screens.m_sentinel; l = l->m_p_next) {
      auto* screen = static_cast<COrvexSpriteScreen*>(l);
      for (COrvexBaseLink* k = screen->m_header.m_p_next; k != &screen->m_header; k = k->m_p_next) {
        const auto* s = static_cast<const COrvexSprite*>(k);
        if (!(s->m_flags & kSpriteVisible)) continue;
        for (const CView* v = s->m_p_parent; v != nullptr; v = v->m_p_parent) {
          if (v == m_.get()) {
            ++n;
            break;
          }
        }
      }
    }
    return n;
  };
  h_->script().MoveTo(4, 4);
  for (int i = 0; i < 3; ++i) h_->PumpFrame();
  const auto views_before = views();
  const std::vector<uint32_t> before = presented();
  ASSERT_GT(shown_sprites(), 0);
  const int f = h_->frames();
  bool help_ran = false;
  int views_during = -1, sprites_during = -1;
  h_->At(f + 20, [&] {
    auto* help = dynamic_cast<CHelpDlg*>(h_->display()->m_p_modal_root);
    ASSERT_NE(help, nullptr) << "the help button opened no browser";
    help_ran = true;
    views_during = 0;
    for (const auto& [v, shown] : views()) views_during += shown ? 1 : 0;
    sprites_during = shown_sprites();
    help->OnCancel();
  });
  h_->QuitAt(f + 200);
  m_->OnHelp();
  for (int i = 0; i < 3; ++i) h_->PumpFrame();
  EXPECT_TRUE(help_ran);
  EXPECT_EQ(views_during, 0) << "views of the manager stayed shown under the help browser";
  EXPECT_EQ(sprites_during, 0) << "pictures of the manager stayed shown under the help browser";
  const auto views_after = views();
  ASSERT_EQ(views_after.size(), views_before.size());
  for (size_t i = 0; i < views_before.size(); ++i) {
    EXPECT_EQ(views_after[i], views_before[i]) << "view " << i << " of the manager after the help browser";
  }
  EXPECT_FALSE(Shown(page.m_p_menus[0])) << "another player's page has no own-page menu";
  ASSERT_FALSE(before.empty());
  EXPECT_TRUE(before == presented()) << "the page after the help browser differs from before it";
  ClosePage(page);
}

}  // namespace
}  // namespace orvex::test
