/*
 * Answers 0 to every predicate and binds nothing, without game data.
 */
#include "data/messages/message_game.h"

#include "data/messages/message_request.h"

int32_t GamePredicateValue(int, const CObject*, const CObject*, int32_t) { return 0; }

void BindMessageObjectArg(MessageRequest*, int, CObject*) {}
