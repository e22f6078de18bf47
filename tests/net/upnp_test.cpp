// UPnP mapping of the shared port against a fake gateway (fake_igd.py on
// 127.0.0.1): the mapping and its lease, renewal, the fallback ports, the
// permanent-only answer, leftovers of a crashed run, unreachable gateways
// and a switched-off UPnP.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/net/upnp.h"
#include "tests/support/child_process.h"
#include "tests/net/support/fabric.h"
#include "tests/net/support/host_alloc.h"
#include "tests/net/support/p2p_harness.h"
#include "tests/support/fake_clock.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tree_paths.h"

namespace {

using namespace orvex::test;
namespace pn = platform::net;

// Network order, as in the node's addresses. The gateway logs ports as plain numbers, so those are
// compared with 3594 itself.
const uint16_t kShared = NetPort(3594);

// Runs a node on the in-memory fabric against a gateway in a child process. Start launches both,
// Open makes the node map its port, and Calls reads back what the gateway was asked.
class Upnp : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access(ORVEX_PYTHON3, X_OK) != 0) GTEST_SKIP() << "python3 is needed for the fake gateway";
    HostAlloc::Reset();
  }
  void TearDown() override {
    // The node has to go first, since memory it still holds would count as outstanding.
    node_.reset();
    EXPECT_EQ(HostAlloc::Outstanding(), 0);
  }

  // Starts the gateway with its knobs and a node bound to 127.0.0.2 using it.
  void Start(const std::vector<std::string>& knobs) {
    std::vector<std::string> args = {ORVEX_FAKE_IGD};
    args.insert(args.end(), knobs.begin(), knobs.end());
    igd_ = std::make_unique<ChildProcess>(ORVEX_PYTHON3, args);
    // A failed ASSERT only leaves Start, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop the
    // test as well.
    ASSERT_TRUE(igd_->started());
    // The first line carries the gateway's url. Reading it here makes sure the gateway is up
    // before the node exists, and keeps the line out of Calls.
    auto first = igd_->Line(10000);
    ASSERT_TRUE(first.has_value()) << "the fake gateway did not start";
    NodeOptions options;
    options.upnp_mode = kHvolUpnpUrl;
    options.upnp_url = JsonField(*first, "url");
    node_ = std::make_unique<P2PNode>(fabric_, Ipv4(127, 0, 0, 2), options);
  }
  // The calls the gateway logged since the last look.
  std::vector<std::string> Calls() {
    // Lines are consumed as they are read, and the loop ends when none arrives within the wait.
    std::vector<std::string> out;
    while (auto line = igd_->Line(100)) out.push_back(*line);
    return out;
  }
  // Opens the shared port through a datagram entry bound to 3594.
  int Open() { return OpenListener(ctx(), kHvolTypeP2PDatagram, kShared, 0); }
  HvolContext* ctx() { return node_->context(); }
  HvolNetAddress Public() {
    HvolNetAddress a{};
    uint16_t port = 0;
    EXPECT_EQ(SocketGetLocalAddress(ctx(), -1, &a, &port), 0);
    return a;
  }

  // Members are destroyed in reverse order, so the clock and the fabric outlive the node that runs
  // on them.
  FakeClock clock_{5000};
  Fabric fabric_{3};
  std::unique_ptr<ChildProcess> igd_;
  std::unique_ptr<P2PNode> node_;
};

std::string Call(const std::string& line) { return JsonField(line, "call"); }

