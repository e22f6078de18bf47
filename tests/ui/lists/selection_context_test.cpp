// The selection context: the queries with and without a running flow, the
// help-id stack, the flow's set-up calls and the scoped installation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/sjis_string.h"
#include "ui/lists/columns/list_column.h"
#include "ui/lists/selection_flow.h"
#include "ui/lists/selection_modes.h"

namespace orvex::test {
namespace {

// Checks a global context that holds a pointer to the running flow and a stack of help ids. The
// query functions read that flow, some of them at its current level, and fall back to fixed values
// when none runs; ScopedSelectionFlow puts a flow in for the length of a block and then the former
// one back. The tests share this global, so the fixture copies it before each test and writes the
// copy back afterwards.
int EnableOk(CListBox*) { return 1; }
// These three functions are compared by address and not called in the tests, so what they return
// plays no part.
int EnableCancel(CListBox*) { return 0; }
int EnableExtra(CListBox*) { return 1; }

// The fixture has the same name as the type it saves, which is why saved_ is declared with a
// leading ::.
class SelectionContext : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = g_selection_context; }
  void TearDown() override { g_selection_context = saved_; }
  static void ClearHelp() {
    g_selection_context.m_help_count = 0;
    // The slots are wiped along with the count, so an id from before cannot pass for a held one.
    for (int32_t& id : g_selection_context.m_help_ids) id = -1;
  }
  static std::vector<int32_t> Help() {
    // The held ids from bottom to top. Pointers do not convert to int32_t, so the braces take the
    // two as a range and not as two elements.
    return {g_selection_context.m_help_ids, g_selection_context.m_help_ids + g_selection_context.m_help_count};
  }
  ::SelectionContext saved_{};
};

// saved_ is the copy that SetUp took, so it shows the context as it was before this test.
TEST_F(SelectionContext, StartsEmpty) {
  // Nothing in the test program runs a flow before this point.
  EXPECT_EQ(saved_.m_flow, nullptr);
  EXPECT_EQ(saved_.m_remembered_page, 0);
}

