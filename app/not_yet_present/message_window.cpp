/*
 * Provisional message window: no parts are created and no text is shown, and ShowMessageAndWait
 * returns at once.
 */
#include "app/not_yet_present/message_window.h"

#include "app/not_yet_present.h"
#include "data/gamedata/message_service.h"

void CMesWin::CreateParts(hvgl::IMemoryAllocator*) { NOT_YET_PRESENT("message window"); }

void ShowMessageAndWait(const char*, const void*, int, int) { NOT_YET_PRESENT("message window"); }
