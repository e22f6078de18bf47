// The message service of the game data (data/gamedata/message_service.h),
// alone in its file: the tools that show messages their own way define it
// instead.
#include "data/gamedata/message_service.h"

#include "ui/widgets/message_window.h"

void ShowMessageAndWait(const char* text, const void* position, int wait, int time_ms) {
  g_mesWin.Open(kMessageWindowZ);
  g_mesWin.ShowText(wait, text, static_cast<const MessagePosition*>(position), time_ms, 1);
  g_mesWin.Close();
}