TEST_F(Upnp, MapsTheSharedPortRenewsTheLeaseAndUnmapsOnTheLastClose) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const int entry = Open();
  ASSERT_GE(entry, 0);
  std::vector<std::string> calls = Calls();
  // The gateway starts without mappings, so the search for leftovers ends after a single lookup.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(Call(calls[0]), "GetGenericPortMappingEntry");  // leftovers first
  EXPECT_EQ(Call(calls[1]), "AddPortMapping");
  EXPECT_EQ(JsonNumber(calls[1], "external"), 3594);
  EXPECT_EQ(JsonNumber(calls[1], "internal"), 3594);
  EXPECT_EQ(JsonField(calls[1], "client"), "127.0.0.2");
  EXPECT_EQ(JsonField(calls[1], "protocol"), "UDP");
  EXPECT_EQ(JsonField(calls[1], "description"), "HVOL");
  EXPECT_EQ(JsonNumber(calls[1], "lease"), 3600);
  EXPECT_EQ(Call(calls[2]), "GetExternalIPAddress");
  HvolNetAddress pub = Public();
  EXPECT_EQ(pub.public_ip, Ipv4(127, 0, 0, 10));
  EXPECT_EQ(pub.public_port, kShared);
  EXPECT_EQ(pub.private_ip, Ipv4(127, 0, 0, 2));

  // The lease is renewed every 1800 s, not before.
  clock_.Advance(1800u * 1000u);
  SocketP2PUpnpRenew(ctx());
  EXPECT_TRUE(Calls().empty());
  clock_.Advance(1);
  SocketP2PUpnpRenew(ctx());
  calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Call(calls[0]), "AddPortMapping");
  EXPECT_EQ(JsonNumber(calls[0], "external"), 3594);
  EXPECT_EQ(JsonNumber(calls[0], "lease"), 3600);

  // The last close deletes exactly the mapped port; a reopen maps again.
  SocketClose(ctx(), entry);
  calls = Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(Call(calls[0]), "DeletePortMapping");
  EXPECT_EQ(JsonNumber(calls[0], "external"), 3594);
  EXPECT_EQ(JsonField(calls[0], "protocol"), "UDP");
  const int again = Open();
  ASSERT_GE(again, 0);
  calls = Calls();
  ASSERT_FALSE(calls.empty());
  // GetExternalIPAddress comes last, so the request for the mapping is the entry before it.
  EXPECT_EQ(Call(calls[calls.size() - 2]), "AddPortMapping");
  SocketClose(ctx(), again);
}

struct FallbackRow {
  const char* name;
  std::vector<std::string> knobs;
  int external;             // the mapped port, 0 for none
  std::vector<int> leases;  // leases asked for, in order
};

// GoogleTest finds this overload by argument lookup and prints the row's name instead of its raw
// bytes.
void PrintTo(const FallbackRow& row, std::ostream* os) { *os << row.name; }

class UpnpFallbacks : public Upnp, public ::testing::WithParamInterface<FallbackRow> {};

TEST_P(UpnpFallbacks, PortAndLease) {
  const FallbackRow& row = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start(row.knobs));
  const int entry = Open();
  ASSERT_GE(entry, 0) << "a failed mapping must not fail the open";
  std::vector<int> leases;
  int mapped = 0;
  for (const std::string& c : Calls()) {
    if (Call(c) != "AddPortMapping") continue;
    leases.push_back(static_cast<int>(JsonNumber(c, "lease")));
    // Refused attempts are logged too; only the one with result 0 gives the mapped port.
    if (JsonNumber(c, "result") == 0) mapped = static_cast<int>(JsonNumber(c, "external"));
  }
  EXPECT_EQ(mapped, row.external);
  // An empty list leaves the leases unchecked, as in the AllSixteenTaken row.
  if (!row.leases.empty()) {
    EXPECT_EQ(leases, row.leases);
  }
  HvolNetAddress pub = Public();
  if (row.external == 0) {
    // No mapping: the public endpoint is the private one.
    EXPECT_EQ(pub.public_ip, Ipv4(127, 0, 0, 2));
    EXPECT_EQ(pub.public_port, kShared);
  } else {
    EXPECT_EQ(pub.public_ip, Ipv4(127, 0, 0, 10));
    EXPECT_EQ(pub.public_port, NetPort(static_cast<uint16_t>(row.external)));
  }
  SocketClose(ctx(), entry);
  if (row.external != 0) {
    // The close must delete the port that was really mapped, which after a fallback is not 3594.
    std::vector<std::string> calls = Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(JsonNumber(calls[0], "external"), row.external);
  }
}

std::string AllSixteen() {
  // 3594 and the fifteen ports from 0xC000 to 0xC00E (49152 to 49166) make sixteen, joined by
  // commas for the --taken knob.
  std::string ports = "3594";
  for (int p = 0xC000; p <= 0xC00E; ++p) ports += "," + std::to_string(p);
  return ports;
}

