#include "battle/hooks.h"

#include "battle/advice/tutorial_advice.h"

namespace battle {

namespace {

// The do-nothing objects of the empty hook slots (they hold no state) and
// the presentation's and the advice's process defaults. The library's other mutable statics
// are elsewhere: the interface's and the online
// connection's process defaults (ui_slot.cpp, online_slot.cpp), the
// settings-save hook (run.cpp), the result store (result.cpp), the peer
// mode's connection (headless/peer_mode.cpp), and, per thread, the current
// world (world.cpp) and the step profile (scene_state.cpp).
NullBattleHooks g_null_battle_hooks;
AdviceOff g_advice_off;
BattleHooks* g_default_battle_hooks = &g_null_battle_hooks;
AdviceHooks* g_default_advice = &g_advice_off;

}  // namespace

BattleHooks* DefaultBattleHooks() { return g_default_battle_hooks; }
void SetDefaultBattleHooks(BattleHooks* hooks) {
  g_default_battle_hooks = hooks != nullptr ? hooks : &g_null_battle_hooks;
}
AdviceHooks* DefaultAdviceHooks() { return g_default_advice; }
void SetDefaultAdviceHooks(AdviceHooks* advice) { g_default_advice = advice != nullptr ? advice : &g_advice_off; }
AdviceHooks* AdviceOffHooks() { return &g_advice_off; }

}  // namespace battle
