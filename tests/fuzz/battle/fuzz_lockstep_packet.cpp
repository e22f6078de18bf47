// The peer's message on an online world at turn 40. World a of the sample
// online battle plays to turn 40 on the packets world b sent in a recorded
// run of the pair, takes the input as the message of its exchange at turn
// 40, and plays on four turns against a peer that agrees with it, so that
// the commands the message carried execute. The world plays up to the
// exchange once, saves its point there, and every input starts from it. A
// message of another length than a packet ends the battle out of step;
// whatever the world takes into the peer's ring keeps the format's rules,
// and never a tick the world has not reached; a packet closing a later turn
// than the world's is refused; the local side's commands and the immediate
// stores stay as they were. An input's run makes no end record (end digest,
// end line, replay file): the checks read the end state and the command
// stores, which the set-up checks against the replay file's rings.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "battle/commands.h"
#include "battle/headless/in_memory_transport.h"
#include "battle/headless/runner.h"
#include "battle/lockstep.h"
#include "battle/replay.h"
#include "battle/world.h"
#include "data/resources/resource_archives.h"
#include "tests/battle/support/unit_data.h"
#include "tests/fuzz/battle/field_fuzz_support.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/ai/ai_data_writer.h"
#include "tools/battle/ai/function_set_writer.h"
#include "tools/battle/mapgen.h"
#include "tools/battle/setups.h"

namespace {

using battle::BtlCommand;
using battle::kLockstepPacketBytes;

constexpr int32_t kTurn = 40;
// Commands of ticks 38..40 execute when the turn reaches their tick + 2.
constexpr int32_t kTurnsAfter = 4;
constexpr int32_t kTurnLength = 2;

// The closing record of a packet, or null.
const uint8_t* ClosingRecord(const uint8_t* packet) {
  for (int i = 0; i < battle::kPacketRecords; ++i) {
    const uint8_t* r = packet + i * battle::kBtlCommandBytes;
    int32_t type;
    std::memcpy(&type, r, 4);
    if (type == battle::kBtlCmdChecksum) return r;
  }
  return nullptr;
}

int32_t ClosingTick(const std::vector<uint8_t>& packet) {
  const uint8_t* r = ClosingRecord(packet.data());
  int32_t tick = -1;
  if (r != nullptr) std::memcpy(&tick, r + 4, 4);
  return tick;
}

// World b's side of the recorded pair: every packet it sent, by closing
// tick.
class RecordingLink final : public battle::LockstepLink, public battle::LockstepTransport {
 public:
  explicit RecordingLink(battle::headless::InMemoryEndpoint* inner) : inner_(inner) {}
  LockstepTransport* Transport() override { return this; }
  bool Send(const uint8_t* bytes, std::size_t size) override {
    if (!inner_->Send(bytes, size)) return false;
    std::vector<uint8_t> packet(bytes, bytes + size);
    std::lock_guard<std::mutex> lock(mutex_);
    sent[ClosingTick(packet)] = std::move(packet);
    return true;
  }
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override { return inner_->Receive(buffer, capacity); }

  std::mutex mutex_;
  std::map<int32_t, std::vector<uint8_t>> sent;

 private:
  battle::headless::InMemoryEndpoint* inner_;
};

// World a's peer in a fuzz run: the recorded packets before turn 40, the
// input at the exchange of turn 40 (then the recorded packet if the world
// still waits), and afterwards a packet that closes with the world's own
// checksum, as a peer that agrees would send.
class FuzzPeer final : public battle::LockstepLink, public battle::LockstepTransport {
 public:
  FuzzPeer(const std::map<int32_t, std::vector<uint8_t>>* recorded, const uint8_t* input, std::size_t size)
      : recorded_(recorded), input_(input), size_(size) {}
  // The peer as `at` stood (the world's saved point), fed another input.
  FuzzPeer(const FuzzPeer& at, const uint8_t* input, std::size_t size) : FuzzPeer(at) {
    input_ = input;
    size_ = size;
  }
  LockstepTransport* Transport() override { return this; }
  bool Send(const uint8_t* bytes, std::size_t size) override {
    FUZZ_CHECK(size == kLockstepPacketBytes);
    const uint8_t* close = ClosingRecord(bytes);
    FUZZ_CHECK(close != nullptr);
    std::memcpy(&sent_tick_, close + 4, 4);
    std::memcpy(&sent_checksum_, close + 8, 4);
    return true;
  }
  std::size_t Receive(uint8_t* buffer, std::size_t capacity) override {
    // At the exchange of turn T the world has sent its packet of T - 1 and
    // waits for the peer's.
    const int32_t need = sent_tick_;
    if (need == kTurn - 1 && !input_given_) {
      input_given_ = true;
      const std::size_t n = size_ < capacity ? size_ : capacity;
      if (n > 0) std::memcpy(buffer, input_, n);
      return n;
    }
    if (need <= kTurn - 1) {
      const auto it = recorded_->find(need);
      FUZZ_CHECK(it != recorded_->end());
      std::memcpy(buffer, it->second.data(), it->second.size());
      return it->second.size();
    }
    std::memset(buffer, 0, kLockstepPacketBytes);
    const int32_t close[3] = {battle::kBtlCmdChecksum, need, sent_checksum_};
    std::memcpy(buffer, close, sizeof(close));
    return kLockstepPacketBytes;
  }
  void OnOutOfStep(int32_t, int32_t, int32_t, battle::BattleWorld&) override { out_of_step_ = true; }

