// Runs p2p_peer processes (and the lossy relay) for the loopback suites and
// checks what they report.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/loopback_hosts.h"
#include "tests/support/tree_paths.h"

namespace orvex::test {

// Which of this process's loopback addresses each party binds; the peers and
// the relay are told them on their command lines.
inline constexpr int kListenerHost = 0;
inline constexpr int kConnectorHost = 1;
inline constexpr int kRelayFaceA = 2;  // the connector's side of the relay
inline constexpr int kRelayFaceB = 3;  // the listener's side of the relay
inline constexpr int kStrangerHost = 4;

inline std::string Host(int index) { return LoopbackHostText(index); }

// 8 MAC key bytes 01..08, then 16 session key bytes 10..1F.
inline const char* kPeerKeys = "0102030405060708101112131415161718191a1b1c1d1e1f";

inline std::unique_ptr<ChildProcess> StartPeer(const std::vector<std::string>& args) {
  auto p = std::make_unique<ChildProcess>(ORVEX_P2P_PEER, args);
  EXPECT_TRUE(p->started()) << "cannot start " << ORVEX_P2P_PEER;
  return p;
}

inline std::unique_ptr<ChildProcess> StartRelay(const std::vector<std::string>& knobs) {
  std::vector<std::string> args = {"--a-face", Host(kRelayFaceA),    "--b-face", Host(kRelayFaceB),
                                   "--peer-a", Host(kConnectorHost), "--peer-b", Host(kListenerHost)};
  args.insert(args.end(), knobs.begin(), knobs.end());
  auto p = std::make_unique<ChildProcess>(ORVEX_LOSSY_RELAY, args);
  EXPECT_TRUE(p->started()) << "cannot start " << ORVEX_LOSSY_RELAY;
  auto ready = p->Line(10000);
  EXPECT_TRUE(ready && *ready == "ready") << "the relay did not come up";
  return p;
}

// Reads lines until `want` (true) or the end or the timeout (false).
inline bool WaitForLine(ChildProcess& p, const std::string& want, int timeout_ms = 20000) {
  while (auto line = p.Line(timeout_ms)) {
    if (*line == want) return true;
  }
  return false;
}

// A listener process, started and listening (so the connector's first SYN
// finds it and no test waits out a 3 s resend).
inline std::unique_ptr<ChildProcess> StartListener(const std::vector<std::string>& args) {
  auto p = StartPeer(args);
  EXPECT_TRUE(WaitForLine(*p, "listening")) << "the listener did not come up";
  return p;
}

struct PeerResult {
  std::string report;
  int exit_code = -1;
  std::vector<std::string> lines;  // printed before the report
};

inline PeerResult Finish(ChildProcess& p, int timeout_ms) {
  PeerResult r;
  if (auto report = p.Report(timeout_ms, &r.lines)) r.report = *report;
  r.exit_code = p.Wait(5000);
  return r;
}

// The listed events as "event:error:count" items, e.g. "1:0x00000000:1".
inline std::vector<std::string> Events(const std::string& report) {
  std::vector<std::string> out;
  const std::string events = JsonField(report, "events");
  size_t at = 0;
  while ((at = events.find('[', at + 1)) != std::string::npos) {
    int event = 0, count = 0;
    char error[16] = {};
    if (std::sscanf(events.c_str() + at, "[%d,\"%10[^\"]\",%d]", &event, error, &count) == 3)
      out.push_back(std::to_string(event) + ":" + error + ":" + std::to_string(count));
  }
  return out;
}

inline void PrintSummary(const std::string& name, const PeerResult& a, const PeerResult& b) {
  for (const PeerResult* r : {&a, &b}) {
    std::printf(
        "[%s] %s: sent %lld, received %lld, sha %s, drops %s, %lld ms\n", name.c_str(),
        JsonField(r->report, "role").c_str(), JsonNumber(r->report, "sent"), JsonNumber(r->report, "received"),
        r == &a ? (JsonField(a.report, "sent_sha") == JsonField(b.report, "recv_sha") ? "A->B equal" : "A->B DIFFER")
                : (JsonField(b.report, "sent_sha") == JsonField(a.report, "recv_sha") ? "B->A equal" : "B->A DIFFER"),
        JsonField(r->report, "drops").c_str(), JsonNumber(r->report, "duration_ms"));
  }
  std::fflush(stdout);
}

// Both sides ended cleanly: nothing corrupt, nothing twice, no leak, and
// each received stream hashes like what the other sent.
inline void ExpectCleanExchange(const PeerResult& a, const PeerResult& b, long long messages) {
  for (const PeerResult* r : {&a, &b}) {
    SCOPED_TRACE(r->report);
    ASSERT_FALSE(r->report.empty()) << "no report";
    EXPECT_EQ(r->exit_code, 0);
    EXPECT_EQ(JsonField(r->report, "timed_out"), "false");
    EXPECT_EQ(JsonNumber(r->report, "corrupt"), 0);
    EXPECT_EQ(JsonNumber(r->report, "duplicates"), 0);
    EXPECT_EQ(JsonNumber(r->report, "alloc_balance"), 0);
    if (messages >= 0) {
      EXPECT_EQ(JsonNumber(r->report, "sent"), messages);
      EXPECT_EQ(JsonNumber(r->report, "received"), messages);
    }
  }
  if (messages >= 0) {
    EXPECT_EQ(JsonField(a.report, "sent_sha"), JsonField(b.report, "recv_sha"));
    EXPECT_EQ(JsonField(b.report, "sent_sha"), JsonField(a.report, "recv_sha"));
  }
}

}  // namespace orvex::test
