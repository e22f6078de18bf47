// Shared pieces of the game data's fuzz targets: a file system over a
// private install folder with pool 5 for the chunk files' block tables, a
// silent message window, and the check macro.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "data/gamedata/message_service.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "tests/fuzz/fuzz_check.h"

// The message a wrong scenario number shows; nothing to show it on here.
inline int g_fuzz_messages_shown = 0;
// Callers compare the counter before and after a call to learn whether it showed a message, so it
// only ever grows.
void ShowMessageAndWait(const char*, const void*, int, int) { ++g_fuzz_messages_shown; }

namespace orvex::fuzz {

// Construction changes process-wide state: an environment variable, the system's file root, pool 5
// and the data file allocator. A target therefore keeps one static instance for all its inputs.
class InstallHarness {
 public:
  InstallHarness() {
    std::random_device random;
    // The random suffix keeps fuzz processes running side by side out of each other's folders.
    folder_ = (std::filesystem::temp_directory_path() / ("orvex-fuzz-gamedata-" + std::to_string(random()))).string();
    std::filesystem::create_directories(folder_ + "/Scenario");
    std::filesystem::create_directories(folder_ + "/AdjustParam");
    setenv("ORVEX_INSTALL_DIR", (folder_ + "/").c_str(), 1);
    hvgl::SystemParams params{0x60007, 4, 0, 1, 0, 0, nullptr};
    const size_t size = hvgl::FileSystemWorkSize(&params);
    memory_ = std::make_unique<unsigned char[]>(size);
    FUZZ_CHECK(hvgl::CreateFileSystemRoot(memory_.get(), size, &params, &root_) == 0);
    FUZZ_CHECK(root_->ChangeDirectory(("C:" + folder_).c_str()) == 0);
    hvgl::SetFileSystemRootForSystem(root_);
    pool_ = std::make_unique<unsigned char[]>(kPoolSize + 64);
    // Rounds up to a 64-byte boundary: an address 16 past one moves on by 48, and the outer
    // remainder turns 64 into 0 for an address already aligned. The 64 spare bytes cover the
    // shift.
    unsigned char* aligned = pool_.get() + (64 - reinterpret_cast<uintptr_t>(pool_.get()) % 64) % 64;
    FUZZ_CHECK(g_memory_pool5.Initialize(aligned, kPoolSize, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                                         kMemoryPoolBucketCount));
    g_data_file_allocator = &g_memory_pool5;
  }
  // The body runs before the members are freed, so the pool and the root are let go while their
  // memory still exists.
  ~InstallHarness() {
    g_data_file_allocator = nullptr;
    g_memory_pool5.Detach();
    hvgl::SetFileSystemRootForSystem(nullptr);
    hvgl::DestroyFileSystemRoot(root_);
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  InstallHarness(const InstallHarness&) = delete;
  InstallHarness& operator=(const InstallHarness&) = delete;

  // Truncation leaves no tail of a longer earlier input. The parent folder must already exist.
  void Write(const std::string& relative, const std::string& bytes) const {
    std::ofstream out(folder_ + "/" + relative, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    FUZZ_CHECK(out.good());
  }
  void Remove(const std::string& relative) const {
    std::error_code ec;
    std::filesystem::remove(folder_ + "/" + relative, ec);
  }
  // Every block table given back.
  bool PoolIsEmpty() const { return g_memory_pool5.GetUsedSize() == 0; }

 private:
  static constexpr int kPoolSize = 1 << 16;
  std::string folder_;
  std::unique_ptr<unsigned char[]> memory_;
  std::unique_ptr<unsigned char[]> pool_;
  hvgl::FileSystemRoot* root_ = nullptr;
};

}  // namespace orvex::fuzz
