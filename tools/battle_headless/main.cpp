// battle_headless: plays battle scripts with the null presentation, one
// 100 ms step a frame, and prints one trace line per turn (see
// docs/battle-script.md).
//
//   battle_headless run SCRIPT [--trace FILE] [--every-step] [--dump-at STEP] [--out DIR] [--max-steps N]
//   battle_headless pair SCRIPT [--out DIR] [--every-step] [--dump-at STEP] [--max-steps N]
//   battle_headless peer SCRIPT --side a|b --bind ADDR (--listen | --connect ADDR) --out DIR [--keys HEX48]
//   battle_headless replay FILE [--facts FILE] [--trace FILE]
//   battle_headless diff A B
//   battle_headless verify DIR|SCRIPT
//   battle_headless bless DIR|SCRIPT
//
// Every command that plays takes [--install DIR]: the install tree whose
// game data and resource archives the battle reads (by default the sample
// tree of the build tree the tool sits in, or $ORVEX_SAMPLE_DIR/install).
#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "battle/headless/peer_mode.h"
#include "battle/headless/runner.h"
#include "battle/replay.h"
#include "battle/setup.h"
#include "foundation/err_log.h"
#include "tools/battle_headless/install_session.h"

namespace fs = std::filesystem;
using battle::headless::RunOptions;
using battle::headless::RunResult;
using battle::headless::Script;
using battle_tools::DefaultInstall;
using battle_tools::InstallSession;
using battle_tools::kScriptLimit;
using battle_tools::LoadScript;
using battle_tools::Missing;
using battle_tools::ReadFile;

namespace {

constexpr const char* kUsage =
    "usage: battle_headless run SCRIPT [--trace FILE] [--every-step] [--dump-at STEP] [--out DIR] [--max-steps N]\n"
    "       battle_headless pair SCRIPT [--out DIR] [--every-step] [--dump-at STEP] [--max-steps N]\n"
    "       battle_headless peer SCRIPT --side a|b --bind ADDR (--listen | --connect ADDR) --out DIR [--keys HEX48]\n"
    "       battle_headless replay FILE [--facts FILE] [--trace FILE]\n"
    "       battle_headless diff A B\n"
    "       battle_headless verify DIR|SCRIPT\n"
    "       battle_headless bless DIR|SCRIPT\n"
    "  (commands that play take --install DIR, the install tree to read)\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// A trace or a state dump of a long battle stays well below this; a setup
// record and a replay are of one size each.
constexpr std::size_t kTraceLimit = 256u << 20;

// The lines the battle wrote to the error log while it tried to open: the
// tool opens no log file, so a battle that does not open prints them.
class OpenFailureLines {
 public:
  OpenFailureLines() {
    SetErrLogTapForTesting([this](const char* text) {
      const std::lock_guard<std::mutex> lock(mutex_);
      text_ += text;
    });
  }
  ~OpenFailureLines() { SetErrLogTapForTesting({}); }
  OpenFailureLines(const OpenFailureLines&) = delete;
  OpenFailureLines& operator=(const OpenFailureLines&) = delete;

  // "PATH: the battle did not open: <the log's lines>".
  void Print(const std::string& path) {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string why = text_;
    while (!why.empty() && why.back() == '\n') why.pop_back();
    if (why.empty()) why = "no reason was logged";
    for (char& c : why) c = c == '\n' ? ';' : c;
    std::fprintf(stderr, "%s: the battle did not open: %s\n", path.c_str(), why.c_str());
  }

