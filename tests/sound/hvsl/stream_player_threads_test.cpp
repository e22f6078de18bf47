// The stream player: command editing before the device's update, the
// hand-over to the voice, registration limits, and creation and
// destruction racing the device's update.
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/result.h"
#include "sound/hvsl/stream_player.h"
#include "tests/foundation/system_test_support.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;
using std::chrono::milliseconds;

// Follows a stream player from creation through queued commands to a playing voice. Calls such as
// Play and Stop first edit one pending command, which the tests read through pending(); the
// device's Update hands it over and the voice then starts on its own time, so the test polls for
// it. Files a_ and b_ share one encoded stream in memory and count their hooks, which shows when
// the player takes and drops references. The last test runs Update on a second thread while
// players come and go.
class HookedFile : public CHvslStrFile {
 public:
  void OnFirstReference() override { ++first; }
  void OnLastRelease() override { ++last; }
  // Atomic because a file's last release can come from the voice's thread while the test reads the
  // count.
  std::atomic<int> first{0};
  std::atomic<int> last{0};
};

class StreamPlayerTest : public testing::Test {
 protected:
  StreamPlayerTest() : system_(&orvex::test::kProgramSystemParams) {
    pa::SetSinkForTesting(&sink_);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    // Counting in max_align_t units gives the work memory its alignment, and the extra unit covers
    // the remainder of the division.
    memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    EXPECT_EQ(HvslCreateDevice(&device_, &desc_, memory_.get(), size), 0);
    std::vector<int16_t> pcm(48000 * 3);  // a loop section longer than the ring
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(9000 * std::sin(i * 0.05));
    std::string ogg;
    EXPECT_TRUE(mkdata::EncodeVorbis(pcm, 1, 48000, {}, &ogg));
    stream_ = mkdata::WrapHwvs(ogg, {});
    // The files point into stream_ without copying it, so it must stay unchanged while they are
    // open; being declared before them, it is also destroyed after them.
    EXPECT_EQ(a_.OpenMemory(stream_.data(), static_cast<uint32_t>(stream_.size())), 0);
    EXPECT_EQ(b_.OpenMemory(stream_.data(), static_cast<uint32_t>(stream_.size())), 0);
  }
  ~StreamPlayerTest() override {
    // Players go before the device they are registered with, and before the members holding their
    // memory, rings and files.
    for (auto& p : players_) HvslDestroyStreamPlayer(p.player);
    players_.clear();
    HvslDestroyDevice(device_);
    pa::SetSinkForTesting(nullptr);
  }
  // Keeps a player's work memory and ring alive as long as the player. Moving an Owned into the
  // vector leaves both heap blocks at their addresses, so the pointers given at creation stay
  // good.
  struct Owned {
    CHvslStreamPlayer* player = nullptr;
    std::unique_ptr<std::max_align_t[]> memory;
    std::vector<uint8_t> ring;
  };
  int32_t Create(CHvslStreamPlayer** out) {
    Owned o;
    o.ring.resize(131072);
    HvslStreamVoiceSetup setup;
    setup.ring = o.ring.data();
    setup.ringBytes = 131072;
    const size_t size = HvslGetStreamPlayerWorkSize(&setup);
    o.memory = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    const int32_t result = HvslCreateStreamPlayer(&o.player, device_, &setup, o.memory.get(), size);
    *out = o.player;
    if (result == 0) players_.push_back(std::move(o));
    return result;
  }

  orvex::test::ScopedSystem system_;
  pa::ManualSink sink_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> memory_;
  HvslSoundDevice* device_ = nullptr;
  std::string stream_;
  HookedFile a_, b_;
  std::vector<Owned> players_;
};

