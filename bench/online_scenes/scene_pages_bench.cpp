// The online mode's two pages every visit passes as busy frames, each
// beside the graphics benchmarks' busy frame in the same binary:
//   HomePageFrame/ours   the player's home page inside the manager's frame:
//                        the record panel, the action-point gauge, six deck
//                        cards, the five menus and the frame's bars
//   MatchMenuFrame/ours  the match menu inside the manager's frame: the
//                        notice (three lines), the costs, the gauge and
//                        the versus and practice buttons
//   AfterBattleFrame/ours    the battle just fought: both record panels,
//                        the figures' rows, the plans and the time
//   DetailRecordFrame/ours   another player's detailed record: the panel,
//                        ten rows and the last ten results' marks
//   ComposeFrame/ours    the card composition with a base and a material:
//                        both columns, the prediction rows and the result
//                        box
//   RankingFrame/ours    page 2 of the ranking (100 record cards, the list
//                        at its focus), the name field, the page buttons
//                        and labels
//   PatchWindowFrame/ours    the update-progress window at half of 300 KiB
//                        over the home page
//   FameChangeFrame/ours the fame change 2500 -> 3200 during its rank
//                        change: the rank-up picture, its glow and the
//                        panels
//   DeckEditFrame/ours   the deck editor: six slots of sample cards with
//                        their faces, stats and tactic lines, the totals
//   CardDrawFrame/ours   the card draw after a won battle: two offers with
//                        their pictures, descriptions and draw buttons
//   CollectionFrame/ours the collection's first page: 18 cells of faces
//                        and backs, the tabs, the count
//   CustomizeFrame/ours  the customisation on its background tab: the
//                        parts strip, the colour buttons and the preview
//   RevealStep/ours      one Step of the card reveal over the card draw at
//                        its busiest (400 ms: the 480 x 240 banner redrawn
//                        bilinear, four sparkles), then the frame
//   <Name>/anchor:busy-frame  the busy frame (bench/graphics/busy_frame.h)
// and, with no anchor (reported on their own):
//   FameTick/ours        one Tick of that fame change during its rank
//                        change (microseconds)
//   ComposeRefresh/ours  the composition's Refresh with a base and 100
//                        materials (milliseconds)
//   FusionStep/ours      one Step of the fusion animation at its largest
//                        glow (1300 ms: 256 x 360 at 120 %, bilinear,
//                        additive) over the composition (microseconds),
//                        beside FusionStep/anchor:pixman, pixman's bilinear
//                        additive composite of a 256 x 360 picture scaled
//                        to 120 % into the 1920 x 1080 buffer, and the busy
//                        frame
//   RankingRebuild/ours  a ranking page turn over a 100-entry reply: the
//                        reply imported (the scripted step), the entries
//                        rebuilt and handed to the list (SetEntries)
// Each frame is the whole 1920 x 1080 back buffer drawn and presented
// headless, the page settled (twelve frames after it opened) and the clock
// standing while timed. Besides the frames:
//   PickerBuild/ours/N   the deck picker's candidates for a slot among N
//                        owned cards: BuildPickerList, its three default
//                        sort passes and the chosen key
//   PickerBuild/anchor:libstdc++/N  the same candidates sorted by
//                        std::stable_sort with the same comparators
//   CollectionRedraw/ours    one Redraw of the collection's first page, its
//                        18 cards obtained (18 faces, 108 state images)
//
// The pages run over the UI tests' harness (the sample install of this
// build tree, the scripted display and clock) with the sample service's
// records (card masters, configuration, the player's profile with 7 of 10
// action points and six cards in the deck), loaded through the scripted
// service steps as the golden frames load them; the kernels the machine
// picks unless ORVEX_PORTABLE_KERNELS=1.
#include <benchmark/benchmark.h>
#ifdef ORVEX_HAVE_PIXMAN
#include <pixman.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench/online_scenes/callgrind_frames.h"
#include "bench/online_scenes/frame_rows.h"
#include "data/gamedata/game_data.h"
#include "data/messages/message_manager.h"
#include "data/resources/game_config.h"
#include "data/resources/game_config_services.h"
#include "foundation/byte_order.h"
#include "frontend/startup/startup_layout.h"
#include "graphics/display/display_manager.h"
#include "graphics/surface/sse2.h"
#include "online/client/online_client.h"
#include "online/scenes/after_battle_view.h"
#include "online/scenes/change_brave_view.h"
#include "online/scenes/compose_anime.h"
#include "online/scenes/collection_view.h"
#include "online/scenes/compose_view.h"
#include "online/scenes/customize_view.h"
#include "online/scenes/deck_edit_scene.h"
#include "online/scenes/detail_record_view.h"
#include "online/scenes/get_card_anime.h"
#include "online/scenes/get_card_view.h"
#include "online/scenes/home_page.h"
#include "online/scenes/match_menu.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/patch_dialog.h"
#include "online/scenes/ranking_state.h"
#include "online/scenes/ranking_view.h"
#include "online/scenes/scene_ring.h"
#include "platform/sj.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/card_comparators.h"
#include "ui/lists/columns/list_column.h"
#include "tests/online/scenes/support/after_battle_sample.h"
#include "tests/online/scenes/support/compose_ranking_samples.h"
#include "tests/online/scenes/support/detail_record_sample.h"
#include "tests/online/scenes/support/online_atlas.h"
#include "tests/online/scenes/support/sample_player.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/ui_harness.h"
#include "ui/widgets/modal_loop.h"

