// Bank containers (".whd"/".wbd") from arbitrary bytes: the input is read
// as both kinds; a loaded block is read whole.
#include <cstddef>
#include <memory>
#include <string>

#include "foundation/hvgl/input_stream.h"
#include "sound/stream/sound_device.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/fuzz/sound/sound_device_harness.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"

namespace {

// Feeds the same bytes to the device's header loader and then to its data loader, each from a
// freshly opened stream. Whatever either returns goes through Touch, which reads every byte up to
// the reported size and releases it, so a size larger than the block shows up as a bad read.
struct Harness : orvex::test::SoundDeviceHarness {
  Harness() : SoundDeviceHarness(16u << 20) {}
};

template <class T>
void Touch(T* loaded) {
  if (loaded == nullptr) return;
  // Volatile keeps the compiler from dropping reads whose sum is never used.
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
  // Built once and kept for all inputs, so blocks must be released each time or they would pile
  // up.
  static Harness* h = new Harness();
  if (h->device == nullptr || size > (4u << 20)) return 0;
  hvgl::CByteArrayInputStream in;
  in.Open(data, 0, static_cast<int>(size));
  Touch(h->device->LoadBankHeader(&in));
  in.Open(data, 0, static_cast<int>(size));
  Touch(h->device->LoadBankData(&in));
  return 0;
}
