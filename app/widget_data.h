// The widgets' data hooks the shell installs at start-up: the balloon's
// battle officer names (the battle library's) and the record panels' player
// profile records (the online client's user record).
#pragma once

#include <cstdint>

void InstallWidgetDataHooks();

// The installed functions, for tests.
const char* BalloonSetupOfficerName(const void* entry);
const uint8_t* PlayerProfileRecord(int index);