namespace {

using orvex::test::ScriptedOnlineSteps;
using orvex::test::UiHarness;

constexpr int32_t kPlayer = 1001;
// Frames a page runs before it is timed: its fades are over by then.
constexpr int kSettleFrames = 12;

// The sample player: the player's id, 7 of 10 action points and six
// sample cards in the deck.
void LoadPlayer(const std::string& blob) { orvex::test::LoadSamplePlayer(blob, kPlayer); }

// The harness with the messages, the sample service's tables, the scripted
// steps, a user record and an open scene manager; all gone at the end.
class ScenePage {
 public:
  ScenePage() {
    const std::string sample = ORVEX_BINARY_DIR "/sample";
    setenv("ORVEX_SAMPLE_DIR", sample.c_str(), 0);
    h_ = UiHarness::Shared(&error_);
    if (h_ == nullptr) {
      error_ = "online pages: " + error_ + " (build the sample_data target)";
      return;
    }
    h_->Reset();
    InitModalState();
    DetectSse2();
    if (GetMessageManager() == nullptr) {
      g_message_manager = new COrvexMessageManager();
      g_message_manager->set_allocator(h_->allocator());
      if (InitMessageManager() != 1) {
        error_ = "online pages: no message file";
        return;
      }
    }
    ResetGameConfig();
    for (int guide : {0, 1, 2}) SetGuideShown(guide);
    const std::string user = orvex::test::LoadSampleSceneTables();
    LoadPlayer(user);
    steps_.OnStep("RunGetUserData", [user] { LoadPlayer(user); });
    previous_ = online::GetOrvexNet().m_user;
    online::GetOrvexNet().m_user = &record_;
    manager_ = std::make_unique<online::COnlineMainManager>();
    manager_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    manager_->Open();
  }
  ~ScenePage() {
    if (manager_ != nullptr) manager_->Close();
    manager_.reset();
    online::GetOrvexNet().m_user = previous_;
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    ResetGameConfig();
  }
  ScenePage(const ScenePage&) = delete;
  ScenePage& operator=(const ScenePage&) = delete;

  bool up() const { return manager_ != nullptr && error_.empty(); }
  const std::string& error() const { return error_; }
  online::COnlineMainManager& manager() { return *manager_; }
  online::OnlineUserRecord& record() { return record_; }
  ScriptedOnlineSteps& steps() { return steps_; }

  // What a row times once its page has settled; by default the frame drawn
  // and presented.
  using Timed = std::function<void(benchmark::State&, ScenePage&)>;

