// A system object over a reserved block for one test, and a scoped change of
// the process's current directory.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/system.h"
#include "platform/memory.h"

namespace orvex::test {

inline constexpr hvgl::SystemParams kProgramSystemParams{0x60007, 17, 0, 1, 0, 0, nullptr};

// A page-aligned, zeroed block from the platform's reservation.
class ReservedBlock {
 public:
  explicit ReservedBlock(size_t size)
      : size_(size), data_(static_cast<unsigned char*>(platform::ReserveMemory(size))) {}
  ~ReservedBlock() { platform::ReleaseMemory(data_, size_); }
  ReservedBlock(const ReservedBlock&) = delete;
  ReservedBlock& operator=(const ReservedBlock&) = delete;
  unsigned char* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_;
  unsigned char* data_;
};

// Creates the system in its own block; drops every reference left at the
// end, so the next test starts without one. Where the process already has a
// system (a harness shared by the tests of one binary), it takes one
// reference to that system and gives back only that one: the system is its
// owner's to end.
class ScopedSystem {
 public:
  explicit ScopedSystem(const hvgl::SystemParams* params, size_t block_size = 8u << 20)
      : block_(block_size), borrowed_(hvgl::g_hvgl_system != nullptr) {
    system_ = hvgl::CreateSystem(block_.data(), block_.size(), params);
  }
  ~ScopedSystem() { Release(); }
  ScopedSystem(const ScopedSystem&) = delete;
  ScopedSystem& operator=(const ScopedSystem&) = delete;

  void Release() {
    if (borrowed_) {
      if (system_ && hvgl::g_hvgl_system == system_) hvgl::ReleaseResource(system_);
    } else {
      while (system_ && hvgl::g_hvgl_system == system_) hvgl::ReleaseResource(system_);
    }
    system_ = nullptr;
  }
  hvgl::CDX9System* get() const { return system_; }
  hvgl::CDX9System* operator->() const { return system_; }
  hvgl::FileSystemRoot* root() const { return system_ ? system_->file_system_root() : nullptr; }
  const ReservedBlock& block() const { return block_; }

 private:
  ReservedBlock block_;
  bool borrowed_;
  hvgl::CDX9System* system_ = nullptr;
};

class ScopedCwd {
 public:
  explicit ScopedCwd(const std::string& path) {
    if (!getcwd(old_, sizeof(old_))) old_[0] = '\0';
    ok_ = chdir(path.c_str()) == 0;
  }
  ~ScopedCwd() {
    if (old_[0] != '\0' && chdir(old_) != 0) ADD_FAILURE() << "cannot return to " << old_;
  }
  ScopedCwd(const ScopedCwd&) = delete;
  ScopedCwd& operator=(const ScopedCwd&) = delete;
  bool ok() const { return ok_; }

 private:
  char old_[PATH_MAX];
  bool ok_ = false;
};

}  // namespace orvex::test
