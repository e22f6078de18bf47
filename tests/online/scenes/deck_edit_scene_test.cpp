// The deck editor and its card picker over the manager's frame at
// 1920 x 1080 with scripted service steps: loading (a slot index past the
// table shows empty), the totals, OK with and without the question and the
// saved bytes, a failed load or save, the picker (candidates, filters, a
// strip click, the text list, Cancel closing only the picker), the
// whole-deck list, the spare rule, and the golden frames of the deck and
// the picker.
#include "online/scenes/deck_edit_scene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/online_tables.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "graphics/display/display_manager.h"
#include "graphics/view/view_event.h"
#include "graphics/widgets/param_view.h"
#include "online/client/online_client.h"
#include "online/client/online_user_record.h"
#include "online/scenes/deck_edit_picker.h"
#include "online/scenes/online_main_manager.h"
#include "platform/message_queue.h"
#include "platform/sj.h"
#include "platform/window_layer_internal.h"
#include "tests/online/scenes/support/card_tables.h"
#include "tests/online/scenes/support/scene_view_test.h"
#include "tests/online/scenes/support/pressed_frame.h"
#include "tests/online/scenes/support/scripted_online_steps.h"
#include "tests/support/doubles/doubles.h"
#include "tests/support/text_recorder.h"
#include "tests/support/ui/golden_frame.h"
#include "ui/lists/card_image_lists.h"
#include "ui/lists/image_list_base.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"
#include "ui/widgets/balloon.h"
#include "ui/widgets/caption_button.h"
#include "ui/widgets/message_window.h"
#include "ui/widgets/modal_loop.h"
#include "ui/widgets/pull_down.h"

namespace orvex::test {
namespace {

using online::COnlineSceneDeckEdit;
using online::kDeckSlotCount;

constexpr int32_t kLimit = 20;
constexpr uint64_t kSerialBase = 0x7700000055000000ULL;
// Deck slots as the service stores them: owned-card indexes in the low
// word (the high word is not read); slot 5 names an index past the table.
constexpr uint64_t kDeckValues[kDeckSlotCount] = {0xABCD00000000ULL, 0xABCD00000001ULL, 0x2, 0x3, 0x5, 1200};

void PutLe64(uint8_t* at, uint64_t value) {
  for (int b = 0; b < 8; ++b) at[b] = static_cast<uint8_t>(value >> (8 * b));
}

bool Clickable(const CView* v) { return v != nullptr && (v->m_flags & kButtonClickable) != 0; }
bool Visible(const CView* v) { return v != nullptr && (v->m_flags & kViewVisible) != 0; }

class DeckEditScene : public SceneViewTest {
 protected:
  void SetUp() override {
    SetUpScene(online::ONLINE_SCENE_DECK_EDIT);
    if (HasFatalFailure()) return;
    SetGuideShown(3);
    // officer, reading, cost, leadership, war, branch, rarity, tactic.
    // Master 4 is master 0's officer on another card; master 3 has two
    // owned cards.
    ImportMasters({{10, "かき"_sj, 5, 60, 70, 0, 0, 1},
                   {11, "があ"_sj, 5, 64, 72, 1, 3, 2},
                   {12, "あ"_sj, 8, 50, 90, 2, 3, 1},
                   {13, "さ"_sj, 1, 80, 92, 0, 1, 1},
                   {10, "かき"_sj, 2, 40, 30, 0, 0, 1},
                   {14, "た"_sj, 1, 90, 95, 1, 2, 1}});
    std::vector<OwnedSpec> owned;
    for (int master : {0, 1, 2, 3, 4, 5, 3}) {
      owned.push_back({master, static_cast<int64_t>(kSerialBase + owned.size())});
    }
    ImportOwned(owned);
    PutTactic(1, "火計"_sj, 45);
    PutTactic(2, "落石"_sj, -15);
    SetCostLimit(kLimit);

    for (int i = 0; i < kDeckSlotCount; ++i) PutLe64(record_.deck_for_edit + 8 * i, kDeckValues[i]);
  }
  void TearDown() override {
    SetSelectionLevelRunnerForTesting({});
    SceneViewTest::TearDown();
  }

