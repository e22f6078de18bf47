// The selection flow's state machine over a scripted level runner: the
// commands, the copy-back, the guards and the help ids per level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <deque>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "tests/support/test_allocator.h"
#include "ui/lists/list_dialogs.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_runner.h"

namespace orvex::test {
namespace {

CObject* Item(int i) { return reinterpret_cast<CObject*>(static_cast<uintptr_t>(0x1000 + 16 * i)); }

// One scripted dialog: what it checks (rows of the level's copy), how it
// re-sorts the copy (reversal), the command it leaves and its answer.
struct Step {
  int32_t command;
  int32_t answer;
  std::vector<int32_t> check = {};
  bool reverse = false;
  std::function<void()> during = {};
};

class SelectionFlowRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    flow_.Init();
    SetSelectionLevelRunnerForTesting([this](const SelectionLevelCall& call) {
      calls_.push_back(call);
      help_during_.push_back(GetTopHelpId());
      if (steps_.empty()) return -1;  // leaves no command
      Step s = steps_.front();
      steps_.pop_front();
      if (s.reverse && call.entries != nullptr) std::reverse(call.entries, call.entries + call.count);
      for (int32_t r : s.check) call.entries[r].checked = 1;
      if (s.during) s.during();
      if (s.command == kSelectionPush) g_selection_context.m_flow->m_pending_kind = pending_kind_;
      if (s.command >= 0) SetSelectionCommand(s.command);
      return s.answer;
    });
    SetErrLogTapForTesting([this](const char* text) { log_.emplace_back(text); });
    MakeEntries(10);
  }
  void TearDown() override {
    SetSelectionLevelRunnerForTesting({});
    SetErrLogTapForTesting({});
  }
  void MakeEntries(int n) {
    entries_.clear();
    for (int i = 0; i < n; ++i) entries_.push_back({Item(i), 1, 0});
    before_ = entries_;
  }
  int32_t Run(int32_t kind = 92, int32_t min = 0, int32_t max = 1, int32_t box = 0, int32_t count = -1) {
    return RunSelectionFlow(nullptr, &flow_, kind, entries_.empty() ? nullptr : entries_.data(),
                            count < 0 ? static_cast<int32_t>(entries_.size()) : count, min, max, box, nullptr, 0x100,
                            &alloc_, &alloc_, 0);
  }
  bool Untouched() const {
    return entries_.size() == before_.size() &&
           std::memcmp(entries_.data(), before_.data(), entries_.size() * sizeof(ListEntry)) == 0;
  }
  int Logged(const std::string& part) const {
    int n = 0;
    for (const std::string& l : log_) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  SelectionFlow flow_;
  int32_t pending_kind_ = 91;
  TestAllocator alloc_;
  std::deque<Step> steps_;
  std::vector<SelectionLevelCall> calls_;
  std::vector<int32_t> help_during_;
  std::vector<ListEntry> entries_, before_;
  std::vector<std::string> log_;
};

TEST_F(SelectionFlowRunner, CommandTable) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
    int32_t result;
    int32_t action;                // m_action after the run
    int32_t max_depth;             // deepest level a dialog ran at
    std::vector<int32_t> checked;  // caller rows checked after the run
  };
  const std::vector<Row> table = {
      {"0 finish", {{0, 3, {3}}}, 3, 0, 1, {3}},
      {"0 nothing checked", {{0, 10}}, 10, 0, 1, {}},
      {"9 as 0", {{9, 2, {2}}}, 2, 0, 1, {2}},
      {"1 cancel", {{1, -1, {4}}}, -1, 0, 1, {}},
      {"2 push, h -1 takes row 0", {{2, -1}, {1, -1}}, -1, 0, 2, {}},
      {"4 shows again", {{4, 5, {5}}, {0, 5}}, 5, 0, 1, {5}},
      {"5 switch", {{5, -1}}, -1, 1, 1, {}},
      {"6 other action", {{6, -1}}, -1, 2, 1, {}},
      {"7 unchecks, details of a list kind end", {{7, 2, {2}}}, -1, 4, 1, {}},
      {"-1 no command", {{-1, 4, {4}}}, -1, 0, 1, {}},
      {"42 unknown", {{42, 4, {4}}}, -1, 0, 1, {}},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    MakeEntries(10);
    flow_.Init();
    calls_.clear();
    steps_.assign(r.steps.begin(), r.steps.end());
    EXPECT_EQ(Run(), r.result);
    EXPECT_EQ(flow_.m_action, r.action);
    int32_t deepest = 0;
    for (const SelectionLevelCall& c : calls_) deepest = std::max(deepest, c.kind == 91 ? 2 : 1);
    EXPECT_EQ(deepest, r.max_depth);
    std::vector<int32_t> checked;
    for (int i = 0; i < 10; ++i) {
      if (entries_[i].checked) checked.push_back(i);
    }
    EXPECT_EQ(checked, r.checked);
    if (r.result == -1) {
      EXPECT_TRUE(Untouched());
    }
    EXPECT_EQ(alloc_.LiveBlocks(), 0);
    EXPECT_EQ(g_selection_context.m_flow, nullptr);
  }
}

