// The message window of the command: a text the game data would show the
// player goes to standard error.
#include <cstdio>

#include "data/gamedata/message_service.h"
#include "platform/cp932.h"

void ShowMessageAndWait(const char* text, const void*, int, int) {
  std::fprintf(stderr, "battle_headless: %s\n", platform::Cp932ToUtf8(text ? text : "").c_str());
}
