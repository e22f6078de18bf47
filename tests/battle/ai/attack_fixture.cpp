/*
 * Sets up and takes down a battle in which the AI operations can be called one at a time. The open
 * functions build the key point records and pass them to OpenWithAi, which opens the map, hands a
 * driver to the world and then starts the bare strategy on that driver's node pool. Units and
 * lists are made after that, and teardown runs in the opposite order.
 */
#include "tests/battle/ai/attack_fixture.h"

#include <string>

#include "battle/ai_slot.h"
#include "tools/battle/ai/ai_data_writer.h"

namespace battle::ai::test {

void AttackTest::TearDown() {
  if (world_ != nullptr) {
    // The strategy shares the driver's node pool, so it goes before SetAi replaces the driver.
    if (strategy_ != nullptr) strategy_->Release();
    strategy_.reset();
    // The driver's map information gives its path nodes back while the
    // field is still open.
    world_->SetAi(std::make_unique<AbsentBattleAi>());
  }
  driver_ = nullptr;
  MapInfoTest::TearDown();
}

void AttackTest::OpenCastleWithAi(int32_t mode) {
  std::map<int32_t, Block> blocks;
  blocks[28] = CastleBlock();
  OpenWithAi(46, blocks, {}, mode);
}

void AttackTest::OpenKeepWithAi(int32_t mode) {
  const std::string bytes = battle_tools::SampleKeyPointBlock(14);
  // The loop below reads fixed-size records straight from these bytes, so a short block must stop
  // here.
  ASSERT_EQ(static_cast<size_t>(kKeyPointBlockBytes), bytes.size());
  Block keep;
  for (int i = 0; i < kKeyPointCount; ++i)
    keep[i] = DecodeKeyPoint(reinterpret_cast<const uint8_t*>(bytes.data()) + i * kKeyPointRecordBytes);
  OpenWithAi(14, {{13, keep}}, {{13, 0x1 | 0x2}}, mode);
}

void AttackTest::OpenWithAi(int32_t map, const std::map<int32_t, Block>& blocks,
                            const std::map<int32_t, uint32_t>& flags, int32_t mode) {
  OpenBattle(map, blocks, flags);
  world_->state().m_battle_mode = mode;
  auto driver = std::make_unique<BattleAiDriver>(*world_);
  // The world takes ownership below; this plain pointer stays valid until TearDown replaces the
  // driver.
  driver_ = driver.get();
  // With no strategy from the factory, only the test's own calls on strategy_ give orders.
  driver->control().strategy_factory = [](int32_t, hvgl::IMemoryAllocator*) -> CBtlAlgoBase* { return nullptr; };
  driver->control().command_sink = [this](int32_t type, const int32_t* params, int count, int side, int immediate) {
    sunk_.push_back({type, std::vector<int32_t>(params, params + count), side, immediate});
  };
  world_->SetAi(std::move(driver));
  ASSERT_EQ(1, driver_->InitBattleAI(map));
  ASSERT_NE(nullptr, driver_->map_information());
  strategy_ = std::make_unique<BareStrategy>(world_->allocator());
  strategy_->Init(map, world_->allocator());
  ASSERT_EQ(&driver_->node_pool(), strategy_->Pool());
}

CUnitFormation* AttackTest::MakeArmed(int32_t slot, FieldPos at, int32_t troops, int32_t rating) {
  CUnitFormation* u = Make(slot, at, troops);
  if (u != nullptr) u->m_power = u->m_attack = u->m_defence = rating;
  return u;
}

// The entries come from the driver's pool, so a list must be gone before TearDown.
std::unique_ptr<CKeyedList> AttackTest::List(std::initializer_list<IBtlFocusableObj*> items) {
  auto list = std::make_unique<CKeyedList>(&driver_->node_pool());
  // New entries go to the front: add in reverse so the list reads in order.
  std::vector<IBtlFocusableObj*> v(items);
  for (auto it = v.rbegin(); it != v.rend(); ++it) list->Add(*it, 0, true);
  return list;
}

}  // namespace battle::ai::test
