// The common strategy base: every battle strategy derives from
// CBtlAlgoCommon, which runs one side's cycle of decisions every tenth
// tick: refresh the units' AI bookkeeping, collect objectives, post the
// defence, form groups, assign the free units, turn the assignments into
// ordinary battle commands (2, 6, 7, 9 and 10 through the driver's command
// sink), decide whether the side may fall back, then try its secret plan
// and one tactic. The strategies change single steps through the virtual
// operations below.
//
// Every list here (the strategy's own and each operation's scratch lists)
// takes its nodes from the AI's own node pool, never the battle's. The AI
// writes battle state only through its commands: every engine operation it
// calls is a query.
#pragma once

#include <cstdint>

#include "battle/ai/driver.h"
#include "battle/field/geometry.h"
#include "battle/field/keyed_list.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {
class CUnitFormation;
class IBtlFocusableObj;
class CBtlObjHeadQuarters;
class CBtlObjDoor;
}  // namespace battle

namespace battle::ai {

class CBtlAlgoFunctionSet;

// AI flags of a unit (AiUnitRecord::flags).
inline constexpr uint32_t kAiSentHome = 0x01;
inline constexpr uint32_t kAiPosted = 0x02;  // rallied or posted
inline constexpr uint32_t kAiApproachPoint = 0x04;
inline constexpr uint32_t kAiWaypointMode = 0x08;
inline constexpr uint32_t kAiAlone = 0x10;
inline constexpr uint32_t kAiTimerRunning = 0x20;
inline constexpr uint32_t kAiCommittedHq = 0x40;
inline constexpr uint32_t kAiHqGuard = 0x80;

inline constexpr int32_t kNoPost = 255;
inline constexpr int kPlanRecords = 10;
inline constexpr int kPlanNearUnits = 16;
inline constexpr int kTacticTableRecords = 110;
// Route distance within which two units' reference positions join a group.
inline constexpr int32_t kGroupJoinDistance = 204800;

// Battle command types the AI issues.
inline constexpr int32_t kAiCmdMove = 2;
inline constexpr int32_t kAiCmdAttack = 6;
inline constexpr int32_t kAiCmdLink = 7;
inline constexpr int32_t kAiCmdTactic = 9;
inline constexpr int32_t kAiCmdSecretPlan = 10;

struct AiPlanRecord {
  int32_t need = 0;
  int32_t assigned = 0;
  int32_t near_count = 0;
  int32_t weight = 0;
  CUnitFormation* near_units[kPlanNearUnits] = {};
};

struct AiTacticRecord {
  int32_t tactic = -1;
  CUnitFormation* unit = nullptr;
  int32_t cost = 0;
  int32_t key = 0;
};

// How RateKeyPointsWith rates: the default with the gates' durability
// term; the gate rating (line weights for gates and headquarters only,
// every spotted enemy counted); the focused rating (a focus draw >= 0).
struct KeyPointRating {
  bool gate_term = true;
  bool gates_and_hq_only = false;
  bool every_spotted = false;
  int32_t focus_draw = -1;
};

class CBtlAlgoCommon : public CBtlAlgoBase {
 public:
  explicit CBtlAlgoCommon(hvgl::IMemoryAllocator* allocator = nullptr);
  ~CBtlAlgoCommon() override;
  CBtlAlgoCommon(const CBtlAlgoCommon&) = delete;
  CBtlAlgoCommon& operator=(const CBtlAlgoCommon&) = delete;

  // Slot order of the virtual operations.
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void Release() override;
  void Think(int side) final;
  virtual void PlanDefence(int side) = 0;
  virtual void CollectObjectives(int side) = 0;
  virtual void AssignUnits(int side) = 0;
  virtual void FallBackOutnumbered(CKeyedList* units, CKeyedList* enemies);
  virtual void AssaultHeadquarters(int side, CKeyedList* units, IBtlFocusableObj* target, int32_t enemy_power);
  virtual void AssignTargets(CKeyedList* units, CKeyedList* targets, int exclusive, int unlimited, int side);
  virtual void RateKeyPoints(int side);
  virtual void RetreatWeakUnits(int side);
  virtual void DefendHeadquarters(int side);
  virtual void UseTactics(int side);
  virtual void CheckRetreat(int /*side*/) {}

