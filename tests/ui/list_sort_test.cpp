// Column sorting: the comparison rules, the stable merge sort, sorting by a
// column, header clicks and the Japanese collation of readings.
#include <algorithm>
#include <climits>
#include <numeric>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "platform/locale_compare.h"
#include "platform/sj.h"
#include "tests/data/resources/resource_test_support.h"
#include "ui/lists/columns/list_sort.h"

namespace {

using orvex::test::ScopedPool;

// Compares results with hand-written tables, and sorted lists with a reference order. Numeric
// rules are reduced to their sign first, so those checks fix the order and not the size of a
// result. For the merge sort, each Item carries its starting position, which shows whether equal
// keys kept their order; std::stable_sort supplies the expected list. The fixture StableSortTest
// holds memory for the sort's buffer, while one plain TEST runs the same sort without it. Column
// sorting works on made-up pointers whose bits hold the keys, so those items may be compared but
// must not be dereferenced.
int Sign(int v) { return (v > 0) - (v < 0); }

// The value rules treat a negative number as missing: it goes last both ascending and descending,
// and two missing values tie, as -1 and -5 do. The raw rules order negatives as plain numbers. The
// INT_MIN and INT_MAX rows guard against comparing by subtraction, since 0 - INT_MIN or INT_MIN -
// INT_MAX overflows an int.
TEST(ListSortRules, TableOfResults) {
  const struct {
    const char* rule;
    int (*fn)(int32_t, int32_t);
    int32_t a, b;
    int sign;
  } cases[] = {
      {"value", CompareValues, 1, 2, -1},
      {"value", CompareValues, -1, 2, 1},
      {"value", CompareValues, 2, -1, -1},
      {"value", CompareValues, -1, -5, 0},
      {"value", CompareValues, INT_MAX, 0, 1},
      {"value", CompareValues, INT_MIN, INT_MAX, 1},
      {"value desc", CompareValuesDescending, 1, 2, 1},
      {"value desc", CompareValuesDescending, -1, 2, 1},
      {"value desc", CompareValuesDescending, 2, -1, -1},
      {"value desc", CompareValuesDescending, -1, -1, 0},
      {"value desc", CompareValuesDescending, 0, INT_MAX, 1},
      {"raw", CompareRawValues, -1, 2, -1},
      {"raw", CompareRawValues, 2, -1, 1},
      {"raw", CompareRawValues, -1, -1, 0},
      {"raw", CompareRawValues, INT_MAX, 0, 1},
      {"raw desc", CompareRawValuesDescending, -1, 2, 1},
      {"raw desc", CompareRawValuesDescending, 2, -1, -1},
      {"raw desc", CompareRawValuesDescending, INT_MIN, INT_MIN, 0},
      {"raw desc", CompareRawValuesDescending, 0, INT_MAX, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(c.sign, Sign(c.fn(c.a, c.b))) << c.rule << " " << c.a << " " << c.b;
  // A set flag goes before a clear one.
  EXPECT_EQ(-1, CompareFlags(true, false));
  EXPECT_EQ(1, CompareFlags(false, true));
  EXPECT_EQ(0, CompareFlags(true, true));
  EXPECT_EQ(0, CompareFlags(false, false));
  // A null text goes last whatever the two switches are here. The first switch moves empty texts
  // from the front to the back, and the second reverses the order of real texts but leaves null
  // and empty ones at the end.
  EXPECT_EQ(1, CompareTexts(nullptr, "a", false, false));
  EXPECT_EQ(-1, CompareTexts("a", nullptr, false, true));
  EXPECT_EQ(0, CompareTexts(nullptr, nullptr, false, false));
  EXPECT_EQ(-1, CompareTexts("", "a", false, false));
  EXPECT_EQ(1, CompareTexts("", "a", true, false));
  EXPECT_EQ(1, CompareTexts("", "a", true, true));
  EXPECT_EQ(0, CompareTexts("", "", true, false));
  EXPECT_EQ(1, CompareTexts("a", "b", true, true));
}

// A merge sort relies on rule(a, b) and rule(b, a) pointing opposite ways. Where both arguments
// are equal the sign must be its own negative, so the check also demands 0 there.
TEST(ListSortRules, EveryRuleIsAntisymmetric) {
  std::mt19937 rng(7);
  const int32_t pool[] = {INT_MIN, -2, -1, 0, 1, 2, 3, 100, INT_MAX};
  int (*rules[])(int32_t, int32_t) = {CompareValues, CompareValuesDescending, CompareRawValues,
                                      CompareRawValuesDescending};
  for (auto rule : rules) {
    for (int i = 0; i < 2000; ++i) {
      // Every third a and every fifth b is a full-range random number, the rest come from the
      // small pool. At i = 3 only a is random, at i = 15 both are. The pool makes equal pairs and
      // the limits frequent, which full-range numbers would seldom give.
      const int32_t a = i % 3 ? pool[rng() % std::size(pool)] : static_cast<int32_t>(rng());
      const int32_t b = i % 5 ? pool[rng() % std::size(pool)] : static_cast<int32_t>(rng());
      ASSERT_EQ(Sign(rule(a, b)), -Sign(rule(b, a))) << a << " " << b;
    }
  }
  const char* texts[] = {nullptr, "", "a", "b", "かき"_sj, "があ"_sj, "カ"_sj, "か"_sj};
  for (const char* a : texts) {
    for (const char* b : texts) {
      // The two low bits of mode are the two switches: mode 2 passes false and true, mode 3 passes
      // true twice.
      for (int mode = 0; mode < 4; ++mode) {
        ASSERT_EQ(Sign(CompareTexts(a, b, mode & 1, mode & 2)), -Sign(CompareTexts(b, a, mode & 1, mode & 2)));
      }
    }
  }
}

// The index is the item's place before sorting and is not part of the comparison.
struct Item {
  int key;
  int index;
};

// Looks at the key alone. Items with the same key tie, so their final order depends only on the
// sort being stable.
int CompareItems(const void*, const void* l, const void* r) {
  return ThreeWay(static_cast<const Item*>(l)->key, static_cast<const Item*>(r)->key);
}

// The pool member lives as long as the fixture, so pool 3 has memory during the whole body of each
// TEST_F and is given back afterwards.
class StableSortTest : public ::testing::Test {
 protected:
  ScopedPool pool3_{g_memory_pool3, 1 << 20};
};

TEST_F(StableSortTest, MatchesStdStableSortOnTies) {
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    // Lengths run from 0 to 299, and with seven keys a list of eight or more items must contain a
    // tie.
    const size_t n = rng() % 300;
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {static_cast<int>(rng() % 7), static_cast<int>(i)};
    std::vector<Item> expected = items;
    // std::stable_sort wants a strict "x before y". Asking whether y compares greater than x gives
    // that: keys 2 and 5 compare (5, 2) and yield true, equal keys yield 0 and so false.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const Item& x, const Item& y) { return CompareItems(nullptr, &y, &x) > 0; });
    StableMergeSort(items.data(), items.size(), sizeof(Item), CompareItems, nullptr);
    // Indices are unique within a list, so matching indices mean the same items in the same
    // places.
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(expected[i].index, items[i].index) << round;
  }
}

// A plain TEST on purpose: deriving it from the fixture would give pool 3 memory, and the path
// without a buffer would no longer run.
TEST(StableSortWithoutBuffer, GivesTheSameOrder) {
  std::mt19937 rng(12);
  for (int round = 0; round < 100; ++round) {
    const size_t n = rng() % 200;
    std::vector<Item> items(n);
    for (size_t i = 0; i < n; ++i) items[i] = {static_cast<int>(rng() % 5), static_cast<int>(i)};
    std::vector<Item> expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const Item& x, const Item& y) { return x.key < y.key; });
    StableMergeSort(items.data(), items.size(), sizeof(Item), CompareItems, nullptr);  // pool 3 has no memory
    for (size_t i = 0; i < n; ++i) ASSERT_EQ(expected[i].index, items[i].index) << round;
  }
  Item one{1, 0};
  // One item and none at all are the lower limits; the null array is allowed because its count is
  // 0.
  StableMergeSort(&one, 1, sizeof(Item), CompareItems, nullptr);
  StableMergeSort(nullptr, 0, sizeof(Item), CompareItems, nullptr);
  EXPECT_EQ(0, one.index);
}

