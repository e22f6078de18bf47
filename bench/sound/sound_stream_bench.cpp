// VorbisLoader: × real time of CHvslVorbisStrLoader::Read over a memory HWVS
// stream (48 kHz stereo, q 0.4, 5 s); the anchors decode the unmasked bytes
// with vorbisfile on a plain memory reader, and with stb_vorbis when its
// header is installed.
// SpoolerFill/music, SpoolerFill/voice: ms to fill a 512 KiB ring (music, 48
// kHz stereo) and a 128 KiB ring (a 0.25 s 22,050 Hz mono voice, decoded
// about 12 times over); the anchor reads the same bytes with ov_read.
// EffectUpdate: µs per HvslSoundDevice::Update(0x1) with 66 live voices (14
// 2-D and 52 3-D requests) on the null output.
// CueStartAdpcm: µs to start a 2 s stereo IMA ADPCM cue (decoded into the
// buffer on the calling thread); the anchor starts the same wave as PCM16,
// copied in with memcpy.
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#ifdef ORVEX_HAVE_STB_VORBIS
#include <stb/stb_vorbis.h>
#endif

#include "bench/sound/ogg_memory_source.h"
#include "foundation/hvgl/system.h"
#include "platform/audio/sink.h"
#include "platform/memory.h"
#include "sound/hvsl/effect_player.h"
#include "sound/hvsl/spooler.h"
#include "sound/hvsl/vorbis_loader.h"
#include "tests/support/audio/effect_device.h"
#include "tools/mkdata/writers/sound/bank_writer.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/tone.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace {

namespace pa = platform::audio;

// The library's system object for the loaders' allocations.
struct System {
  // Reserves 8 MiB and creates the system object inside it. There is no destructor: the block
  // stays reserved until the process ends.
  System() : block(platform::ReserveMemory(kSize)) {
    static constexpr hvgl::SystemParams kParams{0x60007, 17, 0, 1, 0, 0, nullptr};
    hvgl::CreateSystem(block, kSize, &kParams);
  }
  static constexpr size_t kSize = 8u << 20;
  void* block;
};
// Created on the first call and shared afterwards. Benchmarks that use loaders or the device call
// this before building them.
System& TheSystem() {
  static System s;
  return s;
}

std::string Ogg(uint32_t channels, uint32_t rate, uint32_t frames) {
  mkdata::ToneSpec t;
  t.rate = rate;
  t.channels = channels;
  t.frames = frames;
  t.hz = 440;
  t.hz2 = 660;
  std::string ogg;
  mkdata::EncodeVorbis(mkdata::MakeTone(t), channels, rate, {}, &ogg);
  return ogg;
}

// Encoded once and cached, so the slow encode is not repeated for each benchmark. The stream is
// 240,000 frames.
const std::string& MusicOgg() {
  static const std::string ogg = Ogg(2, 48000, 5 * 48000);
  return ogg;
}

using MemorySource = orvex::bench::OggMemorySource;

// Decodes `bytes` of PCM with vorbisfile, starting again at the end.
size_t AnchorDecode(const std::string& ogg, size_t bytes, char* out) {
  MemorySource src{&ogg};
  ov_callbacks cb = MemorySource::Callbacks();
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return 0;
  size_t done = 0;
  int section = 0;
  while (done < bytes) {
    // Asks for at most 4096 bytes and never more than remain, so out is not overrun. The constants
    // select little-endian, 16-bit, signed samples. ov_read may return less than asked, hence the
    // loop.
    const long n = ov_read(&vf, out + done, static_cast<int>(std::min<size_t>(4096, bytes - done)), 0, 2, 1, &section);
    // Zero is the end of the stream and a negative value an error; both go back to the first
    // sample. The voice has 5512 mono frames, 11,024 bytes, so filling 131,072 bytes takes 12
    // passes. The music's 960,000 bytes exceed its ring, so it needs no rewind.
    if (n <= 0) {
      ov_pcm_seek(&vf, 0);
      continue;
    }
    done += static_cast<size_t>(n);
  }
  // Must run while src is still alive, since vf holds a pointer to it.
  ov_clear(&vf);
  return done;
}

// Wrapping the stream and opening the file happen once, outside the loop. Each iteration makes a
// new loader and decodes all five seconds.
void VorbisLoader_ours(benchmark::State& state) {
  TheSystem();
  const std::string hwvs = mkdata::WrapHwvs(MusicOgg(), {});
  hvsl::CHvslStrFile file;
  file.OpenMemory(hwvs.data(), static_cast<uint32_t>(hwvs.size()));
  std::vector<char> out(65536);
  uint64_t frames = 0;
  for (auto _ : state) {
    hvsl::CHvslVorbisStrLoader loader;
    loader.Open(&file, 0);
    for (;;) {
      // Read takes the buffer's capacity in n and leaves the byte count there, so n is set again
      // before each call.
      uint32_t n = static_cast<uint32_t>(out.size());
      if (loader.Read(out.data(), &n) != 0 || n == 0) break;
      // A frame of 16-bit stereo is 4 bytes.
      frames += n / 4;
    }
  }
  // kIsRate divides the seconds of audio by the measured time: 5 s decoded in 20 ms shows as 250.
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
}

