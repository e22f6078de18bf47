// The fatal-error box: a warning with an OK button.
#pragma once

// Formats with the C library's printf rules into 1024 bytes and shows the
// text under the program's error caption.
void ShowErrorBox(const char* format, ...) __attribute__((format(printf, 1, 2)));