TEST_F(StreamPlayerTest, CommandsBeforeTheUpdate) {
  CHvslStreamPlayer* p = nullptr;
  ASSERT_EQ(Create(&p), 0);
  HvslStreamPlayParams params;
  // One above the accepted limit of 30000. The refusal comes before the file is referenced, so its
  // first hook has not fired.
  params.fadeIn = 30001;
  EXPECT_EQ(p->Play(&a_, 0, params), -5);
  EXPECT_EQ(a_.first.load(), 0);
  EXPECT_EQ(p->Play(nullptr, 0, {}), -5);
  params.fadeIn = 30000;
  EXPECT_EQ(p->Play(&a_, 0, params), 0);
  // Both low bits are set while the play is pending; once the voice plays, only 0x1 is left of the
  // two.
  EXPECT_EQ(p->GetState() & 0x3, 0x3u);
  // A second play releases the first file.
  EXPECT_EQ(p->Play(&b_, 0, {}), 0);
  EXPECT_EQ(a_.last.load(), 1);
  // A stop cancels the pending play.
  EXPECT_EQ(p->Stop(0, 1), 0);
  EXPECT_EQ(b_.last.load(), 1);
  EXPECT_EQ(p->pending().flags, HvslStreamCommand::kStop);
  EXPECT_EQ(p->Stop(30001, 1), -5);
  EXPECT_EQ(p->Pause(30001), kHvslInvalidArgument);
  EXPECT_EQ(p->SetPlayerVolume(1.5f, 0), -5);
  EXPECT_EQ(p->SetPitch(1.5f, 0), -5);

  // A pending sound volume without fade becomes the play's start volume.
  EXPECT_EQ(p->SetSoundVolume(0.5f, 0), 0);
  // The play absorbs the volume: kSoundVolume leaves the pending flags, and the play carries 0.5
  // with its own 0x100 flag set.
  EXPECT_EQ(p->Play(&a_, 0, {}), 0);
  HvslStreamCommand c = p->pending();
  EXPECT_EQ(c.flags & (HvslStreamCommand::kPlay | HvslStreamCommand::kSoundVolume), HvslStreamCommand::kPlay);
  EXPECT_EQ(c.play.flags & 0x100, 0x100u);
  EXPECT_EQ(c.play.volume, 0.5f);
  // With a play pending, looping is written into that play as -1 loops instead of being queued as
  // a separate kLoops command.
  EXPECT_EQ(p->SetLooping(true), 0);
  EXPECT_EQ(p->pending().play.loops, -1);
  EXPECT_EQ(p->pending().flags & HvslStreamCommand::kLoops, 0u);

  // The update takes the whole pending command and leaves its flags at 0.
  device_->Update(0);
  EXPECT_EQ(p->pending().flags, 0u);
  ASSERT_EQ(p->voice().WaitIdle(true), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while ((p->GetState() & 0x3) != 0x1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_EQ(p->GetState() & 0x5, 0x5u);  // playing, looping
  HvslStreamStatus status;
  ASSERT_EQ(p->GetStatus(&status), 0);
  EXPECT_EQ(status.soundVolume, 0.5f);
  EXPECT_EQ(status.info.sampleRate, 48000u);
}

TEST_F(StreamPlayerTest, FourPlayersAtMost) {
  CHvslStreamPlayer* p = nullptr;
  // Slots are handed out in order from 0 to 3; the fifth creation fails and leaves the caller a
  // null player.
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(Create(&p), 0);
    EXPECT_EQ(p->GetDeviceSlot(), i);
  }
  EXPECT_EQ(Create(&p), kHvslInUse);
  EXPECT_EQ(p, nullptr);
}

TEST_F(StreamPlayerTest, CreationRacesTheDeviceUpdateWithoutDeadlock) {
#ifdef __SANITIZE_THREAD__
  constexpr int kRounds = 50;
#else
  constexpr int kRounds = 200;
#endif
  std::atomic<bool> done{false};
  std::thread updater([&] {
    while (!done.load()) device_->Update(0);
  });
  for (int i = 0; i < kRounds; ++i) {
    CHvslStreamPlayer* p = nullptr;
    ASSERT_EQ(Create(&p), 0);
    p->SetPlayerVolume(0.5f, 0);
    HvslDestroyStreamPlayer(p);
    // Destroying the player does not free its Owned entry. Dropping the entry afterwards releases
    // the memory and ring, and keeps the fixture's destructor from destroying the same player
    // twice.
    players_.pop_back();
  }
  done = true;
  updater.join();
}

}  // namespace
}  // namespace hvsl
