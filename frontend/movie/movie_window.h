// The base of the battle's movie windows: a modal window that runs its
// whole sequence (open, play, close) over a sprite screen of its own,
// inside the caller's call.
#pragma once

#include <cstdint>

#include "graphics/view/window.h"

namespace hvgl {
class IMemoryAllocator;
}

struct MovieWindowParams {
  hvgl::IMemoryAllocator* allocator = nullptr;
  uint32_t z_key = 0x10000000;
};

class CMovieWindow : public CWindow {
 public:
  CMovieWindow();
  ~CMovieWindow() override = default;

  virtual void SetParams(const MovieWindowParams& params);
  // Draws the current screen's sprites once, pushes a sprite screen over
  // the frozen picture, opens, plays and closes, pops the screen; 1.
  virtual int Run();
  virtual void Play() = 0;

  hvgl::IMemoryAllocator* m_p_window_allocator = nullptr;
  uint32_t m_z_key = 0x10000000;
};
