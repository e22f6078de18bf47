// A sound tree of the game's layout in a temporary install folder, the
// library system, pool 10 on a block of the test's own, and the sound
// manager on a hand-rendered output.
#pragma once

#include <algorithm>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/memory_pools.h"
#include "platform/audio/direct_sound.h"
#include "platform/audio/sink.h"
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

// Writes the seven bank pairs, the voices and the music files named.
inline void WriteSoundTree(const TempTree& tree, const std::vector<int>& voices, const std::vector<int>& tracks) {
  for (int bank = 0; bank < 7; ++bank) {
    const mkdata::GameBankPair pair = mkdata::BuildGameBank(bank);
    tree.WriteFile(TreePath(g_sound_banks[bank].stem) + ".whd", pair.whd);
    tree.WriteFile(TreePath(g_sound_banks[bank].stem) + ".wbd", pair.wbd);
  }
  for (int id : voices) tree.WriteFile(TreePath(GetSoundIdRow(id)->path), mkdata::BuildVoiceFile(id));
  for (int track : tracks) {
    tree.WriteFile(TreePath(g_bgm_tracks[track].path),
                   mkdata::BuildMusicFile(mkdata::MusicNumberOfPath(g_bgm_tracks[track].path), 48000, 2));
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
  // frames keep to the real clock, which the fades run on.
  void Frame(int count = 1, bool pace = false) {
    for (int i = 0; i < count; ++i) {
      UpdateSound();
      std::vector<int16_t> chunk(480 * 2);
      sink_.Render(480, chunk.data());
      for (int16_t s : chunk) out_.push_back(static_cast<float>(s) / 32768.0f);
      if (!pace) continue;
      if (paced_frames_++ == 0) pace_start_ = std::chrono::steady_clock::now();
      std::this_thread::sleep_until(pace_start_ + std::chrono::milliseconds(10) * paced_frames_);
    }
  }

  // The last n interleaved samples from `from` on.
  std::span<const float> Slice(size_t from) const { return std::span(out_).subspan(from); }

  ScopedSystem system_;
  ScopedPool10 pool_;
  platform::audio::ManualSink sink_;
  TempTree tree_;
  std::unique_ptr<ScopedEnv> install_;
  std::vector<float> out_;
  int paced_frames_ = 0;
  std::chrono::steady_clock::time_point pace_start_;
};

}  // namespace orvex::test