  bool out_of_step() const { return out_of_step_; }

 private:
  const std::map<int32_t, std::vector<uint8_t>>* recorded_;
  const uint8_t* input_;
  std::size_t size_;
  bool input_given_ = false;
  bool out_of_step_ = false;
  int32_t sent_tick_ = -1;
  int32_t sent_checksum_ = 0;
};

bool SameRing(const battle::ReplayData& a, const battle::ReplayData& b, int store, int side) {
  const int32_t n = a.write_index[store][side];
  if (n != b.write_index[store][side]) return false;
  for (int32_t i = 0; i < n; ++i) {
    const BtlCommand &x = a.rings[store][side][static_cast<std::size_t>(i)],
                     &y = b.rings[store][side][static_cast<std::size_t>(i)];
    if (x.m_type != y.m_type || x.m_tick != y.m_tick || std::memcmp(x.m_param, y.m_param, sizeof(x.m_param)) != 0)
      return false;
  }
  return true;
}

struct Environment {
  Environment() {
    battle::test::LoadSampleBattleData();
    std::map<uint32_t, std::string> resources = battle_tools::WriteMapResources(46, *battle_tools::FindLayout(46));
    for (auto& [id, bytes] : battle::test::FormationResources()) resources[id] = bytes;
    for (int set = 0; set < 3; ++set) resources[35u + set] = battle_tools::BuildSampleFunctionSet(set);
    resources[46] = battle_tools::SampleKeyPointResource();
    resources[47] = battle_tools::SampleMapFlagsResource();
    resources[48] = battle_tools::SampleTacticAiTable();
    resources[49] = battle_tools::SampleTacticMatrix();
    archives.WriteArchives(resources);
    FUZZ_CHECK(OpenResourceArchives() == 1);
    for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles())
      if (b.name == "online46") {
        std::string error;
        FUZZ_CHECK(battle::headless::ParseScript(b.script, &script, &error));
        setup = b.setup;
      }
    FUZZ_CHECK(script.pair_sides);
    script.max_steps = (kTurn + kTurnsAfter) * kTurnLength;
    Record();
    // World a on b's own packet: the battle goes on in step. The run saves
    // the world's point at the exchange; a run from it gives what the
    // whole run gave.
    const std::vector<uint8_t>& own = recorded.at(kTurn - 1);
    const Outcome o = Play(own.data(), own.size(), Start::kSavePoint, Ending::kEndRecord);
    FUZZ_CHECK(!o.out_of_step && o.result.end_state == -1);
    FUZZ_CHECK(world.has_saved_point() && at_point != nullptr);
    baseline = o.replay;
    const Outcome again = Play(own.data(), own.size(), Start::kFromPoint, Ending::kEndRecord);
    FUZZ_CHECK(again.result.end_step == o.result.end_step && again.result.last_digest == o.result.last_digest &&
               again.result.replay == o.result.replay);
    // The stores an input's run reads are the replay file's rings.
    battle::ReplayData file;
    FUZZ_CHECK(battle::ReadReplayFile(o.result.replay.data(), o.result.replay.size(), &file));
    for (int store = 0; store < 2; ++store) {
      for (int side = 0; side < 2; ++side) FUZZ_CHECK(SameRing(file, baseline, store, side));
    }
  }

