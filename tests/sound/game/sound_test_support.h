// A sound tree of the game's layout in a temporary install folder, the
// library system, pool 10 on a block of the test's own, and the sound
// manager on a hand-rendered output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/memory_pools.h"
#include "platform/audio/direct_sound.h"
#include "platform/audio/sink.h"
#include "platform/step_clock.h"
#include "sound/game/sound_calls.h"
#include "sound/game/sound_manager.h"
#include "sound/game/sound_tables.h"
#include "sound/stream/sound_device.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/audio/audio_analysis.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"
#include "tools/mkdata/writers/sound/game_sound_files.h"
#include "tools/mkdata/writers/sound/tone_code.h"

namespace orvex::test {

// The table's relative path in the tree's spelling.
inline std::string TreePath(const char* relative) {
  std::string s = relative;
  std::replace(s.begin(), s.end(), '\\', '/');
  return s;
}

// The files' bytes depend only on what they are, so each is made once a
// process and kept: encoding the seven banks was most of a sound manager
// test's time under the sanitizers, and every test writes the same ones.
// One store for each maker.
template <auto kMake>
const auto& SoundFileOnce(int key) {
  static std::mutex lock;
  static std::map<int, decltype(kMake(0))> made;
  std::lock_guard<std::mutex> hold(lock);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, kMake(key)).first;
  return it->second;
}
inline std::string StereoMusicFile(int number) { return mkdata::BuildMusicFile(number, 48000, 2); }

// Writes the seven bank pairs, the voices and the music files named, in
// the tree's folder `folder` ("" for its root, else ending in '/').
inline void WriteSoundTree(const TempTree& tree, const std::vector<int>& voices, const std::vector<int>& tracks,
                           const std::string& folder = "") {
  for (int bank = 0; bank < 7; ++bank) {
    const mkdata::GameBankPair& pair = SoundFileOnce<&mkdata::BuildGameBank>(bank);
    tree.WriteFile(folder + TreePath(g_sound_banks[bank].stem) + ".whd", pair.whd);
    tree.WriteFile(folder + TreePath(g_sound_banks[bank].stem) + ".wbd", pair.wbd);
  }
  for (int id : voices) {
    tree.WriteFile(folder + TreePath(GetSoundIdRow(id)->path), SoundFileOnce<&mkdata::BuildVoiceFile>(id));
  }
  for (int track : tracks) {
    tree.WriteFile(folder + TreePath(g_bgm_tracks[track].path),
                   SoundFileOnce<&StereoMusicFile>(mkdata::MusicNumberOfPath(g_bgm_tracks[track].path)));
  }
}

// Pool 10 over a block of its own for the fixture's life.
class ScopedPool10 {
 public:
  explicit ScopedPool10(size_t size = 16u << 20) : block_(size) {
    EXPECT_TRUE(g_memory_pool10.Initialize(block_.data(), static_cast<int>(size), 4, 4, 16));
  }
  int used() const { return g_memory_pool10.GetUsedSize(); }

 private:
  ReservedBlock block_;
};

// A sound that ducks the music, or one that must not.
struct DuckCase {
  int id;
  bool ducks;
};

// The music (BGM02's 116 Hz tone) around a ducking sound, in dB against
// its level over the 100 ms before the play call.
struct DuckFigures {
  double down_ms = -1;              // from the call to the ducked level (within 0.2 dB)
  double depth_db = 0;              // mean over 50 ms from 10 ms after that
  double release_ms = -1;           // twice the time from the channel's end to half-way back
  double full_again_db = 0;         // mean over 50 ms from 560 ms after the channel's end
  double silent_before_end_ms = 0;  // the sound's audible end to the channel's end
  double largest_step = 0;          // largest |mean of 50 ms| over the run
  std::string trace;
};

inline DuckFigures MeasureDuck(const std::vector<float>& out, size_t play, size_t ended, double sound_hz) {
  DuckFigures f;
  const std::vector<float> left = audio::Channel(out, 2, 0);
  // Windows of five whole periods of the tone centred on a time from the
  // play call on.
  const auto window = static_cast<size_t>(std::lround(5 * 48000 / mkdata::MusicToneHz(2)));
  // The music player's own volume slides linearly from 1.0 to 0.35 over
  // the first 15 s after start-up (the first rendered frame): taken out.
  auto raw = [&](double ms) {
    const auto at = static_cast<size_t>(static_cast<double>(play) + ms * 48.0);
    if (at < window || at + window > left.size()) return 0.0;
    const double slide = 1.0 - 0.65 * std::min(1.0, static_cast<double>(at) / 48.0 / 15000.0);
    return audio::ToneDb(std::span(left).subspan(at - window / 2, window), 48000, mkdata::MusicToneHz(2)) -
           20.0 * std::log10(slide);
  };
  // One window alone is within about 0.25 dB: means over 10 ms steps.
  auto mean_raw = [&](double from, double to) {
    double sum = 0;
    int n = 0;
    for (double t = from; t < to; t += 10, ++n) sum += raw(t);
    return sum / n;
  };
  const double full = mean_raw(-100, 0);
  auto music = [&](double ms) { return raw(ms) - full; };
  auto mean = [&](double from, double to) { return mean_raw(from, to) - full; };
  for (double t = 0; t < 1150; t += 50) f.trace += " " + std::to_string(music(t)).substr(0, 5);
  for (double t = 0; t < 1100; t += 50) f.largest_step = std::max(f.largest_step, std::fabs(mean(t, t + 50)));
  for (double t = 0; t < 400; t += 5) {
    if (music(t) <= -1.94 + 0.2) {
      f.down_ms = t;
      break;
    }
  }
  if (f.down_ms < 0) return f;
  f.depth_db = mean(f.down_ms + 10, f.down_ms + 60);
  // The release is a linear gain ramp from 0.8 back to 1 from the
  // channel's end: half-way (0.9, -0.92 dB) after half its length.
  const double end = static_cast<double>(ended - play) / 48.0;
  for (double t = end; t < 1150; t += 5) {
    if (music(t) >= 20.0 * std::log10(0.9)) {
      f.release_ms = 2 * (t - end);
      break;
    }
  }
  f.full_again_db = mean(end + 560, end + 610);
  double audible_end = f.down_ms;
  while (audible_end < end) {
    const auto at = static_cast<size_t>(static_cast<double>(play) + audible_end * 48.0);
    if (audio::ToneDb(std::span(left).subspan(at - 240, 480), 48000, sound_hz) < -40) break;
    audible_end += 5;
  }
  f.silent_before_end_ms = end - audible_end;
  return f;
}

