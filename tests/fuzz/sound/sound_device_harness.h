// The sound fuzz targets' device: the program's memory system, a pool of
// the given size on the heap (so the leak checker sees the pointers the
// device keeps in it) and the sound device over a hand-rendered sink.
#pragma once

#include <cstddef>
#include <memory>

#include "foundation/hvgl/memory_pools.h"
#include "platform/audio/sink.h"
#include "sound/stream/sound_device.h"
#include "tests/foundation/system_test_support.h"

namespace orvex::test {

struct SoundDeviceHarness {
  explicit SoundDeviceHarness(size_t bytes)
      : system(&kProgramSystemParams), pool_bytes(bytes), pool(new std::max_align_t[bytes / sizeof(std::max_align_t)]) {
    g_memory_pool10.Initialize(pool.get(), static_cast<int>(pool_bytes), 4, 4, 16);
    platform::audio::SetSinkForTesting(&sink);
    hvsl::SoundDeviceSettings settings;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    device = hvsl::CreateSoundDevice(&settings, &g_memory_pool10);
  }
  ScopedSystem system;
  size_t pool_bytes;
  std::unique_ptr<std::max_align_t[]> pool;
  platform::audio::ManualSink sink;
  hvsl::CSoundDevice* device = nullptr;
};

}  // namespace orvex::test
