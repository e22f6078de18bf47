// Attacks and targets of the common strategy: the default
// FallBackOutnumbered, AssaultHeadquarters and AssignTargets.
#include "battle/ai/strategies/strategy_common.h"
#include "foundation/err_log.h"

namespace battle::ai {

// Not yet present: the attack operations land with the attack logic; until
// then they leave the units unassigned and say so once in the log.
namespace {
void LogAttacksMissing() {
  static bool logged = false;
  if (logged) return;
  logged = true;
  g_err_log.Write("ai: attack operations not yet present\n");
}
}  // namespace

void CBtlAlgoCommon::FallBackOutnumbered(CKeyedList*, CKeyedList*) { LogAttacksMissing(); }
void CBtlAlgoCommon::AssaultHeadquarters(int, CKeyedList*, IBtlFocusableObj*, int32_t) { LogAttacksMissing(); }
void CBtlAlgoCommon::AssignTargets(CKeyedList*, CKeyedList*, int, int, int) { LogAttacksMissing(); }

}  // namespace battle::ai
