#include "battle/headless/runner.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "battle/advice/tutorial_advice.h"
#include "battle/ai/driver.h"
#include "battle/commands.h"
#include "battle/digest.h"
#include "battle/field/terrain_grid.h"
#include "battle/headless/in_memory_transport.h"
#include "battle/headless/headless_duels.h"
#include "battle/headless/replay_duel_council.h"
#include "battle/headless/scripted_ui.h"
#include "battle/headless/scripted_online.h"
#include "battle/lockstep.h"
#include "battle/replay.h"
#include "battle/run.h"
#include "battle/scene_state.h"
#include "battle/tallies.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "battle/world_snapshot.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/resources/game_config.h"
#include "foundation/err_log.h"

namespace battle::headless {

namespace {

struct TypeName {
  const char* name;
  int32_t type;
};
constexpr TypeName kTypeNames[] = {
    {"move", kBtlCmdMove},       {"move-ai", kBtlCmdMoveAi},      {"waypoint", kBtlCmdAddWaypoint},
    {"stop", kBtlCmdStop},       {"attack", kBtlCmdAttack},       {"attack-ai", kBtlCmdAttackAi},
    {"link", kBtlCmdLink},       {"group", kBtlCmdGroup},         {"tactic", kBtlCmdTactic},
    {"plan", kBtlCmdSecretPlan}, {"duel", kBtlCmdDuelChallenge},  {"retreat", kBtlCmdGeneralRetreat},
    {"forfeit", kBtlCmdForfeit}, {"delegate", kBtlCmdDelegation},
};

struct FieldName {
  const char* name;
  PerturbField field;
};
constexpr FieldName kPerturbFields[] = {
    {"troops", PerturbField::kTroops},
    {"wounded", PerturbField::kWounded},
    {"vitality", PerturbField::kVitality},
    {"sight", PerturbField::kSight},
    {"confusion_ms", PerturbField::kConfusionMs},
};

int32_t* PerturbTarget(CUnitFormation* u, PerturbField f) {
  switch (f) {
    case PerturbField::kTroops:
      return &u->m_troops;
    case PerturbField::kWounded:
      return &u->m_wounded;
    case PerturbField::kVitality:
      return &u->m_vitality;
    case PerturbField::kSight:
      return &u->m_sight_range;
    case PerturbField::kConfusionMs:
      return &u->m_confusion_ms;
  }
  return nullptr;
}

bool ParseInt(const std::string& word, int32_t* out) {
  if (word.empty()) return false;
  char* end = nullptr;
  const long long v = std::strtoll(word.c_str(), &end, 0);
  if (*end != '\0' || v < INT32_MIN || v > UINT32_MAX) return false;
  *out = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

bool ParseInRange(const std::string& word, int32_t lo, int32_t hi, int32_t* out) {
  int32_t v = 0;
  if (!ParseInt(word, &v) || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseOnOff(const std::string& word, int32_t* out) {
  if (word == "on")
    *out = 1;
  else if (word == "off")
    *out = 0;
  else
    return false;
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

// "key=value" with an integer value in lo..hi.
bool ParseKeyValue(const std::string& word, const char* key, int32_t lo, int32_t hi, int32_t* out) {
  const std::string prefix = std::string(key) + "=";
  return word.rfind(prefix, 0) == 0 && ParseInRange(word.substr(prefix.size()), lo, hi, out);
}

// A point of a "ui" line at w[*i]: "X,Y" window pixels or an anchor
// ("@card P S", "@tactic P S", "@button ID", "@minimap X,Y", "@council-ok",
// "@yes"); *i moves past it.
bool ParseUiPoint(const std::vector<std::string>& w, std::size_t* i, UiPoint* p) {
  if (*i >= w.size()) return false;
  const std::string word = w[(*i)++];
  auto pair = [](const std::string& text, int32_t lo, int32_t hi, int32_t* a, int32_t* b) {
    const std::size_t comma = text.find(',');
    return comma != std::string::npos && ParseInRange(text.substr(0, comma), lo, hi, a) &&
           ParseInRange(text.substr(comma + 1), lo, hi, b);
  };
  if (word[0] != '@') return pair(word, 0, 8191, &p->a, &p->b);
  p->anchor = word.substr(1);
  if (p->anchor == "council-ok" || p->anchor == "yes") return true;
  if (p->anchor == "minimap") return *i < w.size() && pair(w[(*i)++], 0, 1023, &p->a, &p->b);
  if (p->anchor == "button") return *i < w.size() && ParseInRange(w[(*i)++], 0, INT32_MAX, &p->a);
  if (p->anchor == "card" || p->anchor == "tactic")
    return *i + 1 < w.size() && ParseInRange(w[*i], 0, 1, &p->a) && ParseInRange(w[*i + 1], 0, 15, &p->b) &&
           ((*i += 2), true);
  return false;
}

}  // namespace

bool ParseScript(const std::string& text, Script* out, std::string* error, bool facts) {
  Script s;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  bool seen_setup = false;
  auto fail = [&](const std::string& what) {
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
    const std::size_t n = w.size();
    int32_t v = 0;
    if (facts && (key == "setup" || key == "at" || key == "perturb" || key == "ui"))
      return fail("'" + key + "' lines have no place in a facts file");
    if (key == "setup") {
      if (seen_setup) return fail("a second setup line");
      seen_setup = true;
      if (n < 2) return fail("setup wants a record file, 'tutorial' or 'practice rank=R seed=S [plan=P]'");
      if (n == 2 && w[1] == "tutorial") {
        s.setup_kind = SetupKind::kTutorial;
        s.tutorial = 1;
      } else if (w[1] == "practice" && (n == 4 || n == 5)) {
        s.setup_kind = SetupKind::kPractice;
        if (!ParseKeyValue(w[2], "rank", 0, 29, &s.practice_rank) ||
            !ParseKeyValue(w[3], "seed", INT32_MIN, INT32_MAX, &s.practice_seed) ||
            (n == 5 && !ParseKeyValue(w[4], "plan", -1, 19, &s.practice_plan)))
          return fail("setup practice wants rank=0..29 seed=N [plan=-1..19]");
      } else if (n == 2) {
        s.setup = w[1];
      } else {
        return fail("setup wants a record file, 'tutorial' or 'practice rank=R seed=S [plan=P]'");
      }
    } else if (key == "mode") {
      if (n != 2 || !ParseInt(w[1], &v) || !(v == 0 || v == 1 || v == 2 || v == 4 || v == 5))
        return fail("mode must be 0, 1, 2, 4 or 5");
      s.mode = v;
    } else if (key == "commander") {
      if (n == 2 && w[1] == "none")
        s.commander = -1;
      else if (n == 2 && ParseInRange(w[1], 0, 19, &v))
        s.commander = v;
      else
        return fail("commander must be 0..19 or none");
    } else if (key == "local-sides") {
      // "local-sides 0" or, for a pair, "local-sides a: 0 b: 1".
      if (n == 2 && ParseInRange(w[1], 0, 1, &v)) {
        s.local_side[0] = v;
        s.local_side[1] = 1 - v;
      } else if (n == 5 && w[1] == "a:" && w[3] == "b:" && ParseInRange(w[2], 0, 1, &s.local_side[0]) &&
                 ParseInRange(w[4], 0, 1, &s.local_side[1]) && s.local_side[1] == 1 - s.local_side[0]) {
        s.pair_sides = true;
      } else {
        return fail("local-sides wants a side (0 or 1) or 'a: S b: 1-S'");
      }
    } else if (key == "tutorial") {
      if (n != 2 || !ParseInRange(w[1], 0, 1, &s.tutorial)) return fail("tutorial must be 0 or 1");
    } else if (key == "advice") {
      if (n != 2 || !ParseOnOff(w[1], &s.advice)) return fail("advice must be on or off");
    } else if (key == "ai") {
      if (n != 3 || !ParseInRange(w[1], 0, 1, &v) || !ParseOnOff(w[2], &s.ai[v]))
        return fail("ai wants a side (0 or 1) and on or off");
    } else if (key == "duels") {
      if (n != 2 || !ParseOnOff(w[1], &s.duels)) return fail("duels must be on or off");
    } else if (key == "difficulty") {
      if (n != 2 || !ParseInRange(w[1], 0, 2, &s.difficulty)) return fail("difficulty must be 0, 1 or 2");
    } else if (key == "delegation") {
      ScriptDelegation d;
      bool ok = n == 6 && ParseInRange(w[1], 0, 19, &d.code);
      for (int t = 0; ok && t < 4; ++t) ok = ParseInRange(w[2 + t], 0, 1, &d.toggles[t]);
      if (!ok) return fail("delegation wants a commander code (0..19) and four toggles (0 or 1)");
      s.delegation.push_back(d);
    } else if (key == "one-shot") {
      if (n != 3 && n != 5) return fail("one-shot wants gate-broken N and/or general-retreat N");
      for (std::size_t i = 1; i < n; i += 2) {
        int32_t* flag =
            w[i] == "gate-broken" ? &s.gate_broken : (w[i] == "general-retreat" ? &s.general_retreat : nullptr);
        if (flag == nullptr) return fail("unknown one-shot flag '" + w[i] + "'");
        if (!ParseInt(w[i + 1], flag)) return fail("one-shot " + w[i] + " wants a number");
      }
    } else if (key == "max-steps") {
      if (n != 2 || !ParseInRange(w[1], 1, 1000000, &s.max_steps)) return fail("max-steps must be 1..1000000");
    } else if (key == "skip-at") {
      if (n != 2 || !ParseInRange(w[1], 0, 1000000, &s.skip_at)) return fail("skip-at wants a turn");
    } else if (key == "at") {
      if (n < 5) return fail("at wants: turn side store type [parameters]");
      ScriptCommand c;
      if (!ParseInRange(w[1], 0, 1000000, &c.turn)) return fail("at: bad turn '" + w[1] + "'");
      if (!ParseInRange(w[2], 0, 1, &v)) return fail("at: side must be 0 or 1");
      c.side = v;
      if (w[3] != "delayed" && w[3] != "immediate") return fail("at: store must be delayed or immediate");
      c.immediate = w[3] == "immediate" ? 1 : 0;
      c.type = -1;
      for (const TypeName& t : kTypeNames)
        if (w[4] == t.name) c.type = t.type;
      if (c.type < 0) return fail("at: unknown command type '" + w[4] + "'");
      for (std::size_t i = 5; i < n; ++i) {
        if (c.count >= 3) return fail("at: more than three parameters");
        if (w[i][0] == '@') {
          if (c.count > 1 || !ParseCell(w[i], &c.params[c.count], &c.params[c.count + 1]))
            return fail("at: bad cell '" + w[i] + "' (@cx,cy with 0..4095, two parameters)");
          c.count += 2;
        } else if (!ParseInt(w[i], &c.params[c.count++])) {
          return fail("at: bad parameter '" + w[i] + "'");
        }
      }
      // A delegation choice stays on its machine, in the immediate store:
      // group (of the line's side), duty, mode.
      if (c.type == kBtlCmdDelegation &&
          (c.immediate == 0 || c.count != 3 || c.params[0] < c.side * 10 || c.params[0] >= c.side * 10 + 10 ||
           c.params[1] < 0 || c.params[1] > 3 || c.params[2] < 0 || c.params[2] > 1))
        return fail("at: delegate wants the immediate store, a group of the side, a duty (0..3) and a mode (0 or 1)");
      s.commands.push_back(c);
    } else if (key == "answer") {
      ScriptAnswer a;
      if (n != 4 || w[1] != "ask" || !ParseInRange(w[2], 0, 99999, &a.message) || (w[3] != "yes" && w[3] != "no"))
        return fail("answer wants: ask MESSAGE yes|no");
      a.yes = w[3] == "yes" ? 1 : 0;
      s.answers.push_back(a);
    } else if (key == "tune") {
      ScriptTune t;
      if (n != 3 || !ParseInRange(w[1], 0, 467, &t.number) || !ParseInt(w[2], &t.value))
        return fail("tune wants a tuning number (0..467) and a value");
      s.tunes.push_back(t);
    } else if (key == "perturb") {
      ScriptPerturb p;
      if (n != 6) return fail("perturb wants: turn a|b slot field delta");
      if (!ParseInRange(w[1], 0, 1000000, &p.turn)) return fail("perturb: bad turn");
      if (w[2] != "a" && w[2] != "b") return fail("perturb: world must be a or b");
      if (!ParseInRange(w[3], 0, 31, &p.slot)) return fail("perturb: unit slot must be 0..31");
      bool known = false;
      for (const FieldName& f : kPerturbFields)
        if (w[4] == f.name) p.field = f.field, known = true;
      if (!known) return fail("perturb: unknown field '" + w[4] + "'");
      if (!ParseInt(w[5], &p.delta)) return fail("perturb: bad delta");
      p.world = w[2] == "a" ? 0 : 1;
      s.perturbs.push_back(p);
    } else if (key == "ui") {
      static constexpr const char* kUiForm =
          "ui wants: FRAME click|rclick POINT, FRAME drag POINT POINT or FRAME key VK [ctrl] "
          "(POINT: X,Y, @card P S, @tactic P S, @button ID, @minimap X,Y, @council-ok or @yes)";
      ScriptUiEvent e;
      if (n < 4 || !ParseInRange(w[1], 0, 1000000, &e.frame)) return fail(kUiForm);
      std::size_t i = 3;
      bool ok = true;
      if (w[2] == "click" || w[2] == "rclick") {
        e.action = w[2] == "click" ? UiAction::kClick : UiAction::kRightClick;
        ok = ParseUiPoint(w, &i, &e.at[0]);
      } else if (w[2] == "drag") {
        e.action = UiAction::kDrag;
        ok = ParseUiPoint(w, &i, &e.at[0]) && ParseUiPoint(w, &i, &e.at[1]);
      } else if (w[2] == "key") {
        e.action = UiAction::kKey;
        ok = ParseInRange(w[i++], 1, 255, &e.key);
        if (ok && i < n && w[i] == "ctrl") e.ctrl = true, ++i;
      } else {
        ok = false;
      }
      if (!ok || i != n) return fail(kUiForm);
      s.ui.push_back(e);
    } else if (key == "recorded-by" && facts) {
      if (n != 2 || (w[1] != "a" && w[1] != "b")) return fail("recorded-by must be a or b");
      s.recorded_world = w[1] == "a" ? 0 : 1;
    } else if (key == "challenge" && facts) {
      ScriptCommand c;
      c.type = kBtlCmdDuelChallenge;
      c.immediate = 1;
      c.count = 2;
      if (n != 5 || !ParseInRange(w[1], 0, 1000000, &c.turn) || !ParseInRange(w[2], 0, 1, &c.side) ||
          !ParseInt(w[3], &c.params[0]) || !ParseInt(w[4], &c.params[1]))
        return fail("challenge wants: turn side unit unit");
      s.appended_challenges.push_back(c);
    } else if (key == "expect" && facts) {
      unsigned long long dg = 0;
      char* end = nullptr;
      if (n != 5 || w[1] != "end-step" || !ParseInRange(w[2], 0, INT32_MAX, &s.expect_end_step) || w[3] != "dg")
        return fail("expect wants: end-step N dg 0xHEX");
      dg = std::strtoull(w[4].c_str(), &end, 16);
      if (*end != '\0') return fail("expect: bad digest");
      s.expect_digest = dg;
    } else {
      return fail("unknown line '" + key + "'");
    }
  }
  if (!facts && !seen_setup) {
    number = 0;
    return fail("no setup line");
  }
  *out = s;
  return true;
}

bool RecordedCommandLines(const ReplayData& replay, std::string* out, std::string* error) {
  static constexpr const char* kStores[2] = {"delayed", "immediate"};
  out->clear();
  for (int store = 0; store < 2; ++store) {
    for (int side = 0; side < 2; ++side) {
      const std::vector<BtlCommand>& ring = replay.rings[store][side];
      const int32_t written = std::min<int32_t>(replay.write_index[store][side], static_cast<int32_t>(ring.size()));
      for (int32_t i = 0; i < written; ++i) {
        const BtlCommand& c = ring[static_cast<std::size_t>(i)];
        const char* name = nullptr;
        for (const TypeName& t : kTypeNames)
          if (t.type == c.m_type) name = t.name;
        if (name == nullptr) {
          *error = "command type " + std::to_string(c.m_type) + " has no script name";
          return false;
        }
        char line[160];
        std::snprintf(line, sizeof(line), "at %d %d %s %s 0x%x 0x%x 0x%x\n", c.m_tick, side, kStores[store], name,
                      static_cast<uint32_t>(c.m_param[0]), static_cast<uint32_t>(c.m_param[1]),
                      static_cast<uint32_t>(c.m_param[2]));
        *out += line;
      }
    }
  }
  return true;
}

std::string FactsText(const Script& s, int32_t end_step, uint64_t digest, int world) {
  std::string t = "# facts of a recorded battle\n";
  char line[128];
  auto add = [&](const char* fmt, auto... args) {
    std::snprintf(line, sizeof(line), fmt, args...);
    t += line;
  };
  if (s.commander < 0)
    t += "commander none\n";
  else
    add("commander %d\n", s.commander);
  if (s.pair_sides)
    add("local-sides a: %d b: %d\n", s.local_side[0], s.local_side[1]);
  else
    add("local-sides %d\n", s.local_side[0]);
  add("tutorial %d\n", s.tutorial);
  add("advice %s\n", s.advice != 0 ? "on" : "off");
  for (int side = 0; side < 2; ++side) add("ai %d %s\n", side, s.ai[side] != 0 ? "on" : "off");
  add("difficulty %d\n", s.difficulty);
  if (s.duels != 0) t += "duels on\n";
  for (const ScriptDelegation& d : s.delegation)
    add("delegation %d %d %d %d %d\n", d.code, d.toggles[0], d.toggles[1], d.toggles[2], d.toggles[3]);
  if (s.gate_broken >= 0 || s.general_retreat >= 0)
    add("one-shot gate-broken %d general-retreat %d\n", s.gate_broken, s.general_retreat);
  add("max-steps %d\n", s.max_steps);
  if (s.skip_at >= 0) add("skip-at %d\n", s.skip_at);
  for (const ScriptAnswer& a : s.answers) add("answer ask %d %s\n", a.message, a.yes != 0 ? "yes" : "no");
  for (const ScriptTune& tu : s.tunes) add("tune %d %d\n", tu.number, tu.value);
  // Under the duel rules a re-run issues a challenge again only where a
  // strike's roll did; the ones the script appended are named here.
  if (s.duels != 0) {
    for (const ScriptCommand& c : s.commands)
      if (c.type == kBtlCmdDuelChallenge && !c.recorded)
        add("challenge %d %d %d %d\n", c.turn, c.side, c.params[0], c.params[1]);
    for (const ScriptCommand& c : s.appended_challenges)
      add("challenge %d %d %d %d\n", c.turn, c.side, c.params[0], c.params[1]);
  }
  if (s.pair_sides) add("recorded-by %s\n", world == 1 ? "b" : "a");
  add("expect end-step %d dg 0x%016" PRIx64 "\n", end_step, digest);
  return t;
}

std::string RunResult::TraceText() const {
  std::string t;
  for (const std::string& l : trace) t += l + "\n";
  return t;
}

std::string RunResult::SharedTraceText() const {
  static const std::string kOwnCommandLine = " store immediate type " + std::to_string(kBtlCmdDelegation) + " ";
  std::string t;
  for (const std::string& l : trace) {
    if (l.rfind("dir ", 0) == 0 || l.rfind("ai ", 0) == 0 || l.rfind("ai-local ", 0) == 0) continue;
    if (l.rfind("cmd ", 0) == 0 && l.find(kOwnCommandLine) != std::string::npos) continue;
    t += l + "\n";
  }
  return t;
}

namespace {

// The grid's memos of the dead ends and routes its searches found outlive
// a battle in a world (a memo answers only a search whose surroundings it
// matches). A kept world forgets them after each run: every battle starts
// its searches with none, as in a new world, so a run never depends on the
// runs before it.
void ForgetSearchMemos(CBtlTerrainGrid& grid) {
  for (SearchDeadEnds::Entry& e : grid.dead_ends.entries) e = SearchDeadEnds::Entry{};
  grid.dead_ends.rover = 0;
  grid.dead_ends.recalls = 0;
  SearchRoutes& routes = grid.found_routes;
  for (SearchRoutes::Entry& e : routes.entries) e = SearchRoutes::Entry{};
  routes.rover = 0;
  routes.recalls = 0;
  routes.marked = false;
  std::fill(std::begin(routes.marked_opened), std::end(routes.marked_opened), uint64_t{0});
  std::fill(std::begin(routes.marked_closed), std::end(routes.marked_closed), uint64_t{0});
  routes.marked_path.clear();
}

// A world of the run's own, let go with the run.
struct FreshWorld {
  FreshWorld() : world(arena.allocator(), &tallies) {}
  HeadlessArena arena;
  BattleTallies tallies;
  BattleWorld world;
};

}  // namespace

// A run's own progress at its saved point, beside the world's battle.
struct SavedRun {
  RunResult result;
  uint32_t clock_ms = 0;
  BtlSetup setup;
  std::vector<bool> issued;
  std::vector<bool> perturbed;
  int32_t strategies[2] = {-1, -1};
  std::map<int32_t, std::size_t> asked;
  ScriptedBattleOnline online;
  HeadlessDuels duels;
};

struct KeptWorld::Parts {
  Parts() : world(&arena, &tallies) {}
  KeptArena arena;
  BattleTallies tallies;
  BattleWorld world;
  bool in_use = false;
  // The setup record of the run in the world: the battle's units point
  // into it, so a battle from a saved point finds it where it was.
  BtlSetup setup;
  // The saved point: while it is held the world's battle stays open.
  WorldSnapshot snapshot;
  std::unique_ptr<SavedRun> point;
};

KeptWorld::KeptWorld() : parts_(std::make_unique<Parts>()) {}
KeptWorld::~KeptWorld() = default;

bool KeptWorld::has_saved_point() const { return parts_->point != nullptr; }

namespace {

// Closes a kept world's battle as a world let go closes it, and forgets
// what a battle leaves in a world beyond its close.
void CloseKeptBattle(KeptWorld::Parts& kept) {
  kept.snapshot.Clear();
  kept.point.reset();
  BattleWorld& world = kept.world;
  {
    BattleWorldScope scope(&world);
    if (world.field_open()) world.presentation()->CloseScene();
    world.CloseField();
  }
  ForgetSearchMemos(world.grid());
}

}  // namespace

namespace {

struct WorldRun {
  // Over a world of its own, or over `kept` (not in use by another run).
  // A run that starts from the kept world's saved point (`from_point`)
  // leaves the battle as it is; any other forgets the point.
  explicit WorldRun(KeptWorld* kept = nullptr, bool from_point = false)
      : fresh(kept == nullptr ? std::make_unique<FreshWorld>() : nullptr),
        kept_parts(kept != nullptr ? &kept->parts() : nullptr),
        tallies(kept_parts != nullptr ? kept_parts->tallies : fresh->tallies),
        world(kept_parts != nullptr ? kept_parts->world : fresh->world),
        setup(kept_parts != nullptr ? kept_parts->setup : own_setup) {
    if (kept_parts != nullptr) {
      kept_parts->in_use = true;
      if (!from_point && kept_parts->point != nullptr) CloseKeptBattle(*kept_parts);
    }
    if (!from_point) ResetBattleTallies(&tallies);
  }
  // A kept world keeps nothing of the run: its battle is closed (as a
  // world let go closes it), unless it holds a saved point, and its slots,
  // clock and record, which point into the run, are emptied.
  ~WorldRun() {
    if (kept_parts == nullptr) return;
    if (kept_parts->point == nullptr) CloseKeptBattle(*kept_parts);
    UnitManagerLink* units = world.links().units;
    world.links() = BattleLinks{};
    world.links().units = units;
    world.SetClock(nullptr);
    world.setup = nullptr;
    world.stepping = false;
    kept_parts->in_use = false;
  }
  WorldRun(const WorldRun&) = delete;
  WorldRun& operator=(const WorldRun&) = delete;

  std::unique_ptr<FreshWorld> fresh;
  KeptWorld::Parts* kept_parts;
  // Started from the kept world's saved point.
  bool resumed = false;
  BattleTallies& tallies;
  BattleWorld& world;
  StepClock clock;
  // The service answers every call: a lost lockstep's report is taken at
  // once, and the interface's answer to the question follows.
  ScriptedBattleOnline online;
  // The run's setup record: its own, or its kept world's.
  BtlSetup own_setup;
  BtlSetup& setup;
  RunResult result;
  // The interface, the presentation and the duel slot of the run.
  std::unique_ptr<ScriptedBattleUi> ui;
  std::unique_ptr<TracingBattleHooks> hooks;
  AbsentDuelCouncil absent_duel;
  HeadlessDuels headless_duels;
  std::unique_ptr<ReplayDuelCouncil> replay_duel;
  // The tutorial's advice, played when the script turns it on.
  TutorialAdvice advice;
};

// The world's interface answers from the script and, with the
// presentation, writes its messages, questions and directions into the
// trace; the duel slot declines every challenge (or with "duels on" plays
// the duel rules), or in a replay's re-run hands out the recorded results.
void InstallScriptedSlots(WorldRun& run, const Script& script) {
  run.ui = std::make_unique<ScriptedBattleUi>(script.answers, &run.world.state(), &run.result.trace);
  run.hooks = std::make_unique<TracingBattleHooks>(&run.world.state(), &run.result.trace);
  run.world.links().ui = run.ui.get();
  run.world.links().presentation = run.hooks.get();
  run.world.links().advice = &run.advice;
  if (script.replay) {
    run.replay_duel = script.duels != 0
                          ? std::make_unique<ReplayDuelCouncil>(script.duel_results, script.duel_challenges)
                          : std::make_unique<ReplayDuelCouncil>(script.duel_results);
    run.world.links().duel = run.replay_duel.get();
  } else if (script.duels != 0) {
    run.world.links().duel = &run.headless_duels;
  } else {
    run.world.links().duel = &run.absent_duel;
  }
}

uint64_t SimDigest(BattleWorld& w, GridRowDigest* grid_rows = nullptr) {
  DigestWriter d;
  w.WriteState(d, grid_rows);
  return d.Digest(StateSection::kSim);
}

std::string Dump(BattleWorld& w) {
  DumpWriter dump;
  w.WriteState(dump);
  return dump.text();
}

// The tuning values of a run, put back when it ends (both worlds of a pair
// share the process-wide table, as peers share theirs).
class TuningScope {
 public:
  explicit TuningScope(const std::vector<ScriptTune>& tunes) {
    for (const ScriptTune& t : tunes) {
      saved_.push_back({t.number, GetAdjustParamValue(t.number)});
      gamedata::adjust_param::Value::Set(g_adjust_param.Record(t.number), t.value);
    }
  }
  ~TuningScope() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      gamedata::adjust_param::Value::Set(g_adjust_param.Record(it->number), it->value);
  }

 private:
  std::vector<ScriptTune> saved_;
};

// The battle AI plays the strategies of the sides the script names (in a
// pair, of the world's local side only, as online), its commands counted
// (and dropped with RunOptions::drop_ai_commands). A replay's re-run runs
// it as the battle did, with a sink that drops its commands: the recorded
// ones are appended, and the AI must still write the post indexes that the
// offline handlers of commands 2 and 6 read.
void SetUpBattleAi(BattleWorld& world, const Script& script, const RunOptions& options, RunResult* result) {
  auto* driver = dynamic_cast<ai::BattleAiDriver*>(world.ai());
  if (driver == nullptr) return;
  driver->control().strategy_sides = (script.ai[0] != 0 ? 1u : 0u) | (script.ai[1] != 0 ? 2u : 0u);
  if (script.replay) {
    driver->control().command_sink = [](int32_t, const int32_t*, int, int, int) {};
    return;
  }
  const bool drop = options.drop_ai_commands;
  driver->control().command_sink = [result, drop](int32_t type, const int32_t* params, int count, int side,
                                                  int immediate) {
    ++result->ai_commands;
    if (!drop && IssueBattleCommand(type, params, count, side, immediate) == nullptr) ++result->ai_refused;
  };
}

// The difficulty setting of the script while the battle opens (the AI reads
// it in its set-up), put back after.
class DifficultyScope {
 public:
  explicit DifficultyScope(int32_t difficulty) : saved_(GetDifficultySetting()) { SetDifficultySetting(difficulty); }
  ~DifficultyScope() { SetDifficultySetting(saved_); }
  DifficultyScope(const DifficultyScope&) = delete;
  DifficultyScope& operator=(const DifficultyScope&) = delete;

 private:
  int saved_;
};

// Opens the world on the caller's thread (the archives are read here).
bool Open(WorldRun& run, const Script& script, const BtlSetup& setup, int32_t mode, int32_t commander,
          LockstepLink* link, const RunOptions& options) {
  run.setup = setup;
  run.setup.m_battle_mode = mode;
  run.world.SetClock(&run.clock);
  run.world.links().lockstep = link;
  run.online.link = link;
  run.world.links().online = &run.online;
  InstallScriptedSlots(run, script);
  if (options.presentation != nullptr) run.world.links().presentation = options.presentation;
  if (script.gate_broken >= 0) run.tallies.gate_broken_announced = script.gate_broken;
  if (script.general_retreat >= 0) run.tallies.general_retreat = script.general_retreat;
  // The seed values of the record go into the progress block (both worlds
  // of a pair read the same).
  SetMatchSeed(run.setup.m_match_seed);
  SetElapsedMonths(run.setup.m_progress_months);
  SetUpBattleAi(run.world, script, options, &run.result);
  const DifficultyScope difficulty(script.difficulty);
  const int tutorial = script.tutorial != 0 || mode == 4 ? 1 : 0;
  if (BeginBattle(run.world, &run.setup, commander, tutorial) == 0) return false;
  BattleState& s = run.world.state();
  s.m_silent = options.watched ? 0 : 1;
  s.m_skip = 0;
  s.m_advice_on = script.advice != 0 ? 1 : 0;
  for (const ScriptDelegation& d : script.delegation)
    for (int t = 0; t < 4; ++t) s.m_delegation[d.code][t] = d.toggles[t];
  if (options.before_opening) {
    BattleWorldScope scope(&run.world);
    options.before_opening(run.world, &run.setup);
    s.m_plans[0].m_plan = run.setup.m_secret_plan[0];
    s.m_plans[1].m_plan = run.setup.m_secret_plan[1];
  }
  // The opening the program requests after its war council.
  RequestBattleOpening(run.world);
  RequestTutorialIntro(run.world);
  // The still frame the program shows before its frame loop (the scene
  // shows nothing while silent): a watched battle's opening then freezes a
  // view whose figures, panels and fog stand.
  {
    BattleWorldScope scope(&run.world);
    run.world.presentation()->ShowStillFrame();
  }
  run.result.opened = true;
  return true;
}

// Starts the run from its kept world's saved point: the run's slots as
// Open installs them, its progress as the saving run had it, and the
// world's battle put back.
bool Resume(WorldRun& run, const Script& script, LockstepLink* link, const RunOptions& options) {
  if (run.kept_parts == nullptr || run.kept_parts->point == nullptr || script.replay) return false;
  const SavedRun& point = *run.kept_parts->point;
  // Another script of the same facts may go on from a point before which
  // the saving run issued none of its commands and made no perturbation.
  auto none = [](const std::vector<bool>& done) { return std::find(done.begin(), done.end(), true) == done.end(); };
  if ((point.issued.size() != script.commands.size() && !none(point.issued)) ||
      (point.perturbed.size() != script.perturbs.size() && !none(point.perturbed)))
    return false;
  run.setup = point.setup;
  run.world.SetClock(&run.clock);
  run.clock.Advance(point.clock_ms - run.clock.NowMs());
  run.world.links().lockstep = link;
  run.online = point.online;
  run.online.link = link;
  run.world.links().online = &run.online;
  InstallScriptedSlots(run, script);
  run.ui->asked() = point.asked;
  run.headless_duels = point.duels;
  if (options.presentation != nullptr) run.world.links().presentation = options.presentation;
  SetMatchSeed(run.setup.m_match_seed);
  SetElapsedMonths(run.setup.m_progress_months);
  if (!run.kept_parts->snapshot.Restore(run.world)) return false;
  run.world.setup = &run.setup;
  run.world.stepping = false;
  run.result = point.result;
  SetUpBattleAi(run.world, script, options, &run.result);
  return true;
}

// "cmd" lines for the commands the frame executed (the stores' read
// indexes moved past them).
struct ReadMarks {
  int32_t read[2][2];
};

ReadMarks MarkReads(BattleWorld& w) {
  ReadMarks m{};
  BtlCommandStore* stores[2] = {&w.delayed_commands(), &w.immediate_commands()};
  for (int st = 0; st < 2; ++st)
    for (int side = 0; side < 2; ++side) m.read[st][side] = stores[st]->m_read[side];
  return m;
}

void TraceExecuted(BattleWorld& w, const ReadMarks& before, int32_t step, std::vector<std::string>* trace) {
  static constexpr const char* kStoreNames[2] = {"delayed", "immediate"};
  BtlCommandStore* stores[2] = {&w.delayed_commands(), &w.immediate_commands()};
  char line[192];
  for (int st = 0; st < 2; ++st) {
    const BtlCommandStore& store = *stores[st];
    for (int side = 0; side < 2; ++side) {
      if (store.m_ring[side] == nullptr) continue;
      for (int32_t i = before.read[st][side]; i != store.m_read[side]; i = (i + 1) % kCommandRingSize) {
        const BtlCommand& c = store.m_ring[side][i];
        std::snprintf(line, sizeof(line), "cmd step %d side %d store %s type %d tick %d p 0x%x %d %d", step, side,
                      kStoreNames[st], c.m_type, c.m_tick, static_cast<uint32_t>(c.m_param[0]), c.m_param[1],
                      c.m_param[2]);
        trace->push_back(line);
      }
    }
  }
}

// What a world of a pair needs around its frames: a call once per frame
// and a wait for the peer's packet before an exchange frame.
struct FrameDriver {
  std::function<void()> frame;
  std::function<void(StepClock&)> wait;
};

FrameDriver InMemoryDriver(InMemoryEndpoint* end) {
  FrameDriver d;
  d.wait = [end](StepClock&) { WaitForPeerPacket(*end); };
  return d;
}

// The state dump of a lost lockstep, headed by the turn and the checksums.
std::string OutOfStepDump(int32_t turn, int32_t local, int32_t peer, BattleWorld& world) {
  const BattleState& s = world.state();
  char head[192];
  std::snprintf(head, sizeof(head),
                "# out of step at turn %d: local 0x%08x peer 0x%08x\n# checksum history 0x%08x 0x%08x 0x%08x\n", turn,
                static_cast<uint32_t>(local), static_cast<uint32_t>(peer),
                static_cast<uint32_t>(s.m_checksum_history[0]), static_cast<uint32_t>(s.m_checksum_history[1]),
                static_cast<uint32_t>(s.m_checksum_history[2]));
  return head + Dump(world);
}

// The battle AI's trace lines, for the sides whose strategy the world runs:
// "ai step N side S strategy K" when a side's strategy is chosen or changes,
// and after every turn line "ai-local turn N dl 0x…", the digest of the AI's
// share of the `local` section (its own state, map information and unit
// table, and each unit's nearest key point and post index).
class AiTrace {
 public:
  explicit AiTrace(BattleWorld& world) : world_(world), driver_(dynamic_cast<ai::BattleAiDriver*>(world.ai())) {
    if (driver_ == nullptr) return;
    const BattleState& s = world.state();
    for (int side = 0; side < 2; ++side)
      if (((driver_->control().strategy_sides >> side) & 1u) != 0 && (!IsOnlineBattle(s) || IsSideLocal(s, side)))
        on_ |= 1u << side;
  }

  void Strategies(int32_t step, std::vector<std::string>* trace) {
    char line[96];
    for (int side = 0; side < 2; ++side) {
      if (((on_ >> side) & 1u) == 0) continue;
      const int32_t k = driver_->GetStrategyIndex(side);
      if (k == last_[side]) continue;
      last_[side] = k;
      std::snprintf(line, sizeof(line), "ai step %d side %d strategy %d", step, side, k);
      trace->push_back(line);
    }
  }

  // The strategies the trace last named (a run's saved point).
  int32_t* last_strategies() { return last_; }

  void Local(int32_t turn, std::vector<std::string>* trace) {
    if (on_ == 0) return;
    DigestWriter d;
    driver_->WriteState(d);
    d.SetSection(StateSection::kLocal);
    for (int32_t slot = 0; slot < kUnitSlots; ++slot) {
      if (const CUnitFormation* u = world_.units().GetUnit(slot); u != nullptr) {
        d.I32("unit", slot, "reserved_a", u->m_reserved_a);
        d.I32("unit", slot, "reserved_b", u->m_reserved_b);
      }
    }
    char line[96];
    std::snprintf(line, sizeof(line), "ai-local turn %d dl 0x%016" PRIx64, turn, d.Digest(StateSection::kLocal));
    trace->push_back(line);
  }

 private:
  BattleWorld& world_;
  ai::BattleAiDriver* driver_;
  uint32_t on_ = 0;
  int32_t last_[2] = {-1, -1};
};

// In a replay's re-run the AI issues its commands in the frames the battle
// did, within the frame (after the turn has moved), so a recorded command
// of the AI must enter its store there and not at the start of the next
// frame, where an immediate one would run a turn late. Each command the AI
// issues takes the next unused recorded command of its side, type and
// turn; the rest (the players') are appended at the start of their frame.
class ReplayedAiCommands {
 public:
  ReplayedAiCommands(BattleWorld& world, const Script& script, std::vector<bool>* issued)
      : driver_(script.replay ? dynamic_cast<ai::BattleAiDriver*>(world.ai()) : nullptr) {
    if (driver_ == nullptr) return;
    driver_->control().command_sink = [&world, &script, issued](int32_t type, const int32_t*, int, int side, int) {
      const int32_t turn = world.state().m_turn;
      for (std::size_t i = 0; i < script.commands.size(); ++i) {
        const ScriptCommand& c = script.commands[i];
        if ((*issued)[i] || !c.recorded || c.side != side || c.type != type || c.turn != turn) continue;
        (*issued)[i] = true;
        BtlCommandStore& store = c.immediate != 0 ? world.immediate_commands() : world.delayed_commands();
        store.AppendRecord(c.side, c.record);
        return;
      }
      // Nothing recorded: the battle's store refused it too.
    };
  }
  ~ReplayedAiCommands() {
    if (driver_ != nullptr) driver_->control().command_sink = [](int32_t, const int32_t*, int, int, int) {};
  }
  ReplayedAiCommands(const ReplayedAiCommands&) = delete;
  ReplayedAiCommands& operator=(const ReplayedAiCommands&) = delete;

 private:
  ai::BattleAiDriver* driver_;
};

// In a pair replay's re-run, the world that did not record the file: its
// side's recorded delayed commands, appended as they stand and in ring
// order, which is the order its peer received them. The world's AI, which
// lacks its player's delegation choices, issues nothing. A command goes in
// at the start of the first frame whose turn is its tick, unless a
// challenge that a strike issues again precedes it in the ring; the
// commands before such a challenge go in when the strike asks for it, so
// the challenge lands where it stood.
class ReceivedCommands {
 public:
  ReceivedCommands(BattleWorld& world, const Script& script, int side, std::vector<bool>* issued)
      : world_(world),
        script_(script),
        issued_(*issued),
        side_(side),
        challenges_(side == 0 || side == 1 ? script.reissued_challenge_entries[side] : std::vector<int32_t>{}) {
    for (std::size_t i = 0; i < script.commands.size(); ++i) {
      const ScriptCommand& c = script.commands[i];
      if (c.recorded && c.side == side && c.immediate == 0) order_.push_back(i);
    }
  }

  bool Takes(const ScriptCommand& c) const { return c.recorded && c.side == side_ && c.immediate == 0; }

  // The commands due by the current turn that no pending challenge
  // precedes.
  void AppendDue() {
    const int32_t turn = world_.state().m_turn;
    while (next_ < order_.size()) {
      const ScriptCommand& c = script_.commands[order_[next_]];
      if (c.turn > turn) break;
      if (next_challenge_ < challenges_.size() && c.ring_entry > challenges_[next_challenge_]) break;
      Append();
    }
  }

  // A strike is about to issue the next recorded challenge again.
  void BeforeChallenge() {
    if (next_challenge_ >= challenges_.size()) return;
    const int32_t entry = challenges_[next_challenge_++];
    while (next_ < order_.size() && script_.commands[order_[next_]].ring_entry < entry) Append();
  }

 private:
  void Append() {
    const std::size_t i = order_[next_++];
    issued_[i] = true;
    world_.delayed_commands().AppendRecord(side_, script_.commands[i].record);
  }

  BattleWorld& world_;
  const Script& script_;
  std::vector<bool>& issued_;
  int side_;
  std::vector<int32_t> challenges_;
  std::vector<std::size_t> order_;
  std::size_t next_ = 0;
  std::size_t next_challenge_ = 0;
};

// Saves the world's battle and the run's progress in its kept world.
void SaveRunPoint(WorldRun& run, const std::vector<bool>& issued, const std::vector<bool>& perturbed,
                  const int32_t* strategies) {
  KeptWorld::Parts& kept = *run.kept_parts;
  kept.point.reset();
  if (!kept.snapshot.Save(run.world)) {
    g_err_log.Write("headless run: the world's battle could not be saved\n");
    return;
  }
  auto point = std::make_unique<SavedRun>();
  point->result = run.result;
  point->clock_ms = run.clock.NowMs();
  point->setup = run.setup;
  point->issued = issued;
  point->perturbed = perturbed;
  std::copy(strategies, strategies + 2, point->strategies);
  point->asked = run.ui->asked();
  point->online = run.online;
  point->online.link = nullptr;
  point->duels = run.headless_duels;
  kept.point = std::move(point);
}

void Play(WorldRun& run, const Script& script, int world_index, bool pair, const FrameDriver& driver,
          const RunOptions& options) {
  BattleWorld& w = run.world;
  BattleWorldScope scope(&w);
  BattleState& s = w.state();
  std::vector<bool> issued(script.commands.size(), false);
  std::vector<bool> perturbed(script.perturbs.size(), false);
  const int local = GetPlayerSide(s);
  // A run from a saved point goes on with the saving run's progress.
  const SavedRun* point = run.resumed ? run.kept_parts->point.get() : nullptr;
  if (point != nullptr && point->issued.size() == issued.size()) issued = point->issued;
  if (point != nullptr && point->perturbed.size() == perturbed.size()) perturbed = point->perturbed;
  const bool may_save = !run.resumed && run.kept_parts != nullptr && !script.replay && options.save_at_step >= 0;
  const bool as_received = script.replay && pair && world_index != script.recorded_world;
  std::unique_ptr<ReceivedCommands> received;
  std::optional<ReplayedAiCommands> replayed_ai;
  if (as_received) {
    received = std::make_unique<ReceivedCommands>(w, script, local, &issued);
    if (run.replay_duel != nullptr) run.replay_duel->before_reissue = [&received] { received->BeforeChallenge(); };
  } else {
    replayed_ai.emplace(w, script, &issued);
  }
  char line[192];
  AiTrace ai_trace(w);
  if (point != nullptr) std::copy(point->strategies, point->strategies + 2, ai_trace.last_strategies());
  ai_trace.Strategies(s.m_step, &run.result.trace);
  bool saved = false;
  std::unique_ptr<GridRowDigest> grid_rows =
      options.every_step && options.grid_row_digests ? std::make_unique<GridRowDigest>() : nullptr;
  for (;;) {
    if (may_save && !saved && s.m_step == options.save_at_step) {
      saved = true;
      SaveRunPoint(run, issued, perturbed, ai_trace.last_strategies());
      if (options.saved) options.saved();
    }
    if (s.m_step >= script.max_steps) break;
    if (!pair && script.skip_at >= 0 && s.m_turn >= script.skip_at && !IsOnlineBattle(s)) {
      RequestSkip();
      RunFastForward(0);
      break;
    }
    if (options.before_frame) options.before_frame(w);
    if (received != nullptr) received->AppendDue();
    for (std::size_t i = 0; i < script.commands.size(); ++i) {
      const ScriptCommand& c = script.commands[i];
      if (issued[i] || c.turn > s.m_turn || (received != nullptr && received->Takes(c))) continue;
      if (c.turn < s.m_turn) {
        issued[i] = true;  // its turn passed while a direction held the battle
        continue;
      }
      if (pair && c.side != local) continue;
      issued[i] = true;
      if (c.recorded) {
        BtlCommandStore& store = c.immediate != 0 ? w.immediate_commands() : w.delayed_commands();
        store.AppendRecord(c.side, c.record);
      } else {
        IssueBattleCommand(c.type, c.params, c.count, c.side, c.immediate);
      }
    }
    for (std::size_t i = 0; i < script.perturbs.size(); ++i) {
      const ScriptPerturb& p = script.perturbs[i];
      if (perturbed[i] || p.turn != s.m_turn || p.world != world_index || !pair) continue;
      perturbed[i] = true;
      if (CUnitFormation* u = w.units().GetUnit(p.slot); u != nullptr) *PerturbTarget(u, p.field) += p.delta;
    }
    // An exchange frame waits until the peer's packet has come (or cannot
    // come), so the world spends a frame waiting only when the lockstep
    // itself waits.
    const int32_t len = TurnLength(s.m_battle_mode);
    if (driver.frame) driver.frame();
    if (driver.wait && IsOnlineBattle(s) && s.m_paused == 0 && s.m_step % len == len - 1 &&
        s.m_turn - kLockstepLag + 1 >= 0 && s.m_last_peer_turn < s.m_turn - kLockstepLag + 1) {
      driver.wait(run.clock);
    }
    run.clock.Advance(100);
    const int32_t turn = s.m_turn;
    const int32_t step = s.m_step;
    const ReadMarks marks = MarkReads(w);
    const int go_on = RunFrame(0);
    if (options.after_frame) options.after_frame(w);
    TraceExecuted(w, marks, s.m_step, &run.result.trace);
    ai_trace.Strategies(s.m_step, &run.result.trace);
    // The step line's digest serves the turn line of the same frame: nothing
    // runs between them.
    std::optional<uint64_t> step_digest;
    if (s.m_step != step) {
      if (options.every_step) {
        step_digest = SimDigest(w, grid_rows.get());
        std::snprintf(line, sizeof(line), "step %d dg 0x%016" PRIx64, s.m_step, *step_digest);
        run.result.trace.push_back(line);
      }
      if (s.m_step == options.dump_at) run.result.dump_at = Dump(w);
    }
    if (s.m_turn != turn && s.m_step != step) {
      const uint32_t cs = static_cast<uint32_t>(ComputeStateChecksum());
      const uint64_t dg = !options.turn_digests ? 0 : step_digest ? *step_digest : SimDigest(w);
      std::snprintf(line, sizeof(line), "turn %d step %d cs 0x%08x dg 0x%016" PRIx64, s.m_turn, s.m_step, cs, dg);
      run.result.trace.push_back(line);
      run.result.last_checksum = cs;
      run.result.last_digest = dg;
      if (options.turn_digests) ai_trace.Local(s.m_turn, &run.result.trace);
    }
    if (go_on == 0 && !(options.end_taken_back && options.end_taken_back(w))) break;
  }
  RunResult& r = run.result;
  r.end_step = s.m_step;
  r.end_reason = s.m_end_state >= 0 ? s.m_end_state : s.m_end_reason;
  r.end_state = s.m_end_state;
  r.winner[0] = s.m_winner[0];
  r.winner[1] = s.m_winner[1];
  r.last_checksum = static_cast<uint32_t>(ComputeStateChecksum());
  if (options.end_record) r.last_digest = SimDigest(w);
  if (run.replay_duel != nullptr) r.duel_roll_mismatches = run.replay_duel->roll_mismatches();
  std::snprintf(line, sizeof(line), "end step %d reason %d winner %d,%d end_state %d", r.end_step, r.end_reason,
                r.winner[0], r.winner[1], r.end_state);
  r.trace.push_back(line);
  if (options.end_record) {
    r.end_line = BattleEndLine(w);
    r.replay = BuildReplayBytes(w);
  }
  if (options.at_end) options.at_end(w);
  // A kept world that holds a saved point keeps its battle's field open
  // for the runs from the point; only the scene closes.
  if (run.kept_parts != nullptr && run.kept_parts->point != nullptr)
    w.presentation()->CloseScene();
  else
    ReleaseSprite(w);
  if (run.replay_duel != nullptr) run.replay_duel->before_reissue = nullptr;
}

}  // namespace

PeerWait WaitForPeerPacket(InMemoryEndpoint& end) { return end.WaitForPeer(); }

namespace {

// A run's kept world: none, or one no other run is in and whose AI stays.
bool KeptWorldUsable(const RunOptions& options) {
  if (options.kept_world == nullptr) return true;
  if (options.absent_ai) {
    g_err_log.Write("headless run: a kept world keeps its battle AI; absent_ai needs a world of the run's own\n");
    return false;
  }
  if (options.kept_world->parts().in_use) {
    g_err_log.Write("headless run: the kept world is in use by another run\n");
    return false;
  }
  return true;
}

}  // namespace

RunResult RunSingle(const Script& script, const BtlSetup& setup, const RunOptions& options) {
  if (!KeptWorldUsable(options)) return RunResult{};
  TuningScope tuning(script.tunes);
  auto run = std::make_unique<WorldRun>(options.kept_world, options.from_saved_point);
  int32_t mode = script.mode >= 0 ? script.mode : setup.m_battle_mode;
  if (IsOnlineMode(mode)) mode = 5;  // a pair script played by one world
  if (options.absent_ai) run->world.SetAi(std::make_unique<AbsentBattleAi>());
  if (options.from_saved_point) {
    if (!Resume(*run, script, nullptr, options)) return RunResult{};
    run->resumed = true;
  } else if (!Open(*run, script, setup, mode, script.commander, nullptr, options)) {
    return run->result;
  }
  Play(*run, script, 0, false, FrameDriver{}, options);
  // The run's world is let go with nothing more read of the result: its
  // replay bytes and trace move out rather than being copied.
  return std::move(run->result);
}

std::vector<RunResult> RunSinglesAtOnce(const std::vector<SingleBattle>& battles, const RunOptions& options) {
  std::vector<RunResult> out(battles.size());
  if (options.kept_world != nullptr) {
    g_err_log.Write("headless run: battles at once cannot share one kept world\n");
    return out;
  }
  std::vector<std::unique_ptr<WorldRun>> runs;
  std::vector<bool> opened(battles.size(), false);
  for (std::size_t i = 0; i < battles.size(); ++i) {
    const SingleBattle& b = battles[i];
    runs.push_back(std::make_unique<WorldRun>());
    int32_t mode = b.script->mode >= 0 ? b.script->mode : b.setup->m_battle_mode;
    if (IsOnlineMode(mode)) mode = 5;
    opened[i] = Open(*runs[i], *b.script, *b.setup, mode, b.script->commander, nullptr, options);
  }
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < battles.size(); ++i)
    if (opened[i])
      threads.emplace_back([&, i] { Play(*runs[i], *battles[i].script, 0, false, FrameDriver{}, options); });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < battles.size(); ++i) out[i] = runs[i]->result;
  return out;
}

void RunPair(const Script& script, const BtlSetup& setup, RunResult* a, RunResult* b, const RunOptions& options) {
  RunPair(script, setup, setup, a, b, options);
}

void RunPair(const Script& script, const BtlSetup& setup_a, const BtlSetup& setup_b, RunResult* a, RunResult* b,
             const RunOptions& options) {
  if (options.kept_world != nullptr) {
    g_err_log.Write("headless run: the two worlds of a pair cannot share one kept world\n");
    *a = RunResult{};
    *b = RunResult{};
    return;
  }
  TuningScope tuning(script.tunes);
  InMemoryTransportPair pair(true);
  auto runs = std::make_unique<WorldRun[]>(2);
  InMemoryEndpoint* ends[2] = {&pair.a(), &pair.b()};
  int32_t mode = script.mode >= 0 ? script.mode : setup_a.m_battle_mode;
  if (!IsOnlineMode(mode)) mode = 1;
  const BtlSetup* setups[2] = {&setup_a, &setup_b};
  for (int i = 0; i < 2; ++i) {
    WorldRun* run = &runs[i];
    ends[i]->on_out_of_step = [run, dump = options.end_record](int32_t turn, int32_t local, int32_t peer,
                                                               BattleWorld& world) {
      run->result.out_of_step_turn = turn;
      if (dump) run->result.dump = OutOfStepDump(turn, local, peer, world);
    };
    const int32_t commander = script.local_side[i] * 10;
    if (!Open(*run, script, *setups[i], mode, commander, ends[i], options)) {
      for (int j = 0; j < i; ++j) ReleaseSprite(runs[j].world);
      *a = runs[0].result;
      *b = runs[1].result;
      return;
    }
  }
  const FrameDriver da = InMemoryDriver(ends[0]);
  const FrameDriver db = InMemoryDriver(ends[1]);
  // A world whose play is over closes its end: the peer's waits for it end.
  std::thread tb([&] {
    Play(runs[1], script, 1, true, db, options);
    ends[1]->Close();
  });
  Play(runs[0], script, 0, true, da, options);
  ends[0]->Close();
  tb.join();
  *a = runs[0].result;
  *b = runs[1].result;
}

bool IsPairReplay(const ReplayData& replay) { return IsOnlineMode(replay.setup.m_battle_mode); }

bool CheckReplayReproducible(const ReplayData& replay, std::string* why) {
  for (int st = 0; st < 2; ++st)
    for (int side = 0; side < 2; ++side)
      for (int32_t i = 0; i < replay.write_index[st][side] && i < static_cast<int32_t>(replay.rings[st][side].size());
           ++i)
        if ((replay.rings[st][side][static_cast<std::size_t>(i)].m_tick & kCommandPausedBit) != 0) {
          if (why != nullptr) *why = "paused commands: not reproducible";
          return false;
        }
  return true;
}

Script ReplayScript(const Script& facts, const ReplayData& replay) {
  Script s = facts;
  s.commands.clear();
  s.perturbs.clear();
  s.replay = true;
  s.duel_results = RecordedDuelResults(replay);
  const bool pair = IsPairReplay(replay);
  if (pair) s.pair_sides = true;
  std::vector<bool> appended_taken(facts.appended_challenges.size(), false);
  // A recorded challenge the script appended (not a strike's): the re-run
  // appends it again.
  auto appended_by_script = [&](const BtlCommand& rec, int side) {
    for (std::size_t i = 0; i < facts.appended_challenges.size(); ++i) {
      const ScriptCommand& a = facts.appended_challenges[i];
      if (appended_taken[i] || a.turn != (rec.m_tick & ~kCommandPausedBit) || a.side != side ||
          a.params[0] != rec.m_param[0] || a.params[1] != rec.m_param[1])
        continue;
      appended_taken[i] = true;
      return true;
    }
    return false;
  };
  for (int st = 0; st < 2; ++st) {
    for (int side = 0; side < 2; ++side) {
      const std::vector<BtlCommand>& ring = replay.rings[st][side];
      for (int32_t i = 0; i < replay.write_index[st][side] && i < static_cast<int32_t>(ring.size()); ++i) {
        const BtlCommand& rec = ring[static_cast<std::size_t>(i)];
        if (!IsNotDuelResult(rec)) continue;
        // Online, the immediate store holds the duel results and the
        // player's delegation choices, which stay on their machine.
        if (pair && st == 1 && rec.m_type != kBtlCmdDelegation) continue;
        // With the duel rules the recorded challenge answers the striking
        // unit's roll, which issues it again where the battle did.
        if (facts.duels != 0 && rec.m_type == kBtlCmdDuelChallenge && !appended_by_script(rec, side)) {
          s.duel_challenges.push_back(rec);
          if (st == 0) s.reissued_challenge_entries[side].push_back(i);
          continue;
        }
        ScriptCommand c;
        c.turn = rec.m_tick & ~kCommandPausedBit;
        c.side = side;
        c.immediate = st;
        c.type = rec.m_type;
        c.recorded = true;
        c.record = rec;
        c.ring_entry = i;
        s.commands.push_back(c);
      }
    }
  }
  return s;
}

RunResult RerunReplay(const Script& facts, const ReplayData& replay, RunResult* other) {
  const Script script = ReplayScript(facts, replay);
  if (!IsPairReplay(replay)) return RunSingle(script, replay.setup);
  RunResult worlds[2];
  RunPair(script, replay.setup, &worlds[0], &worlds[1]);
  const int mine = facts.recorded_world == 1 ? 1 : 0;
  if (other != nullptr) *other = worlds[1 - mine];
  return worlds[mine];
}

std::vector<BtlCommand> RecordedDuelResults(const ReplayData& replay) {
  std::vector<BtlCommand> out;
  for (int st = 0; st < 2; ++st)
    for (int side = 0; side < 2; ++side)
      for (int32_t i = 0; i < replay.write_index[st][side] && i < static_cast<int32_t>(replay.rings[st][side].size());
           ++i)
        if (!IsNotDuelResult(replay.rings[st][side][static_cast<std::size_t>(i)]))
          out.push_back(replay.rings[st][side][static_cast<std::size_t>(i)]);
  return out;
}

namespace {

struct DumpField {
  std::string name;
  std::string value;
};

// The named values of a dump by section (0 sim, 1 local); comment lines
// ("#") are skipped.
void ParseDump(const std::string& text, std::vector<DumpField> (&out)[2]) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t space = line.find(' ');
    const std::size_t eq = line.find(" = ");
    if (space == std::string::npos || eq == std::string::npos || eq < space) continue;
    const std::string section = line.substr(0, space);
    const int k = section == "sim" ? 0 : (section == "local" ? 1 : -1);
    if (k < 0) continue;
    out[k].push_back({line.substr(space + 1, eq - space - 1), line.substr(eq + 3)});
  }
}

bool IsDump(const std::string& text) { return text.rfind("sim ", 0) == 0 || text.find("\nsim ") != std::string::npos; }

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

std::vector<std::string> DiffDumpFields(const std::string& a, const std::string& b) {
  std::vector<DumpField> fa[2], fb[2];
  ParseDump(a, fa);
  ParseDump(b, fb);
  std::vector<std::string> out;
  static constexpr const char* kSections[2] = {"sim", "local"};
  for (int k = 0; k < 2; ++k) {
    const std::size_t n = std::min(fa[k].size(), fb[k].size());
    for (std::size_t i = 0; i < n; ++i) {
      if (fa[k][i].name != fb[k][i].name) {
        // The two states no longer have the same shape: nothing after this
        // pairs up.
        out.push_back(std::string(kSections[k]) + " " + fa[k][i].name + " / " + fb[k][i].name +
                      ": the dumps differ in shape from here");
        break;
      }
      if (fa[k][i].value != fb[k][i].value)
        out.push_back((k == 0 ? "" : "local ") + fa[k][i].name + " " + fa[k][i].value + " " + fb[k][i].value);
    }
    if (fa[k].size() != fb[k].size())
      out.push_back(std::string(kSections[k]) + ": " + std::to_string(fa[k].size()) + " against " +
                    std::to_string(fb[k].size()) + " values");
  }
  return out;
}

std::string DiffTexts(const std::string& a, const std::string& b) {
  const bool dumps = IsDump(a) && IsDump(b);
  std::vector<std::string> la = SplitLines(a), lb = SplitLines(b);
  auto skip = [dumps](const std::string& l) { return dumps && !l.empty() && l[0] == '#'; };
  std::string report;
  std::size_t i = 0, j = 0;
  for (;;) {
    while (i < la.size() && skip(la[i])) ++i;
    while (j < lb.size() && skip(lb[j])) ++j;
    if (i >= la.size() || j >= lb.size()) {
      if (i < la.size() || j < lb.size())
        report += "first difference at line " + std::to_string((i < la.size() ? i : j) + 1) + ": " +
                  (i < la.size() ? "the second ends" : "the first ends") + "\n";
      break;
    }
    if (la[i] != lb[j]) {
      report += "first difference at line " + std::to_string(i + 1) + ":\n< " + la[i] + "\n> " + lb[j] + "\n";
      break;
    }
    ++i, ++j;
  }
  if (!dumps || report.empty()) return report;
  const std::vector<std::string> fields = DiffDumpFields(a, b);
  if (fields.empty()) return report;
  const std::string& first = fields.front();
  report += "first differing field: " + first.substr(0, first.find(' ')) + "\n";
  report += "differing fields (" + std::to_string(fields.size()) + "):\n";
  for (const std::string& f : fields) report += "  " + f + "\n";
  return report;
}

namespace {

// The peer's connection with the out-of-step turn kept in the result, and
// its state dump unless the run makes no end record.
class DumpingLink final : public LockstepLink {
 public:
  DumpingLink(LockstepLink* inner, RunResult* result, bool dump) : inner_(inner), result_(result), dump_(dump) {}
  LockstepTransport* Transport() override { return inner_ != nullptr ? inner_->Transport() : nullptr; }
  void OnOutOfStep(int32_t turn, int32_t local, int32_t peer, BattleWorld& world) override {
    result_->out_of_step_turn = turn;
    if (dump_) result_->dump = OutOfStepDump(turn, local, peer, world);
    if (inner_ != nullptr) inner_->OnOutOfStep(turn, local, peer, world);
  }

