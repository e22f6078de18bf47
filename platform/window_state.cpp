#include "platform/window_state.h"

int g_window_active = 0;
int g_app_active = 0;
