// The row painter over a ListSource: cells by page and line, sorting by a
// column and by the check column, the selection limits and the row colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "tests/support/test_allocator.h"
#include "data/gamedata/record_layouts.h"
#include "tests/ui/columns/sample_game_data.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/lists/columns/list_sort.h"
#include "ui/lists/list_source.h"
#include "ui/lists/selection_flow.h"

namespace orvex::test {
namespace {

// A small record type stands behind the list items here, so the row painter can be tested through
// a ListSource without real game objects. Make fills the records, points the entries at them, then
// calls Init and Prepare on the source, from which the painter reads its cells, limits and
// colours. The tests share the entries with the source, so they can change flags directly and see
// sorted rows in place. The last test swaps in real officers and their column table to check the
// sort order of readings.
struct Rec {
  int value;
  std::string text;
};

// Valid only for items that Make created, since it simply casts the pointer back to the record.
const Rec* R(const CObject* item) { return reinterpret_cast<const Rec*>(item); }
// A null item reads as -1, a value no record has, because Make only produces values from 0 up.
int32_t Value(const CObject* item) { return item != nullptr ? R(item)->value : -1; }
const char* Text(const CObject* item) { return item != nullptr ? R(item)->text.c_str() : ""; }
const char* Second(const CObject*) { return "second line"; }
int32_t Style(const CObject* item) { return Value(item) % 2; }
// Colours start at 40, clear of the fixed row colours 30 to 33 expected in RowColourPrecedence.
void Colour(const CObject* item, int32_t* colour) { *colour = 40 + Value(item); }

constexpr ListColumn kTable[] = {
    {0, 0, 60, "v", Text, CompareByValue<Value>, nullptr, Value, Style, 0},
    {0, 0, 60, "two", Text, CompareByValue<Value>, nullptr, Value, nullptr, 1},
    {0, 0, 60, "", Second, nullptr, nullptr, nullptr, nullptr, 0},
    {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
// Any index outside 0 to 2 yields the last entry, whose width of -1 marks the end of the table.
const ListColumn* Table(int n) { return n >= 0 && n < 3 ? &kTable[n] : &kTable[3]; }
// Page lists hold table indices and end with -1, so page 0 has two columns and page 1 has one.
constexpr int kPage0[] = {0, 1, -1};
constexpr int kPage1[] = {1, -1};
// The set list ends with a null column list. Only the second page has a colour function.
const ListColumnSet kSets[] = {{kPage0, "a", nullptr}, {kPage1, "b", Colour}, {nullptr, "", nullptr}};

class ListPainter : public ::testing::Test {
 protected:
  void Make(int n, int32_t min, int32_t max, int32_t multi) {
    recs_.clear();
    // Scatters the values while the text keeps the index: five records get values 0, 2, 4, 1, 3
    // and texts "0" to "4".
    for (int i = 0; i < n; ++i) recs_.push_back({(i * 7) % n, std::to_string(i)});
    entries_.clear();
    // The entries point into recs_, so they are built only once it is full; a later push_back
    // could move the records and leave the pointers dangling.
    for (Rec& r : recs_) entries_.push_back({reinterpret_cast<CObject*>(&r), 1, 0});
    source_.Init(entries_.data(), static_cast<uint32_t>(n), min, max, multi ? 1 : 0, multi, Table, kSets);
    source_.Prepare(nullptr);
  }
  std::vector<Rec> recs_;
  std::vector<ListEntry> entries_;
  ListSource source_{};
  // Keeps the address of source_, so the same painter serves after each new Make within a test.
  CListBaseDL dl_{&source_};
};

TEST_F(ListPainter, CellsByPageAndLine) {
  Make(5, 0, 1, 0);
  EXPECT_EQ(dl_.GetColumnCount(0), 2);
  // The argument 1 in the next call selects the next page, while 0 selects the current one.
  source_.m_next_page = 1;
  EXPECT_EQ(dl_.GetColumnCount(1), 1);
  int32_t style = -1;
  EXPECT_STREQ(dl_.GetCellText(1, 0, &style, 0, 0), "1");
  // Entry 1 has value 7 % 5 = 2, so its style is 0; the -1 set beforehand shows that the painter
  // wrote it.
  EXPECT_EQ(style, Value(entries_[1].item) % 2);
  EXPECT_STREQ(dl_.GetCellText(1, 1, &style, 0, 1), "second line") << "line 1 reads the next table row";
  // A column past the page and a row past the count both give null instead of text.
  EXPECT_EQ(dl_.GetCellText(1, 2, &style, 0, 0), nullptr);
  EXPECT_EQ(dl_.GetCellText(9, 0, &style, 0, 0), nullptr);
  EXPECT_EQ(dl_.GetColumnExtra(1, 0), 1);
  EXPECT_EQ(dl_.IsTextColumn(0, 0, 0, 0), 1);
  EXPECT_EQ(dl_.IsTextColumn(0, 5, 0, 0), 0);
}

TEST_F(ListPainter, SortsByColumnAndByTheCheckColumn) {
  Make(6, 0, 6, 1);
  for (int r : {1, 4}) dl_.SetRowSelected(r, 1);
  // Sorting moves the entries, so the checked items are remembered by pointer rather than by row.
  const CObject* a = entries_[1].item;
  const CObject* b = entries_[4].item;
  EXPECT_EQ(dl_.SortRows(2, 0, nullptr), 1) << "the page's count is the check column";
  EXPECT_TRUE(entries_[4].item == a || entries_[4].item == b);
  EXPECT_EQ(entries_[4].checked + entries_[5].checked, 2) << "checked rows last when ascending";
  EXPECT_EQ(dl_.SortRows(2, 1, nullptr), 1);
  EXPECT_EQ(entries_[0].checked + entries_[1].checked, 2) << "first when descending";
  EXPECT_EQ(dl_.SortRows(3, 0, nullptr), 0) << "past the check column";
  int32_t focus = 0;
  // After the descending sort row 0 holds a checked item, whose value is 1 or 4. Sorting by value
  // moves it to the row of that number, and focus must change from 0 to match.
  const CObject* focused = entries_[0].item;
  EXPECT_EQ(dl_.SortRows(0, 0, &focus), 1);
  for (size_t i = 1; i < entries_.size(); ++i) EXPECT_LE(Value(entries_[i - 1].item), Value(entries_[i].item));
  EXPECT_EQ(entries_[focus].item, focused) << "the focus row follows its item";
}

TEST_F(ListPainter, SelectionLimits) {
  Make(6, 0, 2, 1);
  dl_.SetRowSelected(0, 1);
  dl_.SetRowSelected(1, 1);
  EXPECT_EQ(dl_.GetSelectedCount(), 2);
  EXPECT_EQ(dl_.IsRowEnabled(2), 0) << "at the maximum every row reads disabled";
  // The limit also shows in the colour: row 2 is enabled in its entry but is painted as disabled.
  dl_.SetRowColour(2, 0, 0);
  EXPECT_EQ(dl_.m_colour_index, kListColourDisabled);
  // A single-choice list is never disabled by its count; a new check
  // replaces the old one.
  Make(6, 0, 1, 0);
  dl_.SetRowSelected(3, 1);
  EXPECT_EQ(dl_.IsRowEnabled(4), 1);
  dl_.SetRowSelected(4, 1);
  EXPECT_EQ(entries_[3].checked, 0);
  EXPECT_EQ(entries_[4].checked, 1);
  EXPECT_EQ(dl_.GetSelectedCount(), 1);
  // A disabled entry and a row past the count do nothing.
  entries_[5].enabled = 0;
  dl_.SetRowSelected(5, 1);
  dl_.SetRowSelected(6, 1);
  EXPECT_EQ(entries_[5].checked, 0);
  EXPECT_EQ(dl_.GetSelectedCount(), 1);
}

TEST_F(ListPainter, CountMatchesTheEntriesOverRandomToggles) {
  // The fixed seed makes a failing step repeatable.
  std::mt19937 rng(52);
  // Limit 1 takes the single-choice path, 3 is often reached, and 8 can never be, since one of the
  // eight entries is disabled.
  for (int max : {1, 3, 8}) {
    Make(8, 0, max, max > 1 ? 1 : 0);
    entries_[2].enabled = 0;
    for (int step = 0; step < 2000; ++step) {
      const int row = static_cast<int>(rng() % 10);  // rows 8 and 9 are past the count
      dl_.SetRowSelected(row, static_cast<int32_t>(rng() % 2));
      uint32_t checked = 0;
      for (const ListEntry& e : entries_) checked += e.checked ? 1 : 0;
      // The count is kept step by step by the painter, so it is compared with a fresh count of the
      // entries after every call.
      ASSERT_EQ(source_.m_checked_count, checked) << max << " step " << step;
      if (max == 1) {
        ASSERT_LE(checked, 1u);
      }
    }
  }
  // An entry unchecked behind the painter's back, then through it: the
  // count does not wrap.
  Make(4, 0, 4, 1);
  // The count is 1 after this call and the two direct writes do not change it. The first uncheck
  // of row 2 brings it to 0, and the second finds the row already unchecked and leaves it there.
  dl_.SetRowSelected(1, 1);
  entries_[1].checked = 0;
  entries_[2].checked = 1;
  dl_.SetRowSelected(2, 0);
  dl_.SetRowSelected(2, 0);
  EXPECT_EQ(source_.m_checked_count, 0u);
  EXPECT_EQ(dl_.IsRowEnabled(3), 1);
  source_.Prepare(nullptr);
  EXPECT_EQ(source_.m_checked_count, 0u) << "Prepare recounts";
}

TEST_F(ListPainter, RowColourPrecedence) {
  struct Row {
    int checked, cursor, active, enabled;
    int page;
    int32_t colour;
  };
  Make(4, 0, 4, 1);
  const int32_t fn_colour = 40 + Value(entries_[0].item);
  // Checked wins over disabled, giving 31, or 32 under the cursor. Next comes disabled with 33,
  // then the cursor with 30, or 32 when active. The page's colour function applies only after
  // these, and without one the colour is 0. The active flag without the cursor has no effect.
  const Row table[] = {
      {1, 0, 0, 1, 0, 31}, {1, 1, 0, 1, 0, 32}, {1, 1, 1, 0, 0, 32}, {0, 1, 0, 0, 0, 33},        {0, 0, 0, 0, 1, 33},
      {0, 1, 0, 1, 0, 30}, {0, 1, 1, 1, 1, 32}, {0, 0, 0, 1, 0, 0},  {0, 0, 1, 1, 1, fn_colour},
  };
  for (const Row& r : table) {
    // Written straight into the entry, so the source's count stays 0 and the maximum of 4 never
    // disables the row.
    entries_[0].checked = r.checked;
    entries_[0].enabled = r.enabled;
    source_.m_page = r.page;
    dl_.SetRowColour(0, r.cursor, r.active);
    EXPECT_EQ(dl_.m_colour_index, r.colour) << r.checked << r.cursor << r.active << r.enabled << " page " << r.page;
  }
}

TEST_F(ListPainter, SourceLifecycle) {
  Make(3, 0, 1, 0);
  entries_[2].checked = 1;
  TestAllocator alloc;
  // Prepare picks up the check mark set directly above, and also stores the allocator it is given.
  source_.Prepare(&alloc);
  EXPECT_EQ(source_.m_checked_count, 1u);
  EXPECT_EQ(source_.m_allocator, &alloc);
  source_.m_page = 1;
  source_.Close();
  // Close hands the current page to the global selection context before the source is emptied.
  EXPECT_EQ(g_selection_context.m_remembered_page, 1);
  EXPECT_EQ(source_.m_count, 0u);
  EXPECT_EQ(source_.m_entries, nullptr);
  // The context is global, so the page is put back to 0 for the tests that follow.
  g_selection_context.m_remembered_page = 0;
}

// A header sort on the officers' reading column follows the Japanese
// collation of the readings, not their byte order. Three sample officers
// get the readings "か", "ア" and "あ": bytes order them あ, か, ア (hiragana
// before katakana), the collation あ, ア, か (by sound first).
TEST_F(ListPainter, OfficerReadingsSortInJapaneseOrder) {
  ASSERT_TRUE(column_tests::LoadSampleGameData());
  const char* const kReadings[] = {"か"_sj, "ア"_sj, "あ"_sj};
  std::vector<ListEntry> entries;
  for (const char* reading : kReadings) {
    CObject* officer = g_game_data.m_person.Item(static_cast<int>(entries.size()));
    ASSERT_NE(officer, nullptr);
    uint8_t* record = officer->record();
    // The whole field is cleared first, so nothing of a longer old reading remains and the copy,
    // which leaves out the terminator, still ends in a zero.
    std::memset(record + gamedata::person::Reading::kOffset, 0, gamedata::person::Reading::kRoom);
    std::memcpy(record + gamedata::person::Reading::kOffset, reading, std::strlen(reading));
    entries.push_back({officer, 1, 0});
  }
  ListSource source{};
  source.Init(entries.data(), static_cast<uint32_t>(entries.size()), 0, 1, 0, 0, OfficerColumnTable, kOfficerMainPages);
  source.Prepare(nullptr);
  CListBaseDL painter(&source);
  constexpr int32_t kReadingColumn = 1;  // the first page: name, reading, ...
  // Confirms that index 1 is the reading column; otherwise the sort below would be checking some
  // other column.
  ASSERT_STREQ(painter.GetColumn(kReadingColumn, 0, 0)->m_title, "読み"_sj);
  ASSERT_EQ(painter.SortRows(kReadingColumn, 0, nullptr), 1);
  std::vector<std::string> rows;
  for (uint32_t r = 0; r < source.m_count; ++r) {
    int32_t style = 0;
    const char* text = painter.GetCellText(static_cast<int32_t>(r), kReadingColumn, &style, 0, 0);
    rows.push_back(text != nullptr ? text : "");
  }
  const std::vector<std::string> collation = {"あ"_sj, "ア"_sj, "か"_sj};
  EXPECT_EQ(rows, collation);
  // The fixture tells the two orders apart.
  std::vector<std::string> bytes = collation;
  // std::string compares bytes, so this gives あ, か, ア. If it matched the collation, a plain byte
  // sort would pass the test too.
  std::sort(bytes.begin(), bytes.end());
  EXPECT_NE(bytes, collation);
  source.Close();
  g_selection_context.m_remembered_page = 0;
  // Loads the sample data again to undo the readings written into the shared officers.
  ASSERT_TRUE(column_tests::LoadSampleGameData());
}

}  // namespace
}  // namespace orvex::test
