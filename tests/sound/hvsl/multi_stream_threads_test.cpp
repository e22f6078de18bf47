// The multi-track player and its track set: track choice, handles, the
// merge of requests into the tracks' commands, and creation racing the
// device's update.
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/sink.h"
#include "sound/hvsl/device.h"
#include "sound/hvsl/multi_stream_player.h"
#include "sound/hvsl/result.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/temp_tree.h"
#include "tools/mkdata/writers/sound/hwvs_writer.h"
#include "tools/mkdata/writers/sound/vorbis_writer.h"

namespace hvsl {
namespace {

namespace pa = platform::audio;

// The destructor body tears down the player, then the device, and unhooks the sink last. Only then
// do the members go, in reverse order of declaration, so the work memory outlives what was built
// in it.
class MultiStreamTest : public testing::Test {
 protected:
  MultiStreamTest() : system_(&orvex::test::kProgramSystemParams) {
    // Installed before HvslCreateDevice and removed only after HvslDestroyDevice, so the device
    // never exists without the test sink.
    pa::SetSinkForTesting(&sink_);
    desc_.window = static_cast<platform::WindowHandle>(1);
    desc_.sampleRate = 48000;
    const size_t size = HvslGetDeviceWorkSize(&desc_);
    // Allocating in max_align_t units aligns the block. The division rounds down, so one more unit
    // covers the rest: with 16-byte units, 100 bytes need 6 + 1 units, or 112 bytes.
    memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    EXPECT_EQ(HvslCreateDevice(&device_, &desc_, memory_.get(), size), 0);
    std::vector<int16_t> pcm(24000);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(9000 * std::sin(i * 0.05));
    std::string ogg;
    EXPECT_TRUE(mkdata::EncodeVorbis(pcm, 1, 48000, {}, &ogg));
    stream_ = mkdata::WrapHwvs(ogg, {});
    // stream_ is declared before file_, so these bytes are destroyed after the file that was
    // opened on them.
    EXPECT_EQ(file_.OpenMemory(stream_.data(), static_cast<uint32_t>(stream_.size())), 0);
  }
  ~MultiStreamTest() override {
    Destroy();
    HvslDestroyDevice(device_);
    pa::SetSinkForTesting(nullptr);
  }
  // Returns the library's result instead of checking it, so a test can also ask for a refused
  // track count.
  int32_t Create(uint32_t tracks, uint32_t ring = 0) {
    // The old player lives in player_memory_ and occupies the device, so it must go before the
    // block is replaced and a new player is made.
    Destroy();
    HvslMultiStreamDesc d;
    d.trackCount = tracks;
    d.ringSize = ring;
    const size_t size = HvslGetMultiStreamPlayerWorkSize(&d);
    player_memory_ = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
    return HvslCreateMultiStreamPlayer(&player_, device_, &d, player_memory_.get(), size);
  }
  // Also runs with player_ null, on the first Create and after an earlier Destroy. Clearing the
  // pointer keeps the same player from being destroyed twice.
  void Destroy() {
    HvslDestroyMultiStreamPlayer(player_);
    player_ = nullptr;
  }
  uint32_t Play(uint32_t mask) {
    uint32_t handle = 0;
    EXPECT_EQ(player_->Play(mask, &file_, 0, {}, &handle), 0);
    return handle;
  }

