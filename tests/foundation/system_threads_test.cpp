// The system object across threads: thread objects and their start event,
// reference counts under contention, per-thread random numbers, and
// repeated creation and destruction with file work in flight.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/resource.h"
#include "foundation/hvgl/system.h"
#include "platform/clock.h"
#include "platform/native_path.h"
#include "tests/foundation/fs_test_support.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/temp_tree.h"

namespace {

using namespace hvgl;
using orvex::test::kProgramSystemParams;
using orvex::test::Pattern;
using orvex::test::ReservedBlock;
using orvex::test::ScopedSystem;
using orvex::test::TempTree;
using orvex::test::WorkerGate;

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer makes locked steps far slower, so its build runs a fifth of the pairs: 8 threads
// * 2000 instead of 8 * 10000.
constexpr int kRefPairs = 2000;
#else
constexpr int kRefPairs = 10000;
#endif
constexpr int kSystemRounds = 50;

constexpr SystemParams kNoFileSystem{0, 0, 0, 0, 0, 0, nullptr};

// Polls `done` for up to 20 s.
template <class F>
bool Eventually(F done) {
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    platform::Clock::SleepMs(1);
  }
  return done();
}

// Written by the started thread and read by the test, in one case without a WaitForExit between
// them, hence the atomics. `runs` is raised last, so a count of 1 means the other two are set.
struct EntryRecord {
  std::atomic<int> runs{0};
  std::atomic<CDX9SimpleThread*> thread{nullptr};
  std::atomic<void*> argument{nullptr};
};

int RecordingEntry(CDX9SimpleThread* thread, void* argument) {
  auto* record = static_cast<EntryRecord*>(argument);
  record->thread.store(thread);
  record->argument.store(argument);
  record->runs.fetch_add(1);
  return 1234;
}

class SystemThreadsTest : public ::testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so the tests can use system_ without
  // checking it.
  void SetUp() override { ASSERT_NE(nullptr, system_.get()); }
  int LibraryBytes() { return system_->allocator()->GetUsedSizeByTag(kAllocCategoryLibrary); }

  ScopedSystem system_{&kNoFileSystem, 4u << 20};
};

TEST_F(SystemThreadsTest, EntryRunsOnlyAfterTheStartEvent) {
  int before = LibraryBytes();
  EntryRecord record;
  CDX9SimpleThread* thread = system_->CreateThread(&RecordingEntry, &record, 0x10000, 3, 0, nullptr);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(2, thread->GetReferenceCount());  // the caller's and the thread's own
  // Gives a thread that ignored the event time to run. A slow machine can only hide such an early
  // start, never fail the test wrongly.
  platform::Clock::SleepMs(50);
  EXPECT_EQ(0, record.runs.load());
  thread->start_event().Set();
  // Waiting twice must return the same exit value. Afterwards the thread has dropped its own
  // reference, so only the caller's is left and its release frees the object.
  EXPECT_EQ(1234, thread->WaitForExit());
  EXPECT_EQ(1234, thread->WaitForExit());
  EXPECT_EQ(1, record.runs.load());
  EXPECT_EQ(thread, record.thread.load());
  EXPECT_EQ(&record, record.argument.load());
  EXPECT_EQ(1, thread->GetReferenceCount());
  EXPECT_EQ(0, ReleaseResource(thread));
  EXPECT_EQ(before, LibraryBytes());
}

TEST_F(SystemThreadsTest, NameIsStoredBehindTheObject) {
  IMemoryAllocator* heap = system_->allocator();
  EntryRecord record;
  struct Case {
    const char* name;
    size_t extra;
  };
  // The name shares the object's allocation and costs its length plus the NUL: 15 + 1 for
  // "ATStreamEngine1", 1 for the empty name and nothing for null. A null name also reads as "", so
  // only has_name() tells it from an empty one.
  for (const Case& c : {Case{nullptr, 0}, Case{"ATStreamEngine1", 16}, Case{"", 1}}) {
    int before = LibraryBytes();
    CDX9SimpleThread* thread = system_->CreateThread(&RecordingEntry, &record, 0, 3, 0, c.name);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(c.name != nullptr, thread->has_name());
    EXPECT_STREQ(c.name ? c.name : "", thread->name());
    if (c.name) {
      EXPECT_EQ(reinterpret_cast<const char*>(thread + 1), thread->name());
    }
    // The heap may round a block up by less than 16 bytes. A rise in the library count of exactly
    // this block shows that the name has no allocation of its own.
    int block = heap->GetBlockSize(thread);
    EXPECT_GE(block, static_cast<int>(sizeof(CDX9SimpleThread) + c.extra));
    EXPECT_LT(block, static_cast<int>(sizeof(CDX9SimpleThread) + c.extra) + 16);
    EXPECT_EQ(before + block, LibraryBytes());
    thread->start_event().Set();
    thread->WaitForExit();
    ReleaseResource(thread);
    EXPECT_EQ(before, LibraryBytes());
  }
}