  // A row that times `body` once an iteration, counted as the row's frames.
  static Timed EachIteration(const char* name, std::function<void()> body) {
    return [name, body = std::move(body)](benchmark::State& state, ScenePage&) {
      const online_bench::CountedFrames counted(name);
      for (auto _ : state) {
        body();
        benchmark::ClobberMemory();
      }
    };
  }

  // Opens the view in the manager's frame (`bound` runs between the bind
  // and the open), runs its loop until it has settled, runs `timed` there
  // (the frame when none is given), then cancels the loop.
  void TimeView(benchmark::State& state, const char* name, online::COnlineBaseView& view,
                const std::function<void()>& bound = {}, const Timed& timed = {}) {
    view.Bind(h_->allocator(), manager_.get(), manager_->ring().Top());
    if (bound) bound();
    manager_->m_p_current_view = &view;
    view.Open();
    view.ShowFrame(true);
    const int f = h_->frames();
    h_->QuitAt(f + kSettleFrames + 30);
    COrvexDisplayManager* display = h_->display();
    h_->At(f + kSettleFrames, [this, &state, name, display, &timed] {
      if (timed) {
        timed(state, *this);
      } else {
        const online_bench::CountedFrames counted(name);
        for (auto _ : state) {
          // Whole, as a busy screen's frame (a still one draws nothing again).
          display->m_composer.Invalidate();
          PresentFrame(display);
          benchmark::ClobberMemory();
        }
      }
      g_modalCancel = 1;
    });
    RunModalLoop(1);
    view.ShowFrame(false);
    view.Close();
    manager_->m_p_current_view = nullptr;
    state.SetLabel(g_sse2Flag != 0 ? "SSE2" : "portable");
  }

  UiHarness& harness() { return *h_; }

 private:
  UiHarness* h_ = nullptr;
  std::string error_;
  ScriptedOnlineSteps steps_;
  online::OnlineUserRecord record_{};
  online::OnlineUserRecord* previous_ = nullptr;
  std::unique_ptr<online::COnlineMainManager> manager_;
};

// The player's own home page, with whatever `bound` opens over it.
void TimeHomePage(benchmark::State& state, const char* name, const std::function<void()>& bound = {}) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  online::COnlineSceneUserView view;
  page.manager().ring().Top().v[4] = 0;
  page.TimeView(state, name, view, bound);
}

void HomePageFrame(benchmark::State& state) { TimeHomePage(state, "HomePageFrame"); }

void MatchMenuFrame(benchmark::State& state) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  uint8_t* menu = page.record().match_menu;
  byte_order::StoreLe16(menu + 0, 7);
  byte_order::StoreLe16(menu + 2, 10);
  const std::string notice = std::string("本日の対戦は二十二時まで行えます。"_sj) + "\n" +
                             "勝利すると勇名が上がります。"_sj + "\n" + "行動力は毎朝回復します。"_sj;
  notice.copy(reinterpret_cast<char*>(menu + 4), notice.size());
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_MATCH_MENU));
  online::COnlineMatchMenu view;
  page.TimeView(state, "MatchMenuFrame", view);
}

void AfterBattleFrame(benchmark::State& state) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  orvex::test::NameSamplePlan();
  orvex::test::WriteAfterBattleRecords(page.record(), kPlayer);
  online::COnlineAfterBattleView view;
  page.TimeView(state, "AfterBattleFrame", view, [&view] { view.m_summary = orvex::test::FoughtSummary(); });
}

void DetailRecordFrame(benchmark::State& state) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  uint8_t* detail = page.record().detail_data;
  page.steps().OnStep("RunGetUserDetailData", [detail] { orvex::test::WriteSampleDetailBlock(detail); });
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_DETAIL_RECORD, 1002));
  online::COnlineSceneDetailRecordView view;
  page.TimeView(state, "DetailRecordFrame", view);
}

