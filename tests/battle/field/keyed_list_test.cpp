/*
 * Checks a list of keyed object pointers whose nodes come from a fixed-size pool, and a small
 * 16-bit value that moves back and forth between 0 and a limit. Tables of short cases settle
 * single rules such as insertion at the front, ties and removal, and a long random run compares
 * the list with a std::list model after each operation. The pool tests follow nodes out and back
 * through use counts and refused adds. A list made without a pool draws on the battle world's
 * pool, so the fixture opens the grid before a test makes its lists.
 */
#include "battle/field/keyed_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <list>
#include <random>
#include <vector>

#include "battle/field/field_objects.h"
#include "tests/battle/support/field_fixture.h"

namespace battle {
namespace {

class BattleFieldKeyedList : public ::testing::Test {
 protected:
  BattleFieldKeyedList() { grid_.Open(); }
  // Follows the links from the front and compares the length with count(), so each comparison of
  // contents also catches a counter that no longer agrees with the chain.
  std::vector<std::pair<int32_t, IBtlFocusableObj*>> Items(const CKeyedList& list) {
    std::vector<std::pair<int32_t, IBtlFocusableObj*>> out;
    for (KeyedListNode* n = list.NodeAt(0); n != nullptr; n = n->m_next) out.push_back({n->m_key, n->m_ptr});
    EXPECT_EQ(static_cast<int32_t>(out.size()), list.count());
    return out;
  }
  test::CodeGrid grid_;
  CBtlObjPoint p_[8];
};

TEST_F(BattleFieldKeyedList, EdgeCases) {
  struct Case {
    const char* name;
    void (*run)(CKeyedList&, CBtlObjPoint*);
    // Items are given by index, and the loop below turns each index into the address of the
    // fixture's point, since the list compares pointers.
    std::vector<std::pair<int32_t, int>> want;  // key, item index
  };
  const Case cases[] = {
      {"same pointer without duplicates keeps the first key",
       [](CKeyedList& l, CBtlObjPoint* p) {
         l.Add(&p[0], 1, false);
         l.Add(&p[0], 2, false);
       },
       {{1, 0}}},
      {"duplicates allowed: the later in front",
       [](CKeyedList& l, CBtlObjPoint* p) {
         l.Add(&p[0], 1, true);
         l.Add(&p[0], 2, true);
       },
       {{2, 0}, {1, 0}}},
      {"null pointer is not added", [](CKeyedList& l, CBtlObjPoint*) { l.Add(nullptr, 1, true); }, {}},
      {"Remove with any key",
       [](CKeyedList& l, CBtlObjPoint* p) {
         l.Add(&p[0], 5, true);
         l.Add(&p[1], 5, true);
         l.Add(&p[0], 7, true);
         // The list is (7, p0) (5, p1) (5, p0) at this point. Both p0 entries go whatever their
         // key, and p1 stays although it shares key 5.
         l.Remove(&p[0], kKeyedListAnyKey);
       },
       {{5, 1}}},
      {"Remove of one key",
       [](CKeyedList& l, CBtlObjPoint* p) {
         l.Add(&p[0], 5, true);
         l.Add(&p[0], 7, true);
         l.Add(&p[0], 5, true);
         // Removes both entries with key 5, not just the first one found.
         l.Remove(&p[0], 5);
       },
       {{7, 0}}},
      {"sort ascending is stable",
       [](CKeyedList& l, CBtlObjPoint* p) {
         // Front to back: 3(a) 1 3(b) 2.
         l.Add(&p[3], 2, true);
         l.Add(&p[2], 3, true);
         l.Add(&p[1], 1, true);
         l.Add(&p[0], 3, true);
         // p0 and p2 share key 3 and p0 stands in front before the sort, so it must still be in
         // front afterwards.
         l.SortByKey(true);
       },
       {{1, 1}, {2, 3}, {3, 0}, {3, 2}}},
      {"sort descending is stable",
       [](CKeyedList& l, CBtlObjPoint* p) {
         l.Add(&p[3], 2, true);
         l.Add(&p[2], 3, true);
         l.Add(&p[1], 1, true);
         l.Add(&p[0], 3, true);
         // Descending order is not the ascending result reversed, which would put p2 before p0.
         // Ties keep their front-to-back order in both directions.
         l.SortByKey(false);
       },
       {{3, 0}, {3, 2}, {2, 3}, {1, 1}}},
      {"RemoveFrom removes the other list's pointers",
       [](CKeyedList& l, CBtlObjPoint* p) {
         CKeyedList other;
         other.Add(&p[1], 9, true);
         l.Add(&p[0], 1, true);
         l.Add(&p[1], 2, true);
         // The argument is the list that loses entries; the list it is called on only supplies the
         // pointers. The keys 9 and 2 differ, so the match is by pointer alone.
         other.RemoveFrom(&l);
       },
       {{1, 0}}},
      {"RemoveFrom on itself empties the list",
       [](CKeyedList& l, CBtlObjPoint* p) {
         // Front to back: (5, p2) (INT_MIN, p0) (1, p1).
         l.Add(&p[1], 1, true);
         l.Add(&p[0], INT_MIN, true);
         l.Add(&p[2], 5, true);
         // The list being walked is also the one losing nodes, so the walk must not depend on a
         // node it has just removed, or entries would be left behind.
         l.RemoveFrom(&l);
       },
       {}},
      {"InitCopy reverses the source order",
       [](CKeyedList& l, CBtlObjPoint* p) {
         CKeyedList source;
         source.Add(&p[1], 1, true);
         source.Add(&p[2], 2, true);
         l.Add(&p[0], 0, true);
         // The entry (0, p0) already held is dropped first. The source reads 2, 1 from the front
         // and the copy 1, 2, so code that depends on the order has to allow for the reversal.
         l.InitCopy(source);
       },
       {{1, 1}, {2, 2}}},
  };
  for (const Case& c : cases) {
    CKeyedList list;
    c.run(list, p_);
    std::vector<std::pair<int32_t, IBtlFocusableObj*>> want;
    for (const auto& [key, i] : c.want) want.push_back({key, &p_[i]});
    EXPECT_EQ(want, Items(list)) << c.name;
  }
}

TEST_F(BattleFieldKeyedList, LookupsAtTheEdges) {
  CKeyedList list;
  EXPECT_EQ(nullptr, list.NodeAt(-3));
  EXPECT_EQ(nullptr, list.NodeAt(0));
  EXPECT_EQ(nullptr, list.MinKeyNode());
  EXPECT_EQ(nullptr, list.MaxKeyNode());
  list.Add(&p_[0], 2147483647, true);
  // Null does not mean the list is empty: the search wants a key strictly below INT_MAX, and the
  // one key here equals it.
  EXPECT_EQ(nullptr, list.MinKeyNode());  // nothing below the bound
  EXPECT_EQ(&p_[0], list.MaxKeyNode()->m_ptr);
  list.Add(&p_[1], 4, true);
  list.Add(&p_[2], 4, true);
  EXPECT_EQ(&p_[2], list.MinKeyNode()->m_ptr);  // frontmost on ties
  // The order is now p2, p1, p0. A negative index counts as 0, while one past the end, such as 3,
  // gives null.
  EXPECT_EQ(&p_[2], list.NodeAt(-3)->m_ptr);
  EXPECT_EQ(nullptr, list.NodeAt(3));
  EXPECT_EQ(&p_[0], list.NodeAt(2)->m_ptr);
  EXPECT_EQ(&p_[1], list.Find(&p_[1])->m_ptr);
  EXPECT_EQ(nullptr, list.Find(&p_[5]));
  CKeyedList low;
  low.Add(&p_[0], -2147483647 - 1, true);
  // The mirror case: a key has to be strictly above INT_MIN to be found as the maximum.
  EXPECT_EQ(nullptr, low.MaxKeyNode());
}

// Random operations against a std::list model and std::stable_sort.
TEST_F(BattleFieldKeyedList, MatchesModel) {
  std::mt19937 rng(29);
  for (int round = 0; round < 200; ++round) {
    CKeyedList list;
    std::list<std::pair<int32_t, IBtlFocusableObj*>> model;
    for (int op = 0; op < 60; ++op) {
      IBtlFocusableObj* p = &p_[rng() % 8];
      // Keys run from -3 to 3, few enough to give many ties for the stable sort, and they include
      // -2, the any-key value.
      const int32_t key = static_cast<int32_t>(rng() % 7) - 3;
      switch (rng() % 5) {
        case 0:
        case 1: {
          const bool dup = rng() % 2;
          const bool held = std::any_of(model.begin(), model.end(), [p](const auto& e) { return e.second == p; });
          list.Add(p, key, dup);
          // Without duplicates, an add is refused when the pointer is held under any key, not just
          // under the same one.
          if (dup || !held) model.push_front({key, p});
          break;
        }
        case 2:
          list.Remove(p, key);
          // Key -2 matches any key.
          model.remove_if([&](const auto& e) { return e.second == p && (key == kKeyedListAnyKey || e.first == key); });
          break;
        case 3: {
          const bool ascending = rng() % 2;
          list.SortByKey(ascending);
          // std::stable_sort needs random-access iterators, which std::list lacks, so the model is
          // sorted in a vector and copied back.
          std::vector<std::pair<int32_t, IBtlFocusableObj*>> v(model.begin(), model.end());
          std::stable_sort(v.begin(), v.end(), [ascending](const auto& a, const auto& b) {
            return ascending ? a.first < b.first : a.first > b.first;
          });
          model.assign(v.begin(), v.end());
          break;
        }
        default:
          list.Remove(p, kKeyedListAnyKey);
          model.remove_if([&](const auto& e) { return e.second == p; });
          break;
      }
      const std::vector<std::pair<int32_t, IBtlFocusableObj*>> want(model.begin(), model.end());
      ASSERT_EQ(want, Items(list)) << "round " << round << " op " << op;
    }
  }
  // Every node went back to the pool.
  const KeyedListNodePool& pool = grid_.world().keyed_pool();
  // A null m_ptr marks a free node, which fits with Add refusing null pointers. Each round's list
  // has been destroyed by now, so a pointer still set here would be a leaked node.
  for (int i = 0; i < kKeyedListNodeCount; ++i) ASSERT_EQ(nullptr, pool.m_nodes[i].m_ptr);
}

TEST_F(BattleFieldKeyedList, PoolExhaustionRefusesSilently) {
  CKeyedList list;
  // Eight points have to fill the whole pool, so duplicates are allowed. The key i makes each
  // entry unique, and removing p3 with key 3 below therefore frees exactly one node.
  for (int i = 0; i < kKeyedListNodeCount; ++i) list.Add(&p_[i % 8], i, true);
  ASSERT_EQ(kKeyedListNodeCount, list.count());
  const auto before = Items(list);
  list.Add(&p_[0], -1, true);
  EXPECT_EQ(kKeyedListNodeCount, list.count());
  // A refused add gives the caller no signal, so the test checks that the contents are unchanged
  // and that the pool counted the refusal.
  EXPECT_EQ(before, Items(list));
  EXPECT_EQ(1, grid_.world().keyed_pool().refused_adds_for_testing);
  // A freed node is found again by the rover.
  list.Remove(&p_[3], 3);
  list.Add(&p_[0], -1, true);
  EXPECT_EQ(kKeyedListNodeCount, list.count());
  EXPECT_EQ(-1, list.NodeAt(0)->m_key);
}

TEST_F(BattleFieldKeyedList, NamedPoolKeepsTheBattlePoolUntouched) {
  hvgl::IMemoryAllocator* allocator = grid_.world().allocator();
  KeyedListNodePool own;
  ASSERT_EQ(1, own.Create(allocator));
  // Taken as a baseline, so the checks below do not assume that the battle pool is empty.
  const int32_t battle_before = grid_.world().keyed_pool().CountInUse();
  {
    // The inner block ends the lists' lives before the final counts: their destructors hand the
    // nodes back, and that must happen before own.Destroy().
    CKeyedList mine(&own);
    CKeyedList theirs;
    for (int i = 0; i < 5; ++i) mine.Add(&p_[i], i, true);
    theirs.Add(&p_[0], 0, true);
    EXPECT_EQ(&own, mine.pool());
    EXPECT_EQ(5, own.CountInUse());
    EXPECT_EQ(battle_before + 1, grid_.world().keyed_pool().CountInUse());
    // A copy into a named list takes from that list's pool.
    CKeyedList copy(&own);
    copy.InitCopy(theirs);
    EXPECT_EQ(6, own.CountInUse());
    EXPECT_EQ(battle_before + 1, grid_.world().keyed_pool().CountInUse());
    // Exhausting the named pool refuses there and leaves the battle pool alone.
    CKeyedList fill(&own);
    for (int i = 0; i < kKeyedListNodeCount; ++i) fill.Add(&p_[i % 8], i, true);
    // Six nodes are already taken, five by mine and one by copy, so the last six adds find no room
    // and are counted as refusals.
    EXPECT_EQ(kKeyedListNodeCount - 6, fill.count());
    EXPECT_EQ(6, own.refused_adds_for_testing);
    EXPECT_EQ(0, grid_.world().keyed_pool().refused_adds_for_testing);
  }
  EXPECT_EQ(0, own.CountInUse());
  EXPECT_EQ(battle_before, grid_.world().keyed_pool().CountInUse());
  own.Destroy();
  EXPECT_EQ(0, own.CountInUse());
}

TEST(BattleFieldPingPong, StepsTurnAndClamp) {
  struct Case {
    // The fields are the value, the upper limit and the rising flag. Passing an end stops there
    // and turns: 18 + 5 goes to 20 and starts falling, 3 - 5 goes to 0 and starts rising.
    PingPong16 start;
    int16_t step;
    PingPong16 want;
  };
  const Case cases[] = {
      {{10, 20, 1}, 5, {15, 20, 1}},          {{18, 20, 1}, 5, {20, 20, 0}}, {{3, 20, 0}, 5, {0, 20, 1}},
      {{10, 20, 0}, 5, {5, 20, 0}},           {{30, 20, 0}, 5, {20, 20, 0}},  // above the limit: clamped
      {{32760, 32767, 1}, 10, {0, 32767, 1}},  // 16-bit wrap goes negative, then clamps to 0
  };
  for (const Case& c : cases) {
    PingPong16 r = c.start;
    // The sum is kept in 16 bits: 32760 + 10 wraps to -32766, which counts as below 0 and gives 0,
    // still rising. A falling value above its limit, 30 - 5 = 25, is set to 20 without turning.
    StepPingPongValue(&r, c.step);
    EXPECT_EQ(c.want.value, r.value) << c.start.value << "+" << c.step;
    EXPECT_EQ(c.want.rising, r.rising) << c.start.value << "+" << c.step;
  }
}

}  // namespace
}  // namespace battle
