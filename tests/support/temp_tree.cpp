/*
 * Makes a uniquely named folder under the system's temporary folder, with three subfolders that
 * environment variables point to, and resolves the file helpers' relative paths against it.
 */
#include "tests/support/temp_tree.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "tests/support/read_file.h"

namespace orvex::test {

namespace fs = std::filesystem;

TempTree::TempTree() {
  std::string base = fs::temp_directory_path().string() + "/orvex-test-XXXXXX";
  // mkdtemp replaces the six X's in place, so base holds the real name only after this call.
  if (!mkdtemp(base.data())) throw std::runtime_error("mkdtemp failed");
  root_ = base;
  MakeDir("config");
  MakeDir("documents");
  MakeDir("runtime");
  // The XDG base directory rules want the runtime folder open to its owner only.
  chmod(runtime_dir().c_str(), 0700);
  env_.push_back(std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", runtime_dir()));
  env_.push_back(std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config_dir()));
  env_.push_back(std::make_unique<ScopedEnv>("ORVEX_DOCUMENTS_DIR", documents_dir()));
}

TempTree::~TempTree() {
  // The variables get their old values back before the folders they name are deleted.
  env_.clear();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(root_, ec);
}

std::string TempTree::Path(const std::string& relative) const { return root_ + "/" + relative; }

std::string TempTree::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::string path = Path(relative);
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

std::string TempTree::ReadFile(const std::string& relative) const { return ReadWholeFile(Path(relative)); }

bool TempTree::Exists(const std::string& relative) const { return fs::exists(Path(relative)); }

void TempTree::MakeDir(const std::string& relative) const { fs::create_directories(Path(relative)); }

}  // namespace orvex::test
