// The adaptive-track engine and the music player over a real device on a
// hand-rendered output: creation limits, borrowed streams, segment keys and
// replacement, and the player's refusals, status and request hand-over.
// The output is rendered on a step clock: each 10 ms of audio moves the
// clock 10 ms once every thread of the library rests, so the engine's
// passes fall at the same points of the audio on any machine.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/input_stream.h"
#include "platform/step_clock.h"
#include "sound/stream/at_stream_engine.h"
#include "sound/stream/at_stream_player.h"
#include "sound/stream/sound_device.h"
#include "sound/stream/sound_stream_set.h"
#include "tests/sound/game/sound_test_support.h"
#include "tools/mkdata/writers/sound/adaptive_writer.h"

namespace orvex::test {
namespace {

constexpr uint32_t kRing = 131072;

// Installs the step clock before the library system starts its threads,
// and takes it away after everything else has gone.
struct InstalledClock {
  explicit InstalledClock(platform::StepClock* clock) { platform::SetClockForTesting(clock); }
  ~InstalledClock() { platform::SetClockForTesting(nullptr); }
};

class AdaptiveEngineTest : public testing::Test {
 protected:
  AdaptiveEngineTest() : system_(&kProgramSystemParams) {
    platform::audio::SetSinkForTesting(&sink_);
    hvsl::SoundDeviceSettings settings;
    settings.desc.flags = 0x100;
    settings.desc.window = static_cast<platform::WindowHandle>(1);
    settings.desc.cooperativeLevel = 2;
    settings.desc.sampleRate = 48000;
    device_ = hvsl::CreateSoundDevice(&settings, &g_memory_pool10);
    baseline_ = pool_.used();
  }
  ~AdaptiveEngineTest() override {
    // The shut-down's waits run on the machine's time.
    clock_.Release();
    for (hvsl::CSoundStreamset* set : sets_) hvgl::ReleaseResource(set);
    while (hvsl::GetSoundDevice() != nullptr) hvgl::ReleaseResource(hvsl::GetSoundDevice());
    platform::audio::SetSinkForTesting(nullptr);
  }

  hvsl::CSoundATStreamEngine* Engine(int streams, uint32_t first = kRing, uint32_t other = kRing) {
    hvsl::ATStreamEngineSettings s;
    s.device = device_;
    s.streams = streams;
    s.first_ring = first;
    s.ring = other;
    return hvsl::CreateATStreamEngine(nullptr, s);
  }

  // A file of the tree opened as a one-track stream set in file form.
  hvsl::CSoundStreamset* FileSet(const std::string& name, const std::string& bytes) {
    tree_.WriteFile(name, bytes);
    const std::string header = mkdata::MusicStreamSetHeader();
    hvgl::CByteArrayInputStream in;
    in.Open(header.data(), 0, static_cast<int>(header.size()));
    hvsl::CSoundStreamset* set = device_->OpenStreamSet(&in, tree_.Path(name).c_str());
    if (set != nullptr) sets_.push_back(set);
    return set;
  }

  // One 10 ms step: the device's update, 10 ms of audio into `chunk`, then
  // the clock 10 ms on once the library's threads have done what they do
  // by then.
  void Step(int16_t* chunk) {
    device_->library_device()->Update(0);
    sink_.Render(480, chunk);
    ASSERT_TRUE(clock_.Advance(10)) << "a thread of the library did not come to rest";
  }
  // Renders 10 ms steps until `done` holds or `ms` have passed.
  template <class F>
  bool RenderUntil(F done, int ms = 3000) {
    std::vector<int16_t> chunk(480 * 2);
    for (int i = 0; i < ms / 10; ++i) {
      if (done()) return true;
      Step(chunk.data());
    }
    return done();
  }

