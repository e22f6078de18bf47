// Several callers at once, and shutdown while the workers are busy.
#include <dirent.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_system.h"
#include "tests/foundation/fs_test_support.h"

namespace {

using namespace hvgl;
using orvex::test::FsTest;
using orvex::test::Pattern;

#if defined(__SANITIZE_THREAD__)
// The thread sanitizer slows memory accesses many times over, so an instrumented build runs fewer
// rounds.
constexpr int kCycles = 60;
constexpr int kShutdownRounds = 10;
#else
constexpr int kCycles = 300;
constexpr int kShutdownRounds = 50;
#endif

// Counts directory entries, so the result includes "." and ".." and the descriptor that opendir
// itself holds. The surplus is the same at each call, so two results can be compared with each
// other.
int OpenDescriptors() {
  int n = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

class FsStressTest : public FsTest {
 protected:
  // Polls an asynchronous operation to its end.
  int Settle(FileHandle h) {
    // Folds state and error into one number: 0 when done, the operation's own error when failed,
    // and -1000 - state for anything else, so an unexpected end state can be read back from the
    // failure message.
    int error = 0;
    int state = WaitSettled(h, &error);
    return state == kFileStateFailed ? error : state == kFileStateDone ? 0 : -1000 - state;
  }
};

TEST_F(FsStressTest, FourCallersOverTwentyFiles) {
  constexpr int kFiles = 20;
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  for (int i = 0; i < kFiles; ++i) {
    // Sizes run from 1 byte (i = 0) through 37890 (i = 1) to 719892 (i = 19). None is 0, which the
    // modulo by size in the worker relies on.
    contents.push_back(Pattern(static_cast<size_t>(1 + i * 37 * 1024 + i), 100 + i));
    // Every fourth file lies on the Disc drive, so two workers run.
    std::string name = (i % 4 == 3 ? "disc/f" : "f") + std::to_string(i) + ".bin";
    Write(name, contents.back());
    paths.push_back(i % 4 == 3 ? "D:\\f" + std::to_string(i) + ".bin" : name);
  }
  std::mutex seen_mutex;
  // Values stay in the set after their handles are closed, so a slot that is used again must come
  // back with a different value.
  std::set<FileHandle> seen;
  std::atomic<int> failures{0};
  // fetch_add returns the count before this failure, so only the first ten are printed. Raising
  // the count also ends the cycle loop of each caller.
  auto fail = [&](const char* what, int rc) {
    if (failures.fetch_add(1) < 10) ADD_FAILURE() << what << " " << rc;
  };

  auto worker = [&](int id) {
    // A fixed seed per caller repeats its choices from run to run; only the interleaving of the
    // threads differs.
    std::mt19937 rng(static_cast<unsigned>(id) * 7919u + 1);
    const std::string scratch = "scratch" + std::to_string(id) + ".bin";
    for (int cycle = 0; cycle < kCycles && failures.load() == 0; ++cycle) {
      int f = static_cast<int>(rng() % kFiles);
      const std::string& want = contents[static_cast<size_t>(f)];
      const auto size = static_cast<int64_t>(want.size());
      bool async = rng() % 3 == 0;
      FileHandle h = 0;
      int rc =
          root_->Open(paths[static_cast<size_t>(f)].c_str(), kFileModeRead, static_cast<int>(rng() % 8), &h, 0, async);
      if (rc == 0 && async) rc = Settle(h);
      if (rc != 0) {
        fail("open", rc);
        break;
      }
      {
        std::lock_guard<std::mutex> lock(seen_mutex);
        if (!seen.insert(h).second) fail("handle handed out twice", 0);
      }
      // A random window, read directly or through a region.
      int64_t offset = static_cast<int64_t>(rng() % static_cast<uint64_t>(size));
      int64_t length = 1 + static_cast<int64_t>(rng() % static_cast<uint64_t>(size - offset));
      std::string got(static_cast<size_t>(length), '\0');
      int64_t count = 0;
      FileHandle region = 0;
      FileHandle reader = h;
      if (rng() % 2 == 0) {
        rc = root_->OpenRegion(h, offset, length, kFileModeRead, 2, &region);
        if (rc != 0) fail("region", rc);
        reader = region;
      } else {
        rc = root_->Seek(h, offset, kSeekBegin, nullptr, false);
        if (rc != 0) fail("seek", rc);
      }
      rc = root_->Read(reader, got.data(), length, &count, async);
      if (rc == 0 && async) rc = Settle(reader);
      if (rc != 0 || count != length || got != want.substr(static_cast<size_t>(offset), static_cast<size_t>(length))) {
        fail("read", rc);
      }
      if (region != 0 && root_->Close(&region, false) != 0) fail("close region", 0);
      // Close sets the value to 0 when it finishes at once, while a pending asynchronous close
      // leaves it in place. Only then is there something to wait for, and the end state must be
      // idle.
      FileHandle closing = h;
      rc = root_->Close(&closing, async);
      if (rc == 0 && async && closing != 0 && WaitSettled(closing) != kFileStateIdle) rc = -1;
      if (rc != 0) fail("close", rc);
      if (cycle % 25 == 0) {
        // Writes of this caller's own file, read back through a second handle.
        FileHandle w = 0;
        const std::string data =
            Pattern(static_cast<size_t>(600 * 1024 + cycle), static_cast<uint32_t>(id * 1000 + cycle));
        rc = root_->Open(scratch.c_str(), kFileModeWrite | kFileModeCreate, 2, &w, 0, false);
        if (rc == 0) rc = root_->Write(w, data.data(), static_cast<int64_t>(data.size()), &count, false);
        if (rc == 0) rc = root_->Close(&w, false);
        FileHandle r = 0;
        std::string back(data.size(), '\0');
        if (rc == 0) rc = root_->Open(scratch.c_str(), kFileModeRead, 2, &r, 0, false);
        if (rc == 0) rc = root_->Read(r, back.data(), static_cast<int64_t>(back.size()), &count, false);
        if (rc == 0) rc = root_->Close(&r, false);
        if (rc != 0 || back != data) fail("write and read back", rc);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int id = 0; id < 4; ++id) threads.emplace_back(worker, id);
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
  // Every handle was closed: all 17 are free again.
  for (int i = 0; i < 17; ++i) OpenOk(paths[0]);
}

// Destroying a root while every device has work queued or running: the
// shutdown cancels, drains, stops and joins the workers before anything is
// released, so nothing hangs, races or leaks a descriptor.
TEST_F(FsStressTest, ShutdownWithWorkOnEveryDevice) {
  // The fixture's root goes first, so that the descriptor count below is taken with no root alive,
  // the same condition as at the end of each round.
  DestroyRoot();
  Write("h.bin", Pattern(4 * 1024 * 1024, 1));
  Write("disc/d.bin", Pattern(4 * 1024 * 1024, 2));
  Write("net/n.bin", Pattern(4 * 1024 * 1024, 3));
  const int descriptors = OpenDescriptors();
  // Kept outside the loop because the workers may write into these buffers until DestroyRoot
  // returns.
  std::string buffers[3];
  for (auto& b : buffers) b.assign(4 * 1024 * 1024, '\0');
  for (int round = 0; round < kShutdownRounds; ++round) {
    CreateRoot(orvex::test::kProgramFlags, 17);
    const char* paths[] = {"h.bin", "D:\\d.bin", "E:\\n.bin"};
    for (int i = 0; i < 3; ++i) {
      FileHandle h = OpenOk(paths[i]);
      int64_t count = 0;
      ASSERT_EQ(0, root_->Read(h, buffers[i].data(), 4 * 1024 * 1024, &count, true));
      FileHandle queued = 0;  // an open still queued behind the read
      ASSERT_EQ(0, root_->Open(paths[i], kFileModeRead, round % 8, &queued, 0, true));
    }
    FileHandle w = 0;  // and a write on its way
    // Must outlive DestroyRoot below, since the queued write may still be reading from it.
    const std::string data(1024 * 1024, 'w');
    ASSERT_EQ(0, root_->Open("w.bin", kFileModeWrite | kFileModeCreate, 2, &w, 0, false));
    int64_t count = 0;
    ASSERT_EQ(0, root_->Write(w, data.data(), static_cast<int64_t>(data.size()), &count, true));
    DestroyRoot();
    ASSERT_EQ(descriptors, OpenDescriptors()) << "round " << round;
  }
}

}  // namespace
