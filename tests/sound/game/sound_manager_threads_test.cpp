// The sound manager and the game's sound calls over a generated sound tree:
// channel plans, voice pairs, positional sounds, volumes, the output switch,
// the music requests and the values every call answers without a manager.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sound/game/sound_test_support.h"

namespace orvex::test {
namespace {

class SoundManagerTest : public SoundManagerFixture {
 protected:
  void SetUp() override { WriteSoundTree(tree_, {168, 169, 170, 920, 921, 963}, {2, 3}); }
};

TEST_F(SoundManagerTest, StartsBothSystemsAndLoadsEveryBank) {
  CSoundManager* manager = Start();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(GetSoundManager(), manager);
  EXPECT_TRUE(manager->bgm_ready());
  EXPECT_TRUE(manager->effects_ready());
  for (int bank = 0; bank < kSoundBankCount; ++bank) EXPECT_TRUE(manager->bank_loaded(bank)) << bank;
  EXPECT_EQ(manager->cutoff_distance(), 1e9f);
}

TEST_F(SoundManagerTest, WithoutAWindowStartUpFailsButTheManagerStays) {
  install_ = std::make_unique<ScopedEnv>("ORVEX_INSTALL_DIR", tree_.root());
  EXPECT_EQ(InitSoundManagerOnWindow(platform::WindowHandle::kNone), nullptr);
  ASSERT_NE(GetSoundManager(), nullptr);
  EXPECT_FALSE(GetSoundManager()->bgm_ready());
  EXPECT_EQ(PlaySoundEffect(12), kNoSoundChannel);
}

TEST_F(SoundManagerTest, BankSoundsGoRoundRobinOverTheFirstSixChannels) {
  ASSERT_NE(Start(), nullptr);
  std::vector<int> channels;
  for (int i = 0; i < 7; ++i) channels.push_back(PlaySoundEffect(12));
  EXPECT_EQ(channels, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
}

TEST_F(SoundManagerTest, VoicePairsAlternateIndependently) {
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(PlaySoundEffect(168), 10);
  EXPECT_EQ(PlaySoundEffect(920), 12);
  EXPECT_EQ(PlaySoundEffect(169), 11);
  EXPECT_EQ(PlaySoundEffect(921), 13);
  EXPECT_EQ(PlaySoundEffect(170), 10);
  EXPECT_TRUE(IsVoicePlaying());
}

// The two looping bank sounds keep sounding: 119 (a loop after an intro of
// a quarter of the wave) and 140 (a positional loop from its start). Three
// seconds are about nine passes of 119's loop.
TEST_F(SoundManagerTest, LoopingBankSoundsKeepSounding) {
  ASSERT_NE(Start(), nullptr);
  const int channel = PlaySoundEffect(119);
  ASSERT_GE(channel, 0);
  ASSERT_TRUE(GetSoundManager()->SetListenerDistanceFactor(1.0f));
  ASSERT_TRUE(SetListenerPosition(0, 0, 0));
  ASSERT_TRUE(PlayPositionalSound(14, 140, 100, 0, 0));
  Frame(300);
  EXPECT_TRUE(IsSoundChannelPlaying(channel));
  EXPECT_TRUE(IsSoundChannelPlaying(14));
#ifndef __SANITIZE_THREAD__
  const std::vector<float> left = audio::Channel(out_, 2, 0);
  for (int id : {119, 140}) {
    auto level = [&](size_t from_ms) {
      return audio::ToneDb(std::span(left).subspan(from_ms * 48, 48 * 200), 48000, mkdata::BankToneHz(id));
    };
    EXPECT_GT(level(100), -40) << id << " does not start";
    for (size_t at : {1000u, 2000u, 2700u}) EXPECT_NEAR(level(at), level(100), 1.0) << id << " at " << at << " ms";
  }
#endif
}

// Every bank sound of the tables is heard when played alone: plain ones on
// the round robin, positional ones on channel 14 beside the listener. A
// wave the player refuses (a bank the writer got wrong) stays silent.
TEST_F(SoundManagerTest, EveryBankSoundOfTheTablesIsHeard) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(GetSoundManager()->SetListenerDistanceFactor(1.0f));
  ASSERT_TRUE(SetListenerPosition(0, 0, 0));
  std::string silent;
  for (int id = 0; id < kFirstVoiceId; ++id) {
    StopAllSounds(0);
    Frame(2);
    [[maybe_unused]] const size_t from = out_.size();
    const bool plain = GetSoundIdRow(id)->plain;
    const bool started = plain ? PlaySoundEffect(id) >= 0 : PlayPositionalSound(14, id, 20, 0, 0);
    Frame(16, id == 32);  // 32 starts 50 ms late on the clock
    if (!started) {
      silent += " " + std::to_string(id) + "(refused)";
      continue;
    }
#ifndef __SANITIZE_THREAD__
    std::vector<float> mono(Slice(from).size() / 2);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = out_[from + 2 * i] + out_[from + 2 * i + 1];
    const double db = mkdata::BankSoundHasPitchVariation(id) ? audio::RmsDb(mono)
                                                             : audio::ToneDb(mono, 48000, mkdata::BankToneHz(id));
    if (db < -40) silent += " " + std::to_string(id);
#endif
  }
  EXPECT_EQ(silent, "") << "bank sounds not heard";
}

TEST_F(SoundManagerTest, RefusedIdsAndChannels) {
  ASSERT_NE(Start(), nullptr);
  struct Case {
    int id;
    int expected;
  } cases[] = {{-1, -1}, {3273, -1}, {1000000, -1}, {171, -1} /* file missing */};
  for (const Case& c : cases) EXPECT_EQ(PlaySoundEffect(c.id), c.expected) << c.id;
  EXPECT_FALSE(PlayPositionalSound(-1, 130, 0, 0, 0));
  EXPECT_FALSE(PlayPositionalSound(66, 130, 0, 0, 0));
  EXPECT_FALSE(IsSoundChannelPlaying(-1));
  EXPECT_FALSE(IsSoundChannelPlaying(66));
  EXPECT_FALSE(GetSoundManager()->SetChannelVolume(-1, 50));
  EXPECT_FALSE(GetSoundManager()->StopChannel(66, 0));
}

TEST_F(SoundManagerTest, MissingVoiceIsSilentAndThePairStillWorks) {
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(PlaySoundEffect(171), kNoSoundChannel);
  EXPECT_EQ(GetSoundManager()->channel_id(10), -1) << "a file that did not open is not recorded";
  EXPECT_EQ(PlaySoundEffect(168), 10);
}

TEST_F(SoundManagerTest, ChannelVolumesAreClampedAndStoredForTheNextPlay) {
  ASSERT_NE(Start(), nullptr);
  CSoundManager* m = GetSoundManager();
  EXPECT_TRUE(SetSoundEffectVolume(60));
  EXPECT_TRUE(SetVoiceVolume(130));
  for (int channel : {0, 5, 6, 9, 14, 65}) EXPECT_EQ(m->channel_volume(channel), 60) << channel;
  for (int channel : {10, 11, 12, 13}) EXPECT_EQ(m->channel_volume(channel), 100) << channel;
  EXPECT_TRUE(SetVoiceVolume(-5));
  EXPECT_EQ(m->channel_volume(12), 0);
}

TEST_F(SoundManagerTest, PositionalSoundsSameIdIsRefusedAnotherReplaces) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(GetSoundManager()->SetListenerDistanceFactor(1.0f));
  ASSERT_TRUE(SetListenerPosition(0, 0, 0));
  EXPECT_TRUE(PlayPositionalSound(14, 140, 100, 0, 0));
  EXPECT_FALSE(PlayPositionalSound(14, 140, 100, 0, 0)) << "the same id on a playing channel";
  EXPECT_TRUE(PlayPositionalSound(14, 130, 100, 0, 0));
  EXPECT_EQ(GetSoundManager()->channel_id(14), 130);
}

TEST_F(SoundManagerTest, BeyondTheCutoffNothingStartsButTheChannelIsPrepared) {
  ASSERT_NE(Start(), nullptr);
  EXPECT_EQ(SetPositionalCutoffDistance(500.0f), GetSoundManager());
  ASSERT_TRUE(SetListenerPosition(0, 0, 0));
  EXPECT_FALSE(PlayPositionalSound(20, 130, 600, 0, 0));
  EXPECT_EQ(GetSoundManager()->channel_id(20), 130);
  EXPECT_FALSE(IsSoundChannelPlaying(20));
  EXPECT_TRUE(PlayPositionalSound(20, 130, 400, 0, 0));
}

// The listener can be placed from the start (every send carries the
// distance factor, which the device refuses at 0), and a factor the device
// refuses is not kept to spoil the sends after it.
TEST_F(SoundManagerTest, TheListenerIsPlacedFromTheStartAndARefusedFactorIsNotKept) {
  ASSERT_NE(Start(), nullptr);
  CSoundManager* m = GetSoundManager();
  EXPECT_TRUE(SetListenerPosition(300.0f, 0, 0));
  EXPECT_TRUE(SetListenerOrientation(0, -1, 0, 0.7071f, 0, -0.7071f));
  for (float bad : {0.0f, -1.0f, std::nanf(""), INFINITY}) EXPECT_FALSE(m->SetListenerDistanceFactor(bad)) << bad;
  EXPECT_TRUE(SetListenerPosition(600.0f, 0, 0));
  float x = 0;
  ASSERT_TRUE(GetListenerPosition(&x, nullptr, nullptr));
  EXPECT_NEAR(x, 600.0f, 0.01f);
}

// The positional distances and the scale take positive finite numbers
// only; a refused value leaves the one before.
TEST_F(SoundManagerTest, PositionalDistancesRefuseWhatIsNotAPositiveNumber) {
  ASSERT_NE(Start(), nullptr);
  CSoundManager* m = GetSoundManager();
  struct Setting {
    bool (CSoundManager::*set)(float);
    float (CSoundManager::*get)() const;
    float good;
  } settings[] = {{&CSoundManager::SetPositionalMinDistance, &CSoundManager::min_distance, 4000.0f},
                  {&CSoundManager::SetPositionalMaxDistance, &CSoundManager::max_distance, 8000.0f},
                  {&CSoundManager::SetPositionalDistanceScale, &CSoundManager::distance_scale, 0.02f}};
  for (const Setting& s : settings) {
    EXPECT_TRUE((m->*s.set)(s.good));
    for (float bad : {0.0f, -5.0f, std::nanf(""), INFINITY}) EXPECT_FALSE((m->*s.set)(bad)) << bad;
    EXPECT_EQ((m->*s.get)(), s.good);
  }
}

TEST_F(SoundManagerTest, ListenerPositionRoundTripsThroughTheScale) {
  ASSERT_NE(Start(), nullptr);
  ASSERT_TRUE(GetSoundManager()->SetListenerDistanceFactor(1.0f));
  ASSERT_TRUE(SetListenerPosition(1200.0f, -300.0f, 50.0f));
  float x = 0, y = 0, z = 0;
  ASSERT_TRUE(GetListenerPosition(&x, &y, &z));
  EXPECT_NEAR(x, 1200.0f, 0.01f);
  EXPECT_NEAR(y, -300.0f, 0.01f);
  EXPECT_NEAR(z, 50.0f, 0.01f);
  EXPECT_TRUE(SetListenerOrientation(0, 0, -1, 0, 1, 0));
}

TEST_F(SoundManagerTest, BgmVolumeFadesAndTheOutputSwitch) {
  ASSERT_NE(Start(), nullptr);
  CSoundManager* m = GetSoundManager();
  EXPECT_EQ(GetBgmVolume(), 100);
  EXPECT_TRUE(SetBgmVolume(40));
  EXPECT_EQ(GetBgmVolume(), 40);
  m->SetOutputEnabled(false);
  EXPECT_EQ(m->bgm().volume, 0.0f);
  EXPECT_EQ(GetBgmVolume(), 40) << "the stored volume stays";
  EXPECT_TRUE(m->SetBgmLevel(70, 0));
  EXPECT_EQ(m->bgm().volume, 0.0f);
  EXPECT_EQ(GetBgmVolume(), 40);
  EXPECT_EQ(PlaySoundEffect(12), kNoSoundChannel) << "nothing starts while the output is off";
  m->SetOutputEnabled(true);
  EXPECT_FLOAT_EQ(m->bgm().volume, 0.4f);
  EXPECT_EQ(PlaySoundEffect(12), 0);
}

TEST_F(SoundManagerTest, MusicRequestsFadeOutWaitAndStartTheNewTrack) {
  ASSERT_NE(Start(), nullptr);
  CSoundManager* m = GetSoundManager();
  EXPECT_EQ(PlayBgm(2), -1);
  EXPECT_EQ(GetBgmTrack(), 2);
  Frame();
  EXPECT_NE(m->bgm().stream_set, nullptr) << "the pending track starts in the first silent frame";
  EXPECT_NE(std::string(m->bgm().current_path).find("BGM02.hvs"), std::string::npos);
  EXPECT_EQ(PlayBgm(2), 2) << "the current started track is not restarted";
  EXPECT_EQ(PlayBgm(42), 2);
  EXPECT_EQ(GetBgmTrack(), 42);
  EXPECT_TRUE(m->bgm().stopping);
  EXPECT_EQ(m->bgm().pending_path[0], '\0') << "track 42 loads nothing";
  EXPECT_EQ(PlayBgm(3), 42);
  EXPECT_NE(std::string(m->bgm().pending_path).find("BGM03.hvs"), std::string::npos);
  for (int i = 0; i < 400 && m->bgm().pending_path[0] != '\0'; ++i) Frame(1, true);
  EXPECT_EQ(m->bgm().pending_path[0], '\0');
  EXPECT_NE(std::string(m->bgm().current_path).find("BGM03.hvs"), std::string::npos);
}

TEST_F(SoundManagerTest, LongFadeOutIsCappedSoMusicIsNotDeadAfterwards) {
  ASSERT_NE(Start(), nullptr);
  CSoundManager* m = GetSoundManager();
  PlayBgm(2);
  Frame();
  FadeOutBgm(40000);
  EXPECT_TRUE(m->bgm().stopping);
  PlayBgm(3);
  for (int i = 0; i < 3500 && m->bgm().pending_path[0] != '\0'; ++i) Frame(1, i % 10 == 0);
  EXPECT_FALSE(m->bgm().stopping);
  EXPECT_NE(std::string(m->bgm().current_path).find("BGM03.hvs"), std::string::npos);
}

TEST_F(SoundManagerTest, SectionNeedsAPlayer) {
  EXPECT_FALSE(SetBgmSection(3));
  ASSERT_NE(Start(), nullptr);
  EXPECT_TRUE(SetBgmSection(3));
}

TEST_F(SoundManagerTest, LongInstallFolderStillFindsItsMusic) {
  std::string deep = "deep";
  while (deep.size() < 300) deep += "/folder-with-a-long-name";
  WriteSoundTree(tree_, {}, {});
  TempTree& tree = tree_;
  const std::string root = tree.Path(deep);
  for (int track : {2}) {
    tree.WriteFile(deep + "/" + TreePath(g_bgm_tracks[track].path), mkdata::BuildMusicFile(track, 48000, 2));
  }
  install_ = std::make_unique<ScopedEnv>("ORVEX_INSTALL_DIR", root);
  ASSERT_NE(InitSoundManagerOnWindow(static_cast<platform::WindowHandle>(1)), nullptr);
  PlayBgm(2);
  Frame();
  EXPECT_NE(GetSoundManager()->bgm().stream_set, nullptr);
}

TEST_F(SoundManagerTest, ShutdownReturnsPool10ToItsBaseline) {
  const int baseline = pool_.used();
  ASSERT_NE(Start(), nullptr);
  PlaySoundEffect(168);
  PlayBgm(2);
  Frame(3);
  EXPECT_GT(pool_.used(), baseline);
  ShutdownSoundManager();
  EXPECT_EQ(pool_.used(), baseline);
  EXPECT_EQ(hvsl::GetSoundDevice(), nullptr);
}

TEST(SoundCallsWithoutManager, EveryCallAnswersItsFailureValue) {
  ASSERT_EQ(GetSoundManager(), nullptr);
  EXPECT_EQ(PlayBgm(2), -1);
  EXPECT_EQ(GetBgmTrack(), -1);
  EXPECT_EQ(GetBgmVolume(), -10000);
  EXPECT_FALSE(SetBgmVolume(50));
  EXPECT_FALSE(SetBgmVolumeWithFade(0, 50));
  EXPECT_FALSE(SetBgmSection(1));
  EXPECT_EQ(PlaySoundEffect(12), kNoSoundChannel);
  EXPECT_FALSE(StopAllSounds(0));
  EXPECT_FALSE(StopPositionalSounds());
  EXPECT_FALSE(StopVoices());
  EXPECT_FALSE(IsSoundChannelPlaying(0));
  EXPECT_FALSE(IsVoicePlaying());
  EXPECT_FALSE(SetSoundEffectVolume(10));
  EXPECT_FALSE(SetVoiceVolume(10));
  EXPECT_FALSE(PlayPositionalSound(14, 130, 0, 0, 0));
  EXPECT_FALSE(SetPositionalSoundPosition(14, 0, 0, 0));
  EXPECT_FALSE(SetListenerPosition(0, 0, 0));
  float x = 0, y = 0, z = 0;
  EXPECT_FALSE(GetListenerPosition(&x, &y, &z));
  EXPECT_FALSE(SetListenerOrientation(0, 0, -1, 0, 1, 0));
  EXPECT_EQ(SetPositionalCutoffDistance(10.0f), nullptr);
  StopBgm();
  FadeOutBgm(100);
  StopSoundChannel(0, 3);
  UpdateSound();
}

}  // namespace
}  // namespace orvex::test

