// A file-system root with the program's parameters installed as the
// process's root, a temp tree with every folder the file locations name,
// and a tap that collects the log's texts.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "foundation/hvgl/file_system.h"
#include "platform/native_path.h"
#include "tests/foundation/fs_test_support.h"
#include "tests/support/scoped_env.h"

namespace orvex::test {

// Folders relative to the temp tree; the working folder is the tree itself.
inline constexpr const char* kInstallFolder = "install/";
inline constexpr const char* kLogFolder = "documents/Hollowick/OrvexVS/LOG/";

// A program path as the log shows it: in this system's form ('/').
inline std::string LoggedPath(const std::string& path) {
  char native[1024];
  return platform::ToNativePath(path.c_str(), native, sizeof(native)) ? std::string(native) : path;
}

class FileClassTest : public FsTest {
 protected:
  void SetUp() override {
    FsTest::SetUp();
    // The root a test found goes back at its end: a harness started earlier
    // in the process reads its files through it.
    found_root_ = hvgl::GetFileSystemRoot();
    hvgl::SetFileSystemRootForSystem(root_);
    SetErrLogTapForTesting([this](const char* text) {
      std::lock_guard<std::mutex> lock(log_mutex_);
      log_.push_back(text);
    });
  }
  void TearDown() override {
    g_err_log.Close();
    SetErrLogTapForTesting({});
    hvgl::SetFileSystemRootForSystem(found_root_);
    FsTest::TearDown();
  }

  std::vector<std::string> TakeLog() {
    std::lock_guard<std::mutex> lock(log_mutex_);
    std::vector<std::string> out;
    out.swap(log_);
    return out;
  }

  ScopedEnv install_{"ORVEX_INSTALL_DIR", tree_.Path(kInstallFolder)};
  std::mutex log_mutex_;
  std::vector<std::string> log_;
  hvgl::FileSystemRoot* found_root_ = nullptr;
};

}  // namespace orvex::test
