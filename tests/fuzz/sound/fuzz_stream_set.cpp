// Stream-set headers from arbitrary bytes, in both forms: the memory form
// reads the input as a whole file, the file form reads it as a header over
// a small stream file. Every accepted set's tracks are read within the file.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "foundation/hvgl/input_stream.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_set.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/sound/sound_device_harness.h"
#include "tests/support/temp_tree.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"

namespace {

// The device and a small stream file for the file form.
struct Harness : orvex::test::SoundDeviceHarness {
  Harness() : SoundDeviceHarness(4u << 20) { stream_path = tree.WriteFile("stream.bin", std::string(300, 's')); }
  orvex::test::TempTree tree;
  std::string stream_path;
};

void Check(hvsl::CSoundStreamset* set) {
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
