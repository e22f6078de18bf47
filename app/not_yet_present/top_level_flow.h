// The top-level flow: opening, title, start menu and the online mode, until
// the player quits.
#pragma once

void RunGame();
