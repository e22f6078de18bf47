// Bank containers (".whd"/".wbd") from arbitrary bytes: the input is read
// as both kinds; a loaded block is read whole.
#include <cstddef>
#include <memory>
#include <string>

#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/audio/sink.h"
#include "sound/stream/sound_device.h"
#include "tests/foundation/system_test_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"

namespace {

struct Harness {
  Harness()
      : system(&orvex::test::kProgramSystemParams),
        pool_bytes(16u << 20),
        pool(new std::max_align_t[pool_bytes / sizeof(std::max_align_t)]) {
    // A heap block, so the leak checker sees the pointers the device keeps in it.
    g_memory_pool10.Initialize(pool.get(), static_cast<int>(pool_bytes), 4, 4, 16);
    platform::audio::SetSinkForTesting(&sink);
    hvgl::SoundDeviceSettings settings;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    device = hvgl::CreateSoundDevice(&settings, &g_memory_pool10);
  }
  orvex::test::ScopedSystem system;
  size_t pool_bytes;
  std::unique_ptr<std::max_align_t[]> pool;
  platform::audio::ManualSink sink;
  hvgl::CSoundDevice* device = nullptr;
};

template <class T>
void Touch(T* loaded) {
  if (loaded == nullptr) return;
  volatile uint32_t sum = 0;
  for (uint32_t i = 0; i < loaded->size(); ++i) sum = sum + loaded->data()[i];
  hvgl::ReleaseResource(loaded);
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  const mkdata::GameBankPair bank = mkdata::BuildGameBank(3);
  return {bank.whd, bank.wbd, mkdata::BankContainer(false, ""), mkdata::BankContainer(true, "x"),
          std::string("_DBW0000\x0b\0\0\0", 12)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness();
  if (h->device == nullptr || size > (4u << 20)) return 0;
  hvgl::CByteArrayInputStream in;
  in.Open(data, 0, static_cast<int>(size));
  Touch(h->device->LoadBankHeader(&in));
  in.Open(data, 0, static_cast<int>(size));
  Touch(h->device->LoadBankData(&in));
  return 0;
}
