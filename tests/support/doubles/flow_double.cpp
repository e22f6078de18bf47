// The top-level flow.
#include <string>

#include "app/not_yet_present/top_level_flow.h"
#include "tests/support/doubles/doubles.h"

using orvex::test::RecordDoubleCall;

// Returns at once, so the caller carries on as if the game had ended.
void RunGame() { RecordDoubleCall("RunGame"); }
