// The card composition with scripted service steps: the experience rule,
// the request bytes, the fusion check, the prediction, the buttons of
// each choice, the questions, the request and what the view keeps after
// a fusion, a reinforcement or a failed call; the choice list's order and
// the compose base card while it runs; the two animations' timelines.
#include "online/scenes/compose_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "graphics/sprites/sprite.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/card_compose.h"
#include "graphics/widgets/param_view.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/compose_anime.h"
#include "online/scenes/online_main_manager.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/card_tables.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scene_view_test.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/lists/columns/list_column.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineSceneComposeView;

constexpr uint64_t kSerialBase = 0x6600000044000000ULL;
constexpr int32_t kThresholds[8] = {100, 300, 600, 1000, 1500, 2100, 2800, 3600};

struct Card {
  int master;
  int32_t experience;
  int cap_level;
  int serial = -1;  // kSerialBase + serial; -1: + the card's index
};

bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
bool Visible(const CView* v) { return v != nullptr && (v->m_flags & kViewVisible) != 0; }
bool Visible(const COrvexSprite* s) { return s != nullptr && (s->m_flags & kSpriteVisible) != 0; }
uint64_t Le64(const uint8_t* at) { return byte_order::LoadLe32(at) | (uint64_t{byte_order::LoadLe32(at + 4)} << 32); }

// The sample's configuration: base experience 20 + 10 m + 5 b, same
// officer 150 %, level 100 %, the eight thresholds.
void PutConfig() {
  uint8_t* c = g_game_data.m_net_config.data();
  for (int b = 0; b < 4; ++b) {
    for (int m = 0; m < 4; ++m)
      byte_order::StoreLe32(c + 12 + 16 * b + 4 * m, static_cast<uint32_t>(20 + 10 * m + 5 * b));
  }
  byte_order::StoreLe32(c + 76, 150);
  byte_order::StoreLe32(c + 80, 100);
  for (int i = 0; i < 8; ++i) byte_order::StoreLe32(c + 84 + 4 * i, static_cast<uint32_t>(kThresholds[i]));
}