  // Plays the pair to a few turns past turn 40, keeping b's packets.
  void Record() {
    battle::headless::Script s = script;
    s.max_steps += 4 * kTurnLength;
    battle::headless::InMemoryTransportPair pair;
    RecordingLink b_link(&pair.b());
    // The opens one after the other, and world a's play only after both:
    // an open writes the shared progress block that a world's play reads.
    std::atomic<bool> a_opened{false}, b_opened{false};
    auto wait_on = [](battle::headless::InMemoryEndpoint* end) {
      return [end](battle::headless::StepClock&) {
        for (int waited = 0; !end->WaitForMessage(50) && waited < 200;) ++waited;
      };
    };
    battle::headless::PeerDriver da;
    da.link = &pair.a();
    da.wait = wait_on(&pair.a());
    da.opened = [&] {
      a_opened = true;
      while (!b_opened) std::this_thread::yield();
    };
    battle::headless::RunResult ra, rb;
    std::thread ta([&] { ra = battle::headless::RunLinked(s, setup, 0, da); });
    while (!a_opened) std::this_thread::yield();
    battle::headless::PeerDriver db;
    db.link = &b_link;
    db.wait = wait_on(&pair.b());
    db.opened = [&b_opened] { b_opened = true; };
    rb = battle::headless::RunLinked(s, setup, 1, db);
    ta.join();
    FUZZ_CHECK(ra.opened && rb.opened && ra.SharedTraceText() == rb.SharedTraceText());
    recorded = b_link.sent;
    for (int32_t t = 0; t <= kTurn; ++t) FUZZ_CHECK(recorded.count(t) == 1);
  }

  struct Outcome {
    battle::headless::RunResult result;
    bool out_of_step = false;
    battle::ReplayData replay;
  };
  // Plays from the saved point, or plays the whole battle and saves the
  // point at the exchange of turn 40 (the first frame of step 2T + 1).
  enum class Start { kFromPoint, kSavePoint };
  enum class Ending { kBare, kEndRecord };
  Outcome Play(const uint8_t* data, std::size_t size, Start start = Start::kFromPoint,
               Ending ending = Ending::kBare) const {
    FuzzPeer peer = start == Start::kFromPoint ? FuzzPeer(*at_point, data, size) : FuzzPeer(&recorded, data, size);
    battle::headless::PeerDriver d;
    d.link = &peer;
    // The world and its arena are built once and kept from input to input.
    battle::headless::RunOptions options;
    options.kept_world = &world;
    // The checks read the end and the command stores only: no turn
    // digests, and no end record (end digest, end line, replay file, state
    // dump) but for the set-up's runs, which compare it.
    options.turn_digests = false;
    options.end_record = ending == Ending::kEndRecord;
    Outcome o;
    options.at_end = [&o](battle::BattleWorld& w) { ReadStores(w, &o.replay); };
    if (start == Start::kSavePoint) {
      options.save_at_step = kTurn * kTurnLength + 1;
      options.saved = [this, &peer] { at_point = std::make_unique<FuzzPeer>(peer); };
    } else {
      options.from_saved_point = true;
    }
    o.result = battle::headless::RunLinked(script, setup, 0, d, options);
    FUZZ_CHECK(o.result.opened);
    o.out_of_step = peer.out_of_step();
    return o;
  }

  // The written part of each command store's rings, as the replay file
  // holds them.
  static void ReadStores(battle::BattleWorld& w, battle::ReplayData* out) {
    battle::BtlCommandStore* stores[2] = {&w.delayed_commands(), &w.immediate_commands()};
    for (int store = 0; store < 2; ++store) {
      for (int side = 0; side < 2; ++side) {
        const battle::BtlCommandStore& s = *stores[store];
        // As the replay file's reader, which refuses an index past the ring.
        FUZZ_CHECK(s.m_write[side] >= 0 && s.m_write[side] < battle::kCommandRingSize);
        const int32_t n = s.m_ring[side] != nullptr ? s.m_write[side] : 0;
        out->write_index[store][side] = n;
        out->rings[store][side].assign(s.m_ring[side], s.m_ring[side] + n);
      }
    }
  }

  battle::fuzz::ArchiveFolder archives{"lockstep-fuzz"};
  battle::headless::Script script;
  battle::BtlSetup setup;
  std::map<int32_t, std::vector<uint8_t>> recorded;
  battle::ReplayData baseline;
  mutable battle::headless::KeptWorld world;
  // The peer at the saved point.
  mutable std::unique_ptr<FuzzPeer> at_point;
};

Environment& Env() {
  static Environment env;
  return env;
}

