// Shared pieces of the file-system tests: a root over a temp tree, a gate
// that holds the device workers, and a trace of the steps they serve.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_device.h"
#include "foundation/hvgl/file_system.h"
#include "platform/clock.h"
#include "platform/native_file.h"
#include "platform/native_path.h"
#include "tests/support/temp_tree.h"

namespace orvex::test {

inline constexpr uint32_t kProgramFlags = 0x60007;

// Bytes that differ per file and per offset.
inline std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 24);
  }
  return s;
}

// Holds every device worker before its next step while closed.
class WorkerGate {
 public:
  WorkerGate() { hvgl::SetFileWorkerGateForTesting(&Hook, this); }
  ~WorkerGate() {
    Open();
    hvgl::SetFileWorkerGateForTesting(nullptr, nullptr);
  }
  WorkerGate(const WorkerGate&) = delete;
  WorkerGate& operator=(const WorkerGate&) = delete;

  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    allowed_ = 0;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    cv_.notify_all();
  }
  // Lets `steps` more steps through a closed gate.
  void Allow(int steps) {
    std::lock_guard<std::mutex> lock(mutex_);
    allowed_ += steps;
    cv_.notify_all();
  }
  // Waits until a worker stands at the closed gate.
  bool WaitHeld() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [this] { return held_ > 0 && allowed_ == 0; });
  }

 private:
  static void Hook(int, void* context) {
    auto* self = static_cast<WorkerGate*>(context);
    std::unique_lock<std::mutex> lock(self->mutex_);
    ++self->held_;
    self->cv_.notify_all();
    self->cv_.wait(lock, [self] { return self->open_ || self->allowed_ > 0; });
    if (!self->open_) --self->allowed_;
    --self->held_;
    self->cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = true;
  int allowed_ = 0;
  int held_ = 0;
};

// Records every step the workers serve.
class WorkerTrace {
 public:
  WorkerTrace() { hvgl::SetFileWorkerTraceForTesting(&Hook, this); }
  ~WorkerTrace() { hvgl::SetFileWorkerTraceForTesting(nullptr, nullptr); }
  WorkerTrace(const WorkerTrace&) = delete;
  WorkerTrace& operator=(const WorkerTrace&) = delete;

  std::vector<hvgl::FileWorkerTraceRecord> Records() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    records_.clear();
  }
  bool WaitCount(size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return records_.size() >= n; });
  }
  // Read and write steps only, as (request index, bytes) pairs.
  std::vector<std::pair<int, int64_t>> Chunks() {
    std::vector<std::pair<int, int64_t>> out;
    for (const auto& r : Records()) {
      if (r.state == hvgl::kFileStateReading || r.state == hvgl::kFileStateWriting) {
        out.emplace_back(r.request_index, r.chunk_bytes);
      }
    }
    return out;
  }

 private:
  static void Hook(const hvgl::FileWorkerTraceRecord& record, void* context) {
    auto* self = static_cast<WorkerTrace*>(context);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->records_.push_back(record);
    self->cv_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<hvgl::FileWorkerTraceRecord> records_;
};

// A root with the program's parameters whose working folder is the temp
// tree; drive D: is a Disc folder and E: an Nw folder inside the tree.
class FsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeDir("disc");
    tree_.MakeDir("net");
    platform::SetDriveForTesting('D', tree_.Path("disc").c_str(), platform::DriveKind::kDisc);
    platform::SetDriveForTesting('E', tree_.Path("net").c_str(), platform::DriveKind::kNw);
    CreateRoot(kProgramFlags, 17);
  }
  void TearDown() override {
    gate_.Open();
    DestroyRoot();
    platform::ResetDrivesForTesting();
    platform::ResetNativeFaultsForTesting();
  }

  void CreateRoot(uint32_t flags, int handles) {
    hvgl::SystemParams params{flags, handles, 0, 1, 0, 0, nullptr};
    size_t size = hvgl::FileSystemWorkSize(&params);
    ASSERT_NE(0u, size);
    memory_ = std::make_unique<unsigned char[]>(size);
    ASSERT_EQ(0, hvgl::CreateFileSystemRoot(memory_.get(), size, &params, &root_));
    if (flags & hvgl::kSysFlagMountCwd) {
      std::string cwd = ((flags & hvgl::kSysFlagSlashMounts) ? "/C" : "C:") + tree_.root();
      ASSERT_EQ(0, root_->ChangeDirectory(cwd.c_str()));
    }
  }
  void DestroyRoot() {
    if (root_) hvgl::DestroyFileSystemRoot(root_);
    root_ = nullptr;
    memory_.reset();
  }

  std::string Write(const std::string& name, const std::string& bytes) { return tree_.WriteFile(name, bytes); }

  hvgl::FileHandle OpenOk(const std::string& path, uint32_t mode = hvgl::kFileModeRead, int priority = 2) {
    hvgl::FileHandle h = 0;
    EXPECT_EQ(0, root_->Open(path.c_str(), mode, priority, &h, 0, false)) << path;
    return h;
  }

  std::string ReadAll(hvgl::FileHandle h, int64_t size) {
    std::string out(static_cast<size_t>(size), '\0');
    int64_t count = -1;
    EXPECT_EQ(0, root_->Read(h, out.data(), size, &count, false));
    out.resize(static_cast<size_t>(count < 0 ? 0 : count));
    return out;
  }

  // Polls until the handle leaves the busy states; returns the final state.
  int WaitSettled(hvgl::FileHandle h, int* error = nullptr) {
    for (;;) {
      int state = root_->GetState(h, error);
      if (state != hvgl::kFileStateOpening && state != hvgl::kFileStateClosing && state != hvgl::kFileStateReading &&
          state != hvgl::kFileStateWriting && state != hvgl::kFileStateCancelling) {
        return state;
      }
      platform::Clock::SleepMs(1);
    }
  }

  TempTree tree_;
  WorkerGate gate_;
  std::unique_ptr<unsigned char[]> memory_;
  hvgl::FileSystemRoot* root_ = nullptr;
};

}  // namespace orvex::test
