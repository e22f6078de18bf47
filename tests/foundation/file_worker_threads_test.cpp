// The device workers, watched through the step trace and held at the gate.
#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_device.h"
#include "foundation/hvgl/file_system.h"
#include "tests/foundation/fs_test_support.h"

namespace {

using namespace hvgl;
using orvex::test::FsTest;
using orvex::test::Pattern;
using orvex::test::WorkerTrace;
using Chunks = std::vector<std::pair<int, int64_t>>;

constexpr int64_t KiB = 1024;
constexpr int64_t MiB = 1024 * 1024;

// Tests use the gate to stop a worker before its next step, set up the queues while it stands
// still, then let it go and compare the recorded steps. This makes the order of work repeatable
// without sleeps.
class FsWorkerTest : public FsTest {
 protected:
  // Index of the request behind a handle.
  static int Index(FileHandle h) { return static_cast<int>((h & 0xFFFFFFFFu) - 1); }

  // Queues an asynchronous read of the whole view into `buffer`.
  void ReadAsync(FileHandle h, std::string* buffer, int64_t size) {
    // Sized before the read is queued. The worker writes straight into this memory, so the string
    // must not be resized or destroyed until the handle has settled.
    buffer->assign(static_cast<size_t>(size), '\0');
    int64_t count = 0;
    ASSERT_EQ(0, root_->Read(h, buffer->data(), size, &count, true));
    // The count is the full size as soon as the read is queued, before the data has arrived.
    ASSERT_EQ(size, count);
  }

