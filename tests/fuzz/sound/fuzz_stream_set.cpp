// Stream-set headers from arbitrary bytes, in both forms: the memory form
// reads the input as a whole file, the file form reads it as a header over
// a small stream file. Every accepted set's tracks are read within the file.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/audio/sink.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_set.h"
#include "tests/foundation/system_test_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/temp_tree.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"

namespace {

struct Harness {
  Harness()
      : system(&orvex::test::kProgramSystemParams),
        pool_bytes(4u << 20),
        pool(new std::max_align_t[pool_bytes / sizeof(std::max_align_t)]) {
    // A heap block, so the leak checker sees the pointers the device keeps in it.
    g_memory_pool10.Initialize(pool.get(), static_cast<int>(pool_bytes), 4, 4, 16);
    platform::audio::SetSinkForTesting(&sink);
    hvgl::SoundDeviceSettings settings;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    device = hvgl::CreateSoundDevice(&settings, &g_memory_pool10);
    stream_path = tree.WriteFile("stream.bin", std::string(300, 's'));
  }
  orvex::test::ScopedSystem system;
  size_t pool_bytes;
  std::unique_ptr<std::max_align_t[]> pool;
  platform::audio::ManualSink sink;
  orvex::test::TempTree tree;
  hvgl::CSoundDevice* device = nullptr;
  std::string stream_path;
};

void Check(hvgl::CSoundStreamset* set) {
  if (set == nullptr) return;
  uint8_t byte = 0;
  for (uint32_t t = 0; t < std::min<uint32_t>(set->track_count(), 64); ++t)
    set->file()->Read(&byte, 1, set->TrackOffset(t));
  hvgl::ReleaseResource(set);
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {mkdata::MemoryStreamSet({"abcd"}), mkdata::MemoryStreamSet({"ab", "cd", "ef"}),
          mkdata::MusicStreamSetHeader(), mkdata::MemoryStreamSet({}), std::string("_LVH0000")};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness();
  if (h->device == nullptr || size > (1u << 20)) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  hvgl::CByteArrayInputStream memory;
  memory.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
  Check(h->device->LoadStreamSet(&memory));
  hvgl::CByteArrayInputStream header;
  header.Open(bytes.data(), 0, static_cast<int>(bytes.size()));
  Check(h->device->OpenStreamSet(&header, h->stream_path.c_str()));
  return 0;
}