  static std::vector<int> SlotIndexes(const COnlineSceneDeckEdit& view) {
    std::vector<int> out;
    for (CNetUserCard* card : view.m_deck_slots) out.push_back(online::UserCardIndexOf(card));
    return out;
  }
  static std::vector<int> Candidates(const online::CDeckEditSelectCardView& picker) {
    std::vector<int> out;
    for (int i = 0; i < picker.m_entry_count; ++i) {
      out.push_back(online::UserCardIndexOf(static_cast<CNetUserCard*>(picker.m_p_entries[i].item)));
    }
    return out;
  }
  // The 48 bytes of a deck of owned cards (-1 empty).
  static std::vector<uint8_t> DeckBytes(std::initializer_list<int> cards) {
    std::vector<uint8_t> out(48, 0);
    int slot = 0;
    for (int c : cards) {
      if (c >= 0) PutLe64(out.data() + 8 * slot, kSerialBase + static_cast<uint64_t>(c));
      ++slot;
    }
    return out;
  }
  std::string ValueText(CParamView2* panel) const {
    return panel != nullptr ? LastText(panel->CellSurface(CParamView2::kValueCell)) : "?";
  }
};

TEST_F(DeckEditScene, OpensTheServiceDeckAndSavesItAtTheLimit) {
  const int baseline = h_->allocator()->GetUsedSize();
  {
    COnlineSceneDeckEdit view;
    Open(view, 1);
    EXPECT_EQ(steps_.calls(), (std::vector<std::string>{"RunGetUserDeckforEdit 0"}));
    EXPECT_EQ(SlotIndexes(view), (std::vector<int>{0, 1, 2, 3, 5, -1})) << "the low word names the card";
    EXPECT_EQ(view.m_owned_card_count, 7);
    EXPECT_EQ(view.m_total_cost, kLimit);
    EXPECT_EQ(ValueText(view.m_p_summary_panels[0]), "20/20");
    EXPECT_EQ(ValueText(view.m_p_summary_panels[1]), std::to_string(1005 + 1005 + 1008 + 1001 + 1001));
    EXPECT_EQ(ValueText(view.m_p_summary_panels[2]), std::to_string(GetAdjustParamValue(online::kReserveTroopsParam)));
    EXPECT_EQ(view.m_state, 0);
    EXPECT_TRUE(Clickable(m_->m_p_ok));
    EXPECT_TRUE(Clickable(m_->m_p_cancel));
    EXPECT_NE(GetBalloonInfo(), nullptr) << "the slots' balloon lives while the editor is open";

    // At the limit: no question, the deck goes out with 0 for the slot
    // whose index named no card.
    AnswerQuestions(false);
    const int32_t top = m_->ring().top();
    view.OnOk();
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(steps_.calls().back(), "RunEditUserDeck 48 0");
    EXPECT_EQ(steps_.last_request(), DeckBytes({0, 1, 2, 3, 5, -1}));
    EXPECT_EQ(m_->ring().top(), top - 1) << "OK pops the editor's record";
    EXPECT_EQ(m_->m_result, 1);
    Close(view);
    EXPECT_EQ(GetBalloonInfo(), nullptr);
  }
  EXPECT_EQ(h_->allocator()->GetUsedSize(), baseline) << "closing gives back every part";
}

TEST_F(DeckEditScene, BelowTheLimitOkAsksFirst) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes ? "yes" : "no");
    h_->Reset();
    InitModalState();
    asked_.clear();
    COnlineSceneDeckEdit view;
    Open(view, 1);
    view.ClearSlot(view.m_p_person_views[4]);  // cost 1 out: 19 of 20
    EXPECT_TRUE(Clickable(m_->m_p_ok));
    AnswerQuestions(yes);
    const size_t calls = steps_.calls().size();
    view.OnOk();
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0], GetMessageTextOfId(online::kDeckBelowLimitQuestion));
    if (yes) {
      EXPECT_EQ(steps_.last_request(), DeckBytes({0, 1, 2, 3, -1, -1}));
    } else {
      EXPECT_EQ(steps_.calls().size(), calls) << "no leaves the screen open and sends nothing";
      EXPECT_EQ(view.m_state, 0);
    }
    Close(view);
  }
}

