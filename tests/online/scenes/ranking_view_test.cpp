// The ranking over the manager's frame with a scripted ranking service of
// 250 players (the player at position 4, three "Zeta" names): the first
// page, the page buttons and label, the name search stepping through its
// matches, a search without a match, the player's own card going back, an
// other card opening that player's home page, nobody ranked, and the
// buttons while a call runs.
#include "online/scenes/ranking_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/scenes/online_main_manager.h"
#include "online/scenes/ranking_state.h"
#include "platform/sj.h"
#include "tests/online/scenes/support/scene_test.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tools/gamedata/record_builders.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/image_list_button.h"
#include "ui/lists/scroll_bar.h"
#include "ui/sprites/sprite_kinds.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/ime_input.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"

namespace orvex::test {
namespace {

using online::COnlineSceneRankingView;

constexpr int kPlayers = 250;
constexpr int kOwnPosition = 4;
constexpr int kZeta[3] = {40, 140, 240};

bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }

std::string NameAt(int position) {
  for (int k = 0; k < 3; ++k) {
    if (kZeta[k] == position) return std::string("Zeta") + "ABC"[k];
  }
  return "Player" + std::to_string(position);
}

int32_t UserAt(int position) { return position == kOwnPosition ? kScenePlayer : 2000 + position; }

// The reply of a service with `players` ranked: the page holding the
// asked position (the player's own by default), or a name's match.
void Answer(const std::vector<uint8_t>& query, int players, int own = kOwnPosition) {
  int position = own;
  int32_t matches = 0;
  if (query.size() == 152 && query[130] == 1) {
    char name[130] = {};
    std::memcpy(name, query.data(), 129);
    if (name[0] != '\0') {
      const int32_t index = byte_order::LoadLeI32(query.data() + 148);
      matches = std::string(name) == "Zeta" ? 3 : 0;
      position = matches > 0 ? kZeta[index % 3] : 0;
    } else {
      position = byte_order::LoadLeI32(query.data() + 136);
    }
  }
  position = std::clamp(position, 0, std::max(players - 1, 0));
  const int start = position / 100 * 100;
  const int count = std::clamp(players - start, 0, 100);
  std::string blob(64, '\0');
  byte_order::StoreLe32(reinterpret_cast<uint8_t*>(blob.data()), static_cast<uint32_t>(count));
  byte_order::StoreLe32(reinterpret_cast<uint8_t*>(blob.data()) + 4, static_cast<uint32_t>(position - start));
  byte_order::StoreLe32(reinterpret_cast<uint8_t*>(blob.data()) + 12, static_cast<uint32_t>(matches));
  byte_order::StoreLe32(reinterpret_cast<uint8_t*>(blob.data()) + 16, static_cast<uint32_t>(players));
  std::memcpy(blob.data() + 20, "2026-06-01 09:00:00", 19);
  for (int i = 0; i < count; ++i) {
    gamedata_tools::NetRankingBuilder b;
    b.Name(NameAt(start + i)).Fame(30000 - start - i).Position(start + i + 1).EntryNumber(start + i);
    std::string bytes = b.bytes();
    byte_order::StoreLe32(reinterpret_cast<uint8_t*>(bytes.data()) + 164, static_cast<uint32_t>(UserAt(start + i)));
    blob += bytes;
  }
  ASSERT_TRUE(ImportNetRanking(&g_game_data.m_net_ranking, blob.data(), blob.size()));
}

class RankingView : public OnlineSceneTest {
 protected:
  void SetUp() override {
    OnlineSceneTest::SetUp();
    if (HasFatalFailure()) return;
    g_game_data.m_net_ranking.ResetTable();
    g_game_data.LinkAll();
    byte_order::StoreLe32(g_game_data.m_net_user.data() + 160, kScenePlayer);
    online::ResetRankingView();
    steps_.OnStep("RunGetUserRanking", [this] { Answer(steps_.last_request(), players_, own_); });
    m_ = std::make_unique<online::COnlineMainManager>();
    m_->Create(online::OnlineManagerCreateParams(h_->allocator()));
    m_->Open();
    m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_HOME));
    m_->PushScene(online::SceneRecord(online::ONLINE_SCENE_RANKING));
    SetMessageWindowTapForTesting([this](const char* kind, const char* text) {
      if (std::string(kind) == "notice") notices_.emplace_back(text != nullptr ? text : "");
    });
  }
  void TearDown() override {
    SetMessageWindowTapForTesting(nullptr);
    if (m_ != nullptr) m_->Close();
    m_.reset();
    online::ResetRankingView();
    g_game_data.m_net_ranking.ResetTable();
    OnlineSceneTest::TearDown();
  }
  void Open(COnlineSceneRankingView& view) {
    view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    m_->m_p_current_view = &view;
    view.Open();
  }
  void Close(COnlineSceneRankingView& view) {
    view.Close();
    m_->m_p_current_view = nullptr;
  }
  static void Click(COnlineSceneRankingView& view, int button) {
    ViewEvent e;
    e.m_type = kViewEventClick;
    e.m_id = view.ButtonId(button);
    view.OnEvent(e);
  }
  std::string PageLabel(COnlineSceneRankingView& view) const {
    std::string out;
    const COrvexSurface* cell = view.m_p_page_label->CellSurface(CParamView2::kValueCell);
    for (const DrawnText& t : texts_.texts()) {
      if (t.target == cell) out = t.text;
    }
    return out;
  }
  std::vector<bool> PageButtons(COnlineSceneRankingView& view) const {
    return {Clickable(view.m_p_buttons[1]), Clickable(view.m_p_buttons[2]), Clickable(view.m_p_buttons[3]),
            Clickable(view.m_p_buttons[4])};
  }

  int players_ = kPlayers;
  int own_ = kOwnPosition;  // the page a first fetch answers
  ScriptedOnlineSteps steps_;
  std::unique_ptr<online::COnlineMainManager> m_;
  std::vector<std::string> notices_;
  TextRecorder texts_;
};

