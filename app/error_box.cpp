/*
 * Formats the text into a stack buffer and passes it to the platform's message box; anything past
 * 1023 bytes is cut off.
 */
#include "app/error_box.h"

#include <cstdarg>
#include <cstdio>

#include "platform/message_box.h"
#include "platform/sj.h"

void ShowErrorBox(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  platform::ShowMessageBox("ヴェンダリコスQX 実行エラー"_sj, text, platform::MessageBoxKind::Ok,
                           platform::MessageBoxIcon::Warning);
}
