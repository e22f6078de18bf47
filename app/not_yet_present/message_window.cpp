#include "app/not_yet_present/message_window.h"

#include "app/not_yet_present.h"

void CMesWin::CreateParts(hvgl::IMemoryAllocator*) { NOT_YET_PRESENT("message window"); }