  platform::StepClock clock_;
  InstalledClock installed_{&clock_};
  ScopedSystem system_;
  ScopedPool10 pool_;
  platform::audio::ManualSink sink_;
  TempTree tree_;
  hvsl::CSoundDevice* device_ = nullptr;
  std::vector<hvsl::CSoundStreamset*> sets_;
  int baseline_ = 0;
};

TEST_F(AdaptiveEngineTest, StreamCountLimitsAndLookAhead) {
  for (int streams : {0, 1, 5}) EXPECT_EQ(Engine(streams), nullptr) << streams;
  EXPECT_EQ(pool_.used(), baseline_);
  hvsl::CSoundATStreamEngine* engine = Engine(2);
  ASSERT_NE(engine, nullptr);
  EXPECT_FALSE(engine->SetLookAhead(99));
  EXPECT_EQ(engine->look_ahead(), 1000u) << "the old value is kept";
  EXPECT_TRUE(engine->SetLookAhead(100));
  EXPECT_EQ(engine->look_ahead(), 100u);
  hvgl::ReleaseResource(engine);
  EXPECT_EQ(pool_.used(), baseline_);
}

TEST_F(AdaptiveEngineTest, BorrowedStreams) {
  hvsl::CSoundATStreamEngine* equal = Engine(3);
  ASSERT_NE(equal, nullptr);
  EXPECT_EQ(equal->TakeStream(), equal->stream_player(0)) << "equal rings: the head of the free list";
  EXPECT_EQ(equal->TakeStream(), nullptr) << "one stream is lent at a time";
  equal->ReturnStream();
  EXPECT_EQ(equal->TakeStream(), equal->stream_player(1)) << "the returned stream went to the tail";
  equal->ReturnStream();
  hvgl::ReleaseResource(equal);

  hvsl::CSoundATStreamEngine* unequal = Engine(2, kRing * 2, kRing);
  ASSERT_NE(unequal, nullptr);
  EXPECT_EQ(unequal->TakeStream(), unequal->stream_player(0)) << "unequal rings: the first stream";
  unequal->ReturnStream();
  EXPECT_EQ(unequal->TakeStream(), unequal->stream_player(0));
  EXPECT_EQ(unequal->QueueSegment(1, 0, 16, 0, 100, 0, 0), 0u) << "no queueing while a stream is lent";
  unequal->ReturnStream();
  hvgl::ReleaseResource(unequal);
  EXPECT_EQ(pool_.used(), baseline_);
}

TEST_F(AdaptiveEngineTest, KeysSkipZeroAndPreparedSegmentsAreNotReplaced) {
  hvsl::CSoundStreamset* set = FileSet("music.hvs", mkdata::BuildMusicFile(5, 48000, 2));
  ASSERT_NE(set, nullptr);
  const hvgl::FileHandle file = set->file()->handle();
  const uint64_t size = set->file()->GetSize();
  hvsl::CSoundATStreamEngine* engine = Engine(2);
  ASSERT_NE(engine, nullptr);
  engine->SetNextKeyForTesting(0xFFFFFFFFu);
  const uint32_t first = engine->QueueSegment(file, 0, size, 0, 3000, 0, 1);
  const uint32_t second = engine->QueueSegment(file, 0, size, 0, 3000, 0, 2);
  EXPECT_EQ(first, 0xFFFFFFFFu);
  EXPECT_EQ(second, 1u) << "after the largest key comes 1";
  EXPECT_EQ(engine->QueueSegment(file, 0, size, 0, 3000, 0, 3), 0u) << "no free node";
  ASSERT_TRUE(RenderUntil([&] { return engine->SegmentStream(first) >= 0; }));
  EXPECT_FALSE(engine->ReplaceSegment(first, file, 0, size, 0, 1000, 0, 1)) << "it has a stream";
  EXPECT_TRUE(engine->HasSegment(first));
  // The second waits without a stream while its predecessor has more than
  // the look-ahead left; it moves, then a predecessor too close refuses.
  EXPECT_TRUE(engine->ReplaceSegment(second, file, 0, size, 0, 2000, 0, 2));
  EXPECT_TRUE(engine->HasSegment(second));
  EXPECT_FALSE(engine->ReplaceSegment(second, file, 0, size, 2500, 2000, 0, 2)) << "lead + look-ahead too long";
  EXPECT_FALSE(engine->ReplaceSegment(12345, file, 0, size, 0, 100, 0, 0));
  EXPECT_FALSE(engine->IsIdle());
  engine->StopAll();
  EXPECT_TRUE(engine->IsIdle());
  // The release joins the engine's thread, which sees the stop at its
  // next pass, then stops the streams (the clock moves while this thread
  // waits: 33 ms in all). A segment left to drain would hold the thread up
  // to 1 s per stream.
  const uint32_t start = clock_.NowMs();
  hvgl::ReleaseResource(engine);
  EXPECT_LT(clock_.NowMs() - start, 100u) << "after StopAll nothing is left to drain";
}

// With nothing queued the engine's worker waits instead of walking an empty
// queue every 3 ms; a segment queued meanwhile gets its stream before the
// clock moves at all, and is heard as soon as on an engine that had just
// started. Stopped, the engine goes back to waiting.
TEST_F(AdaptiveEngineTest, IdleWorkerWaitsUntilASegmentIsQueued) {
  hvsl::CSoundStreamset* set = FileSet("music.hvs", mkdata::BuildMusicFile(5, 48000, 2));
  ASSERT_NE(set, nullptr);
  const hvgl::FileHandle file = set->file()->handle();
  const uint64_t size = set->file()->GetSize();
  const int with_set = pool_.used();
  std::vector<int16_t> chunk(480 * 2);
  const auto audible = [&] {
    return std::any_of(chunk.begin(), chunk.end(), [](int16_t v) { return v > 1000 || v < -1000; });
  };
  // Milliseconds of audio from the queueing to the first audible chunk.
  const auto heard_after = [&](hvsl::CSoundATStreamEngine* engine, uint32_t* key) {
    *key = engine->QueueSegment(file, 0, size, 0, 3000, 0, 1);
    if (*key == 0) return -1;
    EXPECT_TRUE(clock_.WaitUntilRested());
    EXPECT_GE(engine->SegmentStream(*key), 0) << "the worker took the segment before the clock moved";
    for (int ms = 0; ms < 2000; ms += 10) {
      Step(chunk.data());
      if (audible()) return ms;
    }
    return -1;
  };

  hvsl::CSoundATStreamEngine* fresh = Engine(2);
  ASSERT_NE(fresh, nullptr);
  uint32_t key = 0;
  const int fresh_ms = heard_after(fresh, &key);
  ASSERT_GE(fresh_ms, 0) << "a freshly started engine never played its segment";
  hvgl::ReleaseResource(fresh);

  hvsl::CSoundATStreamEngine* engine = Engine(2);
  ASSERT_NE(engine, nullptr);
  ASSERT_TRUE(clock_.WaitUntilRested());
  const uint64_t idle_from = engine->pass_count();
  for (int i = 0; i < 100; ++i) Step(chunk.data());
  EXPECT_EQ(engine->pass_count(), idle_from) << "passes over an empty queue in 1 s of audio";

  const int idle_ms = heard_after(engine, &key);
  EXPECT_GE(idle_ms, 0) << "the segment queued on the waiting engine was never heard";
  EXPECT_LE(idle_ms, fresh_ms) << "heard later than on a freshly started engine";

  engine->StopAll();
  ASSERT_TRUE(RenderUntil([&] { return engine->SegmentStream(key) < 0; }));
  Step(chunk.data());
  const uint64_t stopped_from = engine->pass_count();
  for (int i = 0; i < 50; ++i) Step(chunk.data());
  EXPECT_EQ(engine->pass_count(), stopped_from) << "passes after the stopped segment went";
  EXPECT_FALSE(audible());
  hvgl::ReleaseResource(engine);
  EXPECT_EQ(pool_.used(), with_set);
}

// A transition whose fade bits are 0x200 fades its predecessor out along
// the square curve: gain (1 - t)^2 from the moment the successor starts,
// so -12 dB half-way (a linear fade: -6 dB). The fade runs on the clock,
// which moves with the audio rendered.
TEST_F(AdaptiveEngineTest, SquareCurveTransitionFade) {
  constexpr int kOld = 25, kNew = 75;  // 300 and 700 Hz: whole periods in 20 ms
  constexpr uint32_t kFade = 400, kPoint = 800;
  hvsl::CSoundStreamset* old_set = FileSet("old.hvs", mkdata::BuildMusicFile(kOld, 48000, 2));
  hvsl::CSoundStreamset* new_set = FileSet("new.hvs", mkdata::BuildMusicFile(kNew, 48000, 2));
  ASSERT_NE(old_set, nullptr);
  ASSERT_NE(new_set, nullptr);
  hvsl::CSoundATStreamEngine* engine = Engine(2);
  ASSERT_NE(engine, nullptr);
  const auto queue = [&](hvsl::CSoundStreamset* set, uint32_t fade, int64_t point) {
    return engine->QueueTransition(0, 0x200, set->file()->handle(), 0, set->file()->GetSize(), 48000, 48000,
                                   48000 * 5 / 2, 0, fade, point, 0, 0);
  };
  ASSERT_NE(queue(old_set, 0, -1), 0u);
  ASSERT_NE(queue(new_set, kFade, kPoint), 0u);
  std::vector<float> out;
  std::vector<int16_t> chunk(480 * 2);
  for (int i = 0; i < 200; ++i) {
    Step(chunk.data());
    for (int16_t v : chunk) out.push_back(static_cast<float>(v) / 32768.0f);
  }
  clock_.Release();
  hvgl::ReleaseResource(engine);
  const std::vector<float> left = audio::Channel(out, 2, 0);
  auto level = [&](int number, size_t at_ms) {
    if ((at_ms + 20) * 48 > left.size()) return -200.0;
    return audio::ToneDb(std::span(left).subspan(at_ms * 48, 20 * 48), 48000, mkdata::MusicToneHz(number));
  };
  // The successor starts without a fade-in: where a window reaches half
  // its full level, the start is the window's middle.
  const double new_full = level(kNew, 1900);
  size_t onset = 0;
  while (onset < 1900 && level(kNew, onset) < new_full - 6.02) onset += 1;
  onset += 10;
  ASSERT_LT(onset, 1900u) << "the successor never started";
  const double old_full = level(kOld, onset - 200);
  ASSERT_GT(old_full, -30) << "the old section was not playing";
  std::string trace;
  for (size_t t = onset - 20; t < onset + kFade; t += 20) {
    trace += " " + std::to_string(static_cast<int>(level(kOld, t) - old_full));
  }
  // Each 20 ms window's level lies on the curve within +-25 ms of its
  // middle (a linear fade would be 6 dB above it half-way).
  const auto curve_db = [&](double ms) {
    const double t = std::clamp(ms / kFade, 0.0, 0.999);
    return 40.0 * std::log10(1.0 - t);
  };
  int fit = 0;
  std::string misses;
  for (size_t t = 40; t <= 320; t += 40) {
    const double measured = level(kOld, onset + t - 10) - old_full;
    const double t_ms = static_cast<double>(t);
    if (measured <= curve_db(t_ms - 25) + 0.5 && measured >= curve_db(t_ms + 25) - 0.5) {
      ++fit;
    } else {
      misses += " " + std::to_string(t) + " ms: " + std::to_string(measured) + " dB";
    }
  }
  EXPECT_EQ(fit, 8) << misses << ";" << trace;
  EXPECT_LT(level(kOld, onset + kFade + 20) - old_full, -40) << "silent after the fade;" << trace;
}

class AdaptivePlayerTest : public AdaptiveEngineTest {
 protected:
  ~AdaptivePlayerTest() override {
    clock_.Release();
    if (player_ != nullptr) hvgl::ReleaseResource(player_);
  }
  hvsl::CSoundATStreamPlayer* Player(uint32_t header_bytes = 131072) {
    player_ = hvsl::CreateATStreamPlayer(device_, header_bytes, 2, kRing, kRing, 6);
    return player_;
  }
  bool Play(hvsl::CSoundStreamset* set, int section = 0, int32_t loops = -1) {
    hvsl::HvslStreamPlayParams params;
    params.flags = 0x500;
    params.loops = loops;
    params.curve = 0;
    return player_->Play(set, 0, params, section);
  }
  bool Idle() {
    return player_->state() == hvsl::CSoundATStreamPlayer::kIdle && player_->GetStatus() == 0 &&
           player_->engine()->IsIdle() && player_->engine()->free_stream_count() == 2;
  }
  hvsl::CSoundATStreamPlayer* player_ = nullptr;
};

TEST_F(AdaptivePlayerTest, HeaderBufferIsTheCreationSizeRoundedUpTo2048) {
  struct Case {
    uint32_t asked;
    uint32_t buffer;
  } cases[] = {{1, 2048}, {2048, 2048}, {2049, 4096}, {131072, 131072}};
  for (const Case& c : cases) {
    hvsl::CSoundATStreamPlayer* p = hvsl::CreateATStreamPlayer(device_, c.asked, 2, kRing, kRing, 6);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->header_buffer_bytes(), c.buffer) << c.asked;
    hvgl::ReleaseResource(p);
  }
  EXPECT_EQ(hvsl::CreateATStreamPlayer(device_, 2048, 1, kRing, kRing, 6), nullptr);
  EXPECT_EQ(pool_.used(), baseline_);
}

TEST_F(AdaptivePlayerTest, FadesAbove30000AreRefused) {
  ASSERT_NE(Player(), nullptr);
  EXPECT_FALSE(player_->Stop(30001));
  EXPECT_FALSE(player_->SetVolume(0.5f, 30001));
  EXPECT_FALSE(player_->SetPitch(0.0f, 30001));
  EXPECT_FALSE(player_->SetPlayerVolume(0.5f, 30001));
  EXPECT_TRUE(player_->Stop(30000));
  EXPECT_TRUE(player_->SetVolume(0.5f, 30000));
  EXPECT_TRUE(player_->SetPitch(0.0f, 30000));
}

TEST_F(AdaptivePlayerTest, RefusedHeadersLeaveThePlayerIdleAndSilent) {
  ASSERT_NE(Player(2048), nullptr);
  std::vector<mkdata::AdaptiveCase> cases;
  for (const mkdata::AdaptiveCase& c : mkdata::AdaptiveHeaderCases()) {
    if (!c.valid) cases.push_back(c);
  }
  {
    // A good list whose header is larger than the player's buffer.
    mkdata::AdaptiveListSpec big;
    for (uint32_t s = 0; s < 2; ++s) {
      mkdata::AdaptiveSection section;
      section.id = s;
      section.stream = std::string(64, 'x');
      mkdata::AdaptiveExitGroup group;
      group.target = 1 - s;
      group.points.resize(60, mkdata::AdaptiveExitPoint{0, 0, 500, 0, 0, 0});
      section.groups.push_back(group);
      big.sections.push_back(section);
    }
    cases.push_back({"header-larger-than-the-buffer", mkdata::BuildAdaptiveList(big), false});
  }
  int n = 0;
  for (const mkdata::AdaptiveCase& c : cases) {
    hvsl::CSoundStreamset* set = FileSet("case" + std::to_string(n++) + ".atslw", c.bytes);
    ASSERT_NE(set, nullptr) << c.name;
    ASSERT_TRUE(Play(set));
    EXPECT_TRUE(RenderUntil([&] { return Idle(); }, 2000)) << c.name;
    EXPECT_EQ(player_->mode(), -1) << c.name;
    // The file system keeps few files open: each case lets its set go.
    sets_.pop_back();
    hvgl::ReleaseResource(set);
  }
}

TEST_F(AdaptivePlayerTest, OrdinaryStreamThenAnAdaptiveFileThenStop) {
  ASSERT_NE(Player(), nullptr);
  hvsl::CSoundStreamset* plain = FileSet("plain.hvs", mkdata::BuildMusicFile(7, 48000, 2));
  hvsl::CSoundStreamset* list = FileSet("list.atslw", mkdata::BuildAdaptiveFile("SND/BGM/Strategy/BGM30.atslw"));
  ASSERT_NE(plain, nullptr);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(Play(plain));
  EXPECT_EQ(player_->GetStatus(), 3u);
  ASSERT_TRUE(RenderUntil([&] { return player_->mode() == 0 && player_->state() == 3; }));
  EXPECT_EQ(player_->engine()->free_stream_count(), 1) << "one stream is lent";
  // A new request while playing stops the old one at once and starts next.
  ASSERT_TRUE(Play(list, 1));
  ASSERT_TRUE(RenderUntil([&] { return player_->mode() == 2 && player_->state() == 3; }));
  EXPECT_EQ(player_->section(), 1);
  ASSERT_TRUE(RenderUntil([&] { return !player_->engine()->IsIdle(); }));
  EXPECT_TRUE(player_->SetSection(0));
  EXPECT_EQ(player_->section(), 0);
  ASSERT_TRUE(player_->Stop(0));
  EXPECT_TRUE(RenderUntil([&] { return Idle(); }));
}

TEST_F(AdaptivePlayerTest, SectionGraphQueuesAlongTheRoute) {
  ASSERT_NE(Player(), nullptr);
  hvsl::CSoundStreamset* graph = FileSet("graph.atslw", mkdata::BuildAdaptiveFile("SND/BGM/Strategy/BGM27.atslw"));
  ASSERT_NE(graph, nullptr);
  ASSERT_TRUE(Play(graph, 1));
  ASSERT_TRUE(RenderUntil([&] { return player_->mode() == 1 && !player_->engine()->HasFreeNode(); }));
  ASSERT_TRUE(player_->Stop(0));
  EXPECT_TRUE(RenderUntil([&] { return Idle(); }));
}

}  // namespace
}  // namespace orvex::test
