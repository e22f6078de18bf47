// The message window service for test binaries without the widget layer
// (the game-data and tool tests): records each text shown.
#include <string>

#include "data/gamedata/message_service.h"
#include "tests/support/doubles/doubles.h"

void ShowMessageAndWait(const char* text, const void* position, int wait, int time_ms) {
  orvex::test::RecordDoubleCall("ShowMessageAndWait " + std::string(text != nullptr ? text : "") +
                                (position ? " position" : "") + " " + std::to_string(wait) + " " +
                                std::to_string(time_ms));
}
