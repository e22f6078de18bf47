/*
 * Keeps one process-wide list of registered names under a lock, and answers two system questions
 * with constants.
 */
#include "platform/system_parameters.h"

#include <mutex>
#include <string>
#include <vector>

#include "platform/win_constants.h"

namespace platform {
namespace {

std::mutex g_mutex;
std::vector<std::string> g_names;  // index i has id 0xC000 + i

// Only ASCII letters are folded; other bytes must match exactly.
std::string Folded(const char* name) {
  std::string s(name);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return s;
}

}  // namespace

uint32_t RegisterWindowMessage(const char* name) {
  if (!name || !*name) return 0;
  std::string key = Folded(name);
  std::lock_guard<std::mutex> lock(g_mutex);
  for (std::size_t i = 0; i < g_names.size(); ++i) {
    // The place in the list gives the id, so names are never removed: the third one has 0xC002.
    if (g_names[i] == key) return kFirstRegisteredMessage + static_cast<uint32_t>(i);
  }
  // 0x4000 names fill the range.
  if (kFirstRegisteredMessage + g_names.size() > 0xFFFF) return 0;
  g_names.push_back(key);
  return kFirstRegisteredMessage + static_cast<uint32_t>(g_names.size() - 1);
}

int GetWheelScrollLines() { return kDefaultWheelScrollLines; }

OsVersion GetOsVersion() { return OsVersion{10, 0, 0, kPlatformNt, kProductWorkstation}; }

}  // namespace platform