// Owned cards numbered by their index, each with its serial.
void PutOwned(const std::vector<Card>& cards) {
  std::string blob;
  for (size_t k = 0; k < cards.size(); ++k) {
    gamedata_tools::NetUserCardBuilder b;
    b.Identifier(static_cast<int32_t>(k)).Experience(cards[k].experience).MasterIndex(cards[k].master);
    b.StoredLevel(cards[k].cap_level);
    ASSERT_TRUE(b.ok()) << b.error();
    std::string bytes = b.bytes();
    const uint64_t serial = kSerialBase + (cards[k].serial >= 0 ? static_cast<uint64_t>(cards[k].serial) : k);
    for (int i = 0; i < 8; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(serial >> (8 * i));
    blob += bytes;
  }
  ASSERT_TRUE(
      ImportNetUserCards(&g_game_data.m_net_user_card, blob.data(), blob.size(), static_cast<int32_t>(cards.size())));
}

void PutRecipes(const std::vector<std::array<int, 4>>& recipes) {  // a, b, condition, result
  std::vector<gamedata_tools::NetComposeBuilder> rows;
  for (const auto& r : recipes) {
    gamedata_tools::NetComposeBuilder b;
    b.CardA(r[0]).CardB(r[1]).Condition(r[2]).Result(r[3]);
    rows.push_back(b);
  }
  const std::string blob = BuilderBlob(rows);
  ASSERT_TRUE(
      ImportNetComposes(&g_game_data.m_net_compose, blob.data(), blob.size(), static_cast<int32_t>(recipes.size())));
}

// Masters 0..15: rarity m mod 4; 0 and 10 fuse into 12 (condition -1), 5
// and 15 only under condition 5, 1 and 2 under condition 0.
void PutMasters(CardTables& t) {
  std::vector<MasterSpec> masters;
  for (int m = 0; m < 16; ++m) {
    const char* readings[4] = {"あ"_sj, "か"_sj, "さ"_sj, "た"_sj};
    masters.push_back({100 + m, readings[m % 4], 1 + m % 5, 40 + m, 50 + m, 0, m % 4, 1});
  }
  t.ImportMasters(masters);
  PutRecipes({{0, 10, -1, 12}, {5, 15, 5, 7}, {1, 2, 0, 9}});
}

const CNetUserCard* Owned(int i) { return GetNetUserCard(i); }

class ComposeRulesTest : public ::testing::Test, protected CardTables {
 protected:
  void SetUp() override {
    ResetGameData();
    PutMasters(*this);
    PutConfig();
  }
  void TearDown() override { ResetGameData(); }
  ScopedPool pool3_{g_memory_pool3, 1 << 20};
};

TEST_F(ComposeRulesTest, CompositionExperienceTable) {
  // Base rarity b, material rarity m, material level from its experience.
  PutOwned({{0, 0, 8},    // 0: C
            {1, 0, 8},    // 1: UC
            {2, 0, 8},    // 2: R
            {3, 0, 8},    // 3: SR
            {0, 0, 8},    // 4: C, master 0 again
            {2, 300, 8},  // 5: R at level 3
            {4, 0, 8}});  // 6: C, another master
  const struct {
    int base, material;
    int32_t exp;
  } rows[] = {
      {0, 1, 30},     {0, 3, 50}, {3, 0, 35}, {2, 1, 40},  // rarity pairs: 20 + 10 m + 5 b
      {0, 4, 30},                                          // same master: 20 x 150 %
      {0, 6, 20},                                          // another master of the same rarity
      {1, 5, 3 * 45},                                      // level 3: 45 x 3
      {0, -1, 0},     {-1, 0, 0},                          // a missing card
  };
  for (const auto& r : rows) {
    EXPECT_EQ(
        online::GetCompositionExp(r.base >= 0 ? Owned(r.base) : nullptr, r.material >= 0 ? Owned(r.material) : nullptr),
        r.exp)
        << r.base << " + " << r.material;
  }
  // The percentages are taken as the rule writes them: 150 % of 25 is 37.
  PutOwned({{1, 0, 8}, {1, 0, 8}});
  byte_order::StoreLe32(g_game_data.m_net_config.data() + 12 + 16 * 1 + 4 * 1, 25);
  EXPECT_EQ(online::GetCompositionExp(Owned(0), Owned(1)), 37);
}

TEST_F(ComposeRulesTest, RequestBytes) {
  PutOwned({{0, 0, 8}, {1, 0, 8}, {2, 0, 8}, {3, 0, 8}});
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    std::vector<uint8_t> out(online::ComposeRequestSize(n), 0xEE);
    const CNetUserCard* materials[3] = {Owned(1), Owned(2), Owned(3)};
    online::FillComposeRequest(out.data(), Owned(0), materials, n);
    ASSERT_EQ(out.size(), static_cast<size_t>(16 + 8 * n));
    EXPECT_EQ(Le64(out.data()), kSerialBase);
    EXPECT_EQ(byte_order::LoadLeI32(out.data() + 8), -1);
    EXPECT_EQ(byte_order::LoadLeI32(out.data() + 12), n);
    for (int k = 0; k < n; ++k) EXPECT_EQ(Le64(out.data() + 16 + 8 * k), kSerialBase + 1 + k);
  }
}

TEST_F(ComposeRulesTest, FusionOnlyForOrdinaryRecipesInEitherOrder) {
  PutOwned({{0, 0, 8}, {10, 0, 8}, {5, 0, 8}, {15, 0, 8}, {1, 0, 8}, {2, 0, 8}});
  EXPECT_EQ(online::ComposeFusionResult(Owned(0), Owned(1)), 12);
  EXPECT_EQ(online::ComposeFusionResult(Owned(1), Owned(0)), 12);
  EXPECT_EQ(online::ComposeFusionResult(Owned(2), Owned(3)), -1);  // condition 5
  EXPECT_EQ(online::ComposeFusionResult(Owned(4), Owned(5)), -1);  // condition 0
  EXPECT_EQ(online::ComposeFusionResult(Owned(0), nullptr), -1);
}

