// The message window of the battle tools: a text the game data would show
// the player goes to standard error, after the tool's name.
#include <errno.h>

#include <cstdio>

#include "data/gamedata/message_service.h"
#include "platform/cp932.h"

void ShowMessageAndWait(const char* text, const void*, int, int) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, platform::Cp932ToUtf8(text ? text : "").c_str());
}
