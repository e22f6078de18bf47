// What an inspection tool needs to read files the way the program does: the
// program's file system over the current folder, and one memory pool over a
// buffer of its own, for as long as the tool's command runs. A process that
// already has a file system (a test run beside the display's resources) gets
// its own root back when the session ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_pools.h"
#include "platform/native_path.h"

namespace tools {

class ToolSession {
 public:
  // `pool` gets `pool_size` bytes on Start and lets go of them at the end.
  ToolSession(hvgl::CSafeMemoryAllocator& pool, int pool_size) : pool_(pool), pool_size_(pool_size) {}
  ToolSession(const ToolSession&) = delete;
  ToolSession& operator=(const ToolSession&) = delete;

  bool Start() {
    hvgl::SystemParams params{hvgl::kSysFlagDiscDevice | hvgl::kSysFlagHddDevice | hvgl::kSysFlagNwDevice |
                                  hvgl::kSysFlagMountCwd | hvgl::kSysFlagNativePaths,
                              4,
                              0,
                              1,
                              0,
                              0,
                              nullptr};
    const size_t size = hvgl::FileSystemWorkSize(&params);
    char cwd[hvgl::kFilePathCapacity];
    if (size == 0 || !platform::GetCurrentDirectoryPath(cwd, sizeof(cwd))) return false;
    memory_ = std::make_unique<unsigned char[]>(size);
    if (hvgl::CreateFileSystemRoot(memory_.get(), size, &params, &root_) != 0) return false;
    if (root_->ChangeDirectory(cwd) != 0) return false;
    previous_root_ = hvgl::GetFileSystemRoot();
    hvgl::SetFileSystemRootForSystem(root_);
    root_installed_ = true;
    pool_memory_ = std::make_unique<unsigned char[]>(static_cast<size_t>(pool_size_) + kPoolAlignment);
    auto base = reinterpret_cast<uintptr_t>(pool_memory_.get());
    auto* aligned = pool_memory_.get() + ((kPoolAlignment - base % kPoolAlignment) % kPoolAlignment);
    pool_attached_ = pool_.Initialize(aligned, pool_size_, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                      kMemoryPoolBucketCount);
    return pool_attached_;
  }

  ~ToolSession() {
    if (pool_attached_) pool_.Detach();
    if (root_installed_) hvgl::SetFileSystemRootForSystem(previous_root_);
    if (root_) hvgl::DestroyFileSystemRoot(root_);
  }

 private:
  static constexpr size_t kPoolAlignment = 64;
  hvgl::CSafeMemoryAllocator& pool_;
  int pool_size_;
  bool pool_attached_ = false;
  std::unique_ptr<unsigned char[]> memory_;
  std::unique_ptr<unsigned char[]> pool_memory_;
  hvgl::FileSystemRoot* root_ = nullptr;
  hvgl::FileSystemRoot* previous_root_ = nullptr;
  bool root_installed_ = false;
};

}  // namespace tools