namespace orvex::test {
namespace {

// The manager on a step clock: the library's threads (the music's fades
// and track changes, the streams' feeding) run in turn with the rendered
// frames, so what the audio holds at each point is the same however the
// machine schedules them. On the machine's clock a loaded machine let the
// fade-out and the next track's start fall behind the paced frames.
class SteppedSoundManagerTest : private StepClockFirst, public SoundManagerTest {
 protected:
  SteppedSoundManagerTest() { step_clock_ = &clock_; }
  // The shut-down's waits run on the machine's time.
  void TearDown() override { clock_.Release(); }
};

// Music changes never overlap: the old track fades out to silence, then
// the new one starts at full level.
TEST_F(SteppedSoundManagerTest, MusicChangeLeavesASilentGapAndStartsAtFullLevel) {
  ASSERT_NE(Start(), nullptr);
  PlayBgm(2);
  // Until BGM02 sounds, then half a second of it.
  for (int i = 0; i < 300 && (out_.size() < 960 || audio::RmsDb(Slice(out_.size() - 960)) < -40); ++i) Frame(1, true);
  Frame(50, true);
  [[maybe_unused]] const size_t change = out_.size() / 2;  // in frames
  PlayBgm(3);
  Frame(200, true);
#ifndef __SANITIZE_THREAD__
  const std::vector<float> left = audio::Channel(out_, 2, 0);
  const std::vector<double> env = audio::Envelope(std::span(left).subspan(change), 48000, 10);
  // The fade-out reaches silence, then the new track rises.
  size_t silent = env.size();
  for (size_t w = 0; w < env.size(); ++w) {
    if (env[w] < -60) {
      silent = w;
      break;
    }
  }
  std::string trace;
  for (size_t w = 0; w < env.size(); w += 10) trace += " " + std::to_string(static_cast<int>(env[w]));
  ASSERT_LT(silent, env.size()) << "no silent window between the tracks:" << trace;
  size_t rise = env.size();
  for (size_t w = silent; w < env.size(); ++w) {
    if (env[w] > -40) {
      rise = w;
      break;
    }
  }
  ASSERT_LT(rise + 30, env.size()) << "BGM03 did not start";
  EXPECT_GE(silent, 90u) << "the old track fades over about a second";
  EXPECT_LE(silent, 115u);
  const size_t start = change + rise * 480;  // in frames
  // The windows read below end 19200 frames after the start: a capture that
  // ends sooner fails here instead of being read past its end.
  ASSERT_LE(start + 19200, left.size()) << "the capture ends too soon after BGM03's start";
  const double at_50ms = audio::ToneDb(std::span(left).subspan(start + 2400, 4800), 48000, mkdata::MusicToneHz(3));
  const double at_300ms = audio::ToneDb(std::span(left).subspan(start + 14400, 4800), 48000, mkdata::MusicToneHz(3));
  EXPECT_NEAR(at_50ms, at_300ms, 0.5) << "no fade-in: full level 50 ms after the start";
  const auto after = std::span(left).subspan(start + 960, 14400);
  EXPECT_GT(audio::ToneDb(after, 48000, mkdata::MusicToneHz(3)),
            audio::ToneDb(after, 48000, mkdata::MusicToneHz(2)) + 15);
#endif
}

}  // namespace
}  // namespace orvex::test

