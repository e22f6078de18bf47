// Start-up to the top-level flow: the program started as a user starts it
// (a fresh documents and settings folder over the sample install) until its
// log shows the flow's first line ("begin openning"), against the minimal SDL2 window (sdl_minimal_window:
// video, a window, a renderer, one presented frame). Both run on SDL's dummy
// video driver (the program's headless presenter) with the dummy audio
// driver; each iteration starts a new process. The counter rss_kib is the
// program's resident set when the flow is reached (the idle program).
// ORVEX_STARTUP_PROGRAM names another build of the program to time (an older
// one, to compare in one run).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kGiveUp = std::chrono::seconds(60);
// The top-level flow's first log line.
constexpr const char* kFlowLine = "begin openning\n";

// The environment of a child: ours plus the given settings.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  env.emplace_back("SDL_VIDEODRIVER=dummy");
  env.emplace_back("SDL_AUDIODRIVER=dummy");
  return env;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

bool Contains(const fs::path& file, const char* text) {
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return content.find(text) != std::string::npos;
}

long ResidentKib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/statm");
  long pages = 0, resident = 0;
  in >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void StartUpOurs(benchmark::State& state) {
  const char* sample = std::getenv("ORVEX_SAMPLE_DIR");
  const fs::path install = fs::path(sample != nullptr ? sample : ORVEX_BENCH_SAMPLE_DIR) / "install";
  if (!fs::exists(install / "resfiles_00.bin")) {
    state.SkipWithError("no sample install (cmake --build <tree> --target sample_data)");
    return;
  }
  long rss = 0;
  for (auto _ : state) {
    const fs::path tree = fs::temp_directory_path() / ("orvex-startup-bench-" + std::to_string(getpid()));
    fs::remove_all(tree);
    fs::create_directories(tree / "documents/Hollowick/OrvexVS/LOG");
    fs::create_directories(tree / "config");
    fs::create_directories(tree / "runtime");
    fs::permissions(tree / "runtime", fs::perms::owner_all);
    const fs::path log = tree / "documents/Hollowick/OrvexVS/LOG/Orvex.log";
    std::vector<std::string> env = ChildEnvironment(
        {"ORVEX_INSTALL_DIR=" + install.string(), "ORVEX_DOCUMENTS_DIR=" + (tree / "documents").string(),
         "XDG_CONFIG_HOME=" + (tree / "config").string(), "XDG_RUNTIME_DIR=" + (tree / "runtime").string()});
    const char* other = std::getenv("ORVEX_STARTUP_PROGRAM");
    std::string program = other != nullptr ? other : ORVEX_BENCH_PROGRAM;
    std::vector<std::string> args = {program};
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, Pointers(args).data(), Pointers(env).data()) != 0) {
      state.SkipWithError("the program did not start");
      break;
    }
    bool reached = false;
    while (!(reached = Contains(log, kFlowLine)) && Clock::now() - start < kGiveUp) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) {
        pid = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto end = Clock::now();
    if (pid != 0) {
      if (reached) rss = ResidentKib(pid);
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    fs::remove_all(tree);
    if (!reached) {
      state.SkipWithError("the program did not reach the flow");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.counters["rss_kib"] = static_cast<double>(rss);
}

void StartUpAnchor(benchmark::State& state) {
  for (auto _ : state) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<std::string> env = ChildEnvironment({});
    std::string program = ORVEX_BENCH_ANCHOR;
    std::vector<std::string> args = {program};
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, Pointers(args).data(), Pointers(env).data());
    posix_spawn_file_actions_destroy(&actions);
    close(to_child[0]);
    close(from_child[1]);
    char line[16] = {};
    const bool ready = spawned == 0 && read(from_child[0], line, 5) == 5;
    const auto end = Clock::now();
    close(to_child[1]);
    close(from_child[0]);
    if (spawned == 0) waitpid(pid, nullptr, 0);
    if (!ready) {
      state.SkipWithError("the minimal window did not come up");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

}  // namespace

BENCHMARK(StartUpOurs)->Name("StartUp/to-flow/ours")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(StartUpAnchor)
    ->Name("StartUp/to-flow/anchor:sdl2")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
