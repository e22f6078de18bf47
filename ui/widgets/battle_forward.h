// The battle map's share of pointer input that lands on buttons over it:
// while a press that started on the map is in progress, the battle scene
// manager takes the moves and the release too. Installed from app/ when a
// battle presentation exists; without it nothing happens.
#pragma once

struct RoutedInput;

// Kinds of forwarded input.
inline constexpr int kBattleForwardMouseMove = 1;
inline constexpr int kBattleForwardLButtonUp = 2;

using BattleMapPressHook = void (*)(int kind, const RoutedInput& input);
// Null removes the hook.
void SetBattleMapPressHook(BattleMapPressHook hook);
void ForwardBattleMapPress(int kind, const RoutedInput& input);
