#include "battle/hooks.h"

namespace battle {

namespace {

// The do-nothing objects of the empty hook slots. They hold no state. The
// library's mutable statics are elsewhere: the interface's and the online
// connection's process defaults (ui_slot.cpp, online_slot.cpp), the
// settings-save hook (run.cpp), the result store (result.cpp), the peer
// mode's connection (headless/peer_mode.cpp), and, per thread, the current
// world (world.cpp) and the step profile (scene_state.cpp).
NullBattleHooks g_null_battle_hooks;
AdviceOff g_advice_off;

}  // namespace

BattleHooks* DefaultBattleHooks() { return &g_null_battle_hooks; }
AdviceHooks* DefaultAdviceHooks() { return &g_advice_off; }
AdviceHooks* AdviceOffHooks() { return &g_advice_off; }

}  // namespace battle
