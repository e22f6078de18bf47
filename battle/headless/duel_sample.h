// A duel laid out for the screen's tests, golden and bench.
#pragma once

#include "battle/presentation/duel_rules/duel_rules.h"

namespace battle::headless {

// An online duel at its first show of hands, side 0 local, 100 hit points
// each: five cards a side (0:9 0:7 1:8 2:5 2:3 against 0:6 1:9 1:4 2:7
// 2:4), special 0 for side 0 and special 1 for side 1.
DuelState DuelStateAtShowHands();

}  // namespace battle::headless