// A taken port leads to the next candidate with the same lease: with 3594 and 49152 taken, the
// third request gets 0xC001. A gateway that grants only permanent mappings is asked again for the
// same port with lease 0.
INSTANTIATE_TEST_SUITE_P(Gateway, UpnpFallbacks,
                         ::testing::Values(FallbackRow{"SharedPortTaken", {"--taken", "3594"}, 0xC000, {3600, 3600}},
                                           FallbackRow{
                                               "TwoTaken", {"--taken", "3594,49152"}, 0xC001, {3600, 3600, 3600}},
                                           FallbackRow{"AllSixteenTaken", {"--taken", AllSixteen()}, 0, {}},
                                           FallbackRow{"PermanentOnly", {"--permanent-only"}, 3594, {3600, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A crashed run left its mapping behind: it is deleted before the new one
// is added; other hosts' mappings stay.
TEST_F(Upnp, LeftoverOfThisHostIsDeletedFirst) {
  // The knob reads external:internal:client:description, and only the second mapping names this
  // node's address.
  ASSERT_NO_FATAL_FAILURE(Start({"--mapping", "5000:5000:127.0.0.7:OTHER", "--mapping", "49152:3594:127.0.0.2:HVOL"}));
  const int entry = Open();
  ASSERT_GE(entry, 0);
  std::vector<std::string> names;
  int deleted = 0, added = 0;
  for (const std::string& c : Calls()) {
    names.push_back(Call(c));
    if (Call(c) == "DeletePortMapping") deleted = static_cast<int>(JsonNumber(c, "external"));
    if (Call(c) == "AddPortMapping" && JsonNumber(c, "result") == 0)
      added = static_cast<int>(JsonNumber(c, "external"));
  }
  // The first lookup finds the other host's mapping, the second the leftover, which is deleted at
  // once, and the third ends the search. Only then is the new mapping requested.
  EXPECT_EQ(names,
            (std::vector<std::string>{"GetGenericPortMappingEntry", "GetGenericPortMappingEntry", "DeletePortMapping",
                                      "GetGenericPortMappingEntry", "AddPortMapping", "GetExternalIPAddress"}));
  EXPECT_EQ(deleted, 49152);
  EXPECT_EQ(added, 3594);
  SocketClose(ctx(), entry);
}

// A gateway nobody answers for: the open goes on at once, unmapped.
TEST_F(Upnp, UnreachableGatewayIsSilentAndQuick) {
  NodeOptions options;
  options.upnp_mode = kHvolUpnpUrl;
  options.upnp_url = "http://127.0.0.1:1/rootDesc.xml";
  node_ = std::make_unique<P2PNode>(fabric_, Ipv4(127, 0, 0, 2), options);
  // The limit is on real time, so it is measured with steady_clock and not with the fake clock.
  const auto start = std::chrono::steady_clock::now();
  const int entry = Open();
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_GE(entry, 0);
  EXPECT_LT(took, std::chrono::seconds(2));
  EXPECT_EQ(hvolTakeLastError(ctx()), 0u);
  EXPECT_EQ(Public().public_ip, Ipv4(127, 0, 0, 2));
  SocketClose(ctx(), entry);
}

// ORVEX_UPNP=off wins over a gateway URL: no request, no discovery. A
// loopback-only context never discovers either.
TEST_F(Upnp, SwitchedOffMakesNoRequestAndNoDiscovery) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  // Copied into a string of its own because the node holding the settings is destroyed next.
  const std::string url = node_->context()->settings.upnp_url;
  node_.reset();
  ScopedEnv off("ORVEX_UPNP", "off");
  ScopedEnv igd("ORVEX_UPNP_IGD_URL", url);
  HvolContextSettings env{};
  hvolSettingsFromEnvironment(&env);
  EXPECT_EQ(env.upnp_mode, kHvolUpnpOff);
  // The counters belong to the process and not to a node, so they are compared with their values
  // from before the two opens.
  const unsigned requests = pn::UpnpRequestCount();
  const unsigned discoveries = pn::UpnpDiscoveryCount();
  NodeOptions options;
  options.upnp_mode = env.upnp_mode;
  node_ = std::make_unique<P2PNode>(fabric_, Ipv4(127, 0, 0, 2), options);
  int entry = Open();
  ASSERT_GE(entry, 0);
  SocketClose(ctx(), entry);
  // Reset before the assignment below, which would otherwise build the new node while the old one
  // still exists on the same address.
  node_.reset();
  NodeOptions lo;
  lo.upnp_mode = kHvolUpnpDiscover;
  lo.loopback_only = true;
  node_ = std::make_unique<P2PNode>(fabric_, Ipv4(127, 0, 0, 2), lo);
  entry = Open();
  ASSERT_GE(entry, 0);
  SocketClose(ctx(), entry);
  EXPECT_EQ(pn::UpnpRequestCount(), requests);
  EXPECT_EQ(pn::UpnpDiscoveryCount(), discoveries);
  // The gateway process is still running here, so its empty log confirms from the other side that
  // no request arrived.
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