// Opens and clears the decoder inside the loop, so header parsing is timed as it is for the
// loader.
void VorbisLoader_vorbisfile(benchmark::State& state) {
  std::vector<char> out(65536);
  uint64_t frames = 0;
  for (auto _ : state) {
    MemorySource src{&MusicOgg()};
    ov_callbacks cb = MemorySource::Callbacks();
    OggVorbis_File vf;
    ov_open_callbacks(&src, &vf, nullptr, 0, cb);
    int section = 0;
    long n;
    while ((n = ov_read(&vf, out.data(), static_cast<int>(out.size()), 0, 2, 1, &section)) > 0) frames += n / 4;
    ov_clear(&vf);
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
}

#ifdef ORVEX_HAVE_STB_VORBIS
// Decodes the whole stream in one call into a buffer that stb_vorbis allocates and the caller must
// free, so this anchor's time includes that allocation.
void VorbisLoader_stb(benchmark::State& state) {
  uint64_t frames = 0;
  for (auto _ : state) {
    int channels = 0, rate = 0;
    short* out = nullptr;
    const int n = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(MusicOgg().data()),
                                           static_cast<int>(MusicOgg().size()), &channels, &rate, &out);
    // The result already counts frames per channel, so it is not divided by 4. A negative result
    // is an error and adds nothing.
    frames += n > 0 ? static_cast<uint64_t>(n) : 0;
    free(out);
  }
  state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
}
#endif

struct SpoolerCase {
  std::string ogg;
  uint32_t ring;
};
// Both cases are encoded on the first call, whichever is asked for, and stay alive for later runs.
const SpoolerCase& Spool(bool music) {
  static const SpoolerCase m{Ogg(2, 48000, 5 * 48000), 512 * 1024};
  static const SpoolerCase v{Ogg(1, 22050, 22050 / 4), 128 * 1024};
  return music ? m : v;
}

// Times the span from opening the loader until the ring is full, plus the stop. The spooler is
// declared after the loader, so it is destroyed first and never outlives the loader it reads from.
void SpoolerFill_ours(benchmark::State& state, bool music) {
  TheSystem();
  const SpoolerCase& c = Spool(music);
  const std::string hwvs = mkdata::WrapHwvs(c.ogg, {});
  hvsl::CHvslStrFile file;
  file.OpenMemory(hwvs.data(), static_cast<uint32_t>(hwvs.size()));
  std::vector<uint8_t> ring(c.ring);
  for (auto _ : state) {
    hvsl::CHvslVorbisStrLoader loader;
    loader.Open(&file, 0);
    hvsl::CHvslSpooler spooler;
    spooler.SetBuffer(ring.data(), c.ring);
    // Start returns before the ring is full; the loop below only polls the fill level and yields
    // the processor meanwhile.
    spooler.Start(&loader, 0, 0, 0xFFFFFFFFu);
    while (spooler.GetFill() != spooler.GetUsable()) std::this_thread::yield();
    spooler.Stop();
  }
}

void SpoolerFill_vorbisfile(benchmark::State& state, bool music) {
  const SpoolerCase& c = Spool(music);
  std::vector<char> ring(c.ring);
  for (auto _ : state) benchmark::DoNotOptimize(AnchorDecode(c.ogg, c.ring, ring.data()));
}

// A device on the null output with an effect player.
hvsl::HvslEffectPlayerDesc RigPlayerDesc() {
  // The limits leave room for EffectUpdate's load: 7 + 52 = 59 requests and 66 voices against 128.
  hvsl::HvslEffectPlayerDesc d;
  d.bankSetCount = 1;
  d.banksPerSet = 2;
  d.voiceCount = 128;
  d.requestCount2D = 120;
  d.requestCount3D = 120;
  return d;
}

// Member order matters: rig takes sink.get(), so sink must be declared first, and device and
// player are read from rig. Destruction runs backwards, so the sink outlives the device. The comma
// expression makes sure the system object exists before rig is built.
struct EffectRig {
  EffectRig() : rig((TheSystem(), sink.get()), RigPlayerDesc()), device(rig.device()), player(rig.player()) {}
  std::unique_ptr<pa::Sink> sink = pa::MakeNullSink();
  orvex::test::EffectDevice rig;
  hvsl::HvslSoundDevice* device;
  hvsl::CHvslEffectPlayer* player;
};

// One second at a whole number of hertz holds whole cycles, so the end meets the start without a
// step.
mkdata::BankWave LoopWave(uint32_t channels, double hz) {
  mkdata::BankWave w;
  w.rate = 22050;
  w.channels = channels;
  mkdata::ToneSpec t;
  t.rate = 22050;
  t.channels = channels;
  t.frames = 22050;
  t.hz = hz;
  w.samples = mkdata::MakeTone(t);
  w.flags = 1;
  return w;
}