 private:
  std::mutex mutex_;
  std::string text_;
};

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  const fs::path p(path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "battle_headless: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

struct Options {
  std::string install = DefaultInstall();
  std::string trace;
  std::string out;
  std::string facts;
  bool every_step = false;
  int32_t dump_at = -1;
  // Replaces the script's max-steps line (run and pair; the facts file
  // carries it).
  int32_t max_steps = -1;
};

bool ParseOptions(int argc, char** argv, int first, Options* o) {
  for (int i = first; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--every-step") {
      o->every_step = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string v = argv[++i];
    if (a == "--install")
      o->install = v;
    else if (a == "--trace")
      o->trace = v;
    else if (a == "--out")
      o->out = v;
    else if (a == "--facts")
      o->facts = v;
    else if (a == "--dump-at")
      o->dump_at = std::atoi(v.c_str());
    else if (a == "--max-steps") {
      // The range of the script's line.
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0' || n < 1 || n > 1000000) {
        std::fprintf(stderr, "battle_headless: --max-steps must be 1..1000000\n");
        return false;
      }
      o->max_steps = static_cast<int32_t>(n);
    } else
      return false;
  }
  return true;
}

bool IsPairScript(const Script& s) { return s.pair_sides; }

void PrintEnd(const char* who, const RunResult& r) {
  std::printf("%send step %d reason %d winner %d,%d end_state %d\n", who, r.end_step, r.end_reason, r.winner[0],
              r.winner[1], r.end_state);
  std::printf("%s%s\n", who, r.end_line.c_str());
}

// The world's files: trace, replay with its facts, dumps.
// `world`: 0 for a single world or world a of a pair, 1 for world b.
bool WriteWorldFiles(const std::string& dir, const Script& script, const RunResult& r, int32_t dump_at, int world) {
  bool ok = WriteFile(dir + "/battle.trace", r.TraceText());
  ok = WriteFile(dir + "/Replay0.OVX", std::string(r.replay.begin(), r.replay.end())) && ok;
  ok = WriteFile(dir + "/Replay0.OVX.facts", battle::headless::FactsText(script, r.end_step, r.last_digest, world)) &&
       ok;
  if (r.out_of_step_turn >= 0)
    ok = WriteFile(dir + "/desync-" + std::to_string(r.out_of_step_turn) + ".dump", r.dump) && ok;
  if (dump_at >= 0 && !r.dump_at.empty())
    ok = WriteFile(dir + "/step-" + std::to_string(dump_at) + ".dump", r.dump_at) && ok;
  return ok;
}

int CommandRun(const std::string& path, const Options& o) {
  InstallSession session("battle_headless");
  if (!session.Start(o.install)) return 1;
  Script script;
  battle::BtlSetup setup;
  if (!LoadScript(path, session, &script, &setup)) return 1;
  if (o.max_steps > 0) script.max_steps = o.max_steps;
  const RunOptions options{o.every_step, o.dump_at};
  OpenFailureLines failure;
  const auto start = std::chrono::steady_clock::now();
  const RunResult r = battle::headless::RunSingle(script, setup, options);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!r.opened) {
    failure.Print(path);
    return 1;
  }
  for (const std::string& l : r.trace) std::printf("%s\n", l.c_str());
  std::printf("%s\n", r.end_line.c_str());
  const double battle_seconds = r.end_step * 0.1;
  std::printf("%d steps in %.3f s: %.0f x real time\n", r.end_step, seconds,
              seconds > 0 ? battle_seconds / seconds : 0.0);
  bool ok = true;
  if (!o.trace.empty()) ok = WriteFile(o.trace, r.TraceText()) && ok;
  if (!o.out.empty()) ok = WriteWorldFiles(o.out + "/a", script, r, o.dump_at, 0) && ok;
  if (o.dump_at >= 0 && o.out.empty() && !r.dump_at.empty())
    ok = WriteFile("step-" + std::to_string(o.dump_at) + ".dump", r.dump_at) && ok;
  return ok ? 0 : 1;
}

// Whether two traces agree in their checksum and digest columns.
bool SimColumnsAgree(const RunResult& a, const RunResult& b) {
  auto columns = [](const RunResult& r) {
    std::vector<std::string> out;
    for (const std::string& l : r.trace)
      if (l.rfind("turn ", 0) == 0) out.push_back(l);
    return out;
  };
  return columns(a) == columns(b);
}

void ReportPair(const RunResult& a, const RunResult& b) {
  const RunResult* worlds[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const RunResult& r = *worlds[i];
    if (r.out_of_step_turn >= 0) std::printf("%c: out of step at turn %d (reason 1)\n", 'a' + i, r.out_of_step_turn);
    PrintEnd(i == 0 ? "a: " : "b: ", r);
  }
  std::printf("cs/dg columns %s\n", SimColumnsAgree(a, b) ? "agree" : "DIFFER");
}

int CommandPair(const std::string& path, const Options& o) {
  InstallSession session("battle_headless");
  if (!session.Start(o.install)) return 1;
  Script script;
  battle::BtlSetup setup;
  if (!LoadScript(path, session, &script, &setup)) return 1;
  if (o.max_steps > 0) script.max_steps = o.max_steps;
  const std::string out = o.out.empty() ? std::string("battle-pair") : o.out;
  RunResult a, b;
  OpenFailureLines failure;
  battle::headless::RunPair(script, setup, &a, &b, RunOptions{o.every_step, o.dump_at});
  if (!a.opened || !b.opened) {
    failure.Print(path);
    return 1;
  }
  ReportPair(a, b);
  std::printf("AI commands: a %d (%d refused), b %d (%d refused)\n", a.ai_commands, a.ai_refused, b.ai_commands,
              b.ai_refused);
  const bool ok =
      WriteWorldFiles(out + "/a", script, a, o.dump_at, 0) & WriteWorldFiles(out + "/b", script, b, o.dump_at, 1);
  std::printf("traces, replays and dumps in %s/a and %s/b\n", out.c_str(), out.c_str());
  return ok ? 0 : 1;
}

