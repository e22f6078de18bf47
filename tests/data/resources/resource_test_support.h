// A file-system root over a temp tree installed as the process's root, the
// install folder pointed into the tree, a system object for the system
// allocator, pools 1..3 over small buffers, and helpers that write archives
// built in code.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "data/resources/resource_archives.h"
#include "foundation/hvgl/memory_pools.h"
#include "tests/foundation/file_class_test_support.h"
#include "tests/foundation/system_test_support.h"
#include "tests/support/shared_runtime.h"
#include "tools/mkdata/writers/link_archive_writer.h"

namespace orvex::test {

// A pool over its own 64-byte-aligned buffer for one test. A pool that is
// already live (one the shared UI harness set up for the whole process) is
// used as it stands and left live: laying a fresh heap over it would orphan
// every block the harness keeps there, and detaching it at the end would
// leave the process's later tests without the pool.
class ScopedPool {
 public:
  ScopedPool(hvgl::CSafeMemoryAllocator& pool, size_t size) : pool_(pool) {
    if (pool_.GetCapacity() > 0) return;
    buffer_ = static_cast<unsigned char*>(::operator new (size, std::align_val_t{64}));
    pool_.Initialize(buffer_, static_cast<int>(size), kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                     kMemoryPoolBucketCount);
  }
  ~ScopedPool() {
    if (buffer_ == nullptr) return;
    pool_.Detach();
    ::operator delete (buffer_, std::align_val_t{64});
  }
  ScopedPool(const ScopedPool&) = delete;
  ScopedPool& operator=(const ScopedPool&) = delete;

  // Whether this object laid the pool down (and takes it away again).
  bool owns() const { return buffer_ != nullptr; }

 private:
  hvgl::CSafeMemoryAllocator& pool_;
  unsigned char* buffer_ = nullptr;
};

inline constexpr hvgl::SystemParams kAllocatorOnlySystem{0, 5, 0, 1, 0, 0, nullptr};

class ResourceTest : public FileClassTest {
 protected:
  void SetUp() override {
    FileClassTest::SetUp();
    tree_.MakeDir(kInstallFolder);
    ASSERT_NE(nullptr, system_.get());
  }
  void TearDown() override {
    ReleaseResourceArchivesForTesting();
    FileClassTest::TearDown();
  }

  // Writes one archive file into the install folder.
  void WriteArchive(int k, const std::string& bytes) {
    tree_.WriteFile(std::string(kInstallFolder) + kResourceArchiveNames[k], bytes);
  }
  // Writes both archives from an id -> bytes map.
  void WriteArchives(const std::map<uint32_t, std::string>& by_id) {
    auto files = mkdata::WriteResourceArchives(by_id);
    WriteArchive(0, files.first);
    WriteArchive(1, files.second);
  }

  // The archives and the pools here are the process's: a shared runtime's
  // go first, and this test's release at its end leaves none of its behind.
  SharedRuntimeDown shared_runtime_down_;
  ScopedSystem system_{&kAllocatorOnlySystem};
  ScopedPool pool1_{g_memory_pool1, 256 * 1024};
};

}  // namespace orvex::test
