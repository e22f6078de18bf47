/*
 * Reads TMPDIR anew on each call and appends a slash only when missing.
 */
#include "platform/temp_folder.h"

#include <cstdlib>

namespace platform {

std::string TempFolderPath() {
  const char* value = std::getenv("TMPDIR");
  std::string path = value && *value ? value : "/tmp";
  if (path.back() != '/') path += '/';
  return path;
}

}  // namespace platform