TEST_F(ComposeRulesTest, PredictionCappedAndCapLevelZeroAsOne) {
  // Cap level 3 -> threshold 600.
  PutOwned({{0, 250, 3}, {0, 250, 0}, {0, 250, 1}, {0, 3600, 8}, {0, 3600, 9}});
  const struct {
    int card;
    int32_t gain, experience;
    int before, after;
    int32_t in_level, width;
    bool at_cap;
  } rows[] = {
      {0, 40, 290, 2, 2, 190, 200, false},  // inside level 2
      {0, 60, 310, 2, 3, 10, 300, false},   // into level 3
      {0, 400, 600, 2, 4, 0, 400, true},    // capped at 600
      {1, 400, 100, 2, 2, 0, 200, true},    // cap level 0 counts as 1: threshold 100
      {2, 400, 100, 2, 2, 0, 200, true},    // ... as cap level 1 does
      {3, 10, 3600, 9, 9, 0, 1, true},      // level 9: the span is at least 1
      {4, 10, 3600, 9, 9, 0, 1, true},      // past the cap: never a negative gauge
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.card * 1000 + r.gain);
    const online::ComposePrediction p = online::PredictComposition(Owned(r.card), r.gain);
    EXPECT_EQ(p.experience, std::max(r.experience, 250));
    EXPECT_EQ(p.level_before, r.before);
    if (r.experience >= 250) {
      EXPECT_EQ(p.level_after, r.after);
      EXPECT_EQ(p.in_level, r.in_level);
      EXPECT_EQ(p.width, r.width);
    }
    EXPECT_EQ(p.at_cap, r.at_cap);
  }
}

// The service's thresholds are not checked: out of order they can span
// more than the int range, which must not turn the width negative.
TEST_F(ComposeRulesTest, LevelWidthOfUncheckedThresholds) {
  uint8_t* c = g_game_data.m_net_config.data();
  byte_order::StoreLe32(c + 84, static_cast<uint32_t>(-2000000000));
  byte_order::StoreLe32(c + 88, 2000000000u);
  EXPECT_EQ(online::LevelWidth(online::LevelBoundsOf(2)), INT32_MAX);
  byte_order::StoreLe32(c + 88, static_cast<uint32_t>(-2000000000));
  EXPECT_EQ(online::LevelWidth(online::LevelBoundsOf(2)), 1);
}

TEST_F(ComposeRulesTest, ChoiceListOrders) {
  // Base: level, then experience in level, rarity, cost, leadership,
  // reading.
  PutOwned({{0, 0, 8}, {3, 0, 8}, {1, 350, 8}, {2, 320, 8}, {5, 0, 8}, {10, 0, 8}, {0, 0, 8}});
  std::vector<ListEntry> entries;
  for (int i = 0; i < 7; ++i) entries.push_back({GetNetUserCard(i), 1, 0});
  const auto order = [&] {
    std::vector<int> out;
    for (const ListEntry& e : entries) out.push_back(static_cast<const CNetUserCard*>(e.item)->record()[8]);
    return out;
  };
  online::SortComposeEntries(entries.data(), 7, 0);
  // Level 3 first (experience in level 50 before 20), then the level-1
  // cards by rarity (3, then 1 and 5, then 10's 2 ... ).
  const std::vector<int> base = order();
  EXPECT_EQ(base[0], 2);
  EXPECT_EQ(base[1], 3);
  EXPECT_EQ(base[2], 1);  // SR
  // Materials with base card 0 (master 0): the recipe partner 10 first,
  // then the other master-0 card, then the rest.
  g_compose_base_card = Owned(0);
  online::SortComposeEntries(entries.data(), 7, 1);
  g_compose_base_card = nullptr;
  const std::vector<int> materials = order();
  EXPECT_EQ(materials[0], 5);
  EXPECT_TRUE((materials[1] == 0 && materials[2] == 6) || (materials[1] == 6 && materials[2] == 0))
      << materials[1] << " " << materials[2];
}

// ----------------------------------------------------------------- the view

