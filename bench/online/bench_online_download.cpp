// CRC-32 of 64 MiB against zlib's crc32, and a 64 MiB update download
// through CHttpFile (with its size and CRC check) against raw libcurl into
// a file and the curl command, all from one local static server (Python's
// http.server on 127.0.0.1, started here and stopped by its pid). The file
// is written into a temporary folder at start and removed at the end.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "online/http/crc32.h"
#include "online/http/http_file.h"
#include "online/settings/profile_store.h"

// Times CRC-32 over one shared pseudo-random buffer and downloads of that same buffer from a local
// server. main starts the server before the rows run, which also generates the buffer and writes
// it out as the served file, and stops it after them. The download rows reach the server through
// one shared instance and time themselves by hand, so setup and checks can stay outside the
// measured span. environ is declared here for the two posix_spawnp calls, which pass this
// process's environment on to python3 and curl.
extern char** environ;

namespace {

// 64 * 1,048,576 = 67,108,864 bytes, which fits the int32_t and uInt casts made further down.
constexpr std::size_t kSize = 64u << 20;

const std::vector<uint8_t>& Data() {
  static const std::vector<uint8_t> data = [] {
    std::vector<uint8_t> d(kSize);
    // A fixed seed gives the same bytes on every run. It must not be zero: the xorshift steps
    // below would then yield zero forever.
    uint32_t x = 2463534242u;
    for (auto& b : d) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      b = static_cast<uint8_t>(x);
    }
    return d;
  }();
  return data;
}

// Computed once with zlib and handed to CHttpFile as the expected value, so a verified download
// also shows that both CRC implementations agree.
uint32_t DataCrc() {
  static const uint32_t crc = static_cast<uint32_t>(crc32(0, Data().data(), static_cast<uInt>(Data().size())));
  return crc;
}