void ComposeFrame(benchmark::State& state) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  if (!orvex::test::PutSampleComposeCards()) {
    state.SkipWithError("compose: the sample cards were refused");
    return;
  }
  SetGuideShown(6);
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_COMPOSE));
  online::COnlineSceneComposeView view;
  page.TimeView(state, "ComposeFrame", view, [&view] {
    // The base and material are chosen as the view opens its first frame.
    view.m_base_card = 0;
    view.m_material_cards[0] = 1;
  });
}

// Page 2 of the ranking (the scripted answer, places 101..200, the list
// at its focus), with `timed` as TimeView takes it.
void TimeRanking(benchmark::State& state, const char* name,
                 const std::function<void(online::COnlineSceneRankingView&)>& timed = {}) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  g_game_data.m_net_ranking.ResetTable();
  g_game_data.LinkAll();
  page.steps().OnStep("RunGetUserRanking", [] { orvex::test::PutSampleRankingPage(); });
  online::g_rankingPosition = 150;
  online::g_rankingScroll = -1;
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_RANKING));
  online::COnlineSceneRankingView view;
  if (timed) {
    page.TimeView(state, name, view, {}, ScenePage::EachIteration(name, [&view, &timed] { timed(view); }));
    state.counters["entries"] = view.m_entry_count;
  } else {
    page.TimeView(state, name, view);
  }
  online::ResetRankingView();
  g_game_data.m_net_ranking.ResetTable();
}

void RankingFrame(benchmark::State& state) { TimeRanking(state, "RankingFrame"); }

void PatchWindowFrame(benchmark::State& state) {
  CPatchDialogView patch(nullptr);
  TimeHomePage(state, "PatchWindowFrame", [&patch] {
    patch.Open();
    patch.SetTotal(300 * 1024);
    patch.SetProgress(150 * 1024);
  });
  patch.Close();
}

// The fame change 2500 -> 3200 with the frames 100 ms apart: settled, it
// is 1.2 s in, past the count to 3000 and inside the rank change.
void TimeFameChange(benchmark::State& state, const char* name, bool tick) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  page.harness().SetFrameStep(100);
  online::COnlineChangeBrave view;
  online::BraveChangeInfo info{};
  info.value_a = 2500;
  info.value_b = 3200;
  const auto bound = [&view, info] { view.SetValues(info); };
  if (tick) {
    page.TimeView(state, name, view, bound, ScenePage::EachIteration(name, [&view] { view.Tick(0.0f); }));
  } else {
    page.TimeView(state, name, view, bound);
  }
}

void FameChangeFrame(benchmark::State& state) { TimeFameChange(state, "FameChangeFrame", false); }
void FameTick(benchmark::State& state) { TimeFameChange(state, "FameTick", true); }

// The fusion of the recipe pair (masters 0 and 10, into 12) over the
// composition, the cards 600 pixels apart, stepped with frames 50 ms apart
// to 1300 ms, its largest glow; the clock then stands, so each Step draws
// that frame again.
void FusionStep(benchmark::State& state) {
  ScenePage page;
  if (!page.up() || !orvex::test::PutSampleComposeCards()) {
    state.SkipWithError(page.up() ? "fusion: the sample cards were refused" : page.error().c_str());
    return;
  }
  UiHarness& h = page.harness();
  h.SetFrameStep(50);
  SetGuideShown(6);
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_COMPOSE));
  online::COnlineSceneComposeView view;
  view.Bind(h.allocator(), &page.manager(), page.manager().ring().Top());
  view.Open();
  view.SetVisible(true);
  online::FusionAnimeParams p;
  p.allocator = h.allocator();
  p.base_card = 0;
  p.material_card = 10;
  p.result_card = 12;
  p.base_at = {400, 300};
  p.material_at = {1000, 300};
  p.view = &view;
  online::COnlineCardFusionAnime anime;
  anime.SetUp(p);
  anime.Open();
  for (int steps = 0; anime.m_elapsed < online::kFusionRevealMs && anime.Step() == 1 && steps < 3000; ++steps) {
    h.PumpFrame();
  }
  if (anime.m_elapsed != online::kFusionRevealMs || anime.m_revealing) {
    state.SkipWithError("fusion: the animation missed its largest glow");
  } else {
    const online_bench::CountedFrames counted("FusionStep");
    for (auto _ : state) {
      benchmark::DoNotOptimize(anime.Step());
      benchmark::ClobberMemory();
    }
    const IntRect glow = anime.m_p_sprites[2]->GetAbsoluteRect();
    state.counters["glow_w"] = glow.w;
    state.counters["glow_h"] = glow.h;
  }
  anime.Close();
  view.Close();
}