class ComposeView : public SceneViewTest {
 protected:
  void SetUp() override {
    SetUpScene(online::ONLINE_SCENE_COMPOSE, online::ONLINE_SCENE_HOME);
    if (HasFatalFailure()) return;
    SetGuideShown(6);
    PutMasters(*this);
    PutConfig();
    // 0: master 0 at 250 (level 2, cap 600); 1: master 10 (the recipe's
    // partner); 2: master 1 with experience; 3: master 0 at its cap; 4:
    // master 3.
    PutOwned({{0, 250, 3}, {10, 0, 8}, {1, 50, 8}, {0, 600, 3}, {3, 0, 8}});
  }
  void Open(COnlineSceneComposeView& view) {
    SceneViewTest::Open(view);
    view.SetVisible(true);
  }
  static void Choose(COnlineSceneComposeView& view, int base, std::initializer_list<int> materials) {
    view.m_base_card = base;
    std::fill(std::begin(view.m_material_cards), std::end(view.m_material_cards), -1);
    int k = 0;
    for (int m : materials) view.m_material_cards[k++] = m;
    view.Refresh();
  }
  // The service's answer to a compose call: the new owned list and the
  // result block.
  void AnswerCompose(std::vector<Card> cards, int32_t first, int32_t second) {
    steps_.OnStep("RunComposeUserCard", [this, cards, first, second] {
      PutOwned(cards);
      byte_order::StoreLe32(record_.compose_result, static_cast<uint32_t>(first));
      byte_order::StoreLe32(record_.compose_result + 4, static_cast<uint32_t>(second));
    });
  }
};

