// Golden frames of the online scenes at 1920 x 1080 over the sample tree,
// portable kernels, fake clock: the player's home page, another user's
// page, the match menu, the result of a battle just fought and the fame
// change (counting, and in its rank-up picture), a detailed record, the
// composition with a prediction and ranking page 2, each inside the
// manager's frame; the update-progress window at half and
// at an unknown size, the matching window, the match-up presentation and
// the bare dialog frame on their own, and guide 0 over the player's page;
// with the sample service's records (card masters, configuration, the
// player's and the other user's profile). Beside the pins, pixel probes
// that say what a drift would break: the action-point gauge's end column
// and a deck card's corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "data/messages/message_request.h"
#include "frontend/startup/startup_dialog.h"
#include "foundation/byte_order.h"
#include "foundation/hvgl/memory_pools.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/online_frame_buffer.h"
#include "graphics/sprites/sprite.h"
#include "online/client/online_client.h"
#include "online/scenes/after_battle_view.h"
#include "online/scenes/change_brave_view.h"
#include "online/scenes/compose_view.h"
#include "online/scenes/detail_record_view.h"
#include "online/match/match_session.h"
#include "online/scenes/guides.h"
#include "online/scenes/home_page.h"
#include "online/scenes/match_menu.h"
#include "online/scenes/matching_anime.h"
#include "online/scenes/matching_window.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/patch_dialog.h"
#include "online/scenes/ranking_state.h"
#include "online/scenes/ranking_view.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/after_battle_sample.h"
#include "tests/online/scenes/support/compose_ranking_samples.h"
#include "tests/online/scenes/support/detail_record_sample.h"
#include "tests/online/scenes/support/sample_player.h"
#include "tests/data/resources/resource_test_support.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "tools/gamedata/record_builders.h"
#include "tools/gamedata/sample_content.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/message_window.h"

namespace orvex::test {
namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

class OnlineSceneGoldens : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    h_->display()->m_back_buffer.Clear();
    const std::string user = LoadSampleSceneTables();
    // The page's loads answer as the service does for the player and for
    // another user.
    steps_.OnStep("RunGetUserData", [user] { LoadPlayer(user); });
    steps_.OnStep("RunGetUserData2", [] { LoadOtherUser(); });
    record_ = {};
    previous_ = online::GetOrvexNet().m_user;
    online::GetOrvexNet().m_user = &record_;
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
  }
  void TearDown() override {
    CloseManager();
    online::GetOrvexNet().m_user = previous_;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    OnlineSceneTest::TearDown();
  }

  void CloseManager() {
    if (m_ != nullptr) m_->Close();
    m_.reset();
    h_->display()->m_back_buffer.Clear();
  }

  // The sample player with the player's id, 7 of 10 action points (a gauge
  // of 193 pixels) and six sample cards in the deck.
  static void LoadPlayer(const std::string& blob) { LoadSamplePlayer(blob, kScenePlayer); }
  // Another user: a name, fame, cards held and three cards in the deck.
  static void LoadOtherUser() {
    uint8_t* other = g_game_data.m_net_user2.data();
    const std::string name = "OtherPlayer";
    std::copy(name.begin(), name.end(), other);
    byte_order::StoreLe32(other + 140, 2350);
    byte_order::StoreLe16(other + 164, 48);
    byte_order::StoreLe16(other + 166, 120);
    for (int slot = 0; slot < 6; ++slot) byte_order::StoreLe32(other + 176 + 4 * slot, slot < 3 ? 10 + slot : -1);
  }

  // Runs the view's loop with the manager's frame shown; `check` runs once
  // the frame has settled, then the loop is cancelled.
  void RunShown(online::COnlineBaseView& view, const std::function<void()>& check) {
    view.ShowFrame(true);
    const int f = h_->frames();
    h_->QuitAt(f + 60);
    h_->At(f + 12, [&] {
      check();
      g_modalCancel = 1;
    });
    RunModalLoop(1);
    view.ShowFrame(false);
  }

  ScriptedOnlineSteps steps_;
  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
  std::unique_ptr<online::COnlineMainManager> m_;
};

IntRect Absolute(const COrvexSprite* s) { return s->GetAbsoluteRect(); }