// The OK button's state and narration through the editor's refresh, for
// the cases the match menu and the home page differ in.
TEST_F(DeckEditScene, OkFollowsTheRulesAfterEveryChange) {
  COnlineSceneDeckEdit view;
  Open(view, 0);
  for (int i = 0; i < kDeckSlotCount; ++i) view.ClearSlot(i);
  EXPECT_FALSE(Clickable(m_->m_p_ok)) << "an empty deck from the match menu";
  EXPECT_STREQ(m_->m_p_ok->GetNarration(), GetMessageTextOfId(online::kDeckEmptyMessage));
  view.m_deck_slots[0] = GetNetUserCard(0);
  view.m_deck_slots[3] = GetNetUserCard(4);  // the same officer
  view.RefreshDeck();
  EXPECT_FALSE(Clickable(m_->m_p_ok));
  EXPECT_STREQ(m_->m_p_ok->GetNarration(), GetMessageTextOfId(online::kDeckSameOfficerMessage));
  view.m_deck_slots[3] = GetNetUserCard(2);
  view.m_deck_slots[4] = GetNetUserCard(1);
  view.m_deck_slots[5] = GetNetUserCard(3);  // 5 + 8 + 5 + 1 = 19
  view.RefreshDeck();
  EXPECT_TRUE(Clickable(m_->m_p_ok));
  view.m_deck_slots[1] = GetNetUserCard(5);  // 20
  SetCostLimit(kLimit - 1);                  // over, shown in the over-limit style
  view.RefreshDeck();
  EXPECT_FALSE(Clickable(m_->m_p_ok));
  EXPECT_STREQ(m_->m_p_ok->GetNarration(), GetMessageTextOfId(online::kDeckOverCostMessage));
  EXPECT_EQ(ValueText(view.m_p_summary_panels[0]), "20/19");
  EXPECT_EQ(view.m_p_summary_panels[0]->m_text_styles[CParamView2::kValueCell], 1);
  view.m_deck_slots[2] = GetNetUserCard(6);  // officer 13 twice, and further over: the officer rule wins
  view.RefreshDeck();
  EXPECT_STREQ(m_->m_p_ok->GetNarration(), GetMessageTextOfId(online::kDeckSameOfficerMessage));
  Close(view);

  // From the home page an empty deck may be confirmed.
  COnlineSceneDeckEdit home;
  Open(home, 1);
  for (int i = 0; i < kDeckSlotCount; ++i) home.ClearSlot(i);
  EXPECT_TRUE(Clickable(m_->m_p_ok));
  Close(home);
}

TEST_F(DeckEditScene, FailedStepsEndTheViewAndAbort) {
  {
    steps_.Fail("RunGetUserDeckforEdit");
    COnlineSceneDeckEdit view;
    Open(view, 1);
    EXPECT_EQ(m_->GetAbort(), 1);
    EXPECT_EQ(SlotIndexes(view), (std::vector<int>(6, -1)));
    Close(view);
  }
  m_->m_abort = 0;
  InitModalState();
  ScriptedOnlineSteps steps;
  steps.Fail("RunEditUserDeck");
  COnlineSceneDeckEdit view;
  Open(view, 1);
  const int32_t top = m_->ring().top();
  view.OnOk();
  EXPECT_EQ(m_->GetAbort(), 1);
  EXPECT_EQ(g_modalCancel, 1);
  EXPECT_EQ(m_->ring().top(), top) << "the record stays: the loop aborts";
  Close(view);
}

TEST_F(DeckEditScene, WithEveryCardInTheDeckEmptySlotsDoNotOpen) {
  COnlineSceneDeckEdit view;
  Open(view, 1);
  view.m_owned_card_count = 5;  // the five deck cards are all there is
  view.RefreshDeck();
  for (int i = 0; i < kDeckSlotCount; ++i) {
    EXPECT_EQ(Clickable(view.m_p_person_views[i]->m_p_card_button), i != 5) << i;
  }
  Close(view);
}

