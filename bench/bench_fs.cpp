// Sequential reads through the file system against a plain pread loop, and
// the latency of a high-priority read issued during a long low-priority one.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/hvgl/file_system.h"

namespace {

// Times a whole-file read through the file system against pread, and a small urgent read issued
// while a long one is running. TheFiles writes the two input files once for all benchmarks; each
// file-system benchmark then builds its own Root and opens its handles there. The latency loop
// must keep its order: start the long read, give it time to begin, time the small one, then cancel
// the long one and wait until it has settled before the next round.
constexpr int64_t kBigSize = 64 * 1024 * 1024;
constexpr int64_t kSmallSize = 4096;
// Divides the 64 MiB file into exactly 128 reads, so no read is cut short by the end of the file.
constexpr size_t kPreadChunk = 512 * 1024;

// The two files, written once into a temporary folder and removed at exit.
struct Files {
  std::string dir;
  std::string big;
  std::string small;

  Files() {
    // An unset or empty TMPDIR falls back to /tmp.
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/orvex-bench-fs-XXXXXX";
    // mkdtemp overwrites the trailing X characters in place, so `base` holds the real folder name
    // only after this call.
    if (!mkdtemp(base.data())) std::abort();
    dir = base;
    big = dir + "/big.bin";
    small = dir + "/small.bin";
    WriteFile(big, kBigSize);
    WriteFile(small, kSmallSize);
  }
  ~Files() {
    // The files go first, because rmdir removes only an empty folder.
    unlink(big.c_str());
    unlink(small.c_str());
    rmdir(dir.c_str());
  }
  static void WriteFile(const std::string& path, int64_t size) {
    std::vector<char> block(1 << 20);
    // Fills the block with a pattern that repeats every 256 bytes: 7, 138, 13 and so on, as
    // unsigned values.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    for (int64_t done = 0; done < size;) {
      // The last piece is only what is left: the small file is a single write of 4096 bytes, the
      // big one 64 writes of 1 MiB.
      size_t n = static_cast<size_t>(std::min<int64_t>(size - done, static_cast<int64_t>(block.size())));
      if (std::fwrite(block.data(), 1, n, f) != n) std::abort();
      done += static_cast<int64_t>(n);
    }
    std::fclose(f);
  }
};

// The first call writes the files, outside any timed loop; they are deleted when the program exits
// normally.
Files& TheFiles() {
  static Files files;
  return files;
}

// A root with the program's parameters.
struct Root {
  // Holds the root's work memory, so it must outlive the root. The destructor body destroys the
  // root before this member is freed.
  std::unique_ptr<unsigned char[]> memory;
  hvgl::FileSystemRoot* root = nullptr;

  Root() {
    hvgl::SystemParams params{0x60007, 17, 0, 1, 0, 0, nullptr};
    // The size is worked out from the same parameters that are then passed to the create call.
    size_t size = hvgl::FileSystemWorkSize(&params);
    memory = std::make_unique<unsigned char[]>(size);
    if (hvgl::CreateFileSystemRoot(memory.get(), size, &params, &root) != 0) std::abort();
  }
  ~Root() { hvgl::DestroyFileSystemRoot(root); }

  hvgl::FileHandle Open(const std::string& path, int priority) {
    hvgl::FileHandle h = 0;
    if (root->Open(path.c_str(), hvgl::kFileModeRead, priority, &h, 0, false) != 0) std::abort();
    return h;
  }
};

void FsSeqReadOurs(benchmark::State& state) {
  Files& files = TheFiles();
  Root fs;
  hvgl::FileHandle h = fs.Open(files.big, 2);
  std::vector<char> buffer(static_cast<size_t>(kBigSize));
  for (auto _ : state) {
    int64_t count = 0;
    // The handle stays open across iterations and the last read left it at the end of the file, so
    // each round rewinds first.
    fs.root->Seek(h, 0, hvgl::kSeekBegin, nullptr, false);
    if (fs.root->Read(h, buffer.data(), kBigSize, &count, false) != 0 || count != kBigSize) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kBigSize);
  // Closed here while the root still exists; the root goes when the function returns.
  fs.root->Close(&h, false);
}

void FsSeqReadPread(benchmark::State& state) {
  Files& files = TheFiles();
  int fd = open(files.big.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<char> buffer(static_cast<size_t>(kBigSize));
  for (auto _ : state) {
    // pread takes its own offset, so this loop needs no rewind.
    for (int64_t offset = 0; offset < kBigSize; offset += static_cast<int64_t>(kPreadChunk)) {
      if (pread(fd, buffer.data() + offset, kPreadChunk, offset) != static_cast<ssize_t>(kPreadChunk)) {
        state.SkipWithError("pread failed");
        break;
      }
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * kBigSize);
  close(fd);
}

// Time from issuing a 4 KiB read at priority 7 to its completion, while a
// priority-2 read of 64 MiB runs on the same (Hdd) worker.
void FsPriorityLatencyOurs(benchmark::State& state) {
  Files& files = TheFiles();
  Root fs;
  hvgl::FileHandle big = fs.Open(files.big, 2);
  hvgl::FileHandle small = fs.Open(files.small, 7);
  std::vector<char> big_buffer(static_cast<size_t>(kBigSize));
  char small_buffer[kSmallSize];
  for (auto _ : state) {
    int64_t count = 0;
    fs.root->Seek(big, 0, hvgl::kSeekBegin, nullptr, false);
    // The last argument makes the call return while the read is still running; the small read
    // below passes false and waits.
    fs.root->Read(big, big_buffer.data(), kBigSize, &count, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));  // let the long read get going
    fs.root->Seek(small, 0, hvgl::kSeekBegin, nullptr, false);
    // The clock starts after the seek, so only the read itself is measured.
    auto start = std::chrono::steady_clock::now();
    int rc = fs.root->Read(small, small_buffer, kSmallSize, &count, false);
    auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
      state.SkipWithError("small read failed");
      break;
    }
    // Feeds the manual time, which leaves the sleep and the wait for the cancelled read out of the
    // result.
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Cancelling does not end the read at once. The loop below waits for either end state, so the
    // next round does not reuse the handle and buffer while the read is active.
    fs.root->Cancel(big);
    while (fs.root->GetState(big, nullptr) != hvgl::kFileStateDone &&
           fs.root->GetState(big, nullptr) != hvgl::kFileStateFailed) {
      std::this_thread::yield();
    }
    // A cancelled read may end as failed, so the error is cleared before the handle is used again.
    fs.root->ClearError(big);
  }
}

}  // namespace

// The caller of the file system sleeps while its worker reads, so CPU time
// is counted for the whole process.
BENCHMARK(FsSeqReadOurs)->Name("FsSeqRead/ours")->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
// Uses the same clock settings as the row above, so the two can be compared.
BENCHMARK(FsSeqReadPread)
    ->Name("FsSeqRead/anchor:pread")
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// The count is fixed because the reported time is only the small read. A count chosen from that
// time could run very long, as each round also sleeps at least 1 ms.
BENCHMARK(FsPriorityLatencyOurs)
    ->Name("FsPriorityLatency/ours")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200);
