// The attacking side's strategies (indexes 6..9): all-round offence, the
// breakthrough along one route, the converged attack on one objective and
// the waiting attacker, with the general-retreat decision they share. They
// reuse the all-round defence's assignments.
#pragma once

#include <cstdint>

#include "battle/ai/strategies/defence.h"

namespace battle::ai {

class CBtlAlgoOffenceAllRound : public CBtlAlgoDefenceAllRound {
 public:
  using CBtlAlgoDefenceAllRound::CBtlAlgoDefenceAllRound;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  void CollectObjectives(int side) override;
  // Sets or clears the no-fall-back flag; never issues a command.
  void CheckRetreat(int side) override;

 protected:
  // The offence objectives over `line`; `waiting` gives the waiting
  // attacker's record tests.
  void CollectOffenceObjectives(int side, int32_t line, bool waiting);
};

class CBtlAlgoOffenceBreakthrough : public CBtlAlgoOffenceAllRound {
 public:
  using CBtlAlgoOffenceAllRound::CBtlAlgoOffenceAllRound;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  void CollectObjectives(int /*side*/) override {}

  BtlAlgoRoute* m_route = nullptr;
};

class CBtlAlgoOffenceConverged : public CBtlAlgoOffenceAllRound {
 public:
  using CBtlAlgoOffenceAllRound::CBtlAlgoOffenceAllRound;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void RateKeyPoints(int side) override;

  int32_t m_focus_draw = 0;
};

class CBtlAlgoOffenceWait : public CBtlAlgoOffenceAllRound {
 public:
  using CBtlAlgoOffenceAllRound::CBtlAlgoOffenceAllRound;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void CollectObjectives(int side) override;
  void FallBackOutnumbered(CKeyedList* units, CKeyedList* enemies) override;
  void AssaultHeadquarters(int, CKeyedList*, IBtlFocusableObj*, int32_t) override {}
  void AssignTargets(CKeyedList* units, CKeyedList* targets, int exclusive, int unlimited, int side) override;
  void UseTactics(int) override {}
  void CheckRetreat(int side) override;
};

}  // namespace battle::ai