TEST_F(SystemThreadsTest, PriorityIndexesMapAndClamp) {
  struct Case {
    int index;
    int priority;
  };
  // Indexes 0 to 6 select from -15, -2, -1, 0, 1, 2, 15, so 3 is the middle priority 0. Values
  // outside are clamped to the ends: -5 acts as 0 and 1000 as 6.
  const Case cases[] = {{-5, -15}, {0, -15}, {1, -2}, {2, -1}, {3, 0}, {4, 1}, {5, 2}, {6, 15}, {7, 15}, {1000, 15}};
  EntryRecord record;
  for (const Case& c : cases) {
    CDX9SimpleThread* thread = system_->CreateThread(&RecordingEntry, &record, 0, c.index, 0, nullptr);
    ASSERT_NE(nullptr, thread);
    EXPECT_EQ(c.priority, thread->priority()) << c.index;
    // Needed even though only the priority is tested: a thread not started would stay waiting,
    // holding its reference and its memory.
    thread->start_event().Set();
    thread->WaitForExit();
    ReleaseResource(thread);
  }
}

TEST_F(SystemThreadsTest, CallerMayLetGoBeforeTheThreadRuns) {
  int before = LibraryBytes();
  EntryRecord record;
  CDX9SimpleThread* thread = system_->CreateThread(&RecordingEntry, &record, 0, 3, 0, "early");
  ASSERT_NE(nullptr, thread);
  // Taken before the release, while the caller's reference still holds the object. After Set the
  // object may vanish at any moment, so neither `thread` nor `start` is used again.
  platform::Event& start = thread->start_event();
  EXPECT_EQ(1, ReleaseResource(thread));  // the thread keeps its own reference
  start.Set();
  // The last reference goes on the thread itself, which frees the object.
  EXPECT_TRUE(Eventually([&] { return LibraryBytes() == before; }));
  EXPECT_EQ(1, record.runs.load());
}

TEST_F(SystemThreadsTest, ReferencePairsFromEightThreadsLeaveTheCount) {
  CDX9CriticalSection* lock = system_->CreateCriticalSection();
  ASSERT_NE(nullptr, lock);
  std::vector<std::thread> threads;
  std::atomic<bool> dropped_to_zero{false};
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRefPairs; ++i) {
        // The test's own reference keeps the count at 1 or more, so an add returns at least 2 and
        // a release at least 1. Lower results, or a final count other than 1, would mean an update
        // was lost between threads.
        if (AddResourceRef(lock) < 2) dropped_to_zero = true;
        if (ReleaseResource(lock) < 1) dropped_to_zero = true;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(dropped_to_zero.load());
  EXPECT_EQ(1, lock->GetReferenceCount());
  EXPECT_EQ(0, ReleaseResource(lock));
}

// Destroy must run after the reference lock is left: another thread can
// take it while Destroy runs.
class ProbeResource : public CSafeResource {
 public:
  void Destroy() override {
    // The lock is tried from a second thread, because a recursive lock would let the thread that
    // holds it enter again. The join makes the plain bool readable afterwards.
    std::thread other([this] {
      lock_was_free = ResourceReferenceLock().TryEnter();
      if (lock_was_free) ResourceReferenceLock().Leave();
    });
    other.join();
    ++destroyed;
  }
  bool lock_was_free = false;
  int destroyed = 0;
};

TEST(ResourceThreadsTest, DestroyRunsOutsideTheReferenceLock) {
  // A resource built directly starts with a count of 0, so the first add returns 1. Its Destroy
  // only records the call and frees nothing, which lets the probe live on the stack.
  ProbeResource probe;
  EXPECT_EQ(1, AddResourceRef(&probe));
  EXPECT_EQ(2, AddResourceRef(&probe));
  EXPECT_EQ(1, ReleaseResource(&probe));
  EXPECT_EQ(0, probe.destroyed);
  EXPECT_EQ(0, ReleaseResource(&probe));
  EXPECT_EQ(1, probe.destroyed);
  EXPECT_TRUE(probe.lock_was_free);
}

