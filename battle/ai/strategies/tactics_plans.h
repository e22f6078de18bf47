// The AI's tactic and secret-plan tries (CBtlAlgoCommon's UseTactics,
// CheckTacticCondition and TrySecretPlan, defined in tactics_plans.cpp):
// at the end of a cycle a side may start one secret plan (command 10) and
// one tactic of one of its units (command 9). The conditions read the battle as the unit manager left it
// (each unit's tactic-target list included) and change nothing; the
// commands go out through the driver's command sink.
#pragma once

#include <cstdint>

class CTactics;

namespace battle {
class CUnitFormation;
}  // namespace battle

namespace battle::ai {

inline constexpr int32_t kNumConditionKinds = 24;

// The fields of a tactic record the AI reads.
struct AiTacticFields {
  int32_t cost = 0;        // signed 9 bits; also the gauge the commander needs
  int32_t range_kind = 0;  // 0 allies, 1 enemies
  bool area = false;       // an area shape is set
  bool third_ability = false;
  bool long_range = false;
  int32_t category = 0;
};
AiTacticFields ReadAiTacticFields(const CTactics* tactic);
// The same from a record's bytes (168).
AiTacticFields ReadAiTacticRecord(const uint8_t* record);

// Condition kind 0..23 of a tactic for a unit of `side` (0 for any other
// kind), as the current world's AI sees it.
int TacticCondition(int32_t kind, CUnitFormation* unit, int side);
// The condition of secret plan 10..19 for `side` (0 for any other id).
int SecretPlanCondition(int32_t plan, int side);

}  // namespace battle::ai
