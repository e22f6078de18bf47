// The message window service the game data reaches: shows a text above all
// other windows and, with wait 1, waits until the player acknowledges it
// (time_ms 0: no time limit). `position` is an optional position record.
// Provided by the widget layer; tests link the recording double of
// tests/support/doubles/.
#pragma once

void ShowMessageAndWait(const char* text, const void* position, int wait, int time_ms);