TEST_F(SelectionContext, QueriesWithAndWithoutAFlow) {
  SelectionFlow f;
  f.Init();
  f.m_depth = 2;
  // Kind and value are stored for each level, so at depth 2 the queries have to read index 2.
  f.m_kind[2] = 28;
  f.m_level_value[2] = 17;
  f.m_mark_kinds = 1;
  f.m_overlay = 1;
  f.m_button_flag = 1;
  f.m_no_select_all = 1;
  f.m_record_mode = 1;
  f.m_saved_progress = 1;
  f.m_restore_page = 1;
  f.m_extra_button = 2;
  f.m_list_width = 412;
  // 0 differs from the -1 that the query gives without a flow. The other values are also chosen to
  // differ from their fallbacks, so a query that ignored the flow would fail.
  f.m_cost_mode = 0;
  f.m_preset_cost = 9;
  f.m_cost_limit = 40;
  f.m_hide_overlay_plate = 1;
  f.m_backdrop_id = 301;
  f.m_ok_enable_fn = EnableOk;
  f.m_cancel_enable_fn = EnableCancel;
  f.m_extra_enable_fn = EnableExtra;
  f.SetCaption("hint");
  struct Row {
    const char* name;
    // Lambdas without captures convert to plain function pointers, and int64_t lets numbers, flags
    // and pointer comparisons share one table.
    int64_t (*query)();
    int64_t without, with;
  };
  const Row table[] = {
      {"depth", [] { return int64_t{GetSelectionDepth()}; }, 0, 2},
      {"overlay", [] { return int64_t{IsSelectionOverlayMode()}; }, 0, 1},
      {"marked", [] { return int64_t{IsSelectionMarkedKind()}; }, 0, 1},
      {"select all hidden", [] { return int64_t{IsSelectionSelectAllHidden()}; }, 0, 1},
      {"button flag", [] { return int64_t{GetSelectionButtonFlag()}; }, 0, 1},
      {"record", [] { return int64_t{IsSelectionRecordMode()}; }, 0, 1},
      {"saved progress", [] { return int64_t{IsSelectionSavedProgressMode()}; }, 0, 1},
      {"page restore", [] { return int64_t{IsSelectionPageRestore()}; }, 0, 1},
      {"cost mode", [] { return int64_t{GetSelectionCostMode()}; }, -1, 0},
      {"preset cost", [] { return int64_t{GetSelectionPresetCost()}; }, 0, 9},
      {"cost limit", [] { return int64_t{GetSelectionCostLimit()}; }, 0, 40},
      {"width", [] { return int64_t{GetSelectionWidth()}; }, 300, 412},
      {"extra button", [] { return int64_t{GetSelectionExtraButton()}; }, -1, 2},
      {"kind", [] { return int64_t{GetSelectionKindOrNone()}; }, -1, 28},
      {"level value", [] { return int64_t{GetSelectionLevelValue()}; }, 0, 17},
      {"plate hidden", [] { return int64_t{IsOverlayPlateHidden()}; }, 0, 1},
      {"backdrop", [] { return int64_t{GetSelectionBackdropId()}; }, 300, 301},
      {"ok fn", [] { return int64_t{GetSelectionOkEnableFn() == EnableOk}; }, 0, 1},
      {"cancel fn", [] { return int64_t{GetSelectionCancelEnableFn() == EnableCancel}; }, 0, 1},
      {"extra fn", [] { return int64_t{GetSelectionExtraEnableFn() == EnableExtra}; }, 0, 1},
      {"no fn without flow", [] { return int64_t{GetSelectionOkEnableFn() == nullptr}; }, 1, 0},
  };
  {
    // Installing null makes this half independent of what the context held before.
    ScopedSelectionFlow none(nullptr);
    for (const Row& r : table) EXPECT_EQ(r.query(), r.without) << r.name;
    EXPECT_STREQ(GetSelectionCaption(), "");
    EXPECT_EQ(SetSelectionCommand(3), 0);
    SetSelectionLevelValue(5);  // nowhere to go: nothing happens
  }
  // f was set up but not yet installed, so the command sent above did not reach it.
  EXPECT_EQ(f.m_command, -1);
  ScopedSelectionFlow running(&f);
  for (const Row& r : table) EXPECT_EQ(r.query(), r.with) << r.name;
  EXPECT_STREQ(GetSelectionCaption(), "hint");
  EXPECT_EQ(SetSelectionCommand(3), 1);
  EXPECT_EQ(f.m_command, 3);
  // Written at the current level: with depth 2 it replaces the 17 in m_level_value[2].
  SetSelectionLevelValue(6);
  EXPECT_EQ(f.m_level_value[2], 6);
  // Marks only for the kinds 28, 35 and 43.
  f.m_kind[2] = 29;
  EXPECT_EQ(IsSelectionMarkedKind(), 0);
  // Below level 1 the kind and the value are level 1's.
  f.m_depth = 0;
  f.m_kind[1] = 43;
  f.m_level_value[1] = 4;
  // Index 2 still holds kind 29 and value 6, so reading the wrong level would show in these
  // checks.
  EXPECT_EQ(GetSelectionKindOrNone(), 43);
  EXPECT_EQ(GetSelectionKind(f), 43);
  EXPECT_EQ(GetSelectionLevelValue(), 4);
  EXPECT_EQ(IsSelectionMarkedKind(), 1);
}

TEST_F(SelectionContext, HelpStack) {
  ClearHelp();
  EXPECT_EQ(GetTopHelpId(), -1);
  for (int32_t id : {5, 7, 5, 9}) PushHelpId(id);
  // Taking the lowest 5 instead would leave 7, 5, 9.
  RemoveHelpId(5);
  EXPECT_EQ(Help(), (std::vector<int32_t>{5, 7, 9})) << "the topmost 5 goes";
  RemoveHelpId(42);
  EXPECT_EQ(Help(), (std::vector<int32_t>{5, 7, 9})) << "an id not held";
  EXPECT_EQ(GetTopHelpId(), 9);
  ClearHelp();
  // The ids run from 100 to 132 and the stack holds 32, so the last one kept is 100 + 31 = 131. A
  // full stack drops the new id and keeps the old ones.
  for (int32_t i = 0; i < 33; ++i) PushHelpId(100 + i);
  EXPECT_EQ(g_selection_context.m_help_count, 32);
  EXPECT_EQ(GetTopHelpId(), 131) << "the 33rd push is ignored";
  ClearHelp();
  const std::vector<std::pair<int32_t, int32_t>> map = {{28, 30}, {35, 29}, {43, 28}, {52, 34}, {58, 36},
                                                        {61, 32}, {78, 31}, {81, 33}, {92, 35}};
  for (const auto& [kind, id] : map) {
    // 1 pushes the id that belongs to the kind and 0 removes it, so the -1 after each pair shows
    // that the stack is empty again.
    PushHelpIdOfKind(1, kind);
    EXPECT_EQ(GetTopHelpId(), id) << kind;
    PushHelpIdOfKind(0, kind);
    EXPECT_EQ(GetTopHelpId(), -1) << kind;
  }
  PushHelpIdOfKind(1, 76);
  EXPECT_EQ(GetTopHelpId(), -1) << "kind 76 has no help id";
  // The stack does not need a flow, and a flow does not change it.
  SelectionFlow f;
  f.Init();
  ScopedSelectionFlow running(&f);
  PushHelpId(3);
  EXPECT_EQ(GetTopHelpId(), 3);
}