  // 0 without an allocator, else 1 (the lists exist). Init calls it.
  int InitLists(int32_t map, hvgl::IMemoryAllocator* allocator);

  // The cycle's steps (Think runs them in order).
  void RefreshTimers(int side);
  void BuildUnitList(int side, int pass);
  void FormGroups();
  void IssueOrders(int side);

  // Commands.
  void IssueAiMove(uint32_t mask, int side, FieldPos at);
  void IssueAiOrder(uint32_t mask, IBtlFocusableObj* object, int side, int waypoint_mode);
  void IssueCommand(int32_t type, const int32_t* params, int count, int side, int immediate);

  IBtlFocusableObj* ChooseHomeObjective(CUnitFormation* unit);
  static int IsZoneInside(FieldPos a, FieldPos b);

  // Posts and headquarters defence.
  // An objective entry's key: (class << 16) | (order << 8) | k, class 68
  // for a key point with stored flag 0x1, else by the object's kind
  // (headquarters 64, fort 65, gate 66, point or unit 67, other 0).
  static int32_t ObjectiveKey(const IBtlFocusableObj* object, uint32_t flags, int32_t order, int32_t k);
  static int32_t ObjectiveClass(const IBtlFocusableObj* object, uint32_t flags);
  void RateKeyPointsWith(int side, const KeyPointRating& how);
  void StaffKeyPoints(int side);
  void GatherAtHeadquarters(int side);
  void GuardWeakGates(int side);
  void KeepReserves(int side);
  void ReinforceHeadquarters(int side, CKeyedList* units);

  // Attacks and targets (non-virtual helpers).
  void WithdrawOutnumberedArchers(CKeyedList* units, CKeyedList* enemies);
  void AttackHeadquarters(CKeyedList* units, IBtlFocusableObj* enemy_hq, int32_t enemy_power);
  void FortsToCapture(int side, CKeyedList* list);
  void CaptureForts(int side, CKeyedList* units, CKeyedList* forts, int any_distance);
  void ManApproachPoints(CKeyedList* units, int any_cell);
  void ManMarkedGates(CKeyedList* units);
  void RecallFromApproachPoints(CKeyedList* units);

  // Tactics and secret plans.
  int CheckTacticCondition(const AiTacticRecord& record);
  void TrySecretPlan(int side);

  // Helpers the strategies share.
  // m_function_set = function set `index` of the driver (null: none).
  void UseFunctionSet(int32_t index);
  // `free` = the units of the unit list without an AI target, in list order.
  void CollectFreeUnits(CKeyedList* free) const;
  // `list` = the spotted units of `side`, in the side list's order.
  static void CollectSpottedUnits(int side, CKeyedList* list);
  // A route with members, else null.
  static BtlAlgoRoute* UsableRoute(BtlAlgoRoute* route);
  static BattleAiDriver* Driver() { return CurrentAi(); }
  static AiUnitRecord& Ai(const CUnitFormation* unit);
  static CBtlAlgoMapInfo* MapInfo();
  KeyedListNodePool* Pool() const { return m_pool; }
  // A scratch list on the AI's pool; the caller deletes it with DeleteList.
  CKeyedList* NewList();
  void DeleteList(CKeyedList* list);
  // Starts the timer t unless one is already running (AI flag 0x20).
  static void StartTimer(CUnitFormation* unit, int32_t ms);

  // Fields in their order.
  const CBtlAlgoFunctionSet* m_function_set = nullptr;
  CKeyedList* m_units = nullptr;
  CKeyedList* m_candidates = nullptr;  // m_candidate_count lists
  CKeyedList* m_objectives_a = nullptr;
  CKeyedList* m_objectives_b = nullptr;
  AiPlanRecord m_plan[kPlanRecords];
  AiTacticRecord m_tactics[kTacticTableRecords];
  int32_t m_candidate_count = 0;
  int32_t m_no_fall_back = 0;

 protected:
  KeyedListNodePool* m_pool = nullptr;
  int32_t m_map = -1;
};

}  // namespace battle::ai
