// Provisional notice windows: nothing is shown and every question is
// answered no.
#include "app/not_yet_present/notice_windows.h"

#include "app/not_yet_present.h"

void ShowNotice(hvgl::IMemoryAllocator*, const char*) { NOT_YET_PRESENT("notice windows"); }

int AskYesNo(const char*) {
  NOT_YET_PRESENT("notice windows");
  return 0;
}
