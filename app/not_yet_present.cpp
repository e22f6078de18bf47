/*
 * Keeps a list of service names reported as not yet present, each held once, and writes each to
 * the error log once. Names recorded while the log is closed wait in the list until
 * WritePendingNotYetPresent runs.
 */
#include "app/not_yet_present.h"

#include <mutex>

#include "foundation/err_log.h"
#include "foundation/ring_strings.h"

namespace {

struct Entry {
  std::string service;
  bool written;
};

std::mutex& ListMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<Entry>& List() {
  static std::vector<Entry> list;
  return list;
}

void WriteLine(const std::string& service) {
  g_err_log.Write(g_ring_strings.Format("not yet present: %s\n", service.c_str()));
}

}  // namespace

void RecordNotYetPresent(const char* service) {
  std::string name = service ? service : "";
  {
    std::lock_guard<std::mutex> lock(ListMutex());
    for (const Entry& e : List()) {
      if (e.service == name) return;
    }
    List().push_back(Entry{name, false});
  }
  // Called after the lock's scope has ended, because the function takes the same mutex, which is
  // not recursive.
  if (g_err_log.IsOpen()) WritePendingNotYetPresent();
}

void WritePendingNotYetPresent() {
  std::vector<std::string> pending;
  {
    std::lock_guard<std::mutex> lock(ListMutex());
    for (Entry& e : List()) {
      if (!e.written) {
        // Marked under the lock, before the line is written, so two threads cannot both write the
        // same entry.
        e.written = true;
        pending.push_back(e.service);
      }
    }
  }
  for (const std::string& s : pending) WriteLine(s);
}

bool IsNotYetPresent(const char* service) {
  std::lock_guard<std::mutex> lock(ListMutex());
  for (const Entry& e : List()) {
    if (e.service == service) return true;
  }
  return false;
}

std::vector<std::string> NotYetPresentServices() {
  std::lock_guard<std::mutex> lock(ListMutex());
  std::vector<std::string> out;
  for (const Entry& e : List()) out.push_back(e.service);
  return out;
}
