// Predicate operands of the byte code: operands are read by the shape of
// the predicate (data/messages/message_codes.h), then the value is taken.
#include "data/messages/message_game.h"
#include "data/messages/message_manager.h"

using namespace msgcode;

int32_t COrvexMessageManager::Predicate(int n, bool skip) {
  if (n < 0 || n >= kPredicateCount) return 0;
  const PredicateShape shape = kPredicateShapes[static_cast<size_t>(n)];
  const PredicateArg args[2] = {shape.first, shape.second};
  CObject* objects[2] = {nullptr, nullptr};
  bool present[2] = {false, false};
  int32_t x = 0;
  for (int i = 0; i < 2; ++i) {
    if (args[i] == PredicateArg::kNone) continue;
    if (args[i] == PredicateArg::kExpression) {
      x = EvaluateExpression(nullptr, skip);
      present[i] = true;
    } else {
      objects[i] = ReadObjectOperand(PredicateArgKind(args[i]));
      present[i] = objects[i] != nullptr;
    }
    if (failed()) return 0;
  }
  // The text random advances also in a skipped comparison.
  if (n == 1) {
    const uint32_t state = AdvanceTextRandom();
    return x == 0 ? 0 : static_cast<int32_t>(((state >> 16) & 0xFFFF) % static_cast<uint32_t>(x));
  }
  if (skip) return 0;
  if (n == 49) return x >= 0 ? 1 : 0;
  if (n >= 40 && n <= 48) return present[0] ? 1 : 0;
  // A missing object operand gives 0.
  for (int i = 0; i < 2; ++i) {
    if (args[i] != PredicateArg::kNone && args[i] != PredicateArg::kExpression && !present[i]) return 0;
  }
  return GamePredicateValue(n, objects[0], objects[1], x);
}
