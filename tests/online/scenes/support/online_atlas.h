// The online atlas (the online mode's picture store) as the mode creates
// it, for the tests and benchmarks whose screens draw its pictures: pool 14
// laid down unless someone already has, the store made from it and, when
// asked, the card faces' and record panels' image source pointed at it.
// Everything goes again at the end, the store even when it did not load
// (a store that failed stays published until it is destroyed).
#pragma once

#include <cstddef>

#include "foundation/hvgl/memory_pools.h"
#include "graphics/images/online_frame_buffer.h"
#include "graphics/skin/card_faces.h"
#include "tests/data/resources/resource_test_support.h"

namespace orvex::test {

class ScopedOnlineAtlas {
 public:
  // Whether the faces' and panels' pictures come through the store too.
  enum class FaceSource { kUntouched, kInstalled };

  explicit ScopedOnlineAtlas(FaceSource faces = FaceSource::kInstalled) : installed_(faces == FaceSource::kInstalled) {
    up_ = CreateOnlineFrameBuffer(&g_memory_pool14) != nullptr;
    if (up_ && installed_) SetOnlineImageSource(GetOnlineFrameBufferImageSource());
  }
  ~ScopedOnlineAtlas() {
    if (up_ && installed_) SetOnlineImageSource(nullptr);
    DestroyOnlineFrameBuffer();
  }
  ScopedOnlineAtlas(const ScopedOnlineAtlas&) = delete;
  ScopedOnlineAtlas& operator=(const ScopedOnlineAtlas&) = delete;

  // Whether the store loaded all six banks.
  bool up() const { return up_; }

 private:
  ScopedPool pool_{g_memory_pool14, static_cast<size_t>(kMemoryPoolSizes[13])};
  bool installed_ = false;
  bool up_ = false;
};

}  // namespace orvex::test
