#include "battle/hooks.h"

namespace battle {

namespace {

NullBattleHooks g_null_battle_hooks;
AdviceOff g_advice_off;
// The only mutable statics of the battle library: the process defaults of
// the hook slots.
BattleHooks* g_default_battle_hooks = &g_null_battle_hooks;
AdviceHooks* g_default_advice_hooks = &g_advice_off;

}  // namespace

void SetDefaultBattleHooks(BattleHooks* hooks) {
  g_default_battle_hooks = hooks != nullptr ? hooks : &g_null_battle_hooks;
}
void SetDefaultAdviceHooks(AdviceHooks* hooks) { g_default_advice_hooks = hooks != nullptr ? hooks : &g_advice_off; }
BattleHooks* DefaultBattleHooks() { return g_default_battle_hooks; }
AdviceHooks* DefaultAdviceHooks() { return g_default_advice_hooks; }
AdviceHooks* AdviceOffHooks() { return &g_advice_off; }

}  // namespace battle
