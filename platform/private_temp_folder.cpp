#include "platform/private_temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
// (TMPDIR, prefix) -> folder made under it.
std::map<std::string, std::string> g_folders;

std::string TempBase() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

bool IsOwnPrivateFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string PrivateTempFolder(const char* prefix) {
  const std::string base = TempBase();
  const std::string key = base + '\n' + prefix;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_folders.find(key);
  if (it != g_folders.end() && IsOwnPrivateFolder(it->second)) return it->second;
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  chmod(pattern.c_str(), 0700);
  g_folders[key] = pattern;
  return pattern;
}

}  // namespace platform
