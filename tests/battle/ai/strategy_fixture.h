// A skirmish world on a sample map whose AI driver holds test strategies
// built on the common strategy base, with a command sink that records
// every command the AI issues (type, parameters, side, immediate flag).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "battle/ai/driver.h"
#include "battle/ai/strategies/strategy_common.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "foundation/hvgl/memory_allocator.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/skirmish.h"
#include "tests/battle/support/unit_data.h"

namespace battle::test {

struct RecordedCommand {
  int32_t type = 0;
  std::vector<int32_t> params;
  int side = 0;
  int immediate = 0;
};

// The common cycle with hooks in place of the per-strategy steps; it
// counts which steps ran.
class TestStrategy final : public ai::CBtlAlgoCommon {
 public:
  using CBtlAlgoCommon::CBtlAlgoCommon;
  void PlanDefence(int side) override {
    ++plan_defence;
    if (plan_fn) plan_fn(side);
  }
  void CollectObjectives(int) override { ++collect; }
  void AssignUnits(int side) override {
    ++assign;
    if (assign_fn) assign_fn(side);
  }
  void UseTactics(int) override { ++tactics; }
  void CheckRetreat(int) override { ++retreat; }

  std::function<void(int)> plan_fn;
  std::function<void(int)> assign_fn;
  int collect = 0, plan_defence = 0, assign = 0, tactics = 0, retreat = 0;
};

class StrategyWorld : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = SampleMaps();
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
    SkirmishConfig config;
    config.map = 46;
    config.mode = 5;
    skirmish_ = std::make_unique<Skirmish>(std::move(config));
    ASSERT_TRUE(skirmish_->Build());
    auto driver = std::make_unique<ai::BattleAiDriver>(skirmish_->world());
    driver->control().strategy_factory = [](int32_t, hvgl::IMemoryAllocator* a) -> ai::CBtlAlgoBase* {
      const hvgl::AllocTag tag{hvgl::kAllocCategoryGame, 0, 0};
      void* p = a->Alloc(static_cast<int>(sizeof(TestStrategy)), &tag);
      return p != nullptr ? new (p) TestStrategy(a) : nullptr;
    };
    driver->control().command_sink = [this](int32_t type, const int32_t* params, int count, int side, int immediate) {
      commands_.push_back({type, std::vector<int32_t>(params, params + count), side, immediate});
    };
    driver_ = driver.get();
    world().SetAi(std::move(driver));
    scope_ = std::make_unique<BattleWorldScope>(&world());
    ASSERT_EQ(1, driver_->InitBattleAI(46));
    strategy_ = static_cast<TestStrategy*>(driver_->GetAIState().strategies[8]);
    ASSERT_NE(nullptr, strategy_);
    // Every unit idle, with no AI bookkeeping.
    for (int slot = 0; slot < 32; ++slot)
      if (CUnitFormation* u = Unit(slot)) {
        u->m_orders.Init();
        u->m_ui_flags = 0;  // the skirmish orders them as a player would
      }
  }
  void TearDown() override {
    if (skirmish_ != nullptr) world().SetAi(nullptr);
    scope_.reset();
    skirmish_.reset();
    ResetBattleData();
    FieldTest::TearDown();
  }

  BattleWorld& world() { return skirmish_->world(); }
  CUnitFormation* Unit(int slot) { return world().units().GetUnit(slot); }
  ai::AiUnitRecord& Ai(int slot) { return driver_->unit_record(slot); }
  std::vector<CUnitFormation*> Side(int side) {
    std::vector<CUnitFormation*> out;
    for (int slot = side * 16; slot < side * 16 + 16; ++slot)
      if (CUnitFormation* u = Unit(slot)) out.push_back(u);
    return out;
  }
  // The slots of the strategy's unit list, in list order.
  std::vector<int32_t> ListedSlots() {
    std::vector<int32_t> out;
    for (KeyedListNode* n = strategy_->m_units->m_head.m_next; n != nullptr; n = n->m_next)
      out.push_back(static_cast<CUnitFormation*>(n->m_ptr)->m_slot);
    return out;
  }

  std::unique_ptr<Skirmish> skirmish_;
  std::unique_ptr<BattleWorldScope> scope_;
  ai::BattleAiDriver* driver_ = nullptr;
  TestStrategy* strategy_ = nullptr;
  std::vector<RecordedCommand> commands_;
};

}  // namespace battle::test