// One world of a pair in this process, joined to the other process over the
// peer-to-peer library: exit 2 for wrong options or no connection within
// 10 s.
int CommandPeer(const std::string& path, int argc, char** argv) {
  battle::headless::PeerModeOptions po;
  Options o;
  std::string side;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--listen") {
      po.listen = true;
      continue;
    }
    if (i + 1 >= argc) return Usage();
    const std::string v = argv[++i];
    if (a == "--side")
      side = v;
    else if (a == "--bind")
      po.bind = v;
    else if (a == "--connect")
      po.connect = v;
    else if (a == "--keys")
      po.keys_hex = v;
    else if (a == "--out")
      o.out = v;
    else if (a == "--install")
      o.install = v;
    else
      return Usage();
  }
  if ((side != "a" && side != "b") || po.bind.empty() || po.listen == !po.connect.empty() || o.out.empty())
    return Usage();
  po.side = side == "a" ? 0 : 1;
  InstallSession session("battle_headless");
  if (!session.Start(o.install)) return 1;
  Script script;
  battle::BtlSetup setup;
  if (!LoadScript(path, session, &script, &setup)) return 1;
  const battle::headless::PeerModeResult r = battle::headless::RunPeerMode(script, setup, po);
  if (r.run.opened) {
    for (const std::string& l : r.run.trace) std::printf("%s\n", l.c_str());
    if (r.run.out_of_step_turn >= 0) std::printf("out of step at turn %d (reason 1)\n", r.run.out_of_step_turn);
  }
  bool ok = r.exit_code == 0;
  if (r.run.opened) ok = WriteWorldFiles(o.out + "/" + side, script, r.run, -1, po.side) && ok;
  std::printf("%s\n", r.json.c_str());
  std::fflush(stdout);
  if (r.exit_code != 0) return r.exit_code;
  return ok ? 0 : 1;
}

