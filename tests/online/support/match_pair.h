// Two online_driver processes matched through one local service and its
// match server on this process's own loopback addresses, and the helpers
// that read their JSON lines and the service's stored reports. The target
// that includes it defines ORVEX_ONLINE_DRIVER (the driver's path).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/online/support/service_instance.h"
#include "tests/support/child_process.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/temp_tree.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {

// The text of a string member of a flat JSON line ("" when missing).
inline std::string JsonText(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":\"";
  const auto at = json.find(k);
  if (at == std::string::npos) return {};
  const auto end = json.find('"', at + k.size());
  return json.substr(at + k.size(), end - at - k.size());
}

// The raw text of a member up to the next top-level ',' or '}' (numbers,
// arrays of numbers or strings without commas inside).
inline std::string JsonRaw(const std::string& json, const std::string& key) {
  const std::string k = "\"" + key + "\":";
  const auto at = json.find(k);
  if (at == std::string::npos) return {};
  std::size_t end = at + k.size();
  int depth = 0;
  bool quoted = false;
  for (; end < json.size(); ++end) {
    const char c = json[end];
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (depth == 0 && (c == ',' || c == '}')) break;
  }
  return json.substr(at + k.size(), end - at - k.size());
}

// The stored reports of one kind ("connect" or "disconnect") of one user, as
// hex, from the service's state.
inline std::vector<std::string> StoredReports(const std::string& state, const std::string& kind,
                                              const std::string& user) {
  std::vector<std::string> out;
  const auto list = state.find("\"" + kind + "\": [");
  if (list == std::string::npos) return out;
  const auto end = state.find(']', list);
  const std::string who = "\"user\": \"" + user + "\"";
  for (auto at = state.find(who, list); at != std::string::npos && at < end; at = state.find(who, at + 1)) {
    const std::string key = "\"hex\": \"";
    const auto hex = state.find(key, at);
    if (hex == std::string::npos || hex > end) break;
    const auto from = hex + key.size();
    out.push_back(state.substr(from, state.find('"', from) - from));
  }
  return out;
}

// A 16-bit field of a hex report as it lies (network order for ports).
inline std::string ReportField16(const std::string& hex, std::size_t offset) { return hex.substr(2 * offset, 4); }

// One service for the whole suite: starting it (Python over the sample
// tree) costs seconds a case, so each case resets it instead (every user
// and record reseeded, sessions, tickets, knobs and the log cleared).
class MatchPairTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    suite_tree_ = new TempTree();
    service_ = new ServiceInstance(suite_tree_->Path("state"), std::string(), true);
  }
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
    delete suite_tree_;
    suite_tree_ = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(service_ != nullptr && service_->ok());
    // A stall a case left behind is let go before the knobs are cleared.
    ASSERT_FALSE(service_->Control(R"({"op": "release"})").empty());
    ASSERT_FALSE(service_->Control(R"({"op": "reset"})").empty());
    // Short phases and resends keep a failing attempt quick. Phase 1 also
    // holds the wait for the opponent at the service, which covers the
    // other driver's login, and phase 5 the guest's connect, which may have
    // to wait out a resend of its first handshake segment when it reached
    // the host before its listener: both keep room for a slow (sanitized)
    // run. The first player to ask for a match asks again after 389 ms
    // (the sample's two seconds would be most of a plain match).
    ASSERT_FALSE(service_
                     ->Control(R"({"op": "set", "knob": "tuning", "method": null, "value": )"
                               R"({"389": 200, "390": 3000, "391": 15000, "392": 3000, "393": 3000, "394": 3000, )"
                               R"("395": 15000, "396": 100}})")
                     .empty());
  }

  // Both sides at once; their JSON lines. With `guest_waits_for_listener`
  // the guest's connect waits until the host listens (the drivers'
  // --listen-sync): otherwise the two, started together, often open their
  // sides at the same moment, and a guest's first handshake segment that
  // comes before the host's listener waits out its 3 s resend. Cases that
  // check something else than that opening take it. The "matched" notice
  // stays 200 ms in place of its two seconds (the call records the two
  // seconds asked for).
  std::vector<std::string> RunPair(const std::vector<std::string>& extra, bool guest_waits_for_listener = false) {
    const std::string service = service_->host() + ":" + std::to_string(service_->port());
    std::vector<std::unique_ptr<ChildProcess>> drivers;
    const char* users[2][2] = {{"test1", "pass1"}, {"test2", "pass2"}};
    for (int i = 0; i < 2; ++i) {
      std::vector<std::string> args{"match",
                                    "--service",
                                    service,
                                    "--bind",
                                    LoopbackHostText(1 + i),
                                    "--user",
                                    users[i][0],
                                    "--password",
                                    users[i][1],
                                    "--config",
                                    tree_.Path("c" + std::to_string(i)),
                                    "--timed-message-ms",
                                    "200"};
      args.insert(args.end(), extra.begin(), extra.end());
      if (guest_waits_for_listener) args.insert(args.end(), {"--listen-sync", tree_.Path("listening")});
      drivers.push_back(std::make_unique<ChildProcess>(ORVEX_ONLINE_DRIVER, args));
    }
    std::vector<std::string> lines;
    for (auto& d : drivers) {
      const auto line = d->Report(100000);
      lines.push_back(line ? *line : std::string());
      d->Wait(10000);
    }
    return lines;
  }

  void Knob(const std::string& json) { ASSERT_FALSE(service_->Control(json).empty()) << json; }

  TempTree tree_;
  static inline TempTree* suite_tree_ = nullptr;
  static inline ServiceInstance* service_ = nullptr;
};

}  // namespace orvex::test
