// The battle AI's driver: one object per battle world that sets the AI up
// when a battle opens, chooses each side's strategy by a weighted draw,
// re-examines the choice late in the battle, runs the chosen strategy every
// tenth tick and releases everything when the battle closes.
//
// Everything the AI keeps (its state record, map information, function
// sets, resource tables, keyed-list node pool and unit table) is this
// machine's own: it goes into the digest's `local` section and reaches the
// battle only through commands. The AI's arithmetic is 32-bit integer with
// truncating division and SeededRandom is its one random source, so both
// machines of a battle decide alike.
#pragma once

#include <cstdint>
#include <functional>

#include "battle/ai/map_info.h"
#include "battle/ai_slot.h"
#include "battle/field/keyed_list.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class BattleWorld;
class CUnitFormation;
class IBtlFocusableObj;
class StateWriter;
}  // namespace battle

namespace battle::ai {

class MapInfoAccess;
class FunctionSetsAccess;

inline constexpr int kStrategyCount = 10;
inline constexpr int kAiUnitSlots = 32;
inline constexpr int kTacticAiRecords = 69;
inline constexpr int kTacticAiResource = 48;
inline constexpr int kTacticMatrixResource = 49;
inline constexpr int kTacticMatrixBytes = kTacticAiRecords * kTacticAiRecords * 4;

// The base of the ten strategies.
class CBtlAlgoBase {
 public:
  explicit CBtlAlgoBase(hvgl::IMemoryAllocator* allocator) : m_allocator(allocator) {}
  virtual ~CBtlAlgoBase() = default;
  virtual void Init(int32_t /*map*/, hvgl::IMemoryAllocator* allocator) { m_allocator = allocator; }
  virtual void Release() {}
  virtual void Think(int side) = 0;

  hvgl::IMemoryAllocator* m_allocator;
};

struct BtlAIState {
  int32_t strategy[2] = {};
  int32_t hq_initial[2] = {};
  int32_t level[2] = {};
  int32_t besieged_from_start = 0;
  int32_t counter_switched = 0;
  int32_t counter_by_commander = 0;
  int32_t offence_rechosen = 0;
  CBtlAlgoBase* strategies[kStrategyCount] = {};
  MapInfoAccess* map_info = nullptr;
  hvgl::IMemoryAllocator* allocator = nullptr;
};

// One record of resource 48 per tactic id.
struct TacticAiRecord {
  int32_t priority = 0;
  int32_t condition_kind = 0;
};
static_assert(sizeof(TacticAiRecord) == 8);
static_assert(sizeof(TacticAiRecord) * kTacticAiRecords == 552);

// The AI's fields of a unit slot (the engine keeps the nearest key-point
// index in m_reserved_a and the post index in m_reserved_b).
struct AiUnitRecord {
  uint32_t flags = 0;
  BtlAlgoRoute* route = nullptr;
  int32_t timer_ms = 0;
  IBtlFocusableObj* home = nullptr;
  IBtlFocusableObj* target = nullptr;
  uint32_t group_mask = 0;
  IBtlFocusableObj* nearest_point = nullptr;
};

// Makes strategy `index` from the allocator (null: none).
using StrategyFactory = std::function<CBtlAlgoBase*(int32_t index, hvgl::IMemoryAllocator* allocator)>;
// Takes every command the AI issues (IssueBattleCommand's arguments).
using CommandSink = std::function<void(int32_t type, const int32_t* params, int count, int side, int immediate)>;

struct AiControl {
  AiControl();
  // Bit s: side s's strategy is re-chosen and run. Everything else of the
  // AI runs whatever the mask says.
  uint32_t strategy_sides = 3;
  StrategyFactory strategy_factory;
  CommandSink command_sink;
};

class BattleAiDriver final : public BattleAi {
 public:
  explicit BattleAiDriver(BattleWorld& world);
  ~BattleAiDriver() override;
  BattleAiDriver(const BattleAiDriver&) = delete;
  BattleAiDriver& operator=(const BattleAiDriver&) = delete;

  // The world's AI slot.
  void Tick() override { TickBattleAI(); }
  int Init(int32_t map) override { return InitBattleAI(map); }
  void ChooseInitialStrategy(int side) override;
  void Release() override { ReleaseBattleAI(); }
  void ResetPointFlags() override;
  uint32_t KeyPointFlags(int32_t index) const override;
  void WriteState(StateWriter& w) const override;
  // The driver's battle data (the strategies, map information and function
  // sets it points at live in the arena); the control, which the run sets,
  // stays as it is.
  std::unique_ptr<SavedState> SaveState() const override;
  bool RestoreState(const SavedState* saved) override;