// Each of `wanted` was drawn and shows in the frame in its colour (at least
// 20 pixels of it, a short number's worth).
void ExpectTextsShown(const TextRecorder& texts, const GoldenFrame& g, std::initializer_list<std::string> wanted) {
  for (const std::string& text : wanted) {
    const DrawnText* t = texts.Find(text);
    if (t == nullptr) {
      ADD_FAILURE() << g.name << ": \"" << text << "\" was never drawn";
      continue;
    }
    EXPECT_GE(TextPixelsShown(g, g_p_display_manager, *t), 20) << g.name << ": \"" << text << "\" does not show";
  }
}

TEST_F(OnlineSceneGoldens, HomePage) {
  const ExpectedGoldens goldens({"HomePage"});
  online::COnlineSceneUserView page;
  m_->ring().Top().v[4] = 0;
  page.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &page;
  page.Open();
  RunShown(page, [&] {
    const GoldenFrame g = CheckGoldenFrame("HomePage", h_->display(), kW, kH,
                                           "181934c277e64e79973523b7478cbcb80a80fc965a4a5faeef6d41d0912532fb");
    // The gauge's fill ends after 193 of its 276 columns.
    const IntRect fill = Absolute(page.m_p_frame_sprites[6]);
    EXPECT_EQ(fill.w, 193);
    EXPECT_NE(g.At(fill.x + 192, fill.y + 12), g.At(fill.x + 193, fill.y + 12));
    // The first deck card is drawn at its place.
    const IntPoint card = page.m_p_deck_views[0]->GetAbsolutePos();
    EXPECT_NE(g.At(card.x + 2, card.y + 2), 0u);
  });
  page.Close();
  m_->m_p_current_view = nullptr;
}

TEST_F(OnlineSceneGoldens, HomePageOther) {
  const ExpectedGoldens goldens({"HomePageOther"});
  online::COnlineSceneUserView page;
  m_->ring().Top().v[4] = 1002;
  page.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &page;
  const TextRecorder texts;
  page.Open();
  RunShown(page, [&] {
    const GoldenFrame g = CheckGoldenFrame("HomePageOther", h_->display(), kW, kH,
                                           "f808fc4b8a076a6e0bf1bf0c7d0498f078593e33fe50f8616822c0b1388835f3");
    // The other user's name, fame and cards held stand on the screen.
    ExpectTextsShown(texts, g, {"OtherPlayer", "2350", "48/120枚"_sj});
    EXPECT_FALSE(page.m_p_deck_views[3]->m_flags & kViewVisible);
  });
  page.Close();
  m_->m_p_current_view = nullptr;
}

TEST_F(OnlineSceneGoldens, MatchMenu) {
  const ExpectedGoldens goldens({"MatchMenu"});
  byte_order::StoreLe16(record_.match_menu + 0, 7);
  byte_order::StoreLe16(record_.match_menu + 2, 10);
  const std::string notice = std::string("本日の対戦は二十二時まで行えます。"_sj) + "\n" +
                             "勝利すると勇名が上がります。"_sj + "\n" + "行動力は毎朝回復します。"_sj;
  std::copy(notice.begin(), notice.end(), record_.match_menu + 4);
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_MATCH_MENU));
  online::COnlineMatchMenu menu;
  menu.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &menu;
  menu.Open();
  RunShown(menu, [&] {
    const GoldenFrame g = CheckGoldenFrame("MatchMenu", h_->display(), kW, kH,
                                           "78c2db23155c6274a049471da36c861d90a384b50fb1e4bb91d30b90dcbf4d4f");
    const IntRect fill = Absolute(menu.m_p_frame_sprites[5]);
    EXPECT_EQ(fill.w, 193);
    EXPECT_NE(g.At(fill.x + 192, fill.y + 12), g.At(fill.x + 193, fill.y + 12));
  });
  menu.Close();
  m_->m_p_current_view = nullptr;
}