  WorkerTrace trace_;
};

TEST_F(FsWorkerTest, StateByOperationTable) {
  Write("f.bin", Pattern(256 * KiB, 1));
  enum Op { kRead, kWrite, kSeek, kClose, kCancel };
  enum Held { kDone, kBusy, kFailed };
  struct Case {
    Op op;
    Held held;
    int rc;
  };
  // A busy handle refuses everything but a cancel. A failed one answers read, write and seek with
  // its stored error but can still be closed, and a cancel needs work in progress.
  const Case cases[] = {
      {kRead, kDone, 0},
      {kRead, kBusy, FS_ERR_BUSY},
      {kRead, kFailed, FS_ERR_SYSTEM},
      {kWrite, kDone, 0},
      {kWrite, kBusy, FS_ERR_BUSY},
      {kWrite, kFailed, FS_ERR_SYSTEM},
      {kSeek, kDone, 0},
      {kSeek, kBusy, FS_ERR_BUSY},
      {kSeek, kFailed, FS_ERR_SYSTEM},
      {kClose, kDone, 0},
      {kClose, kBusy, FS_ERR_BUSY},
      {kClose, kFailed, 0},
      {kCancel, kDone, FS_ERR_IDLE},
      {kCancel, kBusy, 0},
      {kCancel, kFailed, FS_ERR_IDLE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "op " << c.op << " state " << c.held);
    // Opened for both directions, so the write rows are decided by the state and not by the access
    // mode.
    FileHandle h = OpenOk("f.bin", kFileModeRead | kFileModeWrite);
    std::string pending;
    char buf[16];
    int64_t count = 0;
    if (c.held == kBusy) {
      // The gate closes before the read is queued; otherwise the worker could finish it before the
      // operation under test is tried.
      gate_.Close();
      ReadAsync(h, &pending, 256 * KiB);
      ASSERT_TRUE(gate_.WaitHeld());
      EXPECT_EQ(kFileStateReading, root_->GetState(h, nullptr));
    } else if (c.held == kFailed) {
      // Makes the synchronous read below fail with EIO, which leaves the handle in the failed
      // state.
      platform::FailNextNativeReadForTesting(EIO);
      ASSERT_EQ(FS_ERR_SYSTEM, root_->Read(h, buf, 16, &count, false));
    }
    // Close gets a copy, because it sets the value to 0 on success. h stays usable for the state
    // queries, and a value other than 0 below means the handle still has to be closed.
    FileHandle value = h;
    int rc = 0;
    switch (c.op) {
      case kRead:
        rc = root_->Read(h, buf, 16, &count, false);
        break;
      case kWrite:
        rc = root_->Write(h, "w", 1, &count, false);
        break;
      case kSeek:
        rc = root_->Seek(h, 4, kSeekBegin, nullptr, false);
        break;
      case kClose:
        rc = root_->Close(&value, false);
        break;
      case kCancel:
        rc = root_->Cancel(h);
        break;
    }
    EXPECT_EQ(c.rc, rc);
    // With the worker held, the cancel is only noted; the request ends once the gate opens.
    if (c.op == kCancel && c.held == kBusy) {
      EXPECT_EQ(kFileStateCancelling, root_->GetState(h, nullptr));
    }
    // Has to come before WaitSettled, or the busy rows would wait for a worker that is still held.
    gate_.Open();
    WaitSettled(h);
    if (value != 0) {
      ASSERT_EQ(0, root_->CancelAndClose(h));
    }
  }
}

TEST_F(FsWorkerTest, ChunkSizesPerDevice) {
  struct Case {
    const char* file;
    const char* path;
    int64_t size;
    std::vector<int64_t> chunks;
  };
  // Disc starts with 128 KiB and goes on with 256 KiB: 128 + 3 x 256 = 896, which leaves 128 of
  // 1024 KiB for the last chunk. The other two devices use 512 KiB from the start.
  const Case cases[] = {
      {"h.bin", "h.bin", 3 * 512 * KiB + 4 * KiB, {512 * KiB, 512 * KiB, 512 * KiB, 4 * KiB}},
      {"disc/d.bin", "D:\\d.bin", MiB, {128 * KiB, 256 * KiB, 256 * KiB, 256 * KiB, 128 * KiB}},
      {"net/n.bin", "E:\\n.bin", MiB, {512 * KiB, 512 * KiB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string data = Pattern(static_cast<size_t>(c.size), 2);
    Write(c.file, data);
    FileHandle h = OpenOk(c.path);
    // Drops earlier steps, so the sizes compared below belong to this read alone.
    trace_.Clear();
    EXPECT_EQ(data, ReadAll(h, c.size));
    std::vector<int64_t> seen;
    for (const auto& [index, bytes] : trace_.Chunks()) seen.push_back(bytes);
    EXPECT_EQ(c.chunks, seen);
    ASSERT_EQ(0, root_->Close(&h, false));
  }
}

TEST_F(FsWorkerTest, EqualPrioritiesTakeTurns) {
  struct Case {
    const char* dir;
    const char* drive;
    int64_t size;
    int turn;
    int rest;
  };
  // A turn is counted in chunks, 30 on Disc and 10 on the hard disk. On the hard disk 10 x 512 KiB
  // is 5 MiB, so two chunks of the 6 MiB remain for the second round.
  const Case cases[] = {
      {"disc/", "D:\\", 8 * MiB, 30, 3},  // 128 KiB + 29 x 256 KiB, then 640 KiB in three
      {"", "", 6 * MiB, 10, 2},           // twelve 512 KiB chunks each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    Write(std::string(c.dir) + "a.bin", Pattern(static_cast<size_t>(c.size), 10));
    Write(std::string(c.dir) + "b.bin", Pattern(static_cast<size_t>(c.size), 11));
    FileHandle a = OpenOk(std::string(c.drive) + "a.bin");
    FileHandle b = OpenOk(std::string(c.drive) + "b.bin");
    std::string into_a, into_b;
    // Both reads are queued while the worker is held, so that b is already waiting when a's first
    // turn ends.
    gate_.Close();
    ReadAsync(a, &into_a, c.size);
    ReadAsync(b, &into_b, c.size);
    trace_.Clear();
    gate_.Open();
    EXPECT_EQ(kFileStateDone, WaitSettled(a));
    EXPECT_EQ(kFileStateDone, WaitSettled(b));
    Chunks expected;
    // The expected order is a whole turn of a, a whole turn of b, then the rest of a and the rest
    // of b.
    for (int i = 0; i < c.turn; ++i) expected.emplace_back(Index(a), 0);
    for (int i = 0; i < c.turn; ++i) expected.emplace_back(Index(b), 0);
    for (int i = 0; i < c.rest; ++i) expected.emplace_back(Index(a), 0);
    for (int i = 0; i < c.rest; ++i) expected.emplace_back(Index(b), 0);
    Chunks seen = trace_.Chunks();
    int64_t total = 0;
    for (auto& step : seen) {
      total += step.second;
      // Sizes are added up and then cleared, so the comparison looks at the order alone and the
      // total is checked separately.
      step.second = 0;
    }
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(2 * c.size, total);
    EXPECT_EQ(Pattern(static_cast<size_t>(c.size), 10), into_a);
    EXPECT_EQ(Pattern(static_cast<size_t>(c.size), 11), into_b);
    ASSERT_EQ(0, root_->Close(&a, false));
    ASSERT_EQ(0, root_->Close(&b, false));
  }
}

TEST_F(FsWorkerTest, HigherPriorityGoesNextAfterTheCurrentChunk) {
  Write("big.bin", Pattern(4 * MiB, 20));
  Write("small.bin", Pattern(4 * KiB, 21));
  FileHandle big = OpenOk("big.bin", kFileModeRead, 2);
  FileHandle small = OpenOk("small.bin", kFileModeRead, 7);
  std::string into_big, into_small;
  trace_.Clear();
  gate_.Close();
  ReadAsync(big, &into_big, 4 * MiB);
  ASSERT_TRUE(gate_.WaitHeld());
  // Lets exactly one chunk of big through. The two waits that follow make sure it is recorded and
  // the worker is held again before small is queued.
  gate_.Allow(1);
  ASSERT_TRUE(trace_.WaitCount(1));
  ASSERT_TRUE(gate_.WaitHeld());
  ReadAsync(small, &into_small, 4 * KiB);
  gate_.Open();
  EXPECT_EQ(kFileStateDone, WaitSettled(big));
  EXPECT_EQ(kFileStateDone, WaitSettled(small));
  // The small read comes second although big was queued first and is unfinished. Big needs 8
  // chunks of 512 KiB for its 4 MiB, so 7 follow.
  Chunks expected = {{Index(big), 512 * KiB}, {Index(small), 4 * KiB}};
  for (int i = 0; i < 7; ++i) expected.emplace_back(Index(big), 512 * KiB);
  EXPECT_EQ(expected, trace_.Chunks());
  EXPECT_EQ(7, trace_.Records()[1].priority);
  EXPECT_EQ(Pattern(4 * MiB, 20), into_big);
  EXPECT_EQ(Pattern(4 * KiB, 21), into_small);
}

TEST_F(FsWorkerTest, ASeekStartsANewRunOfChunks) {
  Write("disc/d.bin", Pattern(MiB, 30));
  FileHandle h = OpenOk("D:\\d.bin");
  trace_.Clear();
  // A new run takes 128 + 256 KiB. The next read carries on from there and gets a single 256 KiB
  // chunk, while the seek makes the third read start with 128 KiB again.
  EXPECT_EQ(384 * KiB, static_cast<int64_t>(ReadAll(h, 384 * KiB).size()));
  EXPECT_EQ(256 * KiB, static_cast<int64_t>(ReadAll(h, 256 * KiB).size()));  // reads on: the larger chunk
  ASSERT_EQ(0, root_->Seek(h, 0, kSeekBegin, nullptr, false));
  EXPECT_EQ(Pattern(MiB, 30).substr(0, 384 * KiB), ReadAll(h, 384 * KiB));
  std::vector<int64_t> seen;
  for (const auto& [index, bytes] : trace_.Chunks()) seen.push_back(bytes);
  EXPECT_EQ((std::vector<int64_t>{128 * KiB, 256 * KiB, 256 * KiB, 128 * KiB, 256 * KiB}), seen);
}

TEST_F(FsWorkerTest, CancelEndsAReadAfterTheCurrentChunk) {
  const std::string data = Pattern(4 * MiB, 40);
  Write("big.bin", data);
  FileHandle h = OpenOk("big.bin");
  std::string into;
  gate_.Close();
  ReadAsync(h, &into, 4 * MiB);
  ASSERT_TRUE(gate_.WaitHeld());
  EXPECT_EQ(4 * MiB, root_->Tell(h));  // where the transfer will end
  // One chunk completes and the worker is held again, so the cancel finds a read that is 512 KiB
  // into its 4 MiB.
  gate_.Allow(1);
  ASSERT_TRUE(gate_.WaitHeld());
  EXPECT_EQ(0, root_->Cancel(h));
  EXPECT_EQ(kFileStateCancelling, root_->GetState(h, nullptr));
  gate_.Open();
  int error = 0;
  EXPECT_EQ(kFileStateFailed, WaitSettled(h, &error));
  EXPECT_EQ(FS_ERR_CANCELLED, error);
  // The position falls back from the planned end to the bytes really transferred.
  EXPECT_EQ(512 * KiB, root_->Tell(h));
  EXPECT_EQ(data.substr(0, 512 * KiB), into.substr(0, 512 * KiB));
  // A failed handle refuses reads, so the error is cleared first; the next read then goes on at
  // 512 KiB.
  EXPECT_EQ(0, root_->ClearError(h));
  EXPECT_EQ(data.substr(512 * KiB, 1000), ReadAll(h, 1000));
}

TEST_F(FsWorkerTest, ASystemFailureClosesTheNativeFileUntilReopened) {
  Write("f.bin", Pattern(64 * KiB, 50));
  FileHandle h = OpenOk("f.bin");
  char buf[100];
  int64_t count = 0;
  platform::ResetNativeFaultsForTesting();
  platform::FailNextNativeReadForTesting(EIO);
  EXPECT_EQ(FS_ERR_SYSTEM, root_->Read(h, buf, 100, &count, false));
  // Taken after the injected failure, so any later native read would change the number.
  const uint64_t reads = platform::NativeReadCountForTesting();
  // Clearing the error lets the handle accept a call again but does not restore the native file,
  // so each read fails. Only the close and new open below help.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(0, root_->ClearError(h));
    EXPECT_EQ(FS_ERR_SYSTEM, root_->Read(h, buf, 100, &count, false));
  }
  EXPECT_EQ(reads, platform::NativeReadCountForTesting());  // nothing reached the system
  ASSERT_EQ(0, root_->Close(&h, false));
  h = OpenOk("f.bin");
  EXPECT_EQ(Pattern(64 * KiB, 50).substr(0, 100), ReadAll(h, 100));
}

TEST_F(FsWorkerTest, ATruncatedFileReadsShort) {
  Write("f.bin", Pattern(MiB, 60));
  FileHandle h = OpenOk("f.bin");
  // The file shrinks after it was opened, so a read of 1000 bytes is still accepted and then finds
  // only 100.
  std::filesystem::resize_file(tree_.Path("f.bin"), 100);
  char buf[1000];
  int64_t count = 0;
  EXPECT_EQ(FS_ERR_SHORT, root_->Read(h, buf, 1000, &count, false));
  EXPECT_EQ(1000, count);  // the count was fixed when the read was queued
  int error = 0;
  EXPECT_EQ(kFileStateFailed, root_->GetState(h, &error));
  EXPECT_EQ(FS_ERR_SHORT, error);
  EXPECT_EQ(0, root_->ClearError(h));
  // Clearing the error does not make the handle usable here either: even 10 bytes, which the file
  // still has, cannot be read.
  EXPECT_EQ(FS_ERR_SYSTEM, root_->Read(h, buf, 10, &count, false));
}

TEST_F(FsWorkerTest, CloseOnDiscIsImmediateAndOnHddQueued) {
  Write("disc/d.bin", "disc");
  Write("h.bin", "hdd");
  FileHandle d = OpenOk("D:\\d.bin");
  FileHandle h = OpenOk("h.bin");
  trace_.Clear();
  gate_.Close();
  // Kept because a finished close sets d to 0, and the old value is needed to ask for its state.
  FileHandle old_d = d;
  ASSERT_EQ(0, root_->Close(&d, true));
  EXPECT_EQ(0u, d);
  EXPECT_EQ(kFileStateIdle, root_->GetState(old_d, nullptr));
  FileHandle old_h = h;
  // On the hard disk the close waits for the held worker, so the value stays and the handle counts
  // as busy until the gate opens.
  ASSERT_EQ(0, root_->Close(&h, true));
  EXPECT_EQ(old_h, h);  // pending
  ASSERT_TRUE(gate_.WaitHeld());
  EXPECT_EQ(kFileStateClosing, root_->GetState(h, nullptr));
  int64_t count = 0;
  char buf[4];
  EXPECT_EQ(FS_ERR_BUSY, root_->Read(h, buf, 4, &count, false));
  gate_.Open();
  EXPECT_EQ(kFileStateIdle, WaitSettled(h));
  EXPECT_EQ(FS_ERR_HANDLE, root_->Read(h, buf, 4, &count, false));
  const auto records = trace_.Records();
  ASSERT_EQ(1u, records.size());  // the Disc close never reached its worker
  EXPECT_EQ(kFileDeviceHdd, records[0].device_kind);
  EXPECT_EQ(kFileStateClosing, records[0].state);
}

TEST_F(FsWorkerTest, StopRefusesWhileWorkIsQueued) {
  Write("f.bin", Pattern(MiB, 70));
  FileHandle h = OpenOk("f.bin");
  std::string into;
  gate_.Close();
  ReadAsync(h, &into, MiB);
  ASSERT_TRUE(gate_.WaitHeld());
  FileDevice* hdd = root_->device(kFileDeviceHdd);
  // The read is still held at the gate. The refused stop must not disturb it, which the done state
  // and the compared data show.
  EXPECT_EQ(FS_ERR_BUSY, hdd->Stop());
  gate_.Open();
  EXPECT_EQ(kFileStateDone, WaitSettled(h));
  EXPECT_EQ(Pattern(MiB, 70), into);
  // Stopped, the device refuses new work and its requests fail at once.
  EXPECT_EQ(0, hdd->Stop());
  FileHandle other = 0;
  EXPECT_EQ(FS_ERR_STATE, root_->Open("f.bin", kFileModeRead, 2, &other, 0, false));
  int64_t count = 0;
  // Seeking still works on the stopped device. It moves the position back from the end, where the
  // full read left it.
  ASSERT_EQ(0, root_->Seek(h, 0, kSeekBegin, nullptr, false));
  // The refusal comes back from the call itself, even for an asynchronous read, and is also stored
  // as the handle's error.
  EXPECT_EQ(FS_ERR_STATE, root_->Read(h, &into[0], 10, &count, true));
  int error = 0;
  EXPECT_EQ(kFileStateFailed, root_->GetState(h, &error));
  EXPECT_EQ(FS_ERR_STATE, error);
}

TEST_F(FsWorkerTest, PrioritiesOutsideTheQueuesAreRefused) {
  Write("f.bin", "x");
  // The two values just outside the valid range of 0 to 7.
  for (int priority : {-1, 8}) {
    FileHandle h = 0;
    EXPECT_EQ(FS_ERR_STATE, root_->Open("f.bin", kFileModeRead, priority, &h, 0, false)) << priority;
  }
  for (int i = 0; i < 17; ++i) OpenOk("f.bin", kFileModeRead, i % 8);  // nothing leaked
}

TEST_F(FsWorkerTest, CancelAndCloseOnAReadingHandle) {
  Write("big.bin", Pattern(8 * MiB, 80));
  FileHandle h = OpenOk("big.bin");
  std::string into;
  gate_.Close();
  ReadAsync(h, &into, 8 * MiB);
  ASSERT_TRUE(gate_.WaitHeld());
  gate_.Allow(1);
  ASSERT_TRUE(gate_.WaitHeld());
  int rc = -100;
  // CancelAndClose waits for the held worker, so it needs its own thread; called here, it would
  // keep the gate from ever being opened. The loop below waits until the cancel has been noted, so
  // the read cannot run on to its normal end first.
  std::thread closer([&] { rc = root_->CancelAndClose(h); });
  while (root_->GetState(h, nullptr) != kFileStateCancelling) std::this_thread::yield();
  gate_.Open();
  closer.join();
  // Read after the join, so the closing thread has finished writing it.
  EXPECT_EQ(0, rc);
  EXPECT_EQ(kFileStateIdle, root_->GetState(h, nullptr));
  int64_t count = 0;
  // The old value no longer names an open file, so both a read and a second CancelAndClose are
  // refused.
  EXPECT_EQ(FS_ERR_HANDLE, root_->Read(h, &into[0], 1, &count, false));
  EXPECT_EQ(FS_ERR_HANDLE, root_->CancelAndClose(h));
  // An idle handle closes straight away.
  FileHandle idle = OpenOk("big.bin");
  EXPECT_EQ(0, root_->CancelAndClose(idle));
  // All 17 handles can be opened, so neither CancelAndClose above kept one.
  for (int i = 0; i < 17; ++i) OpenOk("big.bin");
}

}  // namespace