TEST_F(ComposeView, ButtonsOfEachChoice) {
  COnlineSceneComposeView view;
  Open(view);
  COrvexNarButton* reinforce = view.m_p_action_buttons[0];
  COrvexNarButton* fusion = view.m_p_action_buttons[1];
  ASSERT_NE(reinforce, nullptr);
  ASSERT_NE(fusion, nullptr);
  EXPECT_EQ(reinforce->m_id, 0xFF00);
  EXPECT_EQ(fusion->m_id, 0xFF01);
  EXPECT_EQ(view.m_p_card_buttons[0]->m_id, view.m_id + 240);
  EXPECT_EQ(view.m_p_card_buttons[1]->m_id, view.m_id + 241);
  // Nothing chosen: neither action.
  EXPECT_FALSE(Visible(reinforce));
  EXPECT_FALSE(Visible(fusion));
  EXPECT_TRUE(Clickable(view.m_p_card_buttons[0]));

  const struct {
    const char* name;
    int base;
    std::vector<int> materials;
    bool reinforce_shown, reinforce_clickable, fusion_shown;
  } rows[] = {
      {"recipe pair", 0, {1}, false, false, true}, {"recipe pair and one more", 0, {1, 2}, true, true, false},
      {"no recipe", 0, {2}, true, true, false},    {"base at its cap", 3, {2}, true, false, false},
      {"base only", 0, {}, false, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    view.m_base_card = r.base;
    std::fill(std::begin(view.m_material_cards), std::end(view.m_material_cards), -1);
    for (size_t k = 0; k < r.materials.size(); ++k) view.m_material_cards[k] = r.materials[k];
    view.Refresh();
    EXPECT_EQ(Visible(reinforce), r.reinforce_shown);
    if (r.reinforce_shown) {
      EXPECT_EQ(Clickable(reinforce), r.reinforce_clickable);
    }
    EXPECT_EQ(Visible(fusion), r.fusion_shown);
    EXPECT_EQ(Visible(view.m_p_result_text), r.fusion_shown);
  }
  // The reinforcement at the cap tells why it cannot be pressed.
  Choose(view, 3, {2});
  EXPECT_STREQ(reinforce->m_narration_b, GetMessageTextOfId(6174));
  // A click on a button that cannot be pressed changes nothing.
  ViewEvent e;
  e.m_type = kViewEventClick;
  e.m_id = 0xFF00;
  view.OnEvent(e);
  EXPECT_TRUE(steps_.calls().empty());
  EXPECT_TRUE(asked_.empty());
  Close(view);
}

// A press on either action button shows its pressed picture in the next
// presented frame.
TEST_F(ComposeView, PressOnTheActionButtonsShowsInTheNextPresentedFrame) {
  COnlineSceneComposeView view;
  Open(view);
  // No recipe: reinforcement; the recipe pair: fusion.
  const std::pair<int, int> choices[] = {{2, 0}, {1, 1}};
  for (const auto& [material, button] : choices) {
    SCOPED_TRACE(button);
    Choose(view, 0, {material});
    ExpectPressShowsInTheNextFrame(h_, view.m_p_action_buttons[button]);
  }
  EXPECT_TRUE(asked_.empty()) << "released away: no question";
  Close(view);
}

TEST_F(ComposeView, PredictionRowsAndGauge) {
  COnlineSceneComposeView view;
  Open(view);
  // Material 4 (SR, level 1) gives base 0 (C) 50: 250 -> 300, level 3.
  Choose(view, 0, {4});
  EXPECT_EQ(view.m_gain, 50);
  for (CParamView2* row : view.m_p_predict) EXPECT_TRUE(Visible(row));
  EXPECT_FALSE(Visible(view.m_p_rows[0][0]));
  EXPECT_TRUE(Visible(view.m_p_rows[0][3]));  // the tactic row stays
  EXPECT_EQ(LastText(view.m_p_predict[3]->CellSurface(CParamView2::kSecondValueCell)), "3");
  EXPECT_EQ(LastText(view.m_p_predict[0]->CellSurface(CParamView2::kValueCell)), " 41");
  EXPECT_EQ(LastText(view.m_p_predict[0]->CellSurface(CParamView2::kSecondValueCell)), " 42");
  EXPECT_EQ(view.m_p_predict[0]->m_text_styles[CParamView2::kSecondValueCell], 2);
  // A gain inside the level shows no prediction rows.
  Choose(view, 0, {2});  // C <- UC: 30
  EXPECT_EQ(view.m_gain, 30);
  for (CParamView2* row : view.m_p_predict) EXPECT_FALSE(Visible(row));
  EXPECT_TRUE(Visible(view.m_p_rows[0][0]));
  EXPECT_TRUE(Visible(view.m_p_gauge_texts[0]));
  // At the cap both the gauge and its text go.
  Choose(view, 3, {});
  EXPECT_FALSE(Visible(view.m_p_gauge_texts[0]));
  EXPECT_FALSE(Visible(view.m_p_gauge_fill[0]));
  Close(view);
}

TEST_F(ComposeView, QuestionsAndTheRequest) {
  AnswerQuestions(false);
  COnlineSceneComposeView view;
  Open(view);
  // The recipe pair asks 6193; a no sends nothing.
  Choose(view, 0, {1});
  EXPECT_EQ(view.Compose(), 0);
  EXPECT_EQ(asked_, (std::vector<std::string>{GetMessageTextOfId(6193)}));
  // A material with experience: 6194, and 6195 only after a yes.
  asked_.clear();
  Choose(view, 0, {2});
  EXPECT_EQ(view.m_material_warning, 1);
  EXPECT_EQ(view.Compose(), 0);
  EXPECT_EQ(asked_, (std::vector<std::string>{GetMessageTextOfId(6194)}));
  EXPECT_TRUE(steps_.calls().empty());
  Close(view);
}

TEST_F(ComposeView, ReinforcementKeepsTheBaseBySerial) {
  AnswerQuestions(true);
  h_->SetFrameStep(100);
  // The answer drops the materials and moves the base to index 1.
  AnswerCompose({{10, 0, 8, 1}, {0, 330, 3, 0}, {3, 0, 8, 3}}, -1, 80);
  COnlineSceneComposeView view;
  Open(view);
  Choose(view, 0, {4, 2});
  EXPECT_EQ(view.m_material_warning, 1);
  const int used = h_->allocator()->GetUsedSize();
  EXPECT_EQ(view.Compose(), 1);
  EXPECT_EQ(asked_, (std::vector<std::string>{GetMessageTextOfId(6194), GetMessageTextOfId(6195)}));
  ASSERT_EQ(steps_.calls(), (std::vector<std::string>{"RunComposeUserCard 32"}));
  const std::vector<uint8_t>& sent = steps_.last_request();
  ASSERT_EQ(sent.size(), 32u);
  EXPECT_EQ(Le64(sent.data()), kSerialBase);
  EXPECT_EQ(byte_order::LoadLeI32(sent.data() + 8), -1);
  EXPECT_EQ(byte_order::LoadLeI32(sent.data() + 12), 2);
  EXPECT_EQ(Le64(sent.data() + 16), kSerialBase + 4);
  EXPECT_EQ(Le64(sent.data() + 24), kSerialBase + 2);
  EXPECT_EQ(view.m_base_card, 1);
  EXPECT_EQ(online::CountComposeMaterials(view.m_material_cards), 0);
  EXPECT_EQ(h_->allocator()->GetUsedSize(), used);  // the request went back
  EXPECT_TRUE((view.m_p_content->m_flags & kViewEnabled) != 0);
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}),
            (std::vector<std::string>{"PlaySoundEffect 10", "PlaySoundEffect 127", "PlaySoundEffect 14",
                                      "PlaySoundEffect 9"}));
  Close(view);
}