#ifdef ORVEX_HAVE_PIXMAN
// pixman's composite of the same size: a 256 x 360 picture scaled to 120 %
// (307 x 432), bilinear, added into a 1920 x 1080 buffer.
void FusionStepPixman(benchmark::State& state) {
  constexpr int kW = 256, kH = 360, kOutW = 307, kOutH = 432;
  std::vector<uint32_t> glow(static_cast<size_t>(kW) * kH), back(1920u * 1080u, 0xFF202830u);
  for (size_t i = 0; i < glow.size(); ++i) glow[i] = 0x40000000u | static_cast<uint32_t>((i * 2654435761u) & 0x3F3F3Fu);
  pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8r8g8b8, kW, kH, glow.data(), kW * 4);
  pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1920, 1080, back.data(), 1920 * 4);
  pixman_transform_t t;
  pixman_transform_init_scale(&t, pixman_double_to_fixed(double{kW} / kOutW),
                              pixman_double_to_fixed(double{kH} / kOutH));
  pixman_image_set_transform(src, &t);
  pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 806, 324, kOutW, kOutH);
    benchmark::ClobberMemory();
  }
  pixman_image_unref(src);
  pixman_image_unref(dst);
}
#endif

// A base (sample master 0, level 2) and 100 materials of masters 1..100.
void ComposeRefresh(benchmark::State& state) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  std::string blob;
  for (int k = 0; k <= online::kComposeMaterialSlots; ++k) {
    gamedata_tools::NetUserCardBuilder b;
    b.Identifier(k).Experience(k == 0 ? 250 : 10 * k).MasterIndex(k).StoredLevel(8);
    blob += b.bytes();
  }
  if (!ImportNetUserCards(&g_game_data.m_net_user_card, blob.data(), blob.size(),
                          static_cast<int32_t>(online::kComposeMaterialSlots + 1))) {
    state.SkipWithError("compose: the 101 cards were refused");
    return;
  }
  SetGuideShown(6);
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_COMPOSE));
  online::COnlineSceneComposeView view;
  page.TimeView(
      state, "ComposeRefresh", view,
      [&view] {
        view.m_base_card = 0;
        for (int k = 0; k < online::kComposeMaterialSlots; ++k) view.m_material_cards[k] = 1 + k;
      },
      ScenePage::EachIteration("ComposeRefresh", [&view] { view.Refresh(); }));
  state.counters["materials"] = static_cast<double>(online::CountComposeMaterials(view.m_material_cards));
}

// The previous page from places 101..200 asks for the page before; the
// scripted answer is the same 100 entries each time.
void RankingRebuild(benchmark::State& state) {
  TimeRanking(state, "RankingRebuild", [](online::COnlineSceneRankingView& view) { view.TurnRankingPage(1); });
}

// The sample service's table of this name imported into `table`, its
// record count from the blob's length.
template <class Table, class Import>
void ImportSampleTable(const char* name, Table* table, Import import) {
  const std::string bytes = gamedata_tools::SampleServiceBlob(name);
  if (!bytes.empty())
    import(table, bytes.data(), bytes.size(), static_cast<int32_t>(bytes.size() / Table::kRecordBytes));
}

void DeckEditFrame(benchmark::State& state) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  SetGuideShown(3);
  // The service's answer: the sample's owned cards, the first six in the
  // deck.
  uint8_t* deck = page.record().deck_for_edit;
  page.steps().OnStep("RunGetUserDeckforEdit", [deck] {
    ImportSampleTable("CNetUserCardElement.bin", &g_game_data.m_net_user_card, &ImportNetUserCards);
    for (int slot = 0; slot < 6; ++slot) {
      byte_order::StoreLe32(deck + 8 * slot, slot);
      byte_order::StoreLe32(deck + 8 * slot + 4, 0);
    }
  });
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_DECK_EDIT));
  online::COnlineSceneDeckEdit view;
  view.SetMode(1);
  page.TimeView(state, "DeckEditFrame", view);
}