// The tone a ducking test listens for: a voice's low tone or a bank sound's.
inline double DuckToneHz(int id) { return id >= kFirstVoiceId ? mkdata::VoiceLowHz(id) : mkdata::BankToneHz(id); }

class SoundManagerFixture : public testing::Test {
 protected:
  SoundManagerFixture() : system_(&kProgramSystemParams) { platform::audio::SetSinkForTesting(&sink_); }
  ~SoundManagerFixture() override {
    ShutdownSoundManager();
    platform::audio::SetSinkForTesting(nullptr);
  }
  CSoundManager* Start() {
    install_ = std::make_unique<ScopedEnv>("ORVEX_INSTALL_DIR", tree_.root());
    return InitSoundManagerOnWindow(static_cast<platform::WindowHandle>(1));
  }
  // One 10 ms frame: the sound step, then 480 rendered frames. Paced
  // frames keep to the clock the fades run on: the real one, or with a
  // step clock (StepClockFirst) that clock, moved 10 ms. On the step clock
  // the step, the rendering and the move each wait until the library's
  // threads have done what the one before woke them for, so none of them
  // races a thread.
  void Frame(int count = 1, bool pace = false) {
    for (int i = 0; i < count; ++i) {
      UpdateSound();
      Rested();
      std::vector<int16_t> chunk(480 * 2);
      sink_.Render(480, chunk.data());
      for (int16_t s : chunk) out_.push_back(static_cast<float>(s) / 32768.0f);
      Rested();
      if (!pace) continue;
      if (step_clock_ != nullptr) {
        EXPECT_TRUE(step_clock_->Advance(10)) << "a thread of the library did not come to rest";
        continue;
      }
      if (paced_frames_++ == 0) pace_start_ = std::chrono::steady_clock::now();
      std::this_thread::sleep_until(pace_start_ + std::chrono::milliseconds(10) * paced_frames_);
    }
  }

  // On a step clock: waits until the library's threads have done what the
  // last call woke them for.
  void Rested() {
    if (step_clock_ == nullptr) return;
    EXPECT_TRUE(step_clock_->WaitUntilRested()) << "a thread of the library did not come to rest";
  }

  // Plays BGM02 until it sounds, then `id` (a voice or bank sound), and
  // renders 1.2 s more on the clock, noting the frame at which the channel
  // reports the sound over.
  struct DuckRun {
    bool ok = false;
    size_t play = 0;   // frames
    size_t ended = 0;  // frames
    std::string trace;
  };
  DuckRun RunDuck(int id) {
    DuckRun run;
    PlayBgm(2);
    Rested();
    for (int i = 0; i < 300 && (out_.size() < 960 || audio::RmsDb(Slice(out_.size() - 960)) < -40); ++i) Frame(1, true);
    Frame(30, true);
    run.play = out_.size() / 2;
    const int channel = PlaySoundEffect(id);
    Rested();
    if (channel < 0) {
      run.trace = "the sound did not start";
      return run;
    }
    for (int i = 0; i < 120; ++i) {
      Frame(1, true);
      if (run.ended == 0 && !IsSoundChannelPlaying(channel)) run.ended = out_.size() / 2;
    }
    run.ok = run.ended != 0;
    if (!run.ok) run.trace = "the sound never ended";
    return run;
  }

  // The last n interleaved samples from `from` on.
  std::span<const float> Slice(size_t from) const { return std::span(out_).subspan(from); }

  // Set by a fixture that runs on a step clock (StepClockFirst).
  platform::StepClock* step_clock_ = nullptr;
  ScopedSystem system_;
  ScopedPool10 pool_;
  platform::audio::ManualSink sink_;
  TempTree tree_;
  std::unique_ptr<ScopedEnv> install_;
  std::vector<float> out_;
  int paced_frames_ = 0;
  std::chrono::steady_clock::time_point pace_start_;
};

// A step clock installed before anything of the library starts a thread
// (a base named before SoundManagerFixture), taken away after everything
// else has gone: the library's threads are counted, so what they do in each
// frame falls at the same point of the audio on any machine.
class StepClockFirst {
 protected:
  StepClockFirst() { platform::SetClockForTesting(&clock_); }
  ~StepClockFirst() { platform::SetClockForTesting(nullptr); }
  StepClockFirst(const StepClockFirst&) = delete;
  StepClockFirst& operator=(const StepClockFirst&) = delete;

  platform::StepClock clock_;
};

}  // namespace orvex::test
