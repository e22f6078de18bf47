// What message operands ask of the game data: predicate values over the
// game state and bound records.
#pragma once

#include <cstdint>

class CObject;

// Predicate n (0..55, message_codes.h) with its object operands (present
// where the predicate takes them) and its expression operand x. Predicates
// 1, 40..49 are answered by the interpreter itself.
int32_t GamePredicateValue(int n, const CObject* a, const CObject* b, int32_t x);
