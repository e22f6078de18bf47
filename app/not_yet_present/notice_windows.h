// The notice and yes/no windows.
#pragma once

#include "foundation/hvgl/memory_allocator.h"

// A message window with an OK button, modal; returns when confirmed.
void ShowNotice(hvgl::IMemoryAllocator* allocator, const char* text);
// 1 for yes, 0 for no or cancel, run modally.
int AskYesNo(const char* text);