  // 1, or 0 when the world has no battle allocator.
  int InitBattleAI(int32_t map);
  void ReleaseBattleAI();
  void TickBattleAI();
  void RechooseStrategy(int side);
  void ChooseDefenderStrategy(int side, BtlAIState* state);
  void ChooseAttackerStrategy(int side, BtlAIState* state, bool allow_extremes);
  void RechooseDefenderStrategy(BtlAIState* state, int side);
  void RechooseAttackerStrategy(BtlAIState* state, int side);

  int32_t GetStrategyIndex(int side) const { return side == 0 || side == 1 ? battle_.state.strategy[side] : -1; }
  const BtlAIState& GetAIState() const { return battle_.state; }
  BtlAIState& state_for_testing() { return battle_.state; }
  bool set_up() const { return battle_.state.allocator != nullptr; }
  AiControl& control() { return control_; }
  KeyedListNodePool& node_pool() { return battle_.node_pool; }
  AiUnitRecord& unit_record(int32_t slot) { return battle_.units[slot & (kAiUnitSlots - 1)]; }
  const TacticAiRecord& tactic_ai(int32_t id) const;
  const int32_t (&tactic_matrix() const)[kTacticAiRecords][kTacticAiRecords] { return battle_.tactic_matrix; }
  FunctionSetsAccess* function_sets() const { return battle_.function_sets; }
  // The map information of the battle (null when it could not be built).
  CBtlAlgoMapInfo* map_information() const;
  // The weights of the last weighted draw (for the trace and the tests).
  const int32_t (&last_weights() const)[kStrategyCount] { return battle_.last_weights; }

  // Puts a map information of the test's own in place of the loaded one
  // (not owned; null: none). The set-up's own is released first.
  void SetMapInfoForTesting(MapInfoAccess* info);
  // Map-information updates run (a counter for the tests; not state).
  int32_t map_updates_for_testing() const { return battle_.map_updates; }

  // Hands a command to the control's sink.
  void IssueCommand(int32_t type, const int32_t* params, int count, int side, int immediate);

 private:
  int Draw(BtlAIState* state, int side, int32_t b, int32_t c);
  void LoadResourceTables();
  void LogOnce(int which, const char* line);
  bool Gated() const;

  // The AI unit table as the map information reads and writes it.
  class UnitLink final : public AiUnitLink {
   public:
    explicit UnitLink(BattleAiDriver* driver) : driver_(driver) {}
    void SetNearestPointObject(const CUnitFormation& unit, IBtlFocusableObj* object) override;
    IBtlFocusableObj* NearestPointObject(const CUnitFormation& unit) const override;
    const BtlAlgoRoute* RouteOf(const CUnitFormation& unit) const override;
    int32_t UnitPower(const CUnitFormation* unit) const override;
    int32_t ScaleUnitPower(int32_t a, int32_t b) const override;

   private:
    BattleAiDriver* driver_;
  };

  // Everything the driver keeps of the battle it plays: what InitBattleAI
  // sets up and the battle's steps change. A saved point of the world
  // copies it whole (SaveState, RestoreState), so whatever the AI keeps for
  // its battle goes here: a member outside it would go into a run from the
  // point as the run before left it. What the driver is given once and
  // keeps from battle to battle (its world, the control the run sets, the
  // unit link) stays outside.
  struct BattleData {
    BtlAIState state;
    KeyedListNodePool node_pool;
    AiUnitRecord units[kAiUnitSlots];
    TacticAiRecord tactic_ai[kTacticAiRecords];
    int32_t tactic_matrix[kTacticAiRecords][kTacticAiRecords] = {};
    FunctionSetsAccess* function_sets = nullptr;
    int32_t last_weights[kStrategyCount] = {};
    uint32_t logged = 0;
    bool map_info_owned = false;
    int32_t map_updates = 0;
  };
  struct Saved;

  BattleWorld& world_;
  UnitLink link_{this};
  AiControl control_;
  BattleData battle_;
};

// The weighted draw: r = SeededRandom(W - 1, b, c, 0, 0) over the sum W of
// the weights, and the first index whose cumulative weight exceeds r;
// `previous` when W is 0.
int32_t WeightedDraw(const int32_t (&weights)[kStrategyCount], int32_t b, int32_t c, int32_t previous);

// The current world's driver (null when its AI slot holds another object).
BattleAiDriver* CurrentAi();
// Side's strategy index (-1 without a driver) and the AI state (null).
int32_t GetStrategyIndex(int side);
const BtlAIState* GetAIState();

// Tuning value 216, 217 or 218 by level (0, 1, other).
int32_t GetAILevelBias(int32_t level);
// ((third + 2 x first + second combat rating) / 4) x troops / 56250,
// clamped to 1..255; 1 for no unit.
int32_t GetUnitPower(const CUnitFormation* unit);
// a x b / 56250 clamped to 1..255.
int32_t ScaleUnitPower(int32_t a, int32_t b);
// GetUnitPower summed over the list's units (kind 0).
int32_t SumUnitPower(const CKeyedList& list);

}  // namespace battle::ai