// A person view's card and remove buttons take their ids from the view's
// (+ 1, + 2), so slot 1's remove button shares its id with slot 2's card
// button. A real click on it is still slot 1's: each view handles its own
// buttons' clicks.
TEST_F(DeckEditScene, ARemoveClickEmptiesItsOwnSlotThoughItsIdIsTheNextCards) {
  COnlineSceneDeckEdit view;
  Open(view, 1);
  COrvexButton* remove = view.m_p_person_views[1]->m_p_remove_button;
  ASSERT_NE(remove, nullptr);
  ASSERT_EQ(remove->m_id, view.m_p_person_views[2]->m_p_card_button->m_id);
  ASSERT_TRUE(Visible(remove) && Clickable(remove));
  std::vector<int> expected = SlotIndexes(view);
  ASSERT_NE(expected[1], -1);
  expected[1] = -1;
  const IntRect at = remove->GetAbsoluteRect();
  h_->script().MoveTo(1, 1);
  h_->PumpFrame();
  h_->At(h_->frames() + 1, [&] { h_->script().MoveTo(at.x + at.w / 2, at.y + at.h / 2).LeftDown(); });
  h_->PumpFrame();
  h_->PumpFrame();
  h_->At(h_->frames() + 1, [&] { h_->script().LeftUp(); });
  h_->PumpFrame();
  h_->PumpFrame();
  EXPECT_EQ(SlotIndexes(view), expected);
  EXPECT_FALSE(Visible(view.m_p_picker)) << "slot 2's picker opened";
  Close(view);
}

TEST_F(DeckEditScene, PickerCandidatesFiltersAndCancel) {
  COnlineSceneDeckEdit view;
  Open(view, 1);
  online::CDeckEditSelectCardView* picker = view.m_p_picker;
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(Visible(picker));
  // Slot 3's picker: the two cards outside the deck and slot 3's own, in
  // the default order (cost descending); slot 3's card ties with card 6
  // and, appended after the walk, comes last.
  view.OpenPicker(view.m_p_person_views[3]);
  EXPECT_EQ(view.m_state, 1);
  EXPECT_TRUE(Visible(picker));
  EXPECT_TRUE(Visible(picker->m_p_image_list));
  for (int i = 0; i < kDeckSlotCount; ++i) EXPECT_FALSE(Visible(view.m_p_person_views[i])) << i;
  EXPECT_FALSE(Visible(view.m_p_list_button));
  EXPECT_FALSE(Visible(m_->m_p_ok)) << "OK is hidden while the picker is shown";
  EXPECT_EQ(Candidates(*picker), (std::vector<int>{4, 6, 3}));

  // Cost 10 matches nothing: no strip, no list.
  picker->ApplyChoice(1, 1);
  EXPECT_EQ(picker->m_filter.cost, 10);
  EXPECT_EQ(picker->m_entry_count, 0);
  EXPECT_FALSE(Visible(picker->m_p_image_list));
  EXPECT_FALSE(Clickable(picker->m_p_list_button));
  EXPECT_STREQ(picker->m_p_pull_downs[1]->m_caption, "コスト10"_sj);
  // "全て" gives the default caption back; rarity SR keeps one of three.
  picker->ApplyChoice(1, 0);
  EXPECT_STREQ(picker->m_p_pull_downs[1]->m_caption, "コスト"_sj);
  picker->ApplyChoice(3, 4);
  EXPECT_EQ(picker->m_filter.rarity, 0);
  EXPECT_EQ(Candidates(*picker), (std::vector<int>{4}));
  EXPECT_TRUE(Clickable(picker->m_p_list_button));
  EXPECT_TRUE(Visible(picker->m_p_image_list));

  // Cancel (a right click in the picker) closes only the picker.
  ResetDoubles();
  const int32_t top = m_->ring().top();
  ViewEvent cancel;
  cancel.m_type = kViewEventRightClick;
  picker->OnEvent(cancel);
  EXPECT_EQ(view.m_state, 0);
  EXPECT_FALSE(Visible(picker));
  EXPECT_TRUE(Visible(view.m_p_person_views[0]));
  EXPECT_EQ(m_->ring().top(), top);
  EXPECT_EQ(DoubleCallsStartingWith({"PlaySoundEffect"}), (std::vector<std::string>{"PlaySoundEffect 3"}));
  EXPECT_EQ(SlotIndexes(view), (std::vector<int>{0, 1, 2, 3, 5, -1}));

  // The next opening starts from the reset filter.
  view.OpenPicker(view.m_p_person_views[3]);
  EXPECT_EQ(picker->m_filter.rarity, -1);
  EXPECT_STREQ(picker->m_p_pull_downs[3]->m_caption, "レアリティ"_sj);
  Close(view);
}