// The card draw in mode 0 over the sample's items; `timed` at its settled
// page.
void TimeCardDraw(benchmark::State& state, const char* name, const ScenePage::Timed& timed = {}) {
  ScenePage page;
  const orvex::test::ScopedOnlineAtlas atlas;
  if (!page.up() || !atlas.up()) {
    state.SkipWithError(page.up() ? "card draw: no online atlas" : page.error().c_str());
    return;
  }
  SetGuideShown(8);
  ImportSampleTable("CNetItemElement.bin", &g_game_data.m_net_item, &ImportNetItems);
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_GET_CARD));
  online::COnlineGetCardView view;
  view.SetMode(0);
  page.TimeView(state, name, view, {}, timed);
}

void CardDrawFrame(benchmark::State& state) { TimeCardDraw(state, "CardDrawFrame"); }

// The reveal of sample card 12 over the card draw as the draw plays it:
// centred, at z 0x10000000, over the screen's darkening. Stepped to 400 ms
// (frame 12: the banner still at twice its size, 480 x 240, redrawn
// bilinear every step, and the four sparkles at full opacity), then each
// iteration is one Step and the frame drawn and presented, the clock
// standing.
constexpr int32_t kRevealCard = 12;
constexpr uint32_t kRevealZ = 0x10000000;
constexpr uint32_t kRevealBusiestMs = 400;

void RevealStep(benchmark::State& state) {
  TimeCardDraw(state, "RevealStep", [](benchmark::State& timed, ScenePage& page) {
    UiHarness& h = page.harness();
    const IntSize screen = GetStartupScreenSize();
    online::COnlineGetCardAnime anime;
    anime.SetParams({(screen.w - online::kRevealBoxWidth) / 2, (screen.h - online::kRevealBoxHeight) / 2}, kRevealCard,
                    kRevealZ, h.allocator(), 1);
    anime.Open();
    h.clock().Advance(kRevealBusiestMs);
    if (anime.Step() != 1 || online::RevealFrame(anime.m_elapsed) != 12) {
      timed.SkipWithError("reveal: not at frame 12");
    } else {
      const online_bench::CountedFrames counted("RevealStep");
      for (auto _ : timed) {
        anime.Step();
        PresentFrame(h.display());
        benchmark::ClobberMemory();
      }
    }
    anime.Close();
  });
}

// The collection's first page over the sample's 200 masters; `obtained`
// loads the obtained cards when the view asks the service for them.
void TimeCollection(benchmark::State& state, const char* name, const std::function<void()>& obtained,
                    const ScenePage::Timed& timed = {}) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  page.steps().OnStep("RunGetUserCardGet", obtained);
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_COLLECTION));
  online::COnlineSceneCollectionView view;
  view.SetCardCount(g_game_data.m_net_card.count());
  page.TimeView(state, name, view, {}, timed);
}

void CollectionFrame(benchmark::State& state) {
  using Gets = bool (*)(CNetUserCardGetElement*, const void*, size_t, int32_t);
  TimeCollection(state, "CollectionFrame", [] {
    ImportSampleTable("CNetUserCardGetElement.bin", &g_game_data.m_net_user_card_get,
                      static_cast<Gets>(&ImportNetUserCardGets));
  });
}

