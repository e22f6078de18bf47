// The outputs: the paced WAV file, the SDL device (dummy and disk drivers),
// the fall-back to the null output and the choice by ORVEX_AUDIO_SINK.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/platform/audio/audio_test_support.h"
#include "tests/support/read_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {
namespace {

using namespace platform::audio;
namespace an = orvex::test::audio;

// A clock whose SleepMs advances it, and which holds the sleeper once it
// reaches the gate until the test releases it.
class GatedClock : public platform::ClockSource {
 public:
  explicit GatedClock(uint32_t gate) : gate_(gate) { platform::SetClockForTesting(this); }
  ~GatedClock() override {
    Release();
    platform::SetClockForTesting(nullptr);
  }
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override {
    if (now_.fetch_add(ms) + ms < gate_) return;
    reached_.store(true);
    while (!released_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  platform::LocalTime Now() override { return {}; }
  bool WaitReached() {
    for (int i = 0; i < 20000 && !reached_.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return reached_.load();
  }
  void Release() { released_.store(true); }

 private:
  std::atomic<uint32_t> now_{0};
  const uint32_t gate_;
  std::atomic<bool> reached_{false};
  std::atomic<bool> released_{false};
};

using orvex::test::ReadWholeFile;

bool HaveSox() { return std::system("command -v sox >/dev/null 2>&1") == 0; }

std::string RunCommand(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::string Description() {
  Ref<IKsPropertySet> set;
  if (Failed(OpenPrivatePropertySet(set.out()))) return {};
  std::vector<char> block(512);
  uint32_t returned = 0;
  set->Get(DSPROPSETID_DirectSoundDevice, DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A, nullptr, 0, block.data(),
           static_cast<uint32_t>(block.size()), &returned);
  const auto* record = reinterpret_cast<const DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA*>(block.data());
  return record->Description ? record->Description : "";
}

TEST(AudioSinks, PacedWavRendersExactlyOnClockTimeAndIsReadable) {
  TempTree tree;
  const std::string path = tree.Path("paced.wav");
  GatedClock clock(2000);
  PacedSink sink(path);
  SetSinkForTesting(&sink);
  Ref<IDirectSound8> ds;
  ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
  ASSERT_EQ(ds->Initialize(nullptr), S_OK);
  SetSinkForTesting(nullptr);
  EXPECT_EQ(Description(), "wav: " + path);
  ASSERT_TRUE(clock.WaitReached());
  sink.RequestStop();
  clock.Release();
  ds.reset();  // stops the output and closes the file
  EXPECT_EQ(sink.frames_rendered(), 96000u);
  an::WavData wav;
  std::string error;
  ASSERT_TRUE(an::ParseWav(ReadWholeFile(path), &wav, &error)) << error;
  EXPECT_EQ(wav.rate, 48000u);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.frames(), 96000u);
  if (!HaveSox()) GTEST_SKIP() << "sox is not installed";
  const std::string info = RunCommand("sox --i '" + path + "' 2>&1");
  EXPECT_NE(info.find("Sample Rate    : 48000"), std::string::npos) << info;
  EXPECT_NE(info.find("Channels       : 2"), std::string::npos) << info;
  EXPECT_NE(info.find("96000 samples"), std::string::npos) << info;
}

TEST(AudioSinks, FileOfAnInterruptedRunIsReadable) {
  TempTree tree;
  const std::string path = tree.Path("cut.wav");
  GatedClock clock(1500);
  PacedSink sink(path);
  SetSinkForTesting(&sink);
  Ref<IDirectSound8> ds;
  ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
  ASSERT_EQ(ds->Initialize(nullptr), S_OK);
  SetSinkForTesting(nullptr);
  ASSERT_TRUE(clock.WaitReached());
  // The writer is held mid-run, its file still open: read it as a killed
  // run would have left it.
  an::WavData wav;
  std::string error;
  const std::string bytes = ReadWholeFile(path);
  ASSERT_TRUE(an::ParseWav(bytes, &wav, &error)) << error;
  EXPECT_GE(wav.frames(), 48000u);
  const uint32_t data_size = static_cast<uint8_t>(bytes[40]) | (static_cast<uint8_t>(bytes[41]) << 8) |
                             (static_cast<uint8_t>(bytes[42]) << 16) |
                             (static_cast<uint32_t>(static_cast<uint8_t>(bytes[43])) << 24);
  EXPECT_GE(data_size, 48000u * 4);
  EXPECT_LE(data_size + 44, bytes.size());
  sink.RequestStop();
  clock.Release();
}

// Waits (real time, at most 2 s) until the buffer's play cursor moves.
bool CursorMoves(IDirectSoundBuffer8* b) {
  uint32_t first = 0;
  b->GetCurrentPosition(&first, nullptr);
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    uint32_t now = 0;
    b->GetCurrentPosition(&now, nullptr);
    if (now != first) return true;
  }
  return false;
}

IDirectSoundBuffer8* PlayTone(IDirectSound8* ds) {
  const auto wf = PcmFormat(1, 48000);
  const std::string bytes = Bytes(Sine16(48000, 1, 48000, 1000, 0.5));
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwBufferBytes = static_cast<uint32_t>(bytes.size());
  d.lpwfxFormat = &wf;
  IDirectSoundBuffer8* b = nullptr;
  if (Failed(ds->CreateSoundBuffer(&d, &b, nullptr))) return nullptr;
  WriteBuffer(b, 0, bytes);
  b->Play(0, 0, DSBPLAY_LOOPING);
  return b;
}

TEST(AudioSinks, SdlDummyDriverRunsTheCallback) {
  ScopedEnv no_choice("ORVEX_AUDIO_SINK", nullptr);
  Ref<IDirectSound8> ds;
  ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
  ASSERT_EQ(ds->Initialize(nullptr), S_OK);
  EXPECT_EQ(GetOutputFallbackReason(), "");
  EXPECT_EQ(Description().rfind("dummy: ", 0), 0u) << Description();
  Ref<IDirectSoundBuffer8> b(PlayTone(ds.get()));
  ASSERT_NE(b.get(), nullptr);
  EXPECT_TRUE(CursorMoves(b.get()));
}

// A clock that stands where the test sets it; sleeps take real time.
class SetClock : public platform::ClockSource {
 public:
  SetClock() { platform::SetClockForTesting(this); }
  ~SetClock() override { platform::SetClockForTesting(nullptr); }
  uint32_t NowMs() override { return now_.load(); }
  void SleepMs(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  platform::LocalTime Now() override { return {}; }
  void Set(uint32_t ms) { now_.store(ms); }

 private:
  std::atomic<uint32_t> now_{0};
};

// The play cursor once it has held still for 200 ms of real time (at most
// 20 s).
uint32_t SettledPosition(IDirectSoundBuffer8* b) {
  uint32_t last = UINT32_MAX;
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    uint32_t now = 0;
    b->GetCurrentPosition(&now, nullptr);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// SDL's dummy driver keeps no time of its own: the mix follows the
// program's clock, 48000 frames a second of it (in whole 512-frame chunks)
// whatever the machine's load, and nothing while the clock stands.
TEST(AudioSinks, SdlDummyDriverMixesOnTheClock) {
  ScopedEnv no_choice("ORVEX_AUDIO_SINK", nullptr);
  ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  SetClock clock;
  Ref<IDirectSound8> ds;
  ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
  ASSERT_EQ(ds->Initialize(nullptr), S_OK);
  EXPECT_EQ(Description().rfind("dummy: ", 0), 0u) << Description();
  // Two seconds of tone, so that a second's position is not its start.
  const auto wf = PcmFormat(1, 48000);
  const std::string bytes = Bytes(Sine16(48000, 2, 48000, 1000, 0.5));
  DSBUFFERDESC d{};
  d.dwSize = sizeof(d);
  d.dwBufferBytes = static_cast<uint32_t>(bytes.size());
  d.lpwfxFormat = &wf;
  IDirectSoundBuffer8* raw = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&d, &raw, nullptr), S_OK);
  Ref<IDirectSoundBuffer8> b(raw);
  WriteBuffer(b.get(), 0, bytes);
  b->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(SettledPosition(b.get()), 0u) << "the tone played while the clock stood";
  clock.Set(1000);
  EXPECT_EQ(SettledPosition(b.get()), 48000u / 512u * 512u * 2u);
  b->Stop();
}

// The disk driver's left channel as written so far (whole frames only).
std::vector<float> DiskLeft(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  std::vector<int16_t> samples(bytes.size() / 4 * 2);
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return an::Channel(an::FromInt16(samples), 2, 0);
}

TEST(AudioSinks, SdlDiskDriverWritesTheRenderedTone) {
  TempTree tree;
  const std::string raw = tree.Path("disk.raw");
  ScopedEnv no_choice("ORVEX_AUDIO_SINK", nullptr);
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", raw);
  // The tone starts where the file first leaves silence; 100 ms of it are
  // measured from four chunks after that (the device's chunk is 512 frames).
  constexpr size_t kSkip = 4 * 512, kLength = 4800;
  std::vector<float> left;
  size_t onset = 0;
  {
    Ref<IDirectSound8> ds;
    ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
    ASSERT_EQ(ds->Initialize(nullptr), S_OK);
    ASSERT_EQ(GetOutputFallbackReason(), "");
    Ref<IDirectSoundBuffer8> b(PlayTone(ds.get()));
    ASSERT_NE(b.get(), nullptr);
    // The driver writes at the pace of its own clock, slower on a loaded
    // machine: wait for the file to hold what is measured, whenever that
    // comes (the bound only ends a run whose output stopped).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      left = DiskLeft(raw);
      onset = 0;
      while (onset < left.size() && left[onset] == 0.0f) ++onset;
      if (onset + kSkip + kLength <= left.size()) break;
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << left.size() << " frames written, onset " << onset;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  const auto tone = std::span<const float>(left).subspan(onset + kSkip, kLength);
  EXPECT_NEAR(an::RmsDb(tone), -9.03, 0.1);
  EXPECT_NEAR(an::ToneDb(tone, 48000, 1000), -9.03, 0.1);
}

TEST(AudioSinks, UnknownSdlDriverFallsBackToTheNullOutput) {
  ScopedEnv no_choice("ORVEX_AUDIO_SINK", nullptr);
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  Ref<IDirectSound8> ds;
  ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
  ASSERT_EQ(ds->Initialize(nullptr), S_OK);
  const std::string reason = GetOutputFallbackReason();
  EXPECT_NE(reason.find("no-such-driver"), std::string::npos) << reason;
  EXPECT_EQ(Description().rfind("null: ", 0), 0u) << Description();
  // Voices still advance on time.
  Ref<IDirectSoundBuffer8> b(PlayTone(ds.get()));
  ASSERT_NE(b.get(), nullptr);
  EXPECT_TRUE(CursorMoves(b.get()));
}

// SDL's ALSA probe on a machine without a sound card: the output falls back
// to the null one with SDL's reason, and nothing reaches stderr (the ALSA
// library's own error lines are dropped). Where a card answers, the output
// opens and prints nothing either.
TEST(AudioSinks, AlsaProbePrintsNothing) {
  TempTree tree;
  ScopedEnv no_choice("ORVEX_AUDIO_SINK", nullptr);
  ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
  const std::string path = tree.Path("stderr.txt");
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(saved, 0);
  ASSERT_GE(file, 0);
  dup2(file, STDERR_FILENO);
  std::string description, reason;
  {
    Ref<IDirectSound8> ds;
    if (CreateDirectSound8(ds.out()) == S_OK && ds->Initialize(nullptr) == S_OK) {
      description = Description();
      reason = GetOutputFallbackReason();
    }
  }
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  close(file);
  EXPECT_EQ(ReadWholeFile(path), "");
  if (description.rfind("null: ", 0) == 0) {
    EXPECT_NE(reason, "") << "the log says why the output is silent";
  } else {
    EXPECT_EQ(description.rfind("alsa: ", 0), 0u) << description;
  }
}

TEST(AudioSinks, EnvironmentChoosesTheOutput) {
  TempTree tree;
  struct Case {
    std::string value;
    std::string description_prefix;
  } cases[] = {
      {"null", "null: "},
      {"wav:" + tree.Path("env.wav"), "wav: "},
      {"bogus", "dummy: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ScopedEnv choice("ORVEX_AUDIO_SINK", c.value);
    Ref<IDirectSound8> ds;
    ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
    ASSERT_EQ(ds->Initialize(nullptr), S_OK);
    EXPECT_EQ(Description().rfind(c.description_prefix, 0), 0u) << Description();
    EXPECT_EQ(GetOutputFallbackReason(), "");
  }
  EXPECT_TRUE(tree.Exists("env.wav"));
}

TEST(AudioSinks, DeviceRefusals) {
  Ref<IDirectSound8> ds;
  ASSERT_EQ(CreateDirectSound8(ds.out()), S_OK);
  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  EXPECT_NE(ds->GetCaps(&caps), S_OK);  // not initialised
  const GUID other{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(ds->Initialize(&other), DSERR_NODRIVER);
  ManualSink sink;
  SetSinkForTesting(&sink);
  EXPECT_EQ(ds->Initialize(nullptr), S_OK);
  SetSinkForTesting(nullptr);
  EXPECT_EQ(ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
  ds.reset();
  // The property set: absent, or answering with the size protocol.
  PropertySetForTesting absent;
  absent.absent = true;
  SetPropertySetForTesting(&absent);
  Ref<IKsPropertySet> set;
  EXPECT_EQ(OpenPrivatePropertySet(set.out()), E_FAIL);
  EXPECT_EQ(set.get(), nullptr);
  SetPropertySetForTesting(nullptr);
  ASSERT_EQ(OpenPrivatePropertySet(set.out()), S_OK);
  DSPROPERTY_DIRECTSOUNDDEVICE_DESCRIPTION_A_DATA fixed{};
  uint32_t returned = 0;
  ASSERT_EQ(set->Get(DSPROPSETID_DirectSoundDevice, 5, nullptr, 0, &fixed, sizeof(fixed), &returned), S_OK);
  EXPECT_GT(returned, sizeof(fixed));
  EXPECT_EQ(fixed.Type, DIRECTSOUNDDEVICE_TYPE_WDM);
  EXPECT_EQ(fixed.Description, nullptr);
}

}  // namespace
}  // namespace orvex::test
