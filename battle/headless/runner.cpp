#include "battle/headless/runner.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "battle/commands.h"
#include "battle/digest.h"
#include "battle/headless/in_memory_transport.h"
#include "battle/headless/scripted_online.h"
#include "battle/lockstep.h"
#include "battle/replay.h"
#include "battle/run.h"
#include "battle/scene_state.h"
#include "battle/tallies.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/calendar.h"

namespace battle::headless {

namespace {

struct TypeName {
  const char* name;
  int32_t type;
};
constexpr TypeName kTypeNames[] = {
    {"move", kBtlCmdMove},       {"move-ai", kBtlCmdMoveAi},     {"waypoint", kBtlCmdAddWaypoint},
    {"stop", kBtlCmdStop},       {"attack", kBtlCmdAttack},      {"attack-ai", kBtlCmdAttackAi},
    {"link", kBtlCmdLink},       {"group", kBtlCmdGroup},        {"tactic", kBtlCmdTactic},
    {"plan", kBtlCmdSecretPlan}, {"duel", kBtlCmdDuelChallenge}, {"retreat", kBtlCmdGeneralRetreat},
    {"forfeit", kBtlCmdForfeit},
};

bool ParseInt(const std::string& word, int32_t* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

// "@cx,cy": the centre of a cell, in field units.
bool ParseCell(const std::string& word, int32_t* x, int32_t* y) {
  const std::size_t comma = word.find(',');
  if (word.size() < 4 || word[0] != '@' || comma == std::string::npos) return false;
  int32_t cx = 0, cy = 0;
  if (!ParseInt(word.substr(1, comma - 1), &cx) || !ParseInt(word.substr(comma + 1), &cy)) return false;
  if (cx < 0 || cy < 0 || cx > 4095 || cy > 4095) return false;
  *x = cx * 8192 + 4096;
  *y = cy * 8192 + 4096;
  return true;
}

}  // namespace

bool ParseScript(const std::string& text, Script* out, std::string* error) {
  Script s;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  auto fail = [&](const char* what) {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + what;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string& key = w[0];
    int32_t v = 0;
    if (key == "setup" && w.size() == 2) {
      s.setup = w[1];
    } else if (key == "mode" && w.size() == 2 && ParseInt(w[1], &v) &&
               (v == 0 || v == 1 || v == 2 || v == 4 || v == 5)) {
      s.mode = v;
    } else if (key == "commander" && w.size() == 2) {
      if (w[1] == "none")
        s.commander = -1;
      else if (ParseInt(w[1], &v) && v >= 0 && v < 20)
        s.commander = v;
      else
        return fail("commander");
    } else if (key == "local-sides") {
      // "local-sides 0" or, for a pair, "local-sides a: 0 b: 1".
      if (w.size() == 2 && ParseInt(w[1], &v) && v >= 0 && v <= 1) {
        s.local_side[0] = v;
      } else if (w.size() == 5 && w[1] == "a:" && w[3] == "b:" && ParseInt(w[2], &s.local_side[0]) &&
                 ParseInt(w[4], &s.local_side[1]) && s.local_side[0] >= 0 && s.local_side[0] <= 1 &&
                 s.local_side[1] == 1 - s.local_side[0]) {
      } else {
        return fail("local sides");
      }
    } else if (key == "max-steps" && w.size() == 2 && ParseInt(w[1], &v) && v > 0 && v <= 1000000) {
      s.max_steps = v;
    } else if (key == "at" && w.size() >= 5) {
      ScriptCommand c;
      if (!ParseInt(w[1], &c.turn) || c.turn < 0 || !ParseInt(w[2], &v) || v < 0 || v > 1) return fail("at");
      c.side = v;
      if (w[3] != "delayed" && w[3] != "immediate") return fail("store");
      c.immediate = w[3] == "immediate" ? 1 : 0;
      c.type = -1;
      for (const TypeName& t : kTypeNames)
        if (w[4] == t.name) c.type = t.type;
      if (c.type < 0) return fail("command type");
      for (std::size_t i = 5; i < w.size(); ++i) {
        if (c.count >= 3) return fail("too many parameters");
        if (w[i][0] == '@') {
          if (c.count > 1 || !ParseCell(w[i], &c.params[c.count], &c.params[c.count + 1])) return fail("cell");
          c.count += 2;
        } else if (!ParseInt(w[i], &c.params[c.count++])) {
          return fail("parameter");
        }
      }
      s.commands.push_back(c);
    } else if (key == "perturb" && w.size() == 6) {
      ScriptPerturb p;
      if (!ParseInt(w[1], &p.turn) || (w[2] != "a" && w[2] != "b") || !ParseInt(w[3], &p.slot) || p.slot < 0 ||
          p.slot > 31 || w[4] != "troops" || !ParseInt(w[5], &p.delta))
        return fail("perturb");
      p.world = w[2] == "a" ? 0 : 1;
      p.field = w[4];
      s.perturbs.push_back(p);
    } else if (key == "advice" || key == "ai" || key == "delegation" || key == "one-shot" || key == "skip-at" ||
               key == "answer" || key == "tune") {
      // Facts whose parts are not yet present here: accepted, logged by the
      // tool, played as their off case.
    } else {
      return fail("unknown line");
    }
  }
  if (s.setup.empty()) return fail("no setup line");
  *out = s;
  return true;
}

std::string RunResult::TraceText() const {
  std::string t;
  for (const std::string& l : trace) t += l + "\n";
  return t;
}

namespace {

struct WorldRun {
  WorldRun() : world(arena.allocator(), &tallies) { ResetBattleTallies(&tallies); }
  HeadlessArena arena;
  BattleTallies tallies;
  BattleWorld world;
  StepClock clock;
  ScriptedBattleOnline online;
  BtlSetup setup;
  RunResult result;
};

uint64_t SimDigest(BattleWorld& w) {
  DigestWriter d;
  w.WriteState(d);
  return d.Digest(StateSection::kSim);
}

// Opens the world on the caller's thread (the archives are read here).
bool Open(WorldRun& run, const Script& script, const BtlSetup& setup, int32_t mode, int32_t commander,
          LockstepLink* link) {
  run.setup = setup;
  run.setup.m_battle_mode = mode;
  run.world.SetClock(&run.clock);
  run.world.links().lockstep = link;
  run.online.link = link;
  run.world.links().online = &run.online;
  // The seed values of the record go into the progress block (both worlds
  // of a pair read the same).
  SetMatchSeed(run.setup.m_match_seed);
  SetElapsedMonths(run.setup.m_progress_months);
  (void)script;
  if (BeginBattle(run.world, &run.setup, commander, mode == 4 ? 1 : 0) == 0) return false;
  BattleState& s = run.world.state();
  s.m_silent = 1;
  s.m_skip = 0;
  run.result.opened = true;
  return true;
}

// What a world of a pair needs around its frames: a call once per frame
// and a wait for the peer's packet before an exchange frame.
struct FrameDriver {
  std::function<void()> frame;
  std::function<void(StepClock&)> wait;
};

void Play(WorldRun& run, const Script& script, int world_index, bool pair, const FrameDriver& driver) {
  BattleWorld& w = run.world;
  BattleWorldScope scope(&w);
  BattleState& s = w.state();
  std::vector<bool> issued(script.commands.size(), false);
  std::vector<bool> perturbed(script.perturbs.size(), false);
  const int local = GetPlayerSide(s);
  char line[160];
  for (;;) {
    if (s.m_step >= script.max_steps) break;
    for (std::size_t i = 0; i < script.commands.size(); ++i) {
      const ScriptCommand& c = script.commands[i];
      if (issued[i] || c.turn > s.m_turn) continue;
      if (c.turn < s.m_turn) {
        issued[i] = true;  // its turn passed while a direction held the battle
        continue;
      }
      if (pair && c.side != local) continue;
      issued[i] = true;
      IssueBattleCommand(c.type, c.params, c.count, c.side, c.immediate);
    }
    for (std::size_t i = 0; i < script.perturbs.size(); ++i) {
      const ScriptPerturb& p = script.perturbs[i];
      if (perturbed[i] || p.turn != s.m_turn || p.world != world_index) continue;
      perturbed[i] = true;
      if (CUnitFormation* u = w.units().GetUnit(p.slot); u != nullptr) u->m_troops += p.delta;
    }
    // An exchange frame waits (in real time) until the peer's packet has
    // come, so the world never spends a frame waiting.
    const int32_t len = TurnLength(s.m_battle_mode);
    if (driver.frame) driver.frame();
    if (driver.wait && IsOnlineBattle(s) && s.m_paused == 0 && s.m_step % len == len - 1 &&
        s.m_turn - kLockstepLag + 1 >= 0 && s.m_last_peer_turn < s.m_turn - kLockstepLag + 1) {
      driver.wait(run.clock);
    }
    run.clock.Advance(100);
    const int32_t turn = s.m_turn;
    const int32_t step = s.m_step;
    const int go_on = RunFrame(0);
    if (s.m_turn != turn && s.m_step != step) {
      const uint32_t cs = static_cast<uint32_t>(ComputeStateChecksum());
      const uint64_t dg = SimDigest(w);
      std::snprintf(line, sizeof(line), "turn %d step %d cs 0x%08x dg 0x%016" PRIx64, s.m_turn, s.m_step, cs, dg);
      run.result.trace.push_back(line);
      run.result.last_checksum = cs;
      run.result.last_digest = dg;
    }
    if (go_on == 0) break;
  }
  RunResult& r = run.result;
  r.end_step = s.m_step;
  r.end_reason = s.m_end_state >= 0 ? s.m_end_state : s.m_end_reason;
  r.end_state = s.m_end_state;
  r.winner[0] = s.m_winner[0];
  r.winner[1] = s.m_winner[1];
  std::snprintf(line, sizeof(line), "end step %d reason %d winner %d,%d end_state %d", r.end_step, r.end_reason,
                r.winner[0], r.winner[1], r.end_state);
  r.trace.push_back(line);
  r.replay = BuildReplayBytes(w);
  ReleaseSprite(w);
}

}  // namespace

RunResult RunSingle(const Script& script, const BtlSetup& setup) {
  auto run = std::make_unique<WorldRun>();
  int32_t mode = script.mode >= 0 ? script.mode : setup.m_battle_mode;
  if (mode == 1 || mode == 2) mode = 5;  // a pair script played by one world
  if (!Open(*run, script, setup, mode, script.commander, nullptr)) return run->result;
  Play(*run, script, 0, false, FrameDriver{});
  return run->result;
}

void RunPair(const Script& script, const BtlSetup& setup, RunResult* a, RunResult* b) {
  InMemoryTransportPair pair;
  auto runs = std::make_unique<WorldRun[]>(2);
  InMemoryEndpoint* ends[2] = {&pair.a(), &pair.b()};
  for (int i = 0; i < 2; ++i) {
    WorldRun* run = &runs[i];
    ends[i]->on_out_of_step = [run](int32_t turn, int32_t, int32_t, BattleWorld& world) {
      run->result.out_of_step_turn = turn;
      DumpWriter dump;
      world.WriteState(dump);
      run->result.dump = dump.text();
    };
    const int32_t commander = script.local_side[i] * 10;
    if (!Open(*run, script, setup, 1, commander, ends[i])) {
      *a = runs[0].result;
      *b = runs[1].result;
      return;
    }
  }
  auto waiter = [](InMemoryEndpoint* end) {
    FrameDriver d;
    d.wait = [end](StepClock&) {
      int waited = 0;
      while (!end->WaitForMessage(50) && waited < 200) ++waited;
    };
    return d;
  };
  const FrameDriver da = waiter(ends[0]);
  const FrameDriver db = waiter(ends[1]);
  std::thread tb([&] { Play(runs[1], script, 1, true, db); });
  Play(runs[0], script, 0, true, da);
  tb.join();
  *a = runs[0].result;
  *b = runs[1].result;
}

namespace {

// The peer's connection with the out-of-step notice kept in the result.
class DumpingLink final : public LockstepLink {
 public:
  DumpingLink(LockstepLink* inner, RunResult* result) : inner_(inner), result_(result) {}
  LockstepTransport* Transport() override { return inner_ != nullptr ? inner_->Transport() : nullptr; }
  void OnOutOfStep(int32_t turn, int32_t local, int32_t peer, BattleWorld& world) override {
    result_->out_of_step_turn = turn;
    DumpWriter dump;
    world.WriteState(dump);
    result_->dump = dump.text();
    if (inner_ != nullptr) inner_->OnOutOfStep(turn, local, peer, world);
  }

 private:
  LockstepLink* inner_;
  RunResult* result_;
};

}  // namespace

RunResult RunLinked(const Script& script, const BtlSetup& setup, int world_index, const PeerDriver& driver) {
  auto run = std::make_unique<WorldRun>();
  DumpingLink link(driver.link, &run->result);
  const int32_t commander = script.local_side[world_index] * 10;
  const bool opened = Open(*run, script, setup, 1, commander, &link);
  if (driver.opened) driver.opened();
  if (!opened) return run->result;
  FrameDriver d;
  d.frame = driver.frame;
  d.wait = driver.wait;
  Play(*run, script, world_index, true, d);
  return run->result;
}

}  // namespace battle::headless
