// Whether the frame window and the application are active, as the window
// procedure last saw them (WM_ACTIVATE and WM_ACTIVATEAPP). Read by input
// code below the application shell; window's thread only.
#pragma once

extern int g_window_active;
extern int g_app_active;