TEST_F(SelectionContext, FlowSetUp) {
  SelectionFlow f;
  // With a non-zero pattern in each byte, a checked field that Init did not write fails its check;
  // zeroed memory could hide that.
  std::memset(static_cast<void*>(&f), 0x5a, sizeof(f));
  f.Init();
  EXPECT_EQ(f.m_extra_button, -1);
  EXPECT_EQ(f.m_cost_mode, -1);
  EXPECT_EQ(f.m_list_width, 300);
  EXPECT_EQ(f.m_backdrop_id, 300);
  EXPECT_EQ(f.m_hide_overlay_plate, 0);
  // The bitwise or is 0 when all five fields are 0.
  EXPECT_EQ(f.m_record_mode | f.m_overlay | f.m_keep_values | f.m_preset_cost | f.m_cost_limit, 0);
  EXPECT_EQ(f.m_ok_enable_fn, nullptr);
  EXPECT_STREQ(f.m_caption, "");

  // Addresses with no objects behind them: the item has to be found by comparing pointers, not by
  // reading through them.
  CObject* const items[5] = {reinterpret_cast<CObject*>(0x10), reinterpret_cast<CObject*>(0x20),
                             reinterpret_cast<CObject*>(0x30), reinterpret_cast<CObject*>(0x40),
                             reinterpret_cast<CObject*>(0x50)};
  ListEntry entries[5];
  for (int i = 0; i < 5; ++i) entries[i] = {items[i], 1, 0};
  // Earlier values that make the writes visible: level 1 takes the item's index, 3, and level 2
  // goes back to 0.
  f.m_level_value[1] = 9;
  f.m_level_value[2] = 8;
  f.PreselectItem(5, items[3], entries);
  EXPECT_EQ(f.m_keep_values, 1);
  EXPECT_EQ(f.m_level_value[1], 3);
  EXPECT_EQ(f.m_level_value[2], 0);
  for (const ListEntry& e : entries) EXPECT_EQ(e.checked, 0) << "nothing is checked";
  // No entry holds 0x99, and level 1 must go to 0 instead of keeping the 3 from the call before.
  f.PreselectItem(5, reinterpret_cast<CObject*>(0x99), entries);
  EXPECT_EQ(f.m_level_value[1], 0) << "an absent item";

  // 200 bytes of double-byte characters, shifted by one single byte so that
  // byte 127 would start a character.
  std::string text = "a";
  while (text.size() < 200) text += "\x82\xa0";
  // The caption holds up to 127 bytes and a terminator. Here 1 + 63 * 2 = 127, so the cut falls
  // between two characters.
  f.SetCaption(text.c_str());
  EXPECT_EQ(std::strlen(f.m_caption), 127u);
  EXPECT_EQ(std::memcmp(f.m_caption, text.data(), 127), 0);
  text = "ab";
  while (text.size() < 200) text += "\x82\xa0";
  // After two single bytes a character starts at byte 126 and its second half would be byte 127,
  // past the limit. The whole character is dropped, which leaves 2 + 62 * 2 = 126.
  f.SetCaption(text.c_str());
  EXPECT_EQ(std::strlen(f.m_caption), 126u) << "no half character at the end";
  f.SetCaption(nullptr);
  EXPECT_STREQ(f.m_caption, "");
}

TEST_F(SelectionContext, ScopedFlowsNest) {
  SelectionFlow outer, inner;
  outer.Init();
  inner.Init();
  // Each flow sets a different flag, so the checks show that the inner flow replaces the outer one
  // and is not merged with it.
  outer.m_record_mode = 1;
  inner.m_saved_progress = 1;
  {
    ScopedSelectionFlow a(&outer);
    EXPECT_TRUE(IsSelectionRecordMode());
    EXPECT_FALSE(IsSelectionSavedProgressMode());
    {
      ScopedSelectionFlow b(&inner);
      EXPECT_EQ(g_selection_context.m_flow, &inner);
      EXPECT_FALSE(IsSelectionRecordMode());
      EXPECT_TRUE(IsSelectionSavedProgressMode());
    }
    EXPECT_EQ(g_selection_context.m_flow, &outer);
    EXPECT_TRUE(IsSelectionRecordMode());
  }
  // Each scope puts back the pointer it found, so after both the context holds what it had when
  // the test began.
  EXPECT_EQ(g_selection_context.m_flow, saved_.m_flow);
}

}  // namespace
}  // namespace orvex::test
