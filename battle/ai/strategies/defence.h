// The defending side's strategies (indexes 0..5): all-round defence, the
// sally along a route, the counter-attack along several routes, the
// defence inside the walls, holding the gates and the last stand. Each
// overrides steps of the common cycle with the post and attack operations;
// the all-round defence's objectives, posts and assignments also serve the
// attacking side's strategies.
#pragma once

#include <cstdint>

#include "battle/ai/strategies/strategy_common.h"

namespace battle::ai {

struct BtlAlgoRoute;

class CBtlAlgoDefenceAllRound : public CBtlAlgoCommon {
 public:
  using CBtlAlgoCommon::CBtlAlgoCommon;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  void CollectObjectives(int side) override;
  void AssignUnits(int side) override;
};

class CBtlAlgoDefenceAssult : public CBtlAlgoCommon {
 public:
  using CBtlAlgoCommon::CBtlAlgoCommon;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  void CollectObjectives(int /*side*/) override {}
  void AssignUnits(int side) override;

  BtlAlgoRoute* m_route = nullptr;
};

class CBtlAlgoDefenceCounter : public CBtlAlgoDefenceAllRound {
 public:
  using CBtlAlgoDefenceAllRound::CBtlAlgoDefenceAllRound;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  // Fills the route-index table from side 1's units, weakest first (every
  // entry 0 on a map without routes).
  void BuildRouteTable();

  int32_t m_route_index[36] = {};
};

class CBtlAlgoDefenceBesieged : public CBtlAlgoDefenceAllRound {
 public:
  using CBtlAlgoDefenceAllRound::CBtlAlgoDefenceAllRound;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  void AssignUnits(int side) override;
  // The gate rating.
  void RateKeyPoints(int side) override;

 protected:
  // Besieged's assignments; `routed_only_free` (the last stand) gives
  // targets in step 3 only to the free units without an AI route.
  void AssignBesieged(int side, bool routed_only_free);
};

class CBtlAlgoDefenceBarrier : public CBtlAlgoDefenceBesieged {
 public:
  using CBtlAlgoDefenceBesieged::CBtlAlgoDefenceBesieged;
  void PlanDefence(int side) override;
  void AssignUnits(int side) override;
};

class CBtlAlgoDefenceSuicide : public CBtlAlgoDefenceBesieged {
 public:
  using CBtlAlgoDefenceBesieged::CBtlAlgoDefenceBesieged;
  void Init(int32_t map, hvgl::IMemoryAllocator* allocator) override;
  void PlanDefence(int side) override;
  void AssignUnits(int side) override;

  BtlAlgoRoute* m_route = nullptr;
};

}  // namespace battle::ai
