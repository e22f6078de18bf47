/*
 * Keeps the process-wide online connection as an unowned pointer that is never null, since null
 * selects g_null_online.
 */
#include "battle/online_slot.h"

namespace battle {

namespace {
NullBattleOnline g_null_online;
BattleOnline* g_default_online = &g_null_online;
}  // namespace

void SetDefaultBattleOnline(BattleOnline* online) { g_default_online = online != nullptr ? online : &g_null_online; }
BattleOnline* DefaultBattleOnline() { return g_default_online; }

}  // namespace battle
