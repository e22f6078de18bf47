// A unique folder for one test, removed afterwards. It also points the
// runtime, config and documents folders into itself for the test's life.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"

namespace orvex::test {

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // root + "/" + relative
  std::string Path(const std::string& relative) const;
  // Writes a file (creating its folders) and returns its full path.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  bool Exists(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;

  std::string config_dir() const { return Path("config"); }
  std::string documents_dir() const { return Path("documents"); }
  std::string runtime_dir() const { return Path("runtime"); }

 private:
  std::string root_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace orvex::test
