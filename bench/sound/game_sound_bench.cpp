// The game's sound manager through its free calls, on a sound tree the
// sample kit's writers build into a temporary install folder.
// SoundUpdate: µs per UpdateSound with the 6 bank channels, the voice
// pairs and the 52 positional channels busy (loops) and the adaptive battle
// music changing section, on the paced null output (its thread mixes
// meanwhile).
// VoiceStart: ms from PlaySoundEffect(voice) to the first audible sample
// rendered (128 KiB ring); the anchors decode the same 0.25 s voice track
// whole with stb_vorbis_decode_memory and with ov_read.
// BgmStart: ms from PlayBgm to the first audible sample (512 KiB ring); the
// anchor opens the same music with vorbisfile and reads to its first
// audible sample.
// AdaptiveJoins: 50 section changes of a two-section list rendered in real
// time, each on a fresh manager; the counters give the join error (the
// cross-fade's measured start against the exit time the player chose) as
// mean, 95th percentile and maximum in ms.
#include <stdlib.h>
#include <vorbis/vorbisfile.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifdef ORVEX_HAVE_STB_VORBIS
#include <stb/stb_vorbis.h>
#endif

#include "bench/sound/ogg_memory_source.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "platform/audio/sink.h"
#include "platform/memory.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "sound/game/sound_tables.h"
#include "sound/stream/at_stream_player.h"
#include "tests/support/audio/audio_analysis.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"
#include "tools/mkdata/writers/sound/tone.h"
#include "tools/mkdata/writers/sound/tone_code.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace {

namespace fs = std::filesystem;
namespace pa = platform::audio;
namespace audio = orvex::test::audio;
using Clock = std::chrono::steady_clock;

constexpr int kVoiceId = 963;
constexpr int kMusicTrack = 2;    // BGM02: HWVS, 48 kHz stereo
constexpr int kBattleTrack = 14;  // the adaptive battle file
constexpr int kRate = 48000;

// The library's system object and pool 10, once for the process.
struct System {
  System() : block(platform::ReserveMemory(kSize)), pool(platform::ReserveMemory(kPoolSize)) {
    static constexpr hvgl::SystemParams kParams{0x60007, 17, 0, 1, 0, 0, nullptr};
    hvgl::CreateSystem(block, kSize, &kParams);
    g_memory_pool10.Initialize(pool, static_cast<int>(kPoolSize), 4, 4, 16);
  }
  static constexpr size_t kSize = 8u << 20;
  static constexpr size_t kPoolSize = 16u << 20;
  void* block;
  void* pool;
};