TEST_F(ComposeView, FusionEmptiesBothColumnsAndFailureAborts) {
  AnswerQuestions(true);
  h_->SetFrameStep(250);
  AnswerCompose({{2, 0, 8}, {12, 0, 8}}, 12, 1);
  {
    COnlineSceneComposeView view;
    Open(view);
    Choose(view, 0, {1});
    EXPECT_EQ(view.Compose(), 1);
    EXPECT_EQ(view.m_base_card, -1);
    EXPECT_EQ(online::CountComposeMaterials(view.m_material_cards), 0);
    EXPECT_EQ(view.m_opacity, 255);
    Close(view);
  }
  steps_.Fail("RunComposeUserCard");
  PutOwned({{0, 250, 3}, {10, 0, 8}, {1, 50, 8}});
  const int used = h_->allocator()->GetUsedSize();
  COnlineSceneComposeView view;
  Open(view);
  Choose(view, 0, {2});
  g_modalResult = 0;
  EXPECT_EQ(view.Compose(), 1);
  EXPECT_EQ(g_modalResult, 1);
  EXPECT_TRUE(m_->GetAbort());
  EXPECT_EQ(view.m_base_card, 0);  // nothing changed
  Close(view);
  EXPECT_EQ(h_->allocator()->GetUsedSize(), used);
  g_modalResult = -1;
}

TEST_F(ComposeView, ChoiceListSeesTheBaseCardAndCancelKeepsTheChoice) {
  COnlineSceneComposeView view;
  Open(view);
  Choose(view, 0, {2});
  std::vector<const CNetUserCard*> seen;
  h_->EveryFrame([&] {
    if (ModalStateDepth() < 1) return;
    seen.push_back(g_compose_base_card);
    g_modalCancel = 1;
  });
  view.ChooseCards(1);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), GetNetUserCard(0));
  EXPECT_EQ(g_compose_base_card, nullptr);
  EXPECT_EQ(view.m_base_card, 0);
  EXPECT_EQ(view.m_material_cards[0], 2);
  Close(view);
}

// ------------------------------------------------------------ animations

class ComposeAnime : public ComposeView {
 protected:
  // The recipe pair (masters 0 and 10) fused into master 12, the cards
  // 600 pixels apart, over the view.
  online::FusionAnimeParams FusionOf(COnlineSceneComposeView& view) const {
    online::FusionAnimeParams p;
    p.allocator = h_->allocator();
    p.base_card = 0;
    p.material_card = 10;
    p.result_card = 12;
    p.base_at = {400, 300};
    p.material_at = {1000, 300};
    p.view = &view;
    return p;
  }
};

TEST_F(ComposeAnime, ReinforcementLevelUpsAndTheEnd) {
  h_->SetFrameStep(50);
  COnlineSceneComposeView view;
  Open(view);
  const struct {
    const char* name;
    int32_t before, after, cap;
    int level_ups;
  } rows[] = {
      {"to the next threshold", 250, 300, 600, 1},
      {"below it", 250, 290, 600, 0},
      {"across two levels", 250, 700, 1000, 2},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    online::ReinforceAnimeParams p;
    p.allocator = h_->allocator();
    p.base_card = 0;
    p.material_cards[0] = 1;
    p.view = &view;
    p.experience_before = r.before;
    p.experience_after = r.after;
    p.cap = r.cap;
    online::COnlineCardReinforceAnime anime;
    anime.SetUp(p);
    anime.Open();
    int steps = 0;
    bool label_seen = false;
    while (anime.Step() == 1 && steps < 2000) {
      label_seen = label_seen || anime.m_state == 2;
      h_->PumpFrame();
      ++steps;
    }
    EXPECT_LT(steps, 2000);
    EXPECT_EQ(anime.m_level_ups, r.level_ups);
    EXPECT_EQ(label_seen, r.level_ups > 0);
    EXPECT_EQ(anime.m_displayed, r.after);
    anime.Close();
  }
  Close(view);
}