TEST(SystemRandomThreadsTest, EveryThreadStartsFromStateOne) {
  const std::vector<int> golden = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  std::mutex mutex;
  std::condition_variable cv;
  int turn = 0;  // even: the first thread draws, odd: the second
  std::vector<int> drawn[2];
  auto run = [&](int me) {
    for (size_t i = 0; i < golden.size(); ++i) {
      std::unique_lock<std::mutex> lock(mutex);
      // The threads alternate strictly, and neither calls SeedRandom. With one state shared
      // between them, the first would draw 41, 6334, 19169 and the second the numbers between, so
      // two full sequences prove a state per thread.
      cv.wait(lock, [&] { return turn % 2 == me; });
      drawn[me].push_back(Random());
      ++turn;
      cv.notify_all();
    }
  };
  std::thread a(run, 0);
  std::thread b(run, 1);
  a.join();
  b.join();
  EXPECT_EQ(golden, drawn[0]);
  EXPECT_EQ(golden, drawn[1]);
}

TEST_F(SystemThreadsTest, LockSystemHoldsTheGeneralLock) {
  // The argument works the other way round than the name suggests: false takes the lock and true
  // gives it back.
  LockSystem(false);
  bool free_while_held = true;
  std::thread([&] {
    free_while_held = system_->general_lock().TryEnter();
    if (free_while_held) system_->general_lock().Leave();
  }).join();
  LockSystem(true);
  bool free_after = false;
  std::thread([&] {
    free_after = system_->general_lock().TryEnter();
    if (free_after) system_->general_lock().Leave();
  }).join();
  EXPECT_FALSE(free_while_held);
  EXPECT_TRUE(free_after);
}

int OpenDescriptors() {
  int n = 0;
  // The count includes "." and ".." and the descriptor opendir itself uses, so it is only good for
  // comparing two calls.
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir)) ++n;
    closedir(dir);
  }
  return n;
}

// The program's parameters, with a read queued on every device when the
// system goes: destruction cancels the work, drains and joins every worker
// and only then releases the file system's memory.
TEST(SystemLifecycleThreadsTest, CreateAndDestroyWithReadsQueuedOnEveryDevice) {
  TempTree tree;
  tree.MakeDir("disc");
  tree.MakeDir("net");
  platform::SetDriveForTesting('D', tree.Path("disc").c_str(), platform::DriveKind::kDisc);
  platform::SetDriveForTesting('E', tree.Path("net").c_str(), platform::DriveKind::kNw);
  const std::string bytes = Pattern(1u << 20, 7);
  tree.WriteFile("hdd.bin", bytes);
  tree.WriteFile("disc/x.bin", bytes);
  tree.WriteFile("net/x.bin", bytes);
  const std::string paths[kFileDeviceCount] = {"D:\\x.bin", tree.Path("hdd.bin"), "E:\\x.bin"};

  ReservedBlock block(8u << 20);
  // The queued reads write here, so the buffers are declared outside the rounds and outlive every
  // system.
  std::vector<std::string> buffers(kFileDeviceCount, std::string(bytes.size(), '\0'));
  int descriptors = OpenDescriptors();
  WorkerGate gate;
  for (int round = 0; round < kSystemRounds; ++round) {
    CDX9System* system = CreateSystem(block.data(), block.size(), &kProgramSystemParams);
    ASSERT_NE(nullptr, system) << round;
    FileSystemRoot* root = system->file_system_root();
    ASSERT_NE(nullptr, root);
    FileHandle handles[kFileDeviceCount] = {};
    for (int kind = 0; kind < kFileDeviceCount; ++kind) {
      ASSERT_EQ(0, root->Open(paths[kind].c_str(), kFileModeRead, 2, &handles[kind], 0, false)) << paths[kind];
    }
    // Closed only after the files are open, so that the reads below are the work it holds back and
    // each handle still reports the reading state.
    gate.Close();
    for (int kind = 0; kind < kFileDeviceCount; ++kind) {
      int64_t count = 0;
      ASSERT_EQ(0, root->Read(handles[kind], buffers[kind].data(), static_cast<int64_t>(bytes.size()), &count, true));
      EXPECT_EQ(kFileStateReading, root->GetState(handles[kind], nullptr));
    }
    // The release below waits for the workers, which the gate holds, so another thread has to open
    // it. The 2 ms delay gives destruction time to begin while reads are still queued.
    std::thread opener([&gate] {
      platform::Clock::SleepMs(2);
      gate.Open();
    });
    EXPECT_EQ(0, ReleaseResource(system));
    opener.join();
    EXPECT_EQ(nullptr, g_hvgl_system);
    EXPECT_EQ(nullptr, GetFileSystemRoot());
  }
  EXPECT_EQ(descriptors, OpenDescriptors());
  platform::ResetDrivesForTesting();
}

}  // namespace