namespace orvex::test {
namespace {

// Ducking, rendered on the step clock: a voice, or bank sound 15, lowers
// the music to 0.8 (-1.94 dB) 100 ms after the call and lets it back up
// over 500 ms once the channel reports the sound over; bank sound 110
// leaves the music alone. The times are those of the rendered audio however
// the machine schedules the library's threads.
class DuckingTest : public SteppedSoundManagerTest, public testing::WithParamInterface<DuckCase> {};

TEST_P(DuckingTest, MusicDipsUnderTheSoundAndComesBack) {
  const DuckCase c = GetParam();
  ASSERT_NE(Start(), nullptr);
  const DuckRun run = RunDuck(c.id);
  ASSERT_TRUE(run.ok) << run.trace;
  const DuckFigures f = MeasureDuck(out_, run.play, run.ended, DuckToneHz(c.id));
  if (!c.ducks) {
    EXPECT_LE(f.largest_step, 0.25) << f.trace;
    return;
  }
  ASSERT_GE(f.down_ms, 0) << "the music never ducked;" << f.trace;
  EXPECT_NEAR(f.down_ms, 100, 30) << "attack;" << f.trace;
  EXPECT_NEAR(f.depth_db, -1.94, 0.2) << f.trace;
  EXPECT_NEAR(f.release_ms, 500, 50) << "release;" << f.trace;
  EXPECT_NEAR(f.full_again_db, 0.0, 0.2) << f.trace;
  std::printf(
      "duck under %d: %.2f dB, reached %.0f ms after the call; back over %.0f ms from the channel's end, which came "
      "%.0f ms after the sound fell silent\n",
      c.id, f.depth_db, f.down_ms, f.release_ms, f.silent_before_end_ms);
}

INSTANTIATE_TEST_SUITE_P(Sounds, DuckingTest,
                         testing::Values(DuckCase{963, true}, DuckCase{15, true}, DuckCase{110, false}),
                         [](const testing::TestParamInfo<DuckCase>& info) {
                           return "Sound" + std::to_string(info.param.id);
                         });

}  // namespace
}  // namespace orvex::test