void Crc32Ours(benchmark::State& state) {
  for (auto _ : state) {
    online::rpc::CCrc32 crc;
    crc.Update(Data().data(), Data().size());
    benchmark::DoNotOptimize(crc.GetValue());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void Crc32Zlib(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(crc32(0, Data().data(), static_cast<uInt>(Data().size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

// The static server and the folders of the download rows.
struct Server {
  std::string root;  // serves root/www, downloads go to root/out
  pid_t pid = -1;
  int port = 0;

  // Returns true only once the server has announced its port. After a false return Stop is still
  // needed, since the folder, and possibly the child, already exist.
  bool Start() {
    char pattern[] = "/tmp/bench_online_download.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return false;
    root = pattern;
    std::filesystem::create_directories(root + "/www");
    std::filesystem::create_directories(root + "/out");
    std::filesystem::create_directories(root + "/config");
    if (FILE* f = std::fopen((root + "/www/big.bin").c_str(), "wb")) {
      std::fwrite(Data().data(), 1, Data().size(), f);
      std::fclose(f);
    }
    // Direct connections from this process's settings store.
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    online::ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "UseProxy", 1);
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end, which is how its port gets back to this
    // process.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);  // its request log
    const std::string dir = root + "/www";
    // Port 0 lets the system pick a free port. Without -u Python would buffer its output to a
    // pipe, and the read below could wait forever for the line.
    std::vector<std::string> args = {"python3",   "-u",          "-m", "http.server", "0", "--bind",
                                     "127.0.0.1", "--directory", dir};
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the spawn is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end closed, a child that dies early gives end of file
    // and ends the read loop instead of blocking it.
    close(fds[1]);
    if (rc != 0) {
      close(fds[0]);
      return false;
    }
    // "Serving HTTP on 127.0.0.1 port N (http://127.0.0.1:N/) ..."
    std::string line;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    close(fds[0]);
    const auto at = line.find(" port ");
    if (at == std::string::npos) return false;
    // " port " is six characters long, so atoi starts at the first digit and stops at the
    // following space: "port 40123 (http..." gives 40123.
    port = std::atoi(line.c_str() + at + 6);
    return port > 0;
  }
  // Waits for the child to exit before deleting the folder it serves. Resetting pid keeps a second
  // call from signalling a process that is already reaped.
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/big.bin"; }
  std::string Out() const { return root + "/out"; }
};

Server& TheServer() {
  static Server server;
  return server;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void DownloadOurs(benchmark::State& state) {
  Server& s = TheServer();
  double verify = 0;
  double total = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    online::CHttpFile file;
    file.SetExpected(static_cast<int32_t>(kSize), DataCrc());
    if (file.Start(s.Url().c_str(), s.Out().c_str(), nullptr, 0) == 0) {
      state.SkipWithError("start refused");
      break;
    }
    while (file.IsBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    // Taken before the state check. The wait polls in 200 microsecond sleeps, so the figure can
    // run over by about one sleep.
    const double elapsed = Seconds(start);
    if (file.state() != online::kHttpFileVerified) {
      state.SkipWithError("not verified");
      break;
    }
    state.SetIterationTime(elapsed);
    total += elapsed;
    // The check alone, on the file just written.
    const auto check = std::chrono::steady_clock::now();
    // Runs after the iteration time is set, so this second pass adds to the verify share but not
    // to the row's time.
    online::rpc::CCrc32 crc;
    crc.ComputeFile(file.local_path().c_str(), nullptr);
    verify += Seconds(check);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  // A label, not a counter: every row of a CSV run must carry the same
  // counters.
  if (total > 0) {
    // For example, 0.05 s of checking against 0.50 s of downloading prints 0.10. The share is an
    // estimate, because the check is timed on a separate pass.
    char label[48];
    std::snprintf(label, sizeof label, "verify share %.2f", verify / total);
    state.SetLabel(label);
  }
}

// fwrite counts items, so the product is in bytes. libcurl aborts the transfer when this differs
// from the size it delivered, which turns a short write into an error.
size_t WriteFile(char* data, size_t size, size_t count, void* user) {
  return std::fwrite(data, size, count, static_cast<FILE*>(user)) * size;
}

void DownloadLibcurl(benchmark::State& state) {
  Server& s = TheServer();
  const std::string path = s.Out() + "/raw.bin";
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    FILE* out = std::fopen(path.c_str(), "wb");
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, s.Url().c_str());
    // An empty proxy string makes libcurl ignore proxy environment variables as well.
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
    const CURLcode code = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    // Closing before the clock is read counts the flush of stdio's buffer in the measured time.
    std::fclose(out);
    state.SetIterationTime(Seconds(start));
    if (code != CURLE_OK) {
      state.SkipWithError("curl failed");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void DownloadCurlCli(benchmark::State& state) {
  Server& s = TheServer();
  std::string path = s.Out() + "/cli.bin";
  std::string url = s.Url();
  std::vector<std::string> args = {"curl", "-s", "--noproxy", "*", "-o", path, url};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    int status = 0;
    // The order matters: waitpid needs the pid of a successful spawn, and status means something
    // only after waitpid succeeds. The measured time includes starting the curl process.
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) < 0 ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl command failed");
      break;
    }
    state.SetIterationTime(Seconds(start));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

}  // namespace

BENCHMARK(Crc32Ours)->Name("Crc32/64MiB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(Crc32Zlib)->Name("Crc32/64MiB/anchor:zlib")->Unit(benchmark::kMillisecond);
// Five fixed iterations keep each download row at 320 MiB instead of letting the library choose
// the count.
BENCHMARK(DownloadOurs)->Name("Download/64MiB/ours")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DownloadLibcurl)
    ->Name("Download/64MiB/anchor:libcurl")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(DownloadCurlCli)
    ->Name("Download/64MiB/anchor:curl_cli")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // A failed start does not end the run, since the CRC rows need no server.
  if (!TheServer().Start()) std::fprintf(stderr, "static server did not start; the download rows fail\n");
  benchmark::RunSpecifiedBenchmarks();
  TheServer().Stop();
  benchmark::Shutdown();
  curl_global_cleanup();
  return 0;
}
