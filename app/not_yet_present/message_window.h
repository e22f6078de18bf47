// The message window.
#pragma once

#include "foundation/hvgl/memory_allocator.h"

class CMesWin {
 public:
  // Creates the window's parts from the allocator and loads their images.
  static void CreateParts(hvgl::IMemoryAllocator* allocator);
};
