// The tutorial's advice: the message-id table, once per battle, only in the
// tutorial with advice on, and the requests of the introduction and the
// sequences with their anchor codes, read from the direction queue.
#include "battle/advice/tutorial_advice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "battle/digest.h"
#include "battle/presentation/directions/direction_manager.h"
#include "battle/run.h"
#include "battle/tallies.h"
#include "tests/battle/support/unit_world.h"

namespace battle {
namespace {

// The queued requests, as the direction manager writes them into the
// battle state.
std::vector<BtlDirectionRequest> QueueOf(const BattleWorld& world) {
  class Reader final : public StateWriter {
   public:
    void Value(const char* group, int32_t, const char* field, uint64_t value, int) override {
      if (std::strcmp(group, "directions.queue") != 0) return;
      if (std::strcmp(field, "kind") == 0) {
        out.emplace_back();
        out.back().kind = static_cast<int32_t>(value);
        values = 0;
      } else if (std::strcmp(field, "value") == 0 && !out.empty() && values < 8) {
        out.back().values[values++] = static_cast<int32_t>(value);
      }
    }
    std::vector<BtlDirectionRequest> out;
    int values = 0;
  } reader;
  world.directions().WriteState(reader);
  return reader.out;
}

TEST(BattleAdviceIds, Table) {
  struct Case {
    int n;
    int32_t map;
    bool touch;
    int32_t id;
  };
  const std::vector<Case> cases = {
      {0, 10, false, 6324},  {32, 10, true, 6356}, {0, 45, false, 6357},  {32, 47, false, 6389}, {33, 45, true, 6412},
      {33, 45, false, 6410}, {33, 12, true, 6392}, {36, 46, true, 6417},  {37, 45, true, 6418},  {37, 45, false, 6418},
      {37, 20, true, 6398},  {38, 20, true, 6400}, {41, 47, true, 6426},  {42, 45, true, 6428},  {44, 20, false, 6407},
      {44, 46, true, 6427},  {45, 45, true, 6432}, {46, 20, false, 6436}, {-1, 45, false, -1},   {47, 45, false, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.id, AdviceMessageId(c.n, c.map, c.touch)) << c.n << " map " << c.map;
}

class BattleAdvice : public test::UnitWorld {
 protected:
  void SetUp() override {
    test::UnitWorld::SetUp();
    BattleState& st = world_->state();
    st.m_battle_mode = 4;
    st.m_tutorial = 1;
    st.m_advice_on = 1;
    st.m_local_sides = 1;
    st.m_advice_shown = 0;
    world_->directions().Reset();
  }
  std::vector<BtlDirectionRequest> Queue() const { return QueueOf(*world_); }
  std::vector<int32_t> Kinds() const {
    std::vector<int32_t> out;
    for (const BtlDirectionRequest& r : Queue()) out.push_back(r.kind);
    return out;
  }
  static ArrowBlock ArrowOf(const BtlDirectionRequest& r) {
    ArrowBlock b;
    std::memcpy(&b, r.values, sizeof(b));
    return b;
  }
  TutorialAdvice advice_;
};

TEST_F(BattleAdvice, OnceEachAndOnlyInTheTutorialWithAdviceOn) {
  // Map 46: the maps' own texts.
  EXPECT_EQ(6357 + 3, advice_.Show(3, 7));
  EXPECT_EQ(-1, advice_.Show(3, 7)) << "once a battle";
  advice_.ShowAdviceOnce(3);
  ASSERT_EQ(1u, Queue().size());
  EXPECT_EQ(kDirAdvice, Queue()[0].kind);
  EXPECT_EQ(6360, Queue()[0].values[0]);
  EXPECT_EQ(7, Queue()[0].values[1]);
  EXPECT_EQ(1, Queue()[0].values[2]) << "the map flag";
  // The duel's advice: its id once, nothing requested.
  EXPECT_EQ(6432, advice_.TakeAdviceMessage(45));
  EXPECT_EQ(-1, advice_.TakeAdviceMessage(45));
  EXPECT_EQ(1u, Queue().size());
  // Practice, online, and the tutorial with advice off.
  struct Case {
    int32_t mode, tutorial, on;
  };
  for (const Case& c : std::vector<Case>{{5, 0, 1}, {1, 1, 1}, {2, 1, 1}, {4, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " tutorial " << c.tutorial << " on " << c.on);
    BattleState& st = world_->state();
    st.m_battle_mode = c.mode;
    st.m_tutorial = c.tutorial;
    st.m_advice_on = c.on;
    st.m_advice_shown = 0;
    world_->directions().Reset();
    EXPECT_EQ(-1, advice_.Show(7, -1));
    advice_.RunTutorialIntro();
    advice_.ShowAdviceSequence6();
    advice_.ShowAdviceOrders();
    EXPECT_TRUE(Queue().empty());
    EXPECT_EQ(0u, st.m_advice_shown);
  }
}

TEST_F(BattleAdvice, IntroductionRequestsInOrderWithAnchorCodes) {
  CUnitFormation* first = Make(2, Entry(0, 1000));
  Make(5, Entry(0, 1000));
  ASSERT_NE(nullptr, first);
  world_->state().m_advice_shown = ~uint64_t{0} >> 32;  // the reset's low bits
  advice_.RunTutorialIntro();
  EXPECT_EQ((std::vector<int32_t>{21, 18, 17, 17, 15, 17, 15, 17, 20, 12, 21, 15, 17, 12, 21, 17, 21, 15, 17, 17, 20}),
            Kinds());
  const std::vector<BtlDirectionRequest> q = Queue();
  ASSERT_EQ(21u, q.size());
  // The introduction cleared the mask first: advice 0 plays.
  EXPECT_EQ(6357, q[2].values[0]);
  EXPECT_EQ(6357 + 30, q[3].values[0]);
  // An arrow at the total-info window: an anchor code.
  ArrowBlock a = ArrowOf(q[4]);
  EXPECT_EQ(kArrowPoint0Anchor, a.screen_mask);
  EXPECT_EQ(kAdviceAnchorTotalInfo, a.x0);
  EXPECT_EQ(-1, a.x1);
  EXPECT_EQ(2000, a.duration_ms);
  // Between two of its points.
  a = ArrowOf(q[6]);
  EXPECT_EQ(kArrowPoint0Anchor | kArrowPoint1Anchor, a.screen_mask);
  EXPECT_EQ(AnchorOffset(40, 20), a.y0);
  // From it to the enemy headquarters, a field point in map units.
  const FieldPos enemy = GetHeadQuarters(1)->m_centerPos;
  EXPECT_EQ(enemy.x >> 10, q[9].values[0]) << "the camera";
  a = ArrowOf(q[11]);
  EXPECT_EQ(kArrowPoint0Anchor, a.screen_mask);
  EXPECT_EQ(enemy.x >> 10, a.x1);
  EXPECT_EQ(enemy.y >> 10, a.y1);
  // From the player's command window's point to the first unit's leader.
  a = ArrowOf(q[17]);
  EXPECT_EQ(CommandWindowAnchorId(0, kCommandAnchorPoint), a.x0);
  EXPECT_EQ(first->LeaderPos().x >> 10, a.x1);
  EXPECT_EQ(6411, q[19].values[0]) << "advice 34 on map 46";
  EXPECT_EQ(25, q[19].values[1]) << "mouse operation";
}

TEST_F(BattleAdvice, SequencesHaveTheirGuards) {
  advice_.ShowAdviceSequence6();
  EXPECT_EQ((std::vector<int32_t>{15, 17, 15, 17, 17, 17, 20}), Kinds());
  const ArrowBlock a = ArrowOf(Queue()[0]);
  EXPECT_EQ(CommandWindowAnchorId(0, kCommandAnchorLeft), a.x0);
  EXPECT_EQ(CommandWindowAnchorId(1, kCommandAnchorLeft), a.x1);
  EXPECT_EQ(AnchorOffset(20, 16), a.y1);
  world_->directions().Reset();
  advice_.ShowAdviceSequence6();
  EXPECT_TRUE(Queue().empty()) << "advice 6 was shown";
}

// The end of the tutorial: sequence 21 and the closing advice before advice
// 29, only advice 29 after a general retreat (a world with its tallies).
TEST(BattleAdviceClosing, SkippedAfterAGeneralRetreat) {
  BattleTallies tallies;
  HeadlessArena arena;
  BattleWorld world(arena.allocator(), &tallies);
  BattleWorldScope scope(&world);
  BattleState& st = world.state();
  TutorialAdvice advice;
  for (const int32_t retreat : {0, 1}) {
    SCOPED_TRACE(retreat);
    st.m_battle_mode = 4;
    st.m_tutorial = 1;
    st.m_advice_on = 1;
    st.m_local_sides = 1;
    st.m_map_no = 46;
    st.m_advice_shown = 0;
    tallies.general_retreat = retreat;
    world.directions().Reset();
    advice.ShowAdviceSequence29();
    std::vector<int32_t> kinds;
    int32_t last = -1;
    for (const BtlDirectionRequest& r : QueueOf(world)) {
      kinds.push_back(r.kind);
      last = r.values[0];
    }
    if (retreat != 0) {
      EXPECT_EQ(std::vector<int32_t>{17}, kinds);
    } else {
      EXPECT_EQ((std::vector<int32_t>{18, 17, 15, 17, 20, 18, 17, 17, 17, 17, 20, 17}), kinds);
    }
    EXPECT_EQ(6357 + 29, last);
  }
}

// The battle asks its advice slot for the introduction after the opening:
// in the tutorial with advice on, never online.
TEST_F(BattleAdvice, IntroductionThroughTheSlotOnlyInTheTutorialWithAdviceOn) {
  struct Recorder final : AdviceOff {
    void RunTutorialIntro() override { ++intros; }
    int intros = 0;
  } recorder;
  world_->links().advice = &recorder;
  struct Case {
    int32_t mode, tutorial, on, intros;
  };
  for (const Case& c :
       std::vector<Case>{{4, 1, 1, 1}, {0, 1, 1, 1}, {4, 1, 0, 0}, {5, 0, 1, 0}, {1, 1, 1, 0}, {2, 1, 1, 0}}) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " tutorial " << c.tutorial << " on " << c.on);
    BattleState& st = world_->state();
    st.m_battle_mode = c.mode;
    st.m_tutorial = c.tutorial;
    st.m_advice_on = c.on;
    recorder.intros = 0;
    RequestTutorialIntro(*world_);
    EXPECT_EQ(c.intros, recorder.intros);
  }
  world_->links().advice = nullptr;
}

}  // namespace
}  // namespace battle