// Items carry two small keys in their pointer bits.
CObject* MakeItem(int a, int b) { return reinterpret_cast<CObject*>(static_cast<intptr_t>((a << 8) | b | 0x10000)); }
// MakeItem(2, 3) gives 0x10203, from which this reads 2 - 1 = 1 and KeyB reads 3. The mask drops
// the 0x10000 that keeps the pointer from being null. A first key of 0 comes out as -1, a missing
// value.
int32_t KeyA(const CObject* o) { return static_cast<int32_t>((reinterpret_cast<intptr_t>(o) >> 8) & 0xFF) - 1; }
int32_t KeyB(const CObject* o) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(o) & 0xFF); }

// Column 0 has no descending comparator, so a descending sort has to negate the ascending one;
// column 1 names its own.
const ListColumn kTestColumns[] = {
    {0, 0, 40, "A", nullptr, CompareByValue<KeyA>, nullptr, KeyA, nullptr, 0},
    {0, 0, 40, "B", nullptr, CompareByValue<KeyB>, CompareByValueDescending<KeyB>, KeyB, nullptr, 1},
    {0, 0, 40, "", nullptr, CompareNothing, nullptr, nullptr, nullptr, 0},
    {0, 0, 40, "", nullptr, CompareChecked, nullptr, nullptr, nullptr, 0},
    {0, 0, -1, "", nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};
// The bound 5 is the length of kTestColumns and must change with it. Other numbers answer null.
const ListColumn* TestColumns(int n) { return n >= 0 && n < 5 ? &kTestColumns[n] : nullptr; }

TEST_F(StableSortTest, SortByColumnThenAnother) {
  std::vector<ListEntry> entries;
  std::mt19937 rng(3);
  for (int i = 0; i < 50; ++i)
    entries.push_back({MakeItem(static_cast<int>(rng() % 4), static_cast<int>(rng() % 4)), 1, i % 3 == 0});
  // The secondary key is sorted first. The second sort, by B, must then leave entries with equal B
  // in their A order.
  SortListByColumn(entries.data(), 0, 50, TestColumns, 1);
  SortListByColumn(entries.data(), 1, 50, TestColumns, 1);
  for (size_t i = 1; i < entries.size(); ++i) {
    const int b0 = KeyB(entries[i - 1].item), b1 = KeyB(entries[i].item);
    ASSERT_LE(b0, b1);
    if (b0 == b1) {
      // Compared by the column's rule and not with <=, because the missing value -1 belongs after
      // 0, 1 and 2.
      ASSERT_LE(CompareValues(KeyA(entries[i - 1].item), KeyA(entries[i].item)), 0);
    }
  }
  // Missing values (key A of -1) last ascending, first when negated.
  SortListByColumn(entries.data(), 0, 50, TestColumns, 1);
  EXPECT_EQ(-1, KeyA(entries.back().item));
  SortListByColumn(entries.data(), 0, 50, TestColumns, 0);
  EXPECT_EQ(-1, KeyA(entries.front().item));
  const std::vector<ListEntry> before = entries;
  // Under CompareNothing every pair ties, so a stable sort may not move an entry.
  SortListByColumn(entries.data(), 2, 50, TestColumns, 0);
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(before[i].item, entries[i].item);
  SortListByColumn(entries.data(), 3, 50, TestColumns, 0);  // checked first
  // Of the indices 0 to 49, those divisible by 3 were checked: 0, 3, up to 48, which makes 17.
  for (size_t i = 0; i < 17; ++i) EXPECT_TRUE(entries[i].checked);
  EXPECT_FALSE(entries[17].checked);
  EXPECT_EQ(1, SortListByColumn(entries.data(), 99, 50, TestColumns, 1));  // no such row: unchanged
}

// The third click returns to the first direction. The click on another page must then give that
// direction again, where a mere toggle would give the opposite, and the same holds for the other
// column.
TEST(ListHeaderClick, ThreeClicks) {
  for (int32_t flags : {0, LIST_COLUMN_ASCENDING_FIRST}) {
    ListHeaderSortState s;
    const int first = flags ? 1 : 0;
    EXPECT_EQ(first, ListHeaderClickDirection(&s, 0, 4, flags));
    EXPECT_EQ(!first, ListHeaderClickDirection(&s, 0, 4, flags));
    EXPECT_EQ(first, ListHeaderClickDirection(&s, 0, 4, flags));
    EXPECT_EQ(first, ListHeaderClickDirection(&s, 1, 4, flags));  // another page
    EXPECT_EQ(first, ListHeaderClickDirection(&s, 1, 5, flags));  // another column
  }
}

TEST(LocaleCompare, JapaneseReadingOrder) {
  // Voicing and script only break ties between the same base letters: があ stands before かき because
  // あ precedes き in second place, although が follows か. Kanji come after kana.
  const char* order[] = {"あ"_sj,   "ア"_sj,   "か"_sj,   "カ"_sj,   "が"_sj,     "ガ"_sj,
                         "かー"_sj, "かあ"_sj, "があ"_sj, "かき"_sj, "きゃく"_sj, "きやく"_sj,
                         "はは"_sj, "ハハ"_sj, "ばば"_sj, "ぱぱ"_sj, "漢字"_sj};
  // Only neighbours are compared, each pair both ways round, so a failing index names the exact
  // pair.
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    EXPECT_EQ(-1, platform::CompareLocaleSjis(order[i], order[i + 1])) << i;
    EXPECT_EQ(1, platform::CompareLocaleSjis(order[i + 1], order[i])) << i;
  }
  EXPECT_EQ(0, platform::CompareLocaleSjis("か"_sj, "か"_sj));
  // Null goes first here, whereas CompareTexts puts it last.
  EXPECT_EQ(-1, platform::CompareLocaleSjis(nullptr, "a"));
  // Each string is a Shift-JIS lead byte without its trail byte. The check asks for a difference
  // and leaves the direction open.
  EXPECT_NE(0, platform::CompareLocaleSjis("\x81", "\x82"));  // invalid bytes still order
}

}  // namespace