std::string TreePath(const char* table_path) {
  std::string s = table_path;
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

void Write(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The sound tree, written once into a folder of its own: the seven banks,
// a voice for each voice pair, BGM02, and the battle file (the
// sample kit's, or the two-section list of AdaptiveJoins).
class Tree {
 public:
  explicit Tree(bool two_sections) {
    static System system;
    char name[] = "/tmp/orvex_game_sound_bench.XXXXXX";
    root_ = mkdtemp(name) != nullptr ? name : "";
    for (int bank = 0; bank < 7; ++bank) {
      const mkdata::GameBankPair pair = mkdata::BuildGameBank(bank);
      Write(root_ / (TreePath(g_sound_banks[bank].stem) + ".whd"), pair.whd);
      Write(root_ / (TreePath(g_sound_banks[bank].stem) + ".wbd"), pair.wbd);
    }
    for (int id : {kVoiceId, 920}) {
      Write(root_ / TreePath(GetSoundIdRow(id)->path), mkdata::BuildVoiceFile(id));
    }
    const char* music = g_bgm_tracks[kMusicTrack].path;
    Write(root_ / TreePath(music), mkdata::BuildMusicFile(mkdata::MusicNumberOfPath(TreePath(music)), kRate, 2));
    const std::string battle = TreePath(g_bgm_tracks[kBattleTrack].path);
    Write(root_ / battle, two_sections ? mkdata::TwoSectionSampleList() : mkdata::BuildAdaptiveFile(battle));
    setenv("ORVEX_INSTALL_DIR", root_.c_str(), 1);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

// The manager on a window of its own over `sink`, shut down at the end.
class Manager {
 public:
  explicit Manager(pa::Sink* sink) {
    pa::SetSinkForTesting(sink);
    manager_ = InitSoundManagerOnWindow(static_cast<platform::WindowHandle>(1));
  }
  ~Manager() {
    ShutdownSoundManager();
    pa::SetSinkForTesting(nullptr);
  }
  bool ok() const { return manager_ != nullptr; }

 private:
  CSoundManager* manager_;
};

void SoundUpdate(benchmark::State& state) {
  Tree tree(false);
  std::unique_ptr<pa::Sink> sink = pa::MakeNullSink();
  Manager manager(sink.get());
  if (!manager.ok()) {
    state.SkipWithError("no sound manager");
    return;
  }
  PlayBgm(kBattleTrack);
  for (int channel = 14; channel < kSoundChannelCount; ++channel) {
    const float a = static_cast<float>(channel) * 0.37f;
    PlayPositionalSound(channel, 140, 20.0f * std::cos(a), 0.0f, 20.0f * std::sin(a));
  }
  // Bank sounds on 0..5 (id 119 loops after an intro; it is started again
  // should it end), voices on 10/11 and report voices on 12/13 (a new voice
  // fades the other of its pair out), started again as they end.
  auto voices = [] {
    for (int channel = 0; channel < 6; ++channel) {
      if (!IsSoundChannelPlaying(channel)) PlaySoundEffect(119);
    }
    for (int pair = 0; pair < 2; ++pair) {
      if (!IsSoundChannelPlaying(10 + 2 * pair) && !IsSoundChannelPlaying(11 + 2 * pair)) {
        PlaySoundEffect(pair == 0 ? kVoiceId : 920);
      }
    }
  };
  voices();
  int section = 0;
  auto last_change = Clock::now();
  for (auto _ : state) {
    UpdateSound();
    state.PauseTiming();
    voices();
    if (Clock::now() - last_change > std::chrono::milliseconds(700)) {
      SetBgmSection(section = (section + 3) % 10);
      last_change = Clock::now();
    }
    state.ResumeTiming();
  }
  // Channels 6..9 take explicit channel calls only; one voice of each pair
  // plays at a time.
  int busy = 0;
  std::string idle;
  for (int channel = 0; channel < kSoundChannelCount; ++channel) {
    if (IsSoundChannelPlaying(channel)) {
      ++busy;
    } else if (channel < 6 || channel > 13) {
      idle += " " + std::to_string(channel);
    }
  }
  state.counters["busy_channels"] = busy;
  if (!idle.empty()) state.SetLabel("idle:" + idle);
}

// Renders 10 ms chunks until one carries sound; the seconds it took, or
// a negative value after 2 s.
double SecondsToSound(pa::ManualSink& sink, Clock::time_point start) {
  std::vector<int16_t> chunk(480 * 2);
  while (Clock::now() - start < std::chrono::seconds(2)) {
    UpdateSound();
    sink.Render(480, chunk.data());
    if (std::any_of(chunk.begin(), chunk.end(), [](int16_t s) { return std::abs(s) > 64; })) {
      return std::chrono::duration<double>(Clock::now() - start).count();
    }
    std::this_thread::yield();
  }
  return -1;
}

// One start per iteration, each on a fresh manager.
template <bool kVoice>
void StartToSound(benchmark::State& state) {
  Tree tree(false);
  for (auto _ : state) {
    pa::ManualSink sink;
    Manager manager(&sink);
    if (!manager.ok()) {
      state.SkipWithError("no sound manager");
      return;
    }
    const Clock::time_point start = Clock::now();
    if (kVoice) {
      PlaySoundEffect(kVoiceId);
    } else {
      PlayBgm(kMusicTrack);
    }
    const double seconds = SecondsToSound(sink, start);
    if (seconds < 0) {
      state.SkipWithError("nothing became audible");
      return;
    }
    state.SetIterationTime(seconds);
  }
}

// The voice's and the music's Ogg streams as the writers encode them
// (before the HWVS wrapping), for the anchors.
const std::string& VoiceOgg() {
  static const std::string ogg = [] {
    mkdata::ToneSpec t;
    t.rate = mkdata::kVoiceToneRate;
    t.frames = static_cast<uint32_t>(mkdata::kVoiceToneRate * mkdata::kVoiceToneSeconds);
    t.hz = mkdata::VoiceLowHz(kVoiceId);
    t.hz2 = mkdata::VoiceHighHz(kVoiceId);
    t.amplitude = mkdata::kVoiceToneAmplitude;
    mkdata::VorbisOptions o;
    o.quality = 0.0f;
    std::string s;
    mkdata::EncodeVorbis(mkdata::MakeTone(t), 1, t.rate, o, &s);
    return s;
  }();
  return ogg;
}
const std::string& MusicOgg() {
  static const std::string ogg = [] {
    mkdata::ToneSpec t;
    t.rate = kRate;
    t.channels = 2;
    t.frames = kRate * 7 / 2;
    t.hz = mkdata::MusicToneHz(2);
    t.amplitude = mkdata::kMusicToneAmplitude;
    mkdata::VorbisOptions o;
    o.quality = 0.0f;
    std::string s;
    mkdata::EncodeVorbis(mkdata::MakeTone(t), 2, kRate, o, &s);
    return s;
  }();
  return ogg;
}

using MemorySource = orvex::bench::OggMemorySource;

// ov_read from the open: the whole stream (whole = true) or until the first
// audible sample.
void OvRead(benchmark::State& state, const std::string& ogg, bool whole) {
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    MemorySource src{&ogg};
    OggVorbis_File vf;
    if (ov_open_callbacks(&src, &vf, nullptr, 0, MemorySource::Callbacks()) != 0) {
      state.SkipWithError("vorbisfile refuses the stream");
      return;
    }
    int section = 0;
    bool audible = false;
    long n = 0;
    while ((whole || !audible) &&
           (n = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section)) > 0) {
      const auto* s = reinterpret_cast<const int16_t*>(buffer.data());
      audible = audible || std::any_of(s, s + n / 2, [](int16_t v) { return std::abs(v) > 64; });
    }
    ov_clear(&vf);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}

#ifdef ORVEX_HAVE_STB_VORBIS
void VoiceStb(benchmark::State& state) {
  const std::string& ogg = VoiceOgg();
  for (auto _ : state) {
    const Clock::time_point start = Clock::now();
    int channels = 0, rate = 0;
    short* out = nullptr;
    const int frames = stb_vorbis_decode_memory(reinterpret_cast<const unsigned char*>(ogg.data()),
                                                static_cast<int>(ogg.size()), &channels, &rate, &out);
    benchmark::DoNotOptimize(frames);
    free(out);
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
#endif

// The join errors of one change each, in ms.
std::vector<double>& JoinErrors() {
  static std::vector<double> errors;
  return errors;
}

void AdaptiveJoins(benchmark::State& state) {
  Tree tree(true);
  std::vector<double>& errors = JoinErrors();
  errors.clear();
  int join = 0;
  for (auto _ : state) {
    pa::ManualSink sink;
    Manager manager(&sink);
    if (!manager.ok()) {
      state.SkipWithError("no sound manager");
      return;
    }
    std::vector<float> out;
    std::vector<int16_t> chunk(480 * 2);
    const Clock::time_point paced = Clock::now();
    int frames = 0;
    // One 10 ms frame on the real clock (the fades run on it).
    auto frame = [&] {
      UpdateSound();
      sink.Render(480, chunk.data());
      for (int16_t s : chunk) out.push_back(static_cast<float>(s) / 32768.0f);
      std::this_thread::sleep_until(paced + std::chrono::milliseconds(10) * ++frames);
    };
    PlayBgm(kBattleTrack);
    for (int i = 0; i < 300 && (out.size() < 960 || audio::RmsDb(std::span(out).subspan(out.size() - 960)) < -40);
         ++i) {
      frame();
    }
    // Changes spread over the first pass of section 0.
    const int delay_ms = 100 + (join++ * 137) % 1400;
    for (int i = 0; i < delay_ms / 10; ++i) frame();
    SetBgmSection(3);
    hvsl::adaptive::ExitChoice choice;
    for (int i = 0; i < 400; ++i) {
      frame();
      choice = GetSoundManager()->bgm().player->last_exit();
      if (choice.point >= 0 && static_cast<double>(frames) * 10 > static_cast<double>(choice.time) + 900) break;
    }
    if (choice.point < 0) {
      state.SkipWithError("no exit was queued");
      return;
    }
    const std::vector<float> left = audio::Channel(out, 2, 0);
    size_t onset = 0;
    while (onset < left.size() && std::fabs(left[onset]) < 0.02f) ++onset;
    auto level = [&](double from_ms, double len_ms) {
      const auto first = static_cast<size_t>(static_cast<double>(onset) + from_ms * kRate / 1000.0);
      const auto count = static_cast<size_t>(len_ms * kRate / 1000.0);
      if (first + count > left.size()) return -200.0;
      return audio::ToneDb(std::span(left).subspan(first, count), kRate,
                           mkdata::MusicToneHz(mkdata::kTwoSectionNewNumber));
    };
    const auto expected = static_cast<double>(choice.time);
    const double full = level(expected + 500, 200);
    // The fade-in is linear over 400 ms: it crosses half its level 200 ms
    // after it starts.
    double mid = -1;
    for (double t = expected - 200; t < expected + 600 && mid < 0; t += 2) {
      if (level(t - 10, 20) >= full - 6.02) mid = t;
    }
    if (mid < 0) {
      state.SkipWithError("the target section never rose");
      return;
    }
    errors.push_back(mid - 200 - expected);
  }
  std::vector<double> magnitude;
  double sum = 0;
  for (double e : errors) {
    magnitude.push_back(std::fabs(e));
    sum += e;
  }
  std::sort(magnitude.begin(), magnitude.end());
  if (magnitude.empty()) return;
  state.counters["mean_ms"] = sum / static_cast<double>(errors.size());
  state.counters["p95_abs_ms"] = magnitude[std::min(magnitude.size() - 1, magnitude.size() * 95 / 100)];
  state.counters["max_abs_ms"] = magnitude.back();
  state.counters["within_25ms"] =
      static_cast<double>(std::count_if(magnitude.begin(), magnitude.end(), [](double e) { return e <= 25; }));
}

int Register() {
  benchmark::RegisterBenchmark("SoundUpdate/ours", SoundUpdate)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("VoiceStart/ours", StartToSound<true>)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(40);
  benchmark::RegisterBenchmark("VoiceStart/anchor:vorbisfile", [](benchmark::State& s) { OvRead(s, VoiceOgg(), true); })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
#ifdef ORVEX_HAVE_STB_VORBIS
  benchmark::RegisterBenchmark("VoiceStart/anchor:stb_vorbis", VoiceStb)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
#endif
  benchmark::RegisterBenchmark("BgmStart/ours", StartToSound<false>)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(40);
  benchmark::RegisterBenchmark("BgmStart/anchor:vorbisfile", [](benchmark::State& s) { OvRead(s, MusicOgg(), false); })
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("AdaptiveJoins/ours", AdaptiveJoins)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(50)
      ->UseRealTime();
  return 0;
}

const int registered = Register();

}  // namespace
