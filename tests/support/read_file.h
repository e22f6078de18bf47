// A whole file's bytes, for tests that compare files or read goldens.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace orvex::test {

// The file's bytes; empty when it cannot be read.
inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

}  // namespace orvex::test
