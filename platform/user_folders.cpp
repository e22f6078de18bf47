/*
 * Finds folders by trying sources in a fixed order and taking the first that gives a non-empty
 * answer. The environment comes first, then a file or a system lookup, then a default built on the
 * home folder. DocumentsFolder leans on ConfigHome, and both lean on HomeFolder, so a changed HOME
 * moves them all unless a more specific variable is set. An empty string means not found
 * throughout.
 */
#include "platform/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

namespace platform {
namespace {

std::mutex g_test_mutex;
std::optional<std::string> g_test_home;

// Unset and empty variables give the same empty string, so callers fall through to the next source
// in both cases.
std::string EnvValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

std::string UserDatabaseHome() {
  {
    std::lock_guard<std::mutex> lock(g_test_mutex);
    if (g_test_home) return *g_test_home;
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may answer -1 for no fixed limit; the size is then a guess.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry is not an error: the call returns 0 and leaves found null. The strings
  // of the entry point into buffer, so the path is copied out on return.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir) return {};
  return found->pw_dir;
}

// The value of a shell-style assignment as xdg-user-dirs writes it:
// "$HOME/Documents" or an absolute path, possibly quoted.
std::string UnquoteUserDir(std::string_view value) {
  std::string out;
  if (!value.empty() && value.front() == '"') {
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
      // A backslash is dropped and the character after it kept, so an escaped quote does not reach
      // the loop's end test.
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      out.push_back(value[i]);
    }
  } else {
    out.assign(value);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t' || out.back() == '\r')) out.pop_back();
  }
  // The next character must be a slash or the end, so "$HOMEWORK/x" is not expanded. With home
  // /home/user, "$HOME/Documents" becomes "/home/user" plus "/Documents".
  if (out.compare(0, 5, "$HOME") == 0 && (out.size() == 5 || out[5] == '/')) {
    std::string home = HomeFolder();
    if (home.empty()) return {};
    return home + out.substr(5);
  }
  if (!out.empty() && out.front() == '/') return out;
  return {};  // relative paths are not valid there
}

std::string DocumentsFromUserDirs() {
  std::string config = ConfigHome();
  if (config.empty()) return {};
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    std::string_view view = line;
    while (!view.empty() && (view.front() == ' ' || view.front() == '\t')) view.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    // The first matching line decides, even when its value turns out unusable and gives an empty
    // string.
    if (view.substr(0, kKey.size()) == kKey) return UnquoteUserDir(view.substr(kKey.size()));
  }
  return {};
}

}  // namespace

std::string HomeFolder() {
  std::string home = EnvValue("HOME");
  return home.empty() ? UserDatabaseHome() : home;
}

std::string ConfigHome() {
  std::string config = EnvValue("XDG_CONFIG_HOME");
  if (!config.empty()) return config;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.config";
}

std::string DocumentsFolder() {
  for (const char* name : {"ORVEX_DOCUMENTS_DIR", "XDG_DOCUMENTS_DIR"}) {
    std::string value = EnvValue(name);
    if (!value.empty()) return value;
  }
  std::string from_file = DocumentsFromUserDirs();
  if (!from_file.empty()) return from_file;
  std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/Documents";
}

std::string InstallFolder() {
  std::string folder = EnvValue("ORVEX_INSTALL_DIR");
  if (folder.empty()) {
    std::vector<char> buffer(4096);
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return {};
      // readlink cuts a long path silently and adds no terminator. A result that fills the buffer
      // may be cut, so the buffer is doubled and the link read again.
      if (static_cast<size_t>(n) < buffer.size()) {
        folder.assign(buffer.data(), static_cast<size_t>(n));
        break;
      }
      buffer.resize(buffer.size() * 2);
    }
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return {};
    folder.resize(slash);
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

void SetUserDatabaseHomeForTesting(std::optional<std::string> home) {
  std::lock_guard<std::mutex> lock(g_test_mutex);
  g_test_home = std::move(home);
}

}  // namespace platform