TEST_F(ComposeAnime, ZeroLevelSpanAndClicksChangeNothing) {
  // Thresholds 300 and 300: a level of width 0 is crossed at once.
  byte_order::StoreLe32(g_game_data.m_net_config.data() + 84 + 4 * 2, 300);
  h_->SetFrameStep(50);
  online::ReinforceAnimeParams p;
  p.allocator = h_->allocator();
  p.base_card = 0;
  p.experience_before = 250;
  p.experience_after = 400;
  p.cap = 1000;
  online::COnlineCardReinforceAnime anime;
  anime.SetUp(p);
  anime.Open();
  int steps = 0;
  h_->script().Click(100, 100);
  while (anime.Step() == 1 && steps < 2000) {
    h_->PumpFrame();
    ++steps;
  }
  EXPECT_LT(steps, 2000);
  EXPECT_EQ(anime.m_displayed, 400);
  anime.Close();
}

TEST_F(ComposeAnime, FusionRevealAfter1300MsAndOpacityBack) {
  COnlineSceneComposeView view;
  Open(view);
  online::COnlineCardFusionAnime anime;
  anime.SetUp(FusionOf(view));
  EXPECT_EQ(anime.m_centre.x, (400 + 1000 + 144) / 2);
  EXPECT_EQ(anime.m_centre.y, 410);
  anime.Open();
  uint32_t first_reveal = 0;
  int steps = 0;
  while (anime.Step() == 1 && steps < 3000) {
    if (anime.m_revealing && first_reveal != 0) break;  // the reveal runs as the card draw's does
    if (anime.m_revealing) first_reveal = anime.m_elapsed;
    if (anime.m_elapsed > 600 && !anime.m_revealing) {
      EXPECT_EQ(view.m_opacity, 0);
    }
    h_->PumpFrame();
    ++steps;
  }
  EXPECT_GT(first_reveal, 1300u);
  EXPECT_LE(first_reveal, 1300u + 16u);
  anime.Close();
  EXPECT_EQ(view.m_opacity, 255);
  Close(view);
}

// The last frame before the reveal (1300 ms, frame 39): the first glow at
// its full 256 x 360, drawn at 120 %, over the two cards.
TEST_F(ComposeAnime, GoldenFusionAtItsLargestGlow) {
  h_->SetFrameStep(50);
  h_->display()->m_back_buffer.Clear();
  COnlineSceneComposeView view;
  Open(view);
  online::COnlineCardFusionAnime anime;
  anime.SetUp(FusionOf(view));
  anime.Open();
  int steps = 0;
  while (anime.m_elapsed < online::kFusionRevealMs && anime.Step() == 1 && steps < 3000) {
    h_->PumpFrame();
    ++steps;
  }
  ASSERT_EQ(anime.m_elapsed, online::kFusionRevealMs);
  ASSERT_FALSE(anime.m_revealing);
  const GoldenFrame f = CheckGoldenFrame("FusionAnime", h_->display(), 1920, 1080,
                                         "a190be68b0a446ff0ec4f4c87da1a6ba5f76c1d07065a63f85e4a1e5f77a6543");
  const IntRect glow = anime.m_p_sprites[2]->GetAbsoluteRect();
  EXPECT_EQ(glow.w, 256);
  EXPECT_EQ(glow.h, 360);
  // The glow lights what lies under it: down its left edge, each pixel just
  // inside is brighter than its mirror just outside (background and panel
  // run on unchanged across that edge; only a grid line outside breaks a
  // pair the other way round).
  const auto brightness = [](uint32_t p) { return int((p >> 16) & 0xff) + int((p >> 8) & 0xff) + int(p & 0xff); };
  int pairs = 0;
  int lit = 0;
  for (int y = glow.y; y < glow.y + glow.h; ++y) {
    for (int d = 0; d < 8; ++d) {
      ++pairs;
      if (brightness(f.At(glow.x + d, y)) > brightness(f.At(glow.x - 1 - d, y)) + 30) ++lit;
    }
  }
  EXPECT_GT(lit, pairs * 9 / 10) << "of " << pairs << " pairs down the glow's left edge";
  anime.Close();
  Close(view);
}

}  // namespace
}  // namespace orvex::test