  orvex::test::ScopedSystem system_;
  pa::ManualSink sink_;
  HvslDeviceDesc desc_;
  std::unique_ptr<std::max_align_t[]> memory_;
  HvslSoundDevice* device_ = nullptr;
  std::string stream_;
  CHvslStrFile file_;
  std::unique_ptr<std::max_align_t[]> player_memory_;
  CHvslMultiStreamPlayer* player_ = nullptr;
};

TEST_F(MultiStreamTest, CreationAndWorkSizes) {
  // Track counts of 5 and 0 are refused, while HandlesTrackChoiceAndStaleHandles creates a player
  // with 4.
  EXPECT_EQ(Create(5), kHvslInvalidArgument);
  EXPECT_EQ(Create(0), kHvslInvalidArgument);
  HvslMultiStreamDesc d;
  d.trackCount = 2;
  EXPECT_EQ(CHvslStreamTrackSet::RingBytes(d), 131072u);
  d.ringSize = 131073;
  // An odd ring size is rounded up to a multiple of 16: 131073 becomes 8193 * 16 = 131088.
  EXPECT_EQ(CHvslStreamTrackSet::RingBytes(d), 131088u);
  ASSERT_EQ(Create(2), 0);
  EXPECT_EQ(player_->track_set().track_count(), 2u);
  // A second multi-track player on the device is refused.
  HvslMultiStreamDesc one;
  one.trackCount = 1;
  const size_t size = HvslGetMultiStreamPlayerWorkSize(&one);
  auto memory = std::make_unique<std::max_align_t[]>(size / sizeof(std::max_align_t) + 1);
  CHvslMultiStreamPlayer* second = nullptr;
  EXPECT_EQ(HvslCreateMultiStreamPlayer(&second, device_, &one, memory.get(), size), -2);
  // One byte short gives -5 although the device still has its player, so the size is checked
  // before the device's existing player.
  EXPECT_EQ(HvslCreateMultiStreamPlayer(&second, device_, &one, memory.get(), size - 1), -5);
}

TEST_F(MultiStreamTest, HandlesTrackChoiceAndStaleHandles) {
  ASSERT_EQ(Create(4), 0);
  // Fixes the counter so that the handle values below can be predicted.
  SetMultiStreamHandleCounterForTesting(0);
  // A file on disk is refused.
  orvex::test::TempTree tree;
  CHvslStrFile disk;
  ASSERT_EQ(disk.OpenFile(tree.WriteFile("v.hvs", stream_).c_str()), 0);
  // A nonzero start value shows that a refused Play clears the handle.
  uint32_t handle = 7;
  EXPECT_EQ(player_->Play(0, &disk, 0, {}, &handle), -5);
  EXPECT_EQ(handle, 0u);

  const uint32_t h0 = Play(0);
  // A handle holds the counter above bit 8 and the track in its low 8 bits: counter 1 and track 0
  // give 0x100.
  EXPECT_EQ(h0, 0x100u);
  for (uint32_t t = 1; t < 4; ++t) EXPECT_EQ(Play(0) & 0xFF, t);
  // Every track busy: mask 0x3 takes whichever of 0 and 1 started first.
  const uint32_t again = Play(0x3);
  // Track 0 was started first, so it is taken over. That makes it the newer of the two, and the
  // next call with the same mask gets track 1.
  EXPECT_EQ(again & 0xFF, 0u);
  EXPECT_EQ(Play(0x3) & 0xFF, 1u);

  HvslTrackStatus status;
  status.status = 9;
  EXPECT_EQ(player_->GetStatus(h0, &status, nullptr), -5);  // stale: track 0 has a new handle
  EXPECT_EQ(status.status, 0u);
  EXPECT_EQ(player_->GetStatus(h0, nullptr, nullptr), -5);
  EXPECT_EQ(player_->StopTrack(h0, 0), -5);
  // The counter skips values whose low 24 bits are 0.
  SetMultiStreamHandleCounterForTesting(0xFFFFFF);
  // 0x1000000 is skipped, so the counter becomes 0x1000001. Shifted by 8 in 32 bits its top bit
  // drops out, leaving 0x100, and track 2 makes the handle 0x102. Without the skip the counter
  // part would be 0, and track 0 would get handle 0, the value a refused Play writes.
  EXPECT_EQ(Play(0x4), 0x01000000u << 8 | 0x100u | 2u);
}

// The play request is still queued when the stop arrives. The stop drops it and gives up its file
// reference at once, before ApplyCommands, so the track never sees the play.
TEST_F(MultiStreamTest, StopBeforeTheMergeSendsOnlyTheStop) {
  ASSERT_EQ(Create(2), 0);
  const uint32_t h = Play(0x1);
  EXPECT_TRUE(file_.IsReferenced());
  ASSERT_EQ(player_->StopTrack(h, 250), 0);
  EXPECT_FALSE(file_.IsReferenced());
  player_->ApplyCommands();
  const HvslStreamCommand& pending = player_->track_set().track(0)->pending;
  EXPECT_EQ(pending.flags, HvslStreamCommand::kStop);
  EXPECT_EQ(pending.stop.fade, 250u);
}

TEST_F(MultiStreamTest, VolumeOnAFinishedTrackChangesNothing) {
  ASSERT_EQ(Create(2), 0);
  const uint32_t h = Play(0x1);
  player_->request(0)->flags = 0;  // as if merged and played out
  // The reference has to be released before the pointer is cleared, or it would be lost and the
  // file would stay referenced.
  player_->request(0)->file->Release();
  player_->request(0)->file = nullptr;
  player_->request(0)->SetStatus(0);
  // The handle still matches the track, so the call succeeds, but it queues no request.
  EXPECT_EQ(player_->SetVolume(h, 0.5f, 0), 0);
  EXPECT_EQ(player_->request(0)->flags, 0u);
  // A volume of 1.5 is refused even when the track has finished, so the range check does not
  // depend on the track playing.
  EXPECT_EQ(player_->SetVolume(h, 1.5f, 0), -5);
}

TEST_F(MultiStreamTest, MergeTable) {
  ASSERT_EQ(Create(2), 0);
  CHvslStreamTrackSet& set = player_->track_set();
  // A request for a track the set does not have is skipped and kept.
  HvslTrackRequest far;
  // The set has two tracks, 0 and 1. Update still returns 0, and the untouched flag shows that the
  // request was not consumed.
  far.track = 3;
  far.flags = HvslTrackRequest::kVolume;
  EXPECT_EQ(set.Update(&far, false), 0);
  EXPECT_EQ(far.flags, HvslTrackRequest::kVolume);
  // Volume, then pan, for one track: one command.
  HvslTrackRequest volume, pan;
  volume.flags = HvslTrackRequest::kVolume;
  volume.volumeValue = 0.25f;
  pan.flags = HvslTrackRequest::kPan;
  pan.pan = -0.5f;
  volume.next = &pan;
  EXPECT_EQ(set.Update(&volume, false), 0);
  EXPECT_EQ(set.track(0)->pending.flags, HvslStreamCommand::kSoundVolume | HvslStreamCommand::kPan);
  // The combined flags are 0 only if both requests were consumed.
  EXPECT_EQ(volume.flags | pan.flags, 0u);
  // A pending command: without force the request waits, with force it
  // goes out first.
  HvslTrackRequest play;
  play.flags = HvslTrackRequest::kPlay;
  // A queued play request owns a file reference, so the test adds one by hand. The merge takes the
  // file out of the request, which is why play.file is null afterwards.
  file_.AddRef();
  play.file = &file_;
  play.playFlags = 0x10;
  play.volume = 0.5f;
  // The volume and pan command from above is still pending here, so the merge returns 1 and leaves
  // the request as it was.
  EXPECT_EQ(set.track(0)->Merge(&play, false), 1);
  EXPECT_EQ(play.flags, HvslTrackRequest::kPlay);
  EXPECT_EQ(set.track(0)->Merge(&play, true), 0);
  const HvslStreamCommand& c = set.track(0)->pending;
  // Only kPlay is set: the older volume and pan command was sent off, not combined with the play.
  EXPECT_EQ(c.flags, HvslStreamCommand::kPlay);
  EXPECT_EQ(c.play.loops, 0);
  // The merge adds 0x300 to the request's own 0x10.
  EXPECT_EQ(c.play.flags, 0x310u);
  EXPECT_EQ(c.play.volume, 0.5f);
  EXPECT_EQ(play.file, nullptr);
  EXPECT_EQ(set.Flush(true), 0);
  EXPECT_EQ(set.track(0)->pending.flags, 0u);
}

TEST_F(MultiStreamTest, CreationRacesTheDeviceUpdateWithoutDeadlock) {
#ifdef __SANITIZE_THREAD__
  // ThreadSanitizer slows every round considerably, so fewer are run.
  constexpr int kRounds = 50;
#else
  constexpr int kRounds = 200;
#endif
  std::atomic<bool> done{false};
  // Updates the device without a pause while the main thread creates and destroys players on it. A
  // deadlock would show as a test that does not end, since nothing here times out.
  std::thread updater([&] {
    while (!done.load()) device_->Update(0);
  });
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(Create(1), 0);
    Play(0);
    Destroy();
  }
  // Must be set before the join, as the updater's loop has no other way out.
  done = true;
  updater.join();
}

}  // namespace
}  // namespace hvsl