void EffectUpdate(benchmark::State& state) {
  EffectRig rig;
  mkdata::BankSpec spec;
  mkdata::BankCue two, one;
  two.waves = {LoopWave(1, 440), LoopWave(1, 660)};  // 2-D: two layers
  one.waves = {LoopWave(1, 550)};                    // 3-D: one voice
  spec.cues = {two, one};
  const mkdata::BuiltBank bank = mkdata::BuildBank(spec);
  hvsl::HvslBankData data{bank.header.data(), bank.waves.data(), static_cast<uint32_t>(bank.header.size()),
                          static_cast<uint32_t>(bank.waves.size())};
  rig.player->BindBank(0, 0, data);
  // Each play of the two-layer cue takes two voices: 7 * 2 = 14.
  for (int i = 0; i < 7; ++i) {
    hvsl::HvslPlayParams p;
    rig.player->Play(0, p, nullptr);
  }
  for (int i = 0; i < 52; ++i) {
    hvsl::HvslPlayParams3D p;
    p.cue = 1;
    // Spreads the sources over a grid around the origin: x runs from -3 to 3 and z from -3 to 4,
    // as i / 7 reaches 7 for the last three.
    p.position = {static_cast<float>(i % 7) - 3.0f, 0.0f, static_cast<float>(i / 7) - 3.0f, 0.0f};
    rig.player->Play3D(1, p, nullptr);
  }
  // One update before timing, so the first pass over the newly started requests is not measured.
  rig.device->Update(hvsl::kUpdateEffect);
  for (auto _ : state) rig.device->Update(hvsl::kUpdateEffect);
  uint32_t voices = 0;
  // Counts what is still active after the loop, each list entry plus the voices chained to it.
  // With everything alive this gives 14 + 52 = 66.
  for (const hvsl::CHvslVoice* v = rig.player->engine().active().first; v != nullptr; v = v->next) {
    voices += 1u + v->chainCount;
  }
  state.counters["voices"] = voices;
}

// Both variants start the same tone through the same engine; only the wave's stored format
// differs, so the gap between them is the cost of decoding against copying.
void CueStart(benchmark::State& state, bool adpcm) {
  EffectRig rig;
  mkdata::BankWave w;
  w.kind = adpcm ? mkdata::BankWave::Kind::kAdpcm : mkdata::BankWave::Kind::kPcm16;
  w.rate = 22050;
  w.channels = 2;
  w.samplesPerBlock = 505;
  mkdata::ToneSpec t;
  t.rate = 22050;
  t.channels = 2;
  // 44,440 frames, about 2.015 s; whole blocks leave no partly filled one at the end.
  t.frames = 505 * 88;  // 2 s in whole blocks
  w.samples = mkdata::MakeTone(t);
  mkdata::BankSpec spec;
  spec.cues = {mkdata::BankCue{}};
  spec.cues[0]->waves = {w};
  const mkdata::BuiltBank bank = mkdata::BuildBank(spec);
  hvsl::HvslBankData data{bank.header.data(), bank.waves.data(), static_cast<uint32_t>(bank.header.size()),
                          static_cast<uint32_t>(bank.waves.size())};
  rig.player->BindBank(0, 0, data);
  hvsl::CHvslCueEngine& engine = rig.player->engine();
  for (auto _ : state) {
    hvsl::HvslCueRequest r;
    engine.Play(r);  // buffer creation, decode or copy
    // Stopping and reaping are kept out of the measurement. They must still run each time, or the
    // started cues would pile up from one iteration to the next.
    state.PauseTiming();
    hvsl::HvslCueRequest stop;
    engine.StopRequest(stop, 1, 0);
    engine.Reap(0);
    state.ResumeTiming();
  }
}

int Register() {
  benchmark::RegisterBenchmark("VorbisLoader/ours", VorbisLoader_ours)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("VorbisLoader/anchor:vorbisfile", VorbisLoader_vorbisfile)
      ->Unit(benchmark::kMillisecond);
#ifdef ORVEX_HAVE_STB_VORBIS
  benchmark::RegisterBenchmark("VorbisLoader/anchor:stb_vorbis", VorbisLoader_stb)->Unit(benchmark::kMillisecond);
#endif
  for (auto [name, music] : {std::pair{"music", true}, std::pair{"voice", false}}) {
    const std::string p = std::string("SpoolerFill/") + name + "/";
    // Wall-clock time is needed because the benchmark thread mostly waits and yields while the
    // ring fills, so its CPU time would not describe the fill. The anchor uses it too, to keep the
    // figures comparable.
    benchmark::RegisterBenchmark((p + "ours").c_str(), SpoolerFill_ours, music)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((p + "anchor:vorbisfile").c_str(), SpoolerFill_vorbisfile, music)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("EffectUpdate/ours", EffectUpdate)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("CueStartAdpcm/ours", CueStart, true)->Unit(benchmark::kMicrosecond);
  // Passing false selects the PCM16 wave.
  benchmark::RegisterBenchmark("CueStartAdpcm/anchor:libc", CueStart, false)->Unit(benchmark::kMicrosecond);
  return 0;
}

// Runs Register during static initialisation, before main.
const int registered = Register();

}  // namespace