TEST_F(RankingView, PagesAndTheirLabel) {
  COnlineSceneRankingView view;
  Open(view);
  ASSERT_EQ(steps_.calls(), (std::vector<std::string>{"RunGetUserRanking 152"}));
  EXPECT_EQ(steps_.last_request()[130], 0);  // the default page
  EXPECT_EQ(online::g_rankingPosition, kOwnPosition);
  EXPECT_EQ(view.m_entry_count, 100);
  ASSERT_NE(view.m_p_list, nullptr);
  view.Tick(0);
  EXPECT_EQ(PageLabel(view), "    1/    3");
  EXPECT_EQ(PageButtons(view), (std::vector<bool>{false, true, false, true}));
  EXPECT_FALSE(Clickable(view.m_p_buttons[0]));  // no name typed
  const struct {
    int button;
    int32_t asked, position;
    const char* label;
  } turns[] = {
      {2, 104, 104, "    2/    3"},  // next
      {1, 4, 4, "    1/    3"},      // previous from 104
      {4, 249, 249, "    3/    3"},  // last
      {1, 149, 149, "    2/    3"},  // previous from 249
      {2, 249, 249, "    3/    3"},  // next near the end: the last position
      {3, 0, 0, "    1/    3"},      // first
  };
  for (const auto& t : turns) {
    SCOPED_TRACE(t.button * 1000 + t.asked);
    Click(view, t.button);
    view.Tick(0);
    EXPECT_EQ(byte_order::LoadLeI32(steps_.last_request().data() + 136), t.asked);
    EXPECT_EQ(online::g_rankingPosition, t.position);
    EXPECT_EQ(PageLabel(view), t.label);
  }
  EXPECT_FALSE(m_->GetAbort());
  Close(view);
}

// A press on a page button shows its pressed picture in the next presented
// frame.
TEST_F(RankingView, PressOnAPageButtonShowsInTheNextPresentedFrame) {
  COnlineSceneRankingView view;
  Open(view);
  ExpectPressShowsInTheNextFrame(h_, view.m_p_buttons[2]);
  EXPECT_EQ(steps_.calls().size(), 1u) << "released away: no fetch";
  Close(view);
}