// A packet of b for turn 39: its recorded bytes with the records before
// the closing record replaced.
std::string PacketWith(const std::vector<BtlCommand>& commands) {
  const std::vector<uint8_t>& own = Env().recorded.at(kTurn - 1);
  const uint8_t* close = ClosingRecord(own.data());
  std::string out(kLockstepPacketBytes, '\0');
  std::size_t at = 0;
  for (const BtlCommand& c : commands) {
    battle::WriteBtlCommand(c, reinterpret_cast<uint8_t*>(out.data()) + at);
    at += battle::kBtlCommandBytes;
  }
  std::memcpy(out.data() + at, close, battle::kBtlCommandBytes);
  return out;
}

constexpr int32_t Mask(uint32_t slots) { return static_cast<int32_t>(slots); }

}  // namespace

ORVEX_FUZZ_SEEDS {
  using battle::kBtlCmdAttack;
  using battle::kBtlCmdMove;
  const std::vector<uint8_t>& own = Env().recorded.at(kTurn - 1);
  std::vector<std::string> seeds = {std::string(own.begin(), own.end())};
  // b's commands for its own units (slots 16..31): a move far off the
  // field, an attack on a headquarters, a link, a plan, a duel, a retreat.
  seeds.push_back(PacketWith({{kBtlCmdMove, 39, {0x3f0000, 0x7fffffff, -5}},
                              {kBtlCmdAttack, 38, {0x10000, 33, 0}},
                              {battle::kBtlCmdLink, 39, {17, 0x60000, 0}},
                              {battle::kBtlCmdSecretPlan, 39, {1, 12, 0}},
                              {battle::kBtlCmdDuelChallenge, 39, {16, 2, 0}},
                              {battle::kBtlCmdGeneralRetreat, 39, {10, 1, 0}}}));
  seeds.push_back(PacketWith({{battle::kBtlCmdAddWaypoint, 39, {Mask(0xff000000u), 1 << 20, 1 << 20}},
                              {battle::kBtlCmdTactic, 39, {20, 7, 0}},
                              {battle::kBtlCmdGroup, 39, {Mask(0xffff0000u), 0, 0}},
                              {battle::kBtlCmdForfeit, 39, {1, 0, 0}},
                              {battle::kBtlCmdStop, 39, {Mask(0x80000000u), 0, 0}}}));
  seeds.push_back(PacketWith({{kBtlCmdMove, 39, {0x1, 0, 0}}}));  // a unit of a's side
  std::string late = seeds.front();
  int32_t tick = kTurn + 5;
  std::memcpy(late.data() + (ClosingRecord(own.data()) - own.data()) + 4, &tick, 4);
  seeds.push_back(late);
  seeds.push_back(seeds.front().substr(0, kLockstepPacketBytes - 1));
  seeds.push_back(seeds.front() + std::string(20, '\0'));
  seeds.push_back(std::string());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Environment& env = Env();
  const Environment::Outcome o = env.Play(data, size);
  const battle::ReplayData& r = o.replay;
  // (An empty message is no message: the transport's 0 is "nothing came".)
  if (size != 0 && size != kLockstepPacketBytes) {
    FUZZ_CHECK(o.result.end_state == 1);                         // out of step, at once
    FUZZ_CHECK(o.result.end_step <= (kTurn + 1) * kTurnLength);  // the exchange runs at step 2T + 1
  }
  // The peer cannot have closed a turn this world has not reached: such a
  // packet is refused, never taken with its checksum unchecked.
  if (size == kLockstepPacketBytes) {
    const uint8_t* close = ClosingRecord(data);
    int32_t tick = 0;
    if (close != nullptr) std::memcpy(&tick, close + 4, 4);
    if (close != nullptr && tick > kTurn) FUZZ_CHECK(o.result.end_state == 1);
  }
  // The peer's message reaches only the peer side's delayed ring.
  FUZZ_CHECK(SameRing(r, env.baseline, 0, 0));
  FUZZ_CHECK(SameRing(r, env.baseline, 1, 0) && SameRing(r, env.baseline, 1, 1));
  const int32_t last_turn = (o.result.end_step + kTurnLength - 1) / kTurnLength;
  for (int32_t i = 0; i < r.write_index[0][1]; ++i) {
    const BtlCommand& c = r.rings[0][1][static_cast<std::size_t>(i)];
    FUZZ_CHECK(c.m_type > 0 && c.m_type <= battle::kBtlCmdForfeit && c.m_type != battle::kBtlCmdDuelResult &&
               c.m_type != 13);
    FUZZ_CHECK((c.m_tick & battle::kCommandPausedBit) == 0);
    FUZZ_CHECK(c.m_tick >= 0 && c.m_tick <= last_turn);  // never a turn the world has not reached
  }
  return 0;
}