TEST_F(DeckEditScene, AStripClickTakesTheCardIntoTheSlot) {
  COnlineSceneDeckEdit view;
  Open(view, 1);
  online::CDeckEditSelectCardView* picker = view.m_p_picker;
  view.OpenPicker(view.m_p_person_views[5]);
  ASSERT_EQ(Candidates(*picker), (std::vector<int>{4, 6}));
  // An entry past this build's count is ignored even when checked.
  view.m_list_entries[2] = {GetNetUserCard(0), 1, 1};
  picker->m_p_image_list->SetEntryChecked(1, true);
  Click(picker, IMAGE_LIST_BUTTON_ID_BASE + 3);
  EXPECT_EQ(view.m_state, 0);
  EXPECT_FALSE(Visible(picker));
  EXPECT_EQ(SlotIndexes(view), (std::vector<int>{0, 1, 2, 3, 5, 6}));
  EXPECT_EQ(view.m_total_cost, 21);
  EXPECT_FALSE(Clickable(m_->m_p_ok)) << "the new card takes the deck over the limit";
  Close(view);
}

// A press on a card of the picker's strip shows its pressed picture in the
// next presented frame.
TEST_F(DeckEditScene, PressOnAStripCardShowsInTheNextPresentedFrame) {
  COnlineSceneDeckEdit view;
  Open(view, 1);
  view.OpenPicker(view.m_p_person_views[5]);
  COrvexButton* card = nullptr;
  for (COrvexButton* b : view.m_p_picker->m_p_image_list->m_buttons) {
    if (card == nullptr && Visible(b) && Clickable(b)) card = b;
  }
  ExpectPressShowsInTheNextFrame(h_, card);
  EXPECT_TRUE(Visible(view.m_p_picker)) << "released away: nothing taken";
  Close(view);
}

TEST_F(DeckEditScene, TextListsOfThePickerAndOfTheWholeDeck) {
  struct Answer {
    std::vector<int> check;
    int32_t command;
    int32_t result;
  };
  std::vector<Answer> answers;
  std::vector<SelectionLevelCall> calls;
  SetSelectionLevelRunnerForTesting([&](const SelectionLevelCall& call) {
    calls.push_back(call);
    if (answers.empty()) return -1;
    const Answer a = answers.front();
    answers.erase(answers.begin());
    // The player's checks replace the ones the list opened with.
    for (int r = 0; r < call.count; ++r) call.entries[r].checked = 0;
    for (int r : a.check) call.entries[r].checked = 1;
    SetSelectionCommand(a.command);
    return a.result;
  });
  COnlineSceneDeckEdit view;
  Open(view, 1);
  online::CDeckEditSelectCardView* picker = view.m_p_picker;
  view.OpenPicker(view.m_p_person_views[5]);
  picker->ApplyChoice(0, 2);  // sort by war

  // Cancelled: the filter and the strip stay.
  answers = {{{}, kSelectionEndWithoutResult, -1}};
  Click(picker, online::kPickerListButtonId);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, online::kDeckListKind);
  EXPECT_EQ(calls[0].max, 1);
  EXPECT_EQ(calls[0].count, 2);
  EXPECT_EQ(picker->m_filter.sort, 2);
  EXPECT_EQ(view.m_state, 1);
  EXPECT_TRUE(Visible(m_->m_p_cancel)) << "Cancel comes back after the list";
  // Confirmed on the second row: the card is taken.
  answers = {{{1}, kSelectionEndWithResult, 1}};
  Click(picker, online::kPickerListButtonId);
  EXPECT_EQ(view.m_state, 0);
  EXPECT_EQ(SlotIndexes(view)[5], online::UserCardIndexOf(static_cast<CNetUserCard*>(view.m_list_entries[1].item)));

  // The whole deck: three checks fill slots 0..2 in list order.
  calls.clear();
  answers = {{{0, 2, 4}, kSelectionEndWithResult, 4}};
  Click(&view, online::kDeckListButtonId);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].max, kDeckSlotCount);
  EXPECT_EQ(calls[0].count, 7);
  const auto indexOf = [&](int row) {
    return online::UserCardIndexOf(static_cast<CNetUserCard*>(view.m_list_entries[row].item));
  };
  EXPECT_EQ(SlotIndexes(view), (std::vector<int>{indexOf(0), indexOf(2), indexOf(4), -1, -1, -1}));
  // Cancelled: unchanged. Confirmed with nothing checked: all empty.
  const std::vector<int> before = SlotIndexes(view);
  answers = {{{}, kSelectionEndWithoutResult, -1}};
  Click(&view, online::kDeckListButtonId);
  EXPECT_EQ(SlotIndexes(view), before);
  answers = {{{}, kSelectionEndWithResult, 7}};
  Click(&view, online::kDeckListButtonId);
  EXPECT_EQ(SlotIndexes(view), (std::vector<int>(6, -1)));
  EXPECT_TRUE(Visible(m_->m_p_ok));
  Close(view);
}