TEST_F(SelectionFlowRunner, PushAndBack) {
  // Command 2 opens the pending kind at level 2 with no rows; 3 goes back
  // to level 1 and asks for the details of its chosen row (action 4).
  flow_.Init();
  steps_ = {{2, 4}, {3, -1}};
  EXPECT_EQ(Run(), -1);
  ASSERT_GE(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].count, 0);
  EXPECT_EQ(flow_.m_chosen_index[1], 4);
  EXPECT_EQ(flow_.m_chosen_item[1], Item(4));
  EXPECT_EQ(flow_.m_action, 4);
  EXPECT_EQ(flow_.m_depth, 1);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(alloc_.LiveBlocks(), 0);
}

TEST_F(SelectionFlowRunner, CopyBackByItemAfterASort) {
  // The deck: kind 76, 0..6 cards, box kind 1. The list reverses its copy
  // and checks rows 0, 2 and 9 of it: items 9, 7 and 0.
  steps_ = {{0, 0, {0, 2, 9}, true}};
  const int32_t result = Run(76, 0, 6, 1);
  std::vector<int32_t> checked;
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(entries_[i].item, Item(i)) << "the caller's order stays";
    if (entries_[i].checked) checked.push_back(i);
  }
  EXPECT_EQ(checked, (std::vector<int32_t>{0, 7, 9}));
  EXPECT_EQ(result, 9) << "the last checked caller index";
  // By position the caller takes the sorted order.
  MakeEntries(10);
  flow_.Init();
  flow_.m_copy_back_by_position = 1;
  steps_ = {{0, 0, {0, 2}, true}};
  EXPECT_EQ(Run(76, 0, 6, 1), 2);
  EXPECT_EQ(entries_[0].item, Item(9));
  EXPECT_EQ(entries_[0].checked, 1);
  EXPECT_EQ(entries_[2].item, Item(7));
}

TEST_F(SelectionFlowRunner, Guards) {
  // A push at the last level is refused.
  flow_.Init();
  steps_.clear();
  for (int i = 0; i < 300; ++i) steps_.push_back({2, 0, {}});
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(calls_.size(), 255u);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(alloc_.LiveBlocks(), 0);

  // Command 4 on a pushed level (no rows) with a caller count of 10.
  flow_.Init();
  calls_.clear();
  steps_ = {{2, 1}, {4, 0}, {1, -1}};
  EXPECT_EQ(Run(), -1);
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_EQ(calls_[2].count, 0);
  EXPECT_TRUE(Untouched());

  // A finish at a deeper level.
  flow_.Init();
  steps_ = {{2, 1}, {0, 0}};
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(Untouched()) << "no rows at level 2: nothing copied";

  // Commands 7 and 8 with rows outside the level.
  for (int32_t h : {-1, 10}) {
    for (int32_t command : {7, 8}) {
      MakeEntries(10);
      flow_.Init();
      steps_ = {{command, h}};
      EXPECT_EQ(Run(), -1) << command << " " << h;
      EXPECT_TRUE(Untouched());
      EXPECT_EQ(alloc_.LiveBlocks(), 0);
    }
  }

  // No room for the second level's copy.
  MakeEntries(10);
  flow_.Init();
  steps_ = {{0, 0}};
  alloc_.FailAfter(0);
  EXPECT_EQ(Run(), -1);
  EXPECT_EQ(Logged("no room"), 1);
  EXPECT_TRUE(Untouched());
  EXPECT_EQ(alloc_.LiveBlocks(), 0);
  alloc_.FailAfter(-1);

  // Entries null with rows.
  EXPECT_EQ(RunSelectionFlow(nullptr, &flow_, 92, nullptr, 3, 0, 1, 0, nullptr, 0, &alloc_, &alloc_, 0), -1);
  EXPECT_EQ(Logged("without entries"), 1);
}

