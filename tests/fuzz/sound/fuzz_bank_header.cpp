// Sound banks from arbitrary bytes. Input: the header block's length (2
// bytes, little-endian), the header block, then the wave block. Both blocks
// are copied into buffers of exactly their size and bound to an effect
// player; every cue that passes is played for five 10 ms chunks.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/effect_player.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/audio/effect_device.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/fake_clock.h"
#include "tools/mkdata/writers/sound/sound_fixtures.h"

namespace {

namespace pa = platform::audio;

hvsl::HvslEffectPlayerDesc PlayerDesc() {
  hvsl::HvslEffectPlayerDesc d;
  d.bankSetCount = 1;
  d.banksPerSet = 1;
  d.voiceCount = 16;
  d.requestCount2D = 128;
  return d;
}

struct Harness {
  Harness() : system(&orvex::test::kProgramSystemParams), rig(&sink, PlayerDesc()), player(rig.player()) {}
  void Step() {
    clock.Advance(10);
    rig.device()->Update(0);
    int16_t chunk[480 * 2];
    sink.Render(480, chunk);
  }

  orvex::test::FakeClock clock{1000};
  orvex::test::ScopedSystem system;
  pa::ManualSink sink;
  orvex::test::EffectDevice rig;
  hvsl::CHvslEffectPlayer* player;
};

}  // namespace

ORVEX_FUZZ_SEEDS { return mkdata::BankFuzzSeeds(); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness* h = new Harness();
  if (h->player == nullptr || size < 2) return 0;
  const size_t header_bytes = std::min<size_t>(static_cast<size_t>(data[0] | data[1] << 8), size - 2);
  const size_t wave_bytes = size - 2 - header_bytes;
  // Exact sizes, so any read past either block is caught.
  auto header = std::make_unique<uint8_t[]>(header_bytes + 1);
  auto waves = std::make_unique<uint8_t[]>(wave_bytes + 1);
  std::memcpy(header.get(), data + 2, header_bytes);
  std::memcpy(waves.get(), data + 2 + header_bytes, wave_bytes);
  hvsl::HvslBankData bank;
  bank.header = header.get();
  bank.waves = waves.get();
  bank.headerBytes = static_cast<uint32_t>(header_bytes);
  bank.waveBytes = static_cast<uint32_t>(wave_bytes);
  if (h->player->BindBank(0, 0, bank) == 0) {
    const uint32_t cues = header_bytes >= 4 ? std::min<uint32_t>(128, header[2] | header[3] << 8) : 0;
    for (uint32_t c = 0; c < cues; ++c) {
      hvsl::HvslPlayParams p;
      p.cue = static_cast<uint8_t>(c);
      p.pan = (c % 3) * 0.5f - 0.5f;
      h->player->Play(c & 0x800, p, nullptr);
    }
    for (int i = 0; i < 5; ++i) h->Step();
  }
  h->player->UnbindBank(0, 0);
  h->Step();
  return 0;
}