// Six slots (one empty past the table) with the skills balloon of the
// hovered second card, the totals and the list button.
TEST_F(DeckEditScene, GoldenDeck) {
  h_->display()->m_back_buffer.Clear();
  COnlineSceneDeckEdit view;
  Open(view, 1);
  // The cursor over the second card, left of the screen's middle.
  online::CDeckEditPersonView* hovered = view.m_p_person_views[1];
  const IntPoint at = hovered->m_p_card_button->GetAbsolutePos();
  h_->fake_display().SetMouse(at.x + 84, at.y + 120, 0);
  hovered->m_p_card_button->OnMouseEnter();
  ViewEvent move;
  move.m_type = kViewEventMouseMove;
  move.m_id = hovered->CardButtonId();
  hovered->OnEvent(move);
  ASSERT_NE(GetBalloonInfo()->m_flags & kSpriteVisible, 0u);
  ShowOnlineFrame(m_.get(), true);
  const GoldenFrame f = CheckGoldenFrame("DeckEdit", h_->display(), 1920, 1080,
                                         "c1de5eadf08079e661da6100bb3c58df4c00d0e37dc07c9e3dc9a86187f258a6");
  ASSERT_EQ(f.actual.size(), 1920u * 1080u);
  // The hovered card shows its brighter state image at the face's centre.
  EXPECT_EQ(f.At(at.x + 84, at.y + 120),
            hovered->m_state_surfaces[1]->m_pixels[120 * hovered->m_state_surfaces[1]->m_pitch + 84]);
  ShowOnlineFrame(m_.get(), false);
  Close(view);
}

TEST_F(DeckEditScene, GoldenPicker) {
  h_->display()->m_back_buffer.Clear();
  COnlineSceneDeckEdit view;
  Open(view, 1);
  const TextRecorder texts;
  view.OpenPicker(view.m_p_person_views[3]);
  ShowOnlineFrame(m_.get(), true);
  const GoldenFrame g = CheckGoldenFrame("DeckPicker", h_->display(), 1920, 1080,
                                         "b59122e38b8b46b972356a593aba334896042e1316fac4da4671be91924ce213");
  // The picker stands in the slots' place: its four pull-downs show their
  // default captions (the sort and the three filters).
  for (int i = 0; i < online::kPickerPullDownCount; ++i) {
    const std::string caption = online::PickerDefaultCaption(i);
    const DrawnText* t = texts.Find(caption);
    if (t == nullptr) {
      ADD_FAILURE() << "pull-down " << i << ": \"" << caption << "\" was never drawn";
      continue;
    }
    EXPECT_GE(TextPixelsShown(g, h_->display(), *t), 20) << "pull-down " << i << ": \"" << caption << "\"";
  }
  ShowOnlineFrame(m_.get(), false);
  Close(view);
}

}  // namespace
}  // namespace orvex::test