int CommandReplay(const std::string& path, const Options& o) {
  std::string bytes, facts_text, error;
  if (!ReadFile(path, battle::kReplayBytes, &bytes, &error)) {
    std::fprintf(stderr, "battle_headless: cannot read %s\n", error.c_str());
    return 1;
  }
  auto replay = std::make_unique<battle::ReplayData>();
  if (!battle::ReadReplayFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), replay.get())) {
    std::fprintf(stderr, "%s: not a replay file (%zu bytes, or a write index out of range)\n", path.c_str(),
                 bytes.size());
    return 1;
  }
  const std::string facts_path = o.facts.empty() ? path + ".facts" : o.facts;
  Script facts;
  if (Missing(facts_path)) {
    std::fprintf(stderr, "battle_headless: no facts file %s beside the replay\n", facts_path.c_str());
    return 1;
  }
  if (!ReadFile(facts_path, kScriptLimit, &facts_text, &error)) {
    std::fprintf(stderr, "battle_headless: cannot read the facts file %s\n", error.c_str());
    return 1;
  }
  if (!battle::headless::ParseScript(facts_text, &facts, &error, /*facts=*/true)) {
    std::fprintf(stderr, "%s: %s\n", facts_path.c_str(), error.c_str());
    return 1;
  }
  if (!battle::headless::CheckReplayReproducible(*replay, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  InstallSession session("battle_headless");
  if (!session.Start(o.install)) return 1;
  // The re-run is compared with the world that recorded the file.
  OpenFailureLines failure;
  RunResult other;
  const RunResult r = battle::headless::RerunReplay(facts, *replay, &other);
  if (battle::headless::IsPairReplay(*replay) && r.opened && other.opened) {
    if (facts.recorded_world == 1)
      ReportPair(other, r);
    else
      ReportPair(r, other);
  }
  if (!r.opened) {
    failure.Print(path);
    return 1;
  }
  if (!o.trace.empty() && !WriteFile(o.trace, r.TraceText())) return 1;
  PrintEnd("", r);
  bool same = r.end_step == replay->final_step;
  if (facts.expect_end_step >= 0)
    same = same && r.end_step == facts.expect_end_step && r.last_digest == facts.expect_digest;
  if (!same) {
    std::printf("final digest differs: %d steps, dg 0x%016" PRIx64 " (recorded: %d steps, dg 0x%016" PRIx64 ")\n",
                r.end_step, r.last_digest, facts.expect_end_step, facts.expect_digest);
    return 1;
  }
  std::printf("final digest matches: %d steps, dg 0x%016" PRIx64 "\n", r.end_step, r.last_digest);
  if (r.duel_roll_mismatches != 0) {
    std::printf("duel rolls differ from the recorded challenges: %d\n", r.duel_roll_mismatches);
    return 1;
  }
  // The re-run must give the file's own command stream, not only its end.
  if (!std::equal(r.replay.begin(), r.replay.end(), bytes.begin(), bytes.end(),
                  [](uint8_t x, char y) { return x == static_cast<uint8_t>(y); })) {
    std::printf("the re-run's replay differs from the file\n");
    return 1;
  }
  std::printf("the re-run's replay is the same bytes\n");
  return 0;
}

int CommandDiff(const std::string& a_path, const std::string& b_path) {
  std::string a, b, error;
  for (const auto& [path, text] : {std::pair{a_path, &a}, std::pair{b_path, &b}}) {
    if (!ReadFile(path, kTraceLimit, text, &error)) {
      std::fprintf(stderr, "battle_headless: cannot read %s\n", error.c_str());
      return 2;
    }
  }
  const std::string report = battle::headless::DiffTexts(a, b);
  if (report.empty()) {
    std::printf("same\n");
    return 0;
  }
  std::printf("%s", report.c_str());
  return 1;
}

// The scripts of a folder and its subfolders (or the one script), sorted.
std::vector<std::string> Scripts(const std::string& target) {
  std::vector<std::string> out;
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) return {target};
  for (auto it = fs::recursive_directory_iterator(target, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file() && it->path().extension() == ".bscript") out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string GoldenOf(const std::string& script) { return fs::path(script).replace_extension(".trace").string(); }

// The trace a golden holds for a script: world a's (a pair's two worlds
// must give the same but for the AI's lines, each world running the AI of
// its local side only, and for their directions, each world playing the win
// or the loss of its own side).
bool TraceOfScript(const std::string& path, const InstallSession& session, std::string* trace) {
  Script script;
  battle::BtlSetup setup;
  if (!LoadScript(path, session, &script, &setup)) return false;
  OpenFailureLines failure;
  if (IsPairScript(script)) {
    RunResult a, b;
    battle::headless::RunPair(script, setup, &a, &b);
    if (!a.opened || !b.opened) {
      failure.Print(path);
      return false;
    }
    const std::string sim_a = a.SharedTraceText(), sim_b = b.SharedTraceText();
    if (sim_a != sim_b) {
      std::printf("%s: the two worlds' traces differ:\n%s", path.c_str(),
                  battle::headless::DiffTexts(sim_a, sim_b).c_str());
      return false;
    }
    *trace = a.TraceText();
  } else {
    const RunResult r = battle::headless::RunSingle(script, setup);
    if (!r.opened) {
      failure.Print(path);
      return false;
    }
    *trace = r.TraceText();
  }
  return true;
}

int CommandVerify(const std::string& target, const Options& o, bool bless) {
  const std::vector<std::string> scripts = Scripts(target);
  if (scripts.empty()) {
    std::fprintf(stderr, "battle_headless: no .bscript in %s\n", target.c_str());
    return 1;
  }
  InstallSession session("battle_headless");
  if (!session.Start(o.install)) return 1;
  int bad = 0;
  for (const std::string& path : scripts) {
    std::string trace;
    if (!TraceOfScript(path, session, &trace)) {
      std::printf("FAILED %s: did not run\n", path.c_str());
      ++bad;
      continue;
    }
    const std::string golden_path = GoldenOf(path);
    if (bless) {
      if (!WriteFile(golden_path, trace)) ++bad;
      std::printf("blessed %s\n", golden_path.c_str());
      continue;
    }
    std::string golden, error;
    if (!ReadFile(golden_path, kTraceLimit, &golden, &error)) {
      std::printf("MISMATCH %s: no golden %s\n", path.c_str(), error.c_str());
      ++bad;
    } else if (golden != trace) {
      std::printf("MISMATCH %s\n%s", path.c_str(), battle::headless::DiffTexts(golden, trace).c_str());
      ++bad;
    } else {
      std::printf("ok %s\n", path.c_str());
    }
  }
  if (bless) return bad == 0 ? 0 : 1;
  if (bad == 0) {
    std::printf("all traces match\n");
    return 0;
  }
  std::printf("%d of %zu traces do not match\n", bad, scripts.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string target = argv[2];
  if (command == "peer") return CommandPeer(target, argc, argv);
  if (command == "diff") return argc == 4 ? CommandDiff(target, argv[3]) : Usage();
  Options o;
  if (!ParseOptions(argc, argv, 3, &o)) return Usage();
  if (o.max_steps > 0 && command != "run" && command != "pair") return Usage();
  if (command == "run") return CommandRun(target, o);
  if (command == "pair") return CommandPair(target, o);
  if (command == "replay") return CommandReplay(target, o);
  if (command == "verify") return CommandVerify(target, o, false);
  if (command == "bless") return CommandVerify(target, o, true);
  return Usage();
}
