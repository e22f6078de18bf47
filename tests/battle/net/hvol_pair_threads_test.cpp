// Two worlds of an online battle, each on its own library context bound to
// its own loopback address, joined by the battle connection (tags and
// encryption under the fixed keys): their traces equal the in-memory
// pair's, and the library gives back everything it took.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <string>
#include <thread>

#include "battle/headless/peer_mode.h"
#include "battle/headless/runner.h"
#include "net/hvol.h"
#include "tests/battle/support/field_fixture.h"
#include "tests/battle/support/sample_battle.h"
#include "tests/battle/support/unit_data.h"
#include "tests/support/loopback_hosts.h"

namespace battle::test {
namespace {

using headless::PeerConnection;

constexpr const char* kPairScript =
    "setup pair.btlsetup\n"
    "local-sides a: 0 b: 1\n"
    "max-steps 240\n"
    "at 1 0 delayed attack 0x3f 16\n"
    "at 2 1 delayed attack 0x3f0000 1\n"
    "at 30 1 delayed move 0x30000 @126,150\n";

class HvolPair : public FieldTest {
 protected:
  void SetUp() override {
    FieldTest::SetUp();
    LoadSampleBattleData();
    // The wait limits of the battle's tuning (peers wait in real time).
    SetTuningValue(382, 30);
    SetTuningValue(383, 30);
    SetTuningValue(384, 120);
    std::map<uint32_t, std::string> resources = SampleMap(46);
    for (auto& [id, bytes] : FormationResources()) resources[id] = bytes;
    OpenArchives(resources);
  }
  void TearDown() override {
    ResetBattleData();
    FieldTest::TearDown();
  }
  // A context bound to loopback host `index`, its net module and the keys.
  HvolContext* StartContext(int index) {
    HvolStartupParams sp{headless::PeerAllocate, headless::PeerFree, -1, 0, 0};
    HvolContextSettings settings;
    hvolSettingsFromEnvironment(&settings);
    settings.bind_address = orvex::test::LoopbackHost(index);
    settings.loopback_only = true;
    settings.upnp_mode = kHvolUpnpOff;
    HvolContext* context = nullptr;
    EXPECT_EQ(0u, hvolContextStartup(&sp, &settings, &context));
    if (context == nullptr) return nullptr;
    HvolNetParams np{PeerConnection::EventCallback, 3, -1};
    EXPECT_EQ(0u, hvolNetModuleStartup(context, &np));
    uint8_t keys[headless::kPeerKeyBytes];
    headless::FixedPeerKeys(keys);
    EXPECT_EQ(0u, hvolNetSetKeys(context, keys, keys + 8));
    return context;
  }
};

using BattleNetPair = HvolPair;

TEST_F(BattleNetPair, TwoContextsEqualTheInMemoryPair) {
  headless::Script script;
  std::string error;
  ASSERT_TRUE(headless::ParseScript(kPairScript, &script, &error)) << error;
  const BtlSetup setup = PairRecord();
  headless::RunResult mem_a, mem_b;
  headless::RunPair(script, setup, &mem_a, &mem_b);
  ASSERT_TRUE(mem_a.opened);

  const int64_t balance = headless::PeerAllocationBalance();
  HvolContext* context[2] = {StartContext(0), StartContext(1)};
  ASSERT_NE(nullptr, context[0]);
  ASSERT_NE(nullptr, context[1]);
  headless::RunResult net[2];
  {
    PeerConnection a(context[0]);
    PeerConnection b(context[1]);
    ASSERT_TRUE(a.Open(0));
    ASSERT_TRUE(b.Open(orvex::test::LoopbackHost(0)));
    // Both sides pump while the connection comes up.
    std::thread listener([&] { EXPECT_TRUE(a.WaitConnected(10000)); });
    EXPECT_TRUE(b.WaitConnected(10000));
    listener.join();
    // The worlds open one after the other (an open reads the archives and
    // sets the progress block's seed values), and play once both are open.
    std::promise<void> b_opened, a_opened;
    std::shared_future<void> a_ready = a_opened.get_future().share();
    std::thread tb([&] {
      net[1] = headless::RunPeerWorld(script, setup, 1, b, [&] {
        b_opened.set_value();
        a_ready.wait();
      });
    });
    b_opened.get_future().wait();
    net[0] = headless::RunPeerWorld(script, setup, 0, a, [&] { a_opened.set_value(); });
    tb.join();
    std::thread closer([&] { b.CloseAndDrain(12000); });
    a.CloseAndDrain(12000);
    closer.join();
  }
  for (HvolContext* c : context) {
    EXPECT_EQ(0u, hvolNetModuleCleanup(c));
    EXPECT_EQ(0u, hvolContextCleanup(c));
  }
  EXPECT_EQ(balance, headless::PeerAllocationBalance()) << "allocations equal frees";
  for (int w = 0; w < 2; ++w) {
    EXPECT_TRUE(net[w].opened) << w;
    EXPECT_EQ(-1, net[w].out_of_step_turn) << w;
  }
  EXPECT_EQ(mem_a.TraceText(), net[0].TraceText());
  EXPECT_EQ(mem_b.TraceText(), net[1].TraceText());
  EXPECT_EQ(net[0].replay, net[1].replay) << "both worlds write the same replay";
  EXPECT_GT(net[0].trace.size(), 20u);
}

}  // namespace
}  // namespace battle::test