TEST_F(RankingView, SearchStepsThroughTheMatches) {
  AnswerQuestions(true);  // the notice closes
  COnlineSceneRankingView view;
  Open(view);
  std::strcpy(view.m_name, "Zeta");
  view.Tick(0);
  EXPECT_TRUE(Clickable(view.m_p_buttons[0]));
  std::vector<int32_t> asked;
  std::vector<int32_t> shown;
  for (int i = 0; i < 4; ++i) {
    Click(view, 0);
    asked.push_back(byte_order::LoadLeI32(steps_.last_request().data() + 148));
    shown.push_back(online::g_rankingPosition);
  }
  EXPECT_EQ(asked, (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(shown, (std::vector<int32_t>{40, 140, 240, 40}));
  // Enter searches too; a new text starts at match 0 again, and a text
  // without a match shows 6116 and keeps the list.
  std::strcpy(view.m_name, "Zeta");
  ViewEvent enter;
  enter.m_type = kViewEventKeyDown;
  enter.m_id = 13;
  view.OnEvent(enter);
  EXPECT_EQ(byte_order::LoadLeI32(steps_.last_request().data() + 148), 1);
  std::strcpy(view.m_name, "Nobody");
  Click(view, 0);
  EXPECT_EQ(byte_order::LoadLeI32(steps_.last_request().data() + 148), 0);
  EXPECT_EQ(notices_, (std::vector<std::string>{GetMessageTextOfId(6116)}));
  EXPECT_EQ(online::g_rankingPosition, 140);
  EXPECT_EQ(view.m_busy, 0);
  EXPECT_TRUE(Clickable(view.m_p_buttons[0]));
  Close(view);
}

// The lit pixels of the name field's text, as its text sprite shows them.
int LitTextPixels(const CIMEInput& field) {
  const CImageSprite* sprite = field.m_p_text_sprite;
  const COrvexSurface* s = sprite != nullptr ? sprite->m_p_own_surface : nullptr;
  if (s == nullptr || s->m_pixels == nullptr) return -1;
  int lit = 0;
  for (int y = sprite->m_blit.m_src_y; y < sprite->m_blit.m_src_y + sprite->m_blit.m_src_h; ++y) {
    for (int x = sprite->m_blit.m_src_x; x < sprite->m_blit.m_src_x + sprite->m_blit.m_src_w; ++x) {
      lit += s->m_pixels[y * s->m_pitch + x] != 0 ? 1 : 0;
    }
  }
  return lit;
}

// The name field as a player reaches it: a click on it gives it the text
// focus, the typed name fills it and shows in it (a field too low for one
// line of text took the name but drew none of it), and Enter searches for
// that name.
TEST_F(RankingView, ClickInTheNameFieldThenTypeSearchesThatName) {
  AnswerQuestions(true);
  h_->Reset();
  COnlineSceneRankingView view;
  view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
  m_->m_p_current_view = &view;
  h_->At(4, [&] {
    ASSERT_NE(view.m_p_name_input, nullptr);
    const IntRect r = view.m_p_name_input->GetAbsoluteRect();
    h_->script().Click(r.x + r.w / 2, r.y + r.h / 2);
  });
  int lit_before = -1, lit_typed = -1;
  h_->At(6, [&] {
    lit_before = LitTextPixels(*view.m_p_name_input);
    h_->script().Type("Zeta");
  });
  h_->At(7, [&] {
    EXPECT_TRUE(view.m_p_name_input->HasFocus());
    lit_typed = LitTextPixels(*view.m_p_name_input);
  });
  h_->At(8, [&] { h_->script().KeyDown(13).KeyUp(13); });
  h_->QuitAt(12);
  view.Run();
  m_->m_p_current_view = nullptr;
  EXPECT_STREQ(view.m_name, "Zeta");
  EXPECT_EQ(lit_before, 0);
  EXPECT_GT(lit_typed, 0);
  ASSERT_EQ(steps_.calls().size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(steps_.last_request().data())), "Zeta");
  EXPECT_EQ(online::g_rankingPosition, 40);
  g_modalCancel = 0;
  g_modalResult = -1;
}

TEST_F(RankingView, EntriesOpenAHomePageOrGoBack) {
  {
    COnlineSceneRankingView view;
    Open(view);
    view.OpenRankingEntry(7);
    EXPECT_EQ(g_modalResult, 1);
    EXPECT_EQ(m_->ring().Top().scene(), online::ONLINE_SCENE_HOME);
    EXPECT_EQ(m_->ring().Top().user(), 2007);
    Close(view);
    m_->PopScene();
  }
  // Back from that page: the same position and scroll.
  const int32_t scroll = online::g_rankingScroll;
  COnlineSceneRankingView view;
  Open(view);
  EXPECT_EQ(byte_order::LoadLeI32(steps_.last_request().data() + 136), kOwnPosition);
  EXPECT_EQ(view.m_p_list->GetScrollPosition(), std::min(scroll, view.m_entry_count));
  g_modalCancel = 0;
  view.OpenRankingEntry(kOwnPosition);
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(m_->ring().Top().scene(), online::ONLINE_SCENE_HOME);
  Close(view);
  g_modalCancel = 0;
  g_modalResult = -1;
}

// The list's scroll bar as it shows: the thumb's place and size, with the
// position, range and page it was laid out from.
std::vector<int32_t> ScrollBarShown(const COnlineSceneRankingView& view) {
  const CScroller* bar = view.m_p_list != nullptr ? view.m_p_list->m_scroll_bar : nullptr;
  if (bar == nullptr || bar->m_p_thumb == nullptr) return {};
  const CTmbButton* t = bar->m_p_thumb;
  return {t->m_x,          t->m_y,         t->m_w,     t->m_h, (t->m_flags & kViewVisible) != 0 ? 1 : 0,
          bar->m_position, bar->m_maximum, bar->m_page};
}

// Back on page 2 from a player's page, the scroll bar is the one the page
// turn left, and both stand for page 2 (the turn from the 50 entries of
// page 3 to the 100 of page 2 kept the scroll position, and the thumb
// stayed where page 3's range had put it).
TEST_F(RankingView, BackOnPageTwoTheScrollBarIsAsTheTurnLeftIt) {
  std::vector<int32_t> turned;
  {
    // The player on page 3 (50 entries), at its 41st: the page opens
    // scrolled there.
    own_ = 240;
    COnlineSceneRankingView view;
    Open(view);
    for (int i = 0; i < 30; ++i) h_->PumpFrame();
    Click(view, 1);  // previous: page 2, 100 entries
    for (int i = 0; i < 30; ++i) h_->PumpFrame();
    EXPECT_EQ(online::g_rankingPosition, 140);
    turned = ScrollBarShown(view);
    EXPECT_EQ(turned.size(), 8u);
    // The thumb stands for the new page's range: laying the bar out again
    // moves nothing.
    if (!turned.empty()) view.m_p_list->m_scroll_bar->Refresh();
    EXPECT_EQ(ScrollBarShown(view), turned);
    view.OpenRankingEntry(7);
    EXPECT_EQ(m_->ring().Top().scene(), online::ONLINE_SCENE_HOME);
    Close(view);
    m_->PopScene();
  }
  COnlineSceneRankingView view;
  Open(view);
  for (int i = 0; i < 30; ++i) h_->PumpFrame();
  EXPECT_EQ(online::g_rankingPosition, 140);
  EXPECT_EQ(ScrollBarShown(view), turned);
  Close(view);
  g_modalCancel = 0;
  g_modalResult = -1;
}

// A click on a shown entry of the list (pointer down and up over its card)
// opens that player's page on top; a click on the player's own entry goes
// back to the page below.
TEST_F(RankingView, ClickOnAListEntryOpensItsPlayer) {
  for (const bool own : {false, true}) {
    SCOPED_TRACE(own ? "own entry" : "another player");
    h_->Reset();
    online::ResetRankingView();
    const int depth = m_->ring().top();
    COnlineSceneRankingView view;
    view.Bind(h_->allocator(), m_.get(), m_->ring().Top());
    m_->m_p_current_view = &view;
    int clicked = -1;
    // The cards overlap: the frontmost one of the kind asked is clicked at
    // its centre.
    h_->At(4, [&] {
      ASSERT_NE(view.m_p_list, nullptr);
      const CImageListBtn* front = nullptr;
      for (const CImageListBtn* b : view.m_p_list->m_buttons) {
        if (b == nullptr || (b->m_flags & kViewVisible) == 0 || b->m_entry == nullptr) continue;
        const auto entry = static_cast<int>(b->m_entry - view.m_entries);
        if (entry < 0 || entry >= view.m_entry_count || (entry == kOwnPosition) != own) continue;
        if (front == nullptr || b->m_z > front->m_z) front = b;
      }
      ASSERT_NE(front, nullptr);
      clicked = static_cast<int>(front->m_entry - view.m_entries);
      const IntPoint at = front->GetAbsolutePos();
      h_->script().Click(at.x + front->m_w / 2, at.y + front->m_h / 2);
    });
    h_->QuitAt(60);
    view.Run();
    m_->m_p_current_view = nullptr;
    ASSERT_GE(clicked, 0);
    EXPECT_EQ(m_->ring().Top().scene(), online::ONLINE_SCENE_HOME);
    if (own) {
      EXPECT_EQ(m_->ring().top(), depth - 1);
    } else {
      EXPECT_EQ(m_->ring().top(), depth + 1);
      EXPECT_EQ(m_->ring().Top().user(), UserAt(clicked));
      m_->PopScene();
    }
  }
  g_modalCancel = 0;
  g_modalResult = -1;
}

TEST_F(RankingView, NobodyRankedAndBusy) {
  players_ = 0;
  COnlineSceneRankingView view;
  Open(view);
  EXPECT_EQ(view.m_p_list, nullptr);
  view.Tick(0);
  EXPECT_EQ(PageLabel(view), "    0/    0");
  EXPECT_EQ(PageButtons(view), (std::vector<bool>{false, false, false, false}));
  // While a search runs nothing can be pressed.
  players_ = kPlayers;
  std::strcpy(view.m_name, "Zeta");
  view.Tick(0);
  std::vector<bool> during;
  steps_.OnStep("RunGetUserRanking", [&] {
    view.Tick(0);
    during = {Clickable(view.m_p_buttons[0]), Clickable(view.m_p_buttons[2]), Clickable(m_->m_p_cancel)};
    Answer(steps_.last_request(), players_);
  });
  Click(view, 0);
  EXPECT_EQ(during, (std::vector<bool>{false, false, false}));
  Close(view);
}

TEST_F(RankingView, FailedFirstFetchAborts) {
  steps_.Fail("RunGetUserRanking");
  COnlineSceneRankingView view;
  Open(view);
  EXPECT_TRUE(m_->GetAbort());
  EXPECT_EQ(view.m_p_list, nullptr);
  Close(view);
  g_modalCancel = 0;
}

}  // namespace
}  // namespace orvex::test