// One Redraw of the first page with all 18 of its cards obtained: 18 faces
// and names drawn, 108 state images (six per cell) remade.
void CollectionRedraw(benchmark::State& state) {
  const auto first_page_obtained = [] {
    std::string blob;
    for (int master = 0; master < online::kCollectionCells; ++master) {
      gamedata_tools::NetUserCardGetBuilder b;
      b.MasterIndex(master);
      blob += b.bytes();
    }
    ImportNetUserCardGets(&g_game_data.m_net_user_card_get, blob.data(), blob.size(), online::kCollectionCells);
  };
  TimeCollection(state, "CollectionRedraw", first_page_obtained, [](benchmark::State& timed, ScenePage& page) {
    auto* view = static_cast<online::COnlineSceneCollectionView*>(page.manager().m_p_current_view);
    int faces = 0;
    for (int c = 0; c < online::kCollectionCells; ++c) {
      faces += IsCardObtained(GetNetUserCardGetElement(), view->CardNumber(c)) ? 1 : 0;
    }
    if (faces != online::kCollectionCells) {
      timed.SkipWithError("collection: the first page is not all faces");
      return;
    }
    const online_bench::CountedFrames counted("CollectionRedraw");
    for (auto _ : timed) {
      view->Redraw();
      benchmark::ClobberMemory();
    }
  });
}

void CustomizeFrame(benchmark::State& state) {
  ScenePage page;
  const orvex::test::ScopedOnlineAtlas atlas;
  if (!page.up() || !atlas.up()) {
    state.SkipWithError(page.up() ? "customisation: no online atlas" : page.error().c_str());
    return;
  }
  SetGuideShown(7);
  using UserParts = bool (*)(CNetUserPartsElement*, const void*, size_t, int32_t);
  ImportSampleTable("CNetPartsElement.bin", &g_game_data.m_net_parts, &ImportNetParts);
  page.steps().OnStep("RunGetUserParts", [] {
    ImportSampleTable("CNetUserPartsElement.bin", &g_game_data.m_net_user_parts,
                      static_cast<UserParts>(&ImportNetComposes));
  });
  page.manager().PushScene(online::SceneRecord(online::ONLINE_SCENE_CUSTOMIZE));
  online::COnlineSceneCustomizeView view;
  page.TimeView(state, "CustomizeFrame", view);
}
// The picker's candidates for one slot of a deck of six among N owned
// cards over the sample's masters (card i of master i mod the master count,
// its experience varying): BuildPickerList with the default order's three
// passes and the chosen key (cost) as the fourth.
using CardComparator = int (*)(const void*, const void*, const void*);
constexpr CardComparator kPickerPasses[] = {CompareUserCardsByReading, CompareUserCardsByLeadership,
                                            CompareUserCardsByCost, CompareUserCardsByCost};

bool ImportOwnedCards(int count) {
  const int masters = g_game_data.m_net_card.count();
  if (masters <= 0) return false;
  std::string blob;
  for (int i = 0; i < count; ++i) {
    gamedata_tools::NetUserCardBuilder b;
    b.Identifier(i + 1).Experience((i * 37) % 5000).MasterIndex(i % masters);
    if (!b.ok()) return false;
    blob += b.bytes();
  }
  return ImportNetUserCards(&g_game_data.m_net_user_card, blob.data(), blob.size(), count);
}

// The same candidates sorted by std::stable_sort with the same comparators
// (a comparator above 0 puts its right card first).
int BuildWithStableSort(const online::DeckSlots& slots, const online::PickerFilter& filter, ListEntry* entries) {
  std::vector<int32_t> indexes;
  indexes.reserve(online::kDeckListCapacity);
  const int loaded = std::min(GetNetUserCardElement()->count(), online::kDeckListCapacity);
  for (int i = 0; i < loaded; ++i) {
    const CNetUserCard* card = GetNetUserCard(i);
    if (card == nullptr) break;
    if (!online::CardMatchesFilter(card, filter)) continue;
    if (std::find(slots.begin(), slots.end(), card) != slots.end()) continue;
    indexes.push_back(i);
  }
  for (CardComparator pass : kPickerPasses) {
    std::stable_sort(indexes.begin(), indexes.end(),
                     [pass](int32_t a, int32_t b) { return pass(nullptr, &b, &a) > 0; });
  }
  for (size_t i = 0; i < indexes.size(); ++i) entries[i] = {GetNetUserCard(indexes[i]), 1, 0};
  return static_cast<int>(indexes.size());
}

