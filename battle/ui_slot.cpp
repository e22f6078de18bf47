/*
 * Holds the process-wide BattleUi pointer, which is never null because null selects the do-nothing
 * instance.
 */
#include "battle/ui_slot.h"

namespace battle {

namespace {
NullBattleUi g_null_ui;
BattleUi* g_default_ui = &g_null_ui;
}  // namespace

void SetDefaultBattleUi(BattleUi* ui) { g_default_ui = ui != nullptr ? ui : &g_null_ui; }
BattleUi* DefaultBattleUi() { return g_default_ui; }

}  // namespace battle
