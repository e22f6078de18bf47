// Tactics and secret plans of the common strategy: UseTactics,
// CheckTacticCondition and TrySecretPlan.
#include "battle/ai/strategies/strategy_common.h"
#include "foundation/err_log.h"

namespace battle::ai {

// Not yet present: the tactic and plan conditions land with the tactics
// logic; until then no command 9 or 10 is issued, and the log says so once.
namespace {
void LogTacticsMissing() {
  static bool logged = false;
  if (logged) return;
  logged = true;
  g_err_log.Write("ai: tactics and secret plans not yet present\n");
}
}  // namespace

void CBtlAlgoCommon::UseTactics(int) { LogTacticsMissing(); }
int CBtlAlgoCommon::CheckTacticCondition(const AiTacticRecord&) { return 0; }
void CBtlAlgoCommon::TrySecretPlan(int) { LogTacticsMissing(); }

}  // namespace battle::ai
