// The update-progress window of the login's update download.
#pragma once

#include <cstdint>

// Opens the window and makes it the display manager's head window (the
// previous head is kept until it closes). Reopening reuses it.
void OpenPatchWindow();
void SetPatchWindowTotal(int64_t total);
void SetPatchWindowProgress(int64_t bytes);
// Closes the window and gives the head back.
void ClosePatchWindow();