void PickerBuild(benchmark::State& state, bool anchor) {
  ScenePage page;
  if (!page.up()) {
    state.SkipWithError(page.error().c_str());
    return;
  }
  const int owned = static_cast<int>(state.range(0));
  if (!ImportOwnedCards(owned)) {
    state.SkipWithError("picker: the owned cards were refused");
    return;
  }
  online::DeckSlots slots{};
  for (int s = 0; s < online::kDeckSlotCount; ++s) slots[s] = GetNetUserCard(s);
  const online::PickerFilter filter{};  // sorted by cost, nothing filtered out
  std::vector<ListEntry> ours(online::kDeckListCapacity), theirs(online::kDeckListCapacity);
  const int count = online::BuildPickerList(slots, &filter, nullptr, ours.data(), online::kDeckListCapacity);
  const int same = BuildWithStableSort(slots, filter, theirs.data());
  if (count != owned - online::kDeckSlotCount || same != count ||
      !std::equal(ours.begin(), ours.begin() + count, theirs.begin(),
                  [](const ListEntry& a, const ListEntry& b) { return a.item == b.item; })) {
    state.SkipWithError("picker: the two sorts disagree");
    return;
  }
  if (anchor) {
    for (auto _ : state) benchmark::DoNotOptimize(BuildWithStableSort(slots, filter, theirs.data()));
  } else {
    const online_bench::CountedFrames counted("PickerBuild/" + std::to_string(owned));
    for (auto _ : state) {
      benchmark::DoNotOptimize(
          online::BuildPickerList(slots, &filter, nullptr, ours.data(), online::kDeckListCapacity));
    }
  }
}

[[maybe_unused]] const bool kRegistered = [] {
  const online_bench::FrameRow pages[] = {
      {"HomePageFrame", HomePageFrame},
      {"MatchMenuFrame", MatchMenuFrame},
      {"AfterBattleFrame", AfterBattleFrame},
      {"DetailRecordFrame", DetailRecordFrame},
      {"ComposeFrame", ComposeFrame},
      {"RankingFrame", RankingFrame},
      {"PatchWindowFrame", PatchWindowFrame},
      {"DeckEditFrame", DeckEditFrame},
      {"CardDrawFrame", CardDrawFrame},
      {"CollectionFrame", CollectionFrame},
      {"CustomizeFrame", CustomizeFrame},
      {"FameChangeFrame", FameChangeFrame},
      {"RevealStep", RevealStep},
  };
  online_bench::RegisterFrameRows(pages);
  const online_bench::FrameRow reports[] = {
      {"FameTick", FameTick}, {"ComposeRefresh", ComposeRefresh}, {"RankingRebuild", RankingRebuild}};
  online_bench::RegisterReportRows(reports);
  const online_bench::FrameRow fusion[] = {{"FusionStep", FusionStep}};
  online_bench::RegisterReportRows(fusion);
#ifdef ORVEX_HAVE_PIXMAN
  benchmark::RegisterBenchmark("FusionStep/anchor:pixman", FusionStepPixman)->Unit(benchmark::kMicrosecond);
#endif
  benchmark::RegisterBenchmark("FusionStep/anchor:busy-frame", online_bench::BusyFrameAnchor)
      ->Unit(benchmark::kMicrosecond);
  // n log n: three table sizes, the last the table's whole 1000.
  for (const bool anchor : {false, true}) {
    auto* row = benchmark::RegisterBenchmark(anchor ? "PickerBuild/anchor:libstdc++" : "PickerBuild/ours",
                                             [anchor](benchmark::State& s) { PickerBuild(s, anchor); });
    row->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
    if (!anchor && online_bench::FixedIterations() > 0) row->Iterations(online_bench::FixedIterations());
  }
  auto* redraw = benchmark::RegisterBenchmark("CollectionRedraw/ours", CollectionRedraw);
  redraw->Unit(benchmark::kMillisecond);
  if (online_bench::FixedIterations() > 0) redraw->Iterations(online_bench::FixedIterations());
  return true;
}();

}  // namespace
