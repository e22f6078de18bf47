/*
 * Hands out temporary folders under TempBase and clears files out of a folder. PrivateTempFolder
 * goes straight to MadeTempFolder, while ReusedTempFolder tries a fixed name per user first and
 * falls back to it. Both hold g_mutex there, since MadeTempFolder reads and writes g_folders
 * without locking.
 */
#include "platform/private_temp_folder.h"

#include <dirent.h>
#include <fcntl.h>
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

// Trailing slashes go, so "/tmp//" and "/tmp" share one key; a lone "/" stays.
std::string TempBase() {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir != nullptr && dir[0] != '\0' ? dir : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base;
}

// lstat does not follow a link, so a link put in the folder's place fails S_ISDIR.
bool IsOwnPrivateFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// A new "<prefix>-XXXXXX" folder, or the one made before (g_mutex held).
std::string MadeTempFolder(const char* prefix) {
  const std::string base = TempBase();
  const std::string key = base + '\n' + prefix;
  auto it = g_folders.find(key);
  if (it != g_folders.end() && IsOwnPrivateFolder(it->second)) return it->second;
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  // The umask can take bits from the mode mkdtemp asks for; this sets exactly 0700.
  chmod(pattern.c_str(), 0700);
  g_folders[key] = pattern;
  return pattern;
}

}  // namespace

std::string PrivateTempFolder(const char* prefix) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return MadeTempFolder(prefix);
}

std::string ReusedTempFolder(const char* prefix) {
  const std::string path = TempBase() + "/" + prefix + "-" + std::to_string(geteuid());
  std::lock_guard<std::mutex> lock(g_mutex);
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  // Mode 0750 leaves 050 under the mask 077, so that folder is passed over.
  if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0) {
    return path;
  }
  return MadeTempFolder(prefix);
}

void RemoveFilesIn(const std::string& folder) {
  const int dir_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir_fd < 0) return;
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    close(dir_fd);
    return;
  }
  while (const dirent* entry = readdir(dir)) {
    struct stat st {};
    if (fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
      unlinkat(dir_fd, entry->d_name, 0);
    }
  }
  // The stream owns dir_fd since fdopendir succeeded, so this closes both.
  closedir(dir);
}

}  // namespace platform