TEST_F(OnlineSceneGoldens, AfterBattle) {
  NameSamplePlan();
  WriteAfterBattleRecords(record_, kScenePlayer);
  online::COnlineAfterBattleView view;
  view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  view.m_summary = FoughtSummary();
  m_->m_p_current_view = &view;
  const TextRecorder texts;
  view.Open();
  ShowOnlineFrame(m_.get(), true);
  const GoldenFrame g = CheckGoldenFrame("AfterBattle", h_->display(), kW, kH,
                                         "5d2bc6a4b8fbb8ff1f764f5545c508028e3ab1acbabfb5dc53b80f711bf75ab7");
  // The battle's figures stand on the screen: both sides' names, troops
  // left of those at the start, the secret plan used and the length.
  ExpectTextsShown(texts, g, {"Fought0", "Fought1", "7450/12000", "0/11800", "Plan7", "95"});
  ShowOnlineFrame(m_.get(), false);
  view.Close();
  m_->m_p_current_view = nullptr;
}

TEST_F(OnlineSceneGoldens, FameChange) {
  constexpr uint32_t kT0 = 50000;
  online::COnlineChangeBrave view;
  view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  online::BraveChangeInfo info{};
  info.value_a = 2500;
  info.value_b = 3200;
  view.SetValues(info);
  m_->m_p_current_view = &view;
  h_->clock().Set(kT0);
  view.Open();
  ShowOnlineFrame(m_.get(), true);
  const auto tick_at = [&](uint32_t ms) {
    h_->clock().Set(kT0 + ms);
    view.Tick(0.0f);
  };
  for (uint32_t ms : {10u, 20u, 520u}) tick_at(ms);  // 2750 of 2000..3000
  {
    const GoldenFrame g = CheckGoldenFrame("FameChange", h_->display(), kW, kH,
                                           "14f7ea9692efc6634a809974a5102c491087eb8bd6a19b3e4f88edbf2b3fa756");
    // The gauge's fill ends after 300 of its 400 columns; the sparkle
    // (96 x 96) sits over its end, so the frame shows filled columns left
    // of it and empty ones right of it.
    const IntRect fill = Absolute(view.m_p_sprites[4]);
    EXPECT_EQ(fill.w, 300);
    EXPECT_NE(g.At(fill.x + 300 - 60, fill.y + 12), g.At(fill.x + 300 + 60, fill.y + 12));
  }
  // The rank change from 1030 ms: frame 45, the rank-up picture at full
  // strength and its glow at its brightest.
  for (uint32_t ms : {1020u, 1030u, 1040u, 2530u}) tick_at(ms);
  {
    const GoldenFrame g = CheckGoldenFrame("FameChangeRankUp", h_->display(), kW, kH,
                                           "6b665cba7f82ab22060ff26c793e26b6fb6464f56c47a43c19887edf95f66fcc");
    // 2500 was rank 2: the emblem of rank 3 (part 2513 + 3) has come in
    // whole in the next emblem's place, and rank 2's (2515) has gone from
    // the emblem's own.
    int opaque = 0;
    const IntRect next = Absolute(view.m_p_sprites[2]);
    EXPECT_EQ(PartPixelsShown(g, 2516, {next.x, next.y}, &opaque), opaque) << "rank 3's emblem";
    EXPECT_GT(opaque, 1000);
    const IntRect old = Absolute(view.m_p_sprites[1]);
    EXPECT_LT(PartPixelsShown(g, 2515, {old.x, old.y}, &opaque), opaque / 10) << "rank 2's emblem";
  }
  ShowOnlineFrame(m_.get(), false);
  view.Close();
  m_->m_p_current_view = nullptr;
}

TEST_F(OnlineSceneGoldens, DetailRecord) {
  const ExpectedGoldens goldens({"DetailRecord"});
  steps_.OnStep("RunGetUserDetailData", [this] { WriteSampleDetailBlock(record_.detail_data); });
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_DETAIL_RECORD, 1002));
  online::COnlineSceneDetailRecordView view;
  view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &view;
  const TextRecorder texts;
  view.Open();
  RunShown(view, [&] {
    const GoldenFrame g = CheckGoldenFrame("DetailRecord", h_->display(), kW, kH,
                                           "53fe5c6bb7f93ea9b3cf0fea8d206e5faa68d5dcf88579842c4044ce4afb514b");
    // The user's name, fame, rank, the distance to the next title, the
    // cards obtained and the streak stand on the screen.
    ExpectTextsShown(texts, g,
                     {"ZetaCrown", "28999", "12位"_sj, "次の称号まで  あと1"_sj, "31枚"_sj, "      4連勝"_sj});
  });
  view.Close();
  m_->m_p_current_view = nullptr;
}