TEST_F(SelectionFlowRunner, NestedRunPutsTheOuterFlowBack) {
  SelectionFlow inner;
  inner.Init();
  SelectionFlow* seen_after = nullptr;
  std::vector<ListEntry> inner_entries = {{Item(50), 1, 0}};
  // The outer level runs an inner flow, whose level takes the next step.
  steps_ = {{0,
             0,
             {1},
             false,
             [&] {
               RunSelectionFlow(nullptr, &inner, 92, inner_entries.data(), 1, 0, 1, 0, nullptr, 0, &alloc_, &alloc_, 0);
               seen_after = g_selection_context.m_flow;
             }},
            {0, 0, {0}}};
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(seen_after, &flow_);
  EXPECT_EQ(inner_entries[0].checked, 1);
  EXPECT_EQ(g_selection_context.m_flow, nullptr);
}

TEST_F(SelectionFlowRunner, KindsWithoutADialog) {
  for (int32_t kind : {24, 28, 35, 43, 61, 66, 81, 82, 107}) {
    EXPECT_EQ(RunSelectionLevel(&flow_, kind, nullptr, 0, 0, 1, 0, nullptr, 0, nullptr, nullptr, 3), 0) << kind;
    EXPECT_EQ(g_selection_context.m_remembered_page, 3);
  }
  EXPECT_EQ(RunSelectionLevel(&flow_, 5, nullptr, 0, 0, 1, 0, nullptr, 0, nullptr, nullptr, 0), -1);
  EXPECT_TRUE(calls_.empty());
}

TEST_F(SelectionFlowRunner, HelpIdDuringTheLevelOnly) {
  const int32_t top = GetTopHelpId();
  flow_.m_push_help = 1;
  steps_ = {{0, 0}};
  Run(92);
  ASSERT_EQ(help_during_.size(), 1u);
  EXPECT_EQ(help_during_[0], 35);
  EXPECT_EQ(GetTopHelpId(), top);
}

TEST_F(SelectionFlowRunner, BattleHistoryCarriesThePage) {
  // The list leaves page 2 as the remembered page; the scene passes it as
  // the first page of the next run, which opens there.
  flow_.m_restore_page = 1;
  steps_ = {{1, -1, {}, false, [] { g_selection_context.m_remembered_page = 2; }}};
  Run(74);
  const int32_t page = g_selection_context.m_remembered_page;
  EXPECT_EQ(page, 2);
  flow_.Init();
  steps_ = {{1, -1}};
  RunSelectionFlow(nullptr, &flow_, 74, entries_.data(), 10, 0, 1, 0, nullptr, 0, &alloc_, &alloc_, page);
  ASSERT_EQ(calls_.size(), 2u);
  EXPECT_EQ(calls_[1].page, 2);
}

TEST_F(SelectionFlowRunner, Details) {
  // Box kind 3 of the cards: command 7 on row 4, the details, then the
  // list again with row 4 unchecked.
  steps_ = {{7, 4, {4}}, {-1, 4}, {0, 10}};
  EXPECT_EQ(Run(76, 1, 1, 3), 10);
  ASSERT_EQ(calls_.size(), 3u);
  EXPECT_TRUE(calls_[1].details);
  EXPECT_EQ(calls_[1].chosen, 4);
  EXPECT_FALSE(calls_[2].details);
  EXPECT_EQ(entries_[4].checked, 0);
}

TEST_F(SelectionFlowRunner, DetailsWithoutAHook) {
  SetSelectionLevelRunnerForTesting({});
  SetNetUserCardDetailsHook(nullptr);
  ListEntry e[2] = {{nullptr, 1, 0}, {nullptr, 1, 1}};
  EXPECT_EQ(ShowLevelDetails(1, 2, &flow_, 76, e, nullptr, &alloc_, &alloc_), 1);
  EXPECT_EQ(ShowLevelDetails(1, 2, &flow_, 76, e, nullptr, &alloc_, &alloc_), 1);
  EXPECT_EQ(Logged("card details not installed"), 1);
  EXPECT_EQ(ShowLevelDetails(2, 2, &flow_, 76, e, nullptr, &alloc_, &alloc_), -1) << "past the count";
  EXPECT_EQ(ShowLevelDetails(0, 2, &flow_, 92, e, nullptr, &alloc_, &alloc_), -1) << "not the cards";
}

}  // namespace
}  // namespace orvex::test
