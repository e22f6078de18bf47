/*
 * Passes pointer input on to one replaceable hook, and drops it while no hook is installed.
 */
#include "ui/widgets/battle_forward.h"

namespace {
BattleMapPressHook g_battle_map_press_hook = nullptr;
}

void SetBattleMapPressHook(BattleMapPressHook hook) { g_battle_map_press_hook = hook; }

void ForwardBattleMapPress(int kind, const RoutedInput& input) {
  if (g_battle_map_press_hook != nullptr) g_battle_map_press_hook(kind, input);
}