// The update-progress window opens over whatever is on screen; these frames
// show it alone.
TEST_F(OnlineSceneGoldens, PatchWindowHalf) {
  CloseManager();
  CPatchDialogView w(h_->allocator());
  w.Open();
  w.SetTotal(300 * 1024);
  w.SetProgress(150 * 1024);
  const GoldenFrame g = CheckGoldenFrame("PatchWindowHalf", h_->display(), kW, kH,
                                         "692501413b97312645d93bc34e10135a618e4022abf22fdf6e20c7abe953cc50");
  // Half of the bar's 264 columns filled: in the frame the bar's middle
  // row changes from its fill to its empty part after column 132, and the
  // fill's first and last columns look alike.
  EXPECT_EQ(w.m_p_bar_fill->m_w, 132);
  const IntRect fill = Absolute(w.m_p_bar_fill);
  const int middle = fill.y + fill.h / 2;
  EXPECT_EQ(g.At(fill.x + 1, middle), g.At(fill.x + 130, middle));
  EXPECT_NE(g.At(fill.x + 131, middle), g.At(fill.x + 132, middle));
  w.Close();
}

TEST_F(OnlineSceneGoldens, PatchWindowUnknownSize) {
  CloseManager();
  CPatchDialogView w(h_->allocator());
  const TextRecorder texts;
  w.Open();
  w.SetProgress(150 * 1024);
  const GoldenFrame g = CheckGoldenFrame("PatchWindowUnknownSize", h_->display(), kW, kH,
                                         "eb1bf14111b71fa3f49bf783f803350b9ee531814c940288121f3f1563406423");
  // With no total the window says it is downloading and counts the
  // bytes so far.
  ExpectTextsShown(texts, g, {"ダウンロードしています"_sj, "         153600"});
  w.Close();
}

// The match-up at 3000 ms, after the fade-in, with the panels, both decks,
// the fame rows, the own streak and the still emblem; no manager below.
TEST_F(OnlineSceneGoldens, MatchingAnime) {
  m_->Close();
  m_.reset();
  LoadPlayer(gamedata_tools::SampleServiceBlob("CNetUser.bin"));
  uint8_t opponent[160] = {};
  const std::string name = "OtherPlayer";
  std::copy(name.begin(), name.end(), opponent);
  byte_order::StoreLe32(opponent + 140, 12000);
  ScopedPool pool14{g_memory_pool14, static_cast<size_t>(kMemoryPoolSizes[13])};
  ASSERT_NE(CreateOnlineFrameBuffer(h_->allocator()), nullptr);
  online::MatchingAnimeParams params;
  params.allocator = h_->allocator();
  params.own_record = g_game_data.m_net_user.data();
  params.opponent_record = opponent;
  for (int i = 0; i < 6; ++i) {
    params.own_cards[i] = kSampleDeck[i];
    params.opponent_cards[i] = 10 + i;
  }
  params.own_streak = 4;
  params.opponent_win_change = 30;
  params.opponent_loss_change = -30;
  params.own_win_change = 25;
  params.own_loss_change = -15;
  online::COnlineMatchingAnime anime;
  anime.SetParams(params);
  const uint32_t start = 9000;
  h_->clock().Set(start);
  anime.Open();
  for (uint32_t t : {20u, 1500u, 3000u}) {
    h_->clock().Set(start + t);
    anime.Step();
  }
  const GoldenFrame g = CheckGoldenFrame("MatchingAnime", h_->display(), kW, kH,
                                         "6e4dc899d9ec3ae8840e0be3bd775152fe08de3fd6ab71d22f3162676c639216");
  // The own panel has arrived at its place in the large layout.
  const IntRect panel = Absolute(anime.m_p_sprites[12]);
  EXPECT_EQ(panel.x, (kW - 1280) / 2 + 380);
  EXPECT_NE(g.At(panel.x + 4, panel.y + 4), 0u);
  anime.Close();
  DestroyOnlineFrameBuffer();
}

