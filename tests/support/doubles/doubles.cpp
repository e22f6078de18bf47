/*
 * Holds the settings and the call log that the doubles in a test binary share. One mutex guards
 * recording, lookup and reset. Doubles and DoubleCalls hand out references without locking, so use
 * them directly only while no other thread records.
 */
#include "tests/support/doubles/doubles.h"

#include <mutex>

namespace orvex::test {
namespace {

// Built on first use, so it is ready even for calls made during static initialisation.
std::mutex& Mutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

DoubleSettings& Doubles() {
  static DoubleSettings settings;
  return settings;
}

std::vector<std::string>& DoubleCalls() {
  static std::vector<std::string> calls;
  return calls;
}

void ResetDoubles() {
  std::lock_guard<std::mutex> lock(Mutex());
  Doubles() = DoubleSettings{};
  DoubleCalls().clear();
}

void RecordDoubleCall(const std::string& call) {
  std::lock_guard<std::mutex> lock(Mutex());
  DoubleCalls().push_back(call);
}

int DoubleResult(const char* name) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = Doubles().results.find(name);
  return it == Doubles().results.end() ? 1 : it->second;
}

std::vector<std::string> DoubleCallsStartingWith(const std::vector<std::string>& prefixes) {
  std::lock_guard<std::mutex> lock(Mutex());
  std::vector<std::string> out;
  for (const std::string& call : DoubleCalls()) {
    for (const std::string& p : prefixes) {
      if (call.compare(0, p.size(), p) == 0) {
        out.push_back(call);
        // Stops a call that matches two prefixes from being listed twice.
        break;
      }
    }
  }
  return out;
}

}  // namespace orvex::test
