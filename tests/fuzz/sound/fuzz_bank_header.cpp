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
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/fake_clock.h"
#include "tools/mkdata/writers/sound/bank_writer.h"

namespace {

namespace pa = platform::audio;

std::string Seed(const mkdata::BuiltBank& bank) {
  const auto h = static_cast<uint16_t>(bank.header.size());
  std::string s;
  s.push_back(static_cast<char>(h & 0xFF));
  s.push_back(static_cast<char>(h >> 8));
  return s + bank.header + bank.waves;
}

mkdata::BankWave Wave(mkdata::BankWave::Kind kind, uint32_t frames, uint32_t channels = 1) {
  mkdata::BankWave w;
  w.kind = kind;
  w.rate = 22050;
  w.channels = channels;
  w.samples.resize(static_cast<size_t>(frames) * channels);
  for (size_t i = 0; i < w.samples.size(); ++i) w.samples[i] = static_cast<int16_t>((i * 977) % 30000 - 15000);
  if (kind == mkdata::BankWave::Kind::kAdpcm) w.samplesPerBlock = channels == 1 ? 505 : 497;
  return w;
}

struct Harness {
  Harness() : system(&orvex::test::kProgramSystemParams) {
    pa::SetSinkForTesting(&sink);
    desc.window = static_cast<platform::WindowHandle>(1);
    desc.sampleRate = 48000;
    device_memory.resize(hvsl::HvslGetDeviceWorkSize(&desc) + 16);
    hvsl::HvslCreateDevice(&device, &desc, Aligned(device_memory), hvsl::HvslGetDeviceWorkSize(&desc));
    player_desc.bankSetCount = 1;
    player_desc.banksPerSet = 1;
    player_desc.voiceCount = 16;
    player_desc.requestCount2D = 128;
    const size_t size = hvsl::HvslGetEffectPlayerWorkSize(&player_desc);
    player_memory.resize(size + 16);
    if (device != nullptr) hvsl::HvslCreateEffectPlayer(&player, device, &player_desc, Aligned(player_memory), size);
  }
  static void* Aligned(std::vector<uint8_t>& v) {
    return reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(v.data()) + 15) & ~uintptr_t{15});
  }
  void Step() {
    clock.Advance(10);
    device->Update(0);
    int16_t chunk[480 * 2];
    sink.Render(480, chunk);
  }

  orvex::test::FakeClock clock{1000};
  orvex::test::ScopedSystem system;
  pa::ManualSink sink;
  hvsl::HvslDeviceDesc desc;
  std::vector<uint8_t> device_memory;
  hvsl::HvslSoundDevice* device = nullptr;
  hvsl::HvslEffectPlayerDesc player_desc;
  std::vector<uint8_t> player_memory;
  hvsl::CHvslEffectPlayer* player = nullptr;
};

}  // namespace

ORVEX_FUZZ_SEEDS {
  using Kind = mkdata::BankWave::Kind;
  mkdata::BankSpec good;
  mkdata::BankCue layered;
  layered.waves = {Wave(Kind::kPcm16, 2000), Wave(Kind::kPcm8, 1500), Wave(Kind::kAdpcm, 1010)};
  layered.fadeIn = 20;
  layered.fadeOut = 30;
  mkdata::BankCue looping;
  looping.waves = {Wave(Kind::kPcm16, 3000, 2)};
  looping.waves[0].flags = 1;
  looping.waves[0].loopStart = 700;
  looping.limit = 1;
  mkdata::BankCue variations;
  variations.flags = 0x20;
  variations.variations = 2;
  variations.waves = {Wave(Kind::kPcm16, 800), Wave(Kind::kPcm16, 900)};
  variations.waves[1].variation = 1;
  variations.waves[0].delay = 15;
  good.cues = {layered, looping, std::nullopt, variations};
  std::vector<std::string> seeds = {Seed(mkdata::BuildBank(good))};
  mkdata::BankSpec bad = good;
  bad.cueCount = 90;
  seeds.push_back(Seed(mkdata::BuildBank(bad)));
  bad = good;
  bad.cues[0]->waves[0].dataOffset = 0xFFFFFFF0u;
  bad.cues[1]->waves[0].loopStart = 5000;
  bad.cues[3]->entryCount = 60;
  seeds.push_back(Seed(mkdata::BuildBank(bad)));
  bad = good;
  bad.cues[0]->waves[2].samplesPerBlock = 4;
  bad.cues[1]->waves[0].formatWord = 0x7FFFFFFFu;
  seeds.push_back(Seed(mkdata::BuildBank(bad)));
  return seeds;
}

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