// The matching window just open with its first line: the matching
// picture, 6124 in the message window, the notice and the connecting
// animation's frame; no manager below.
TEST_F(OnlineSceneGoldens, MatchingWindow) {
  m_->Close();
  m_.reset();
  online::COnlineBtlMatchingUI window;
  MatchingUIParams params;
  params.allocator = h_->allocator();
  window.Init(params);
  // The message window's parts, as the program makes them at start-up, and
  // the window itself hidden, as a message window is once it has closed.
  CMesWin::CreateParts(h_->allocator());
  g_mesWin.m_flags = kViewEnabled | kViewBubble;
  h_->clock().Set(9000);
  window.Open();
  window.ShowMatchMessage(online::kMsgMatching);
  window.StepConnectAnime();
  const GoldenFrame g = CheckGoldenFrame("MatchingWindow", h_->display(), kW, kH,
                                         "3ebce1dc8d238acfb97383b04c08734d254995f956b10bdf6c776f275f6a7558");
  // The animation's box sits centred on the screen over the picture.
  ASSERT_NE(g_p_connect_anime, nullptr);
  const IntPoint box = g_p_connect_anime->GetAbsolutePos();
  EXPECT_EQ(box, (IntPoint{(kW - 200) / 2, (kH - 200) / 2}));
  EXPECT_NE(g.At(box.x + 100, box.y + 100), g.At(box.x - 20, box.y + 100));
  window.Close();
  g_mesWin.ReleaseSprite();
  g_mesWin.m_flags = kViewVisible | kViewEnabled | kViewBubble;
}

// The dialog frame the online mode and the front end share, bare, with
// all four buttons: the picture, both bars, OK, Cancel, the extra button
// and help.
TEST_F(OnlineSceneGoldens, StartupDialog) {
  const ExpectedGoldens goldens({"StartupDialog"});
  m_->Close();
  m_.reset();
  CStartupBaseDialog d;
  StartupDialogCreateParams p;
  p.allocator = h_->allocator();
  p.width = 1024;
  p.height = 464;
  p.context_help_id = 1;
  d.Create(p);
  d.m_dialog_flags = kStartupOkButton | kStartupCancelButton | kStartupExtraButton | kStartupHelpButton;
  d.BuildLayout();
  d.CreateButtons();
  d.SetButtons(0, 0, 0);
  const int f = h_->frames();
  h_->QuitAt(f + 60);
  h_->At(f + 8, [&] {
    const GoldenFrame g = CheckGoldenFrame("StartupDialog", h_->display(), kW, kH,
                                           "31286829abb6e3659c2293ee90398b5299a9103aee95183cd11592988057e7b4");
    for (const CView* b : std::initializer_list<const CView*>{d.m_p_ok, d.m_p_cancel, d.m_p_extra, d.m_p_help}) {
      ASSERT_NE(b, nullptr);
      EXPECT_TRUE(b->m_flags & kViewVisible);
    }
    // Each button shows its own picture whole at its place: OK, Cancel and
    // the extra button of kind 0, and help (part 825).
    const struct {
      const CView* button;
      int32_t part;
    } shown[] = {{d.m_p_ok, StartupOkImage(0)},
                 {d.m_p_cancel, StartupCancelImage(0)},
                 {d.m_p_extra, StartupExtraImage(0)},
                 {d.m_p_help, 825}};
    for (const auto& b : shown) {
      int opaque = 0;
      const IntPoint at = b.button->GetAbsolutePos();
      EXPECT_EQ(PartPixelsShown(g, b.part, at, &opaque), opaque) << "picture " << b.part;
      EXPECT_GT(opaque, 500) << "picture " << b.part;
    }
    d.OnCancel();
  });
  d.DoModal(nullptr);
  d.DestroyButtons();
}