 private:
  LockstepLink* inner_;
  RunResult* result_;
  bool dump_;
};

}  // namespace

RunResult RunLinked(const Script& script, const BtlSetup& setup, int world_index, const PeerDriver& driver,
                    const RunOptions& options) {
  if (!KeptWorldUsable(options)) {
    if (driver.opened) driver.opened();  // the peer's open waits for this one
    return RunResult{};
  }
  TuningScope tuning(script.tunes);
  auto run = std::make_unique<WorldRun>(options.kept_world, options.from_saved_point);
  DumpingLink link(driver.link, &run->result, options.end_record);
  int32_t mode = script.mode >= 0 ? script.mode : setup.m_battle_mode;
  if (!IsOnlineMode(mode)) mode = 1;
  run->clock.sleeper = driver.sleep;
  const bool opened = options.from_saved_point
                          ? Resume(*run, script, &link, options)
                          : Open(*run, script, setup, mode, script.local_side[world_index] * 10, &link, options);
  if (driver.opened) driver.opened();
  if (!opened) return options.from_saved_point ? RunResult{} : run->result;
  run->resumed = options.from_saved_point;
  FrameDriver d;
  d.frame = driver.frame;
  d.wait = driver.wait;
  Play(*run, script, world_index, true, d, options);
  return std::move(run->result);
}

}  // namespace battle::headless