// Guide 0 on its first visit over the player's page: the guide officer's
// portrait and name with the page's text in the message window.
TEST_F(OnlineSceneGoldens, Guide) {
  if (GetPerson(kGuideOfficer) == nullptr || GetPerson(kGuideOfficer)->record() == nullptr) {
    ASSERT_EQ(ResetToInitialScenario(), 1);
  }
  // The guide's page as the message window is given it.
  MessageRequest request;
  PrepareMessageRequest(&request, GetGuidePages(0).first);
  const char* message = GetMessageText(&request);
  const std::string page_text = message != nullptr ? message : "";
  ASSERT_GT(page_text.size(), 20u);
  CMesWin::CreateParts(h_->allocator());
  online::COnlineSceneUserView page;
  m_->ring().Top().v[4] = 0;
  page.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &page;
  page.Open();
  page.ShowFrame(true);
  ResetGameConfig();
  int shown_for = 0;
  bool checked = false;
  const TextRecorder texts;
  h_->EveryFrame([&] {
    if (!g_mesWin.IsShownOpen()) return;
    if (++shown_for == 30) {
      const GoldenFrame g = CheckGoldenFrame("Guide", h_->display(), kW, kH,
                                             "b099a671b2f27d775ec02540a12239eb3cb44951530a5cc26b88d058b65cd94f");
      // The page's text stands in the panel.
      ExpectTextsShown(texts, g, {page_text});
      checked = true;
    }
    if (shown_for >= 31) {
      const IntPoint at = g_mesWin.GetAbsolutePos();
      h_->script().Click(at.x + 500, at.y + 100);
    }
  });
  h_->QuitAt(h_->frames() + 400);
  RunGuide(0);
  EXPECT_TRUE(checked);
  EXPECT_EQ(IsGuideShown(0), 1);
  page.ShowFrame(false);
  page.Close();
  m_->m_p_current_view = nullptr;
  g_mesWin.ReleaseSprite();
  g_mesWin.m_flags = kViewVisible | kViewEnabled | kViewBubble;
}

// ---- card composition ----
// The sample base and material: the prediction rows stand over the base's
// rows.
TEST_F(OnlineSceneGoldens, Compose) {
  const ExpectedGoldens goldens({"Compose"});
  ASSERT_TRUE(PutSampleComposeCards());
  SetGuideShown(6);
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_HOME));
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_COMPOSE));
  online::COnlineSceneComposeView view;
  view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &view;
  const TextRecorder texts;
  view.Open();
  view.m_base_card = 0;
  view.m_material_cards[0] = 1;
  view.Refresh();
  RunShown(view, [&] {
    ASSERT_TRUE(view.m_gain > 0);
    const GoldenFrame g = CheckGoldenFrame("Compose", h_->display(), kW, kH,
                                           "45cba87e3f70c325ca2ce761681bc9eb99d6cfced278fc93c6653f04fc152b74");
    // The two cards' captions and the predicted values after the arrows.
    ExpectTextsShown(texts, g, {"ベースカード"_sj, "素材カード"_sj, " 42", " 37", " 32"});
  });
  view.Close();
  m_->m_p_current_view = nullptr;
}

// ---- ranking ----
// Page 2 of 250 ranked players: positions 100..199, the list at 150; the
// name field holds "Zeta".
TEST_F(OnlineSceneGoldens, Ranking) {
  const ExpectedGoldens goldens({"Ranking"});
  g_game_data.m_net_ranking.ResetTable();
  g_game_data.LinkAll();
  steps_.OnStep("RunGetUserRanking", [] { ASSERT_TRUE(PutSampleRankingPage()); });
  online::g_rankingPosition = 150;
  online::g_rankingScroll = -1;
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_HOME));
  m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_RANKING));
  online::COnlineSceneRankingView view;
  std::strcpy(view.m_name, "Zeta");
  view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &view;
  const TextRecorder texts;
  view.Open();
  RunShown(view, [&] {
    ASSERT_EQ(view.m_entry_count, 100);
    const GoldenFrame g = CheckGoldenFrame("Ranking", h_->display(), kW, kH,
                                           "a4ac966c9091cc77adb2514932513197278c6ed78346501e90e70f5a79d8bf4e");
    // The name looked for and page 2 of 3.
    ExpectTextsShown(texts, g, {"Zeta", "    2/    3"});
  });
  view.Close();
  m_->m_p_current_view = nullptr;
  online::ResetRankingView();
  g_game_data.m_net_ranking.ResetTable();
}

}  // namespace
}  // namespace orvex::test
