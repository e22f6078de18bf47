/*
 * Builds just enough of the runtime on one reserved block to exercise it: memory pools, save
 * folders, error log, settings, a 1 MiB file round trip and the ring formatter. RunFoundationCheck
 * moves to the install folder, creates the system on the block, then runs the helpers and prints
 * their results. Trouble before the system exists returns 1 at once; later trouble is counted in
 * failures, so the remaining steps and the teardown still run.
 */
#include "app/foundation_check.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/err_log.h"
#include "foundation/file.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/input_stream.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "foundation/registry.h"
#include "foundation/ring_strings.h"
#include "foundation/user_paths.h"
#include "platform/cp932.h"
#include "platform/memory.h"
#include "platform/native_path.h"
#include "platform/user_folders.h"

namespace {

constexpr std::size_t kLibraryBlockSize = 0x2B700000;
constexpr hvgl::SystemParams kProgramParams{0x60007, 17, 0, 1, 0, 0, nullptr};
constexpr uint32_t kPatternSize = 1u << 20;

// The top byte of i times an odd constant, wrapped at 32 bits: 0 gives 0x00, 1 gives 0x9E, 2 gives
// 0x3C. Neighbouring bytes differ, so shifted or lost data shows in the comparison.
uint8_t PatternByte(uint32_t i) { return static_cast<uint8_t>((i * 2654435761u) >> 24); }

bool WriteAndReadBack(std::FILE* out) {
  const char* name = "check.bin";
  std::vector<uint8_t> pattern(kPatternSize);
  for (uint32_t i = 0; i < kPatternSize; ++i) pattern[i] = PatternByte(i);
  CFile file;
  uint32_t done = 0;
  if (!file.OpenWrite(name, 0, FILE_LOC_SAVEDATA) || !file.Write(pattern.data(), kPatternSize, &done) ||
      done != kPatternSize) {
    std::fprintf(out, "1 MiB write failed\n");
    return false;
  }
  // Closed before the file is opened again, so the reader meets a finished file.
  file.Close();

  hvgl::CSimpleFileInputStream stream;
  if (!stream.Open(GetSaveDataPath(name), hvgl::kFileModeRead, 2, 0)) {
    std::fprintf(out, "1 MiB read back failed: cannot open\n");
    return false;
  }
  // Sixteen spare bytes let a file that is too long show up: Read can then return more than
  // kPatternSize, and the equality test fails.
  std::vector<uint8_t> back(kPatternSize + 16);
  uint32_t got = stream.Read(back.data(), 0, static_cast<uint32_t>(back.size()));
  stream.Close();
  bool ok = got == kPatternSize && std::memcmp(back.data(), pattern.data(), kPatternSize) == 0;
  std::fprintf(out, "1 MiB written and read back: %s\n", ok ? "OK" : "MISMATCH");
  return ok;
}

void PrintSettings(std::FILE* out) {
  char display[kDisplayNameSize] = "";
  ReadDisplayNameSetting(display);
  std::fprintf(out, "ScreenMode: %s\n", IsFullScreenSetting() ? "full screen" : "windowed");
  std::fprintf(out, "WindowSize: %d x %d\n", GetWindowWidthSetting(), GetWindowHeightSetting());
  std::fprintf(out, "SoundMode: %s\n", IsSoundOnSetting() ? "on" : "off");
  std::fprintf(out, "DisplayName: \"%s\"\n", platform::Cp932ToUtf8(display).c_str());
}

void PrintFormatted(std::FILE* out) {
  // All four results are held before the first is printed, so the ring has to keep at least four
  // strings alive at once.
  const char* texts[] = {
      g_ring_strings.Format("%k", 123456789),
      g_ring_strings.Format("%m", 25),
      g_ring_strings.Format("%w", 10),
      g_ring_strings.Format("%t", 12345),
  };
  for (const char* t : texts) std::fprintf(out, "%s\n", platform::Cp932ToUtf8(t).c_str());
}

}  // namespace

int RunFoundationCheck(std::FILE* out) {
  std::string install = platform::InstallFolder();
  if (!platform::SetCurrentDirectoryPath(install.c_str())) {
    std::fprintf(out, "cannot change to the install folder %s\n", install.c_str());
    return 1;
  }
  void* block = platform::ReserveMemory(kLibraryBlockSize);
  if (!block) {
    std::fprintf(out, "cannot reserve the library block\n");
    return 1;
  }
  hvgl::CDX9System* system = hvgl::CreateSystem(block, kLibraryBlockSize, &kProgramParams);
  if (!system) {
    std::fprintf(out, "cannot create the system object\n");
    platform::ReleaseMemory(block, kLibraryBlockSize);
    return 1;
  }
  int failures = 0;
  if (!CreateMemoryPools(system->allocator())) {
    std::fprintf(out, "cannot create the memory pools\n");
    ++failures;
  }
  if (!CreateSaveFolders()) {
    std::fprintf(out, "cannot create the save folders\n");
    ++failures;
  }
  OpenErrorLog();
  g_err_log.Write("foundation check started\n");

  PrintSettings(out);
  if (!WriteAndReadBack(out)) ++failures;
  PrintFormatted(out);

  g_err_log.Write(g_ring_strings.Format("checks failed: %d\n", failures));
  g_err_log.Close();
  char native[1024];
  const char* log_path = GetLogPath("Orvex.log");
  std::fprintf(out, "log: %s\n", platform::ToNativePath(log_path, native, sizeof(native)) ? native : log_path);

  // The pools' blocks came from this system, which goes now: no pool is
  // left over memory given back.
  for (int i = 0; i < kMemoryPoolCount; ++i) {
    // A reference into the global array, so setting it to null below clears the global entry and
    // leaves no stale pointer.
    void*& buffer = g_memory_pool_buffers[static_cast<size_t>(i)];
    if (buffer == nullptr) continue;
    g_memory_pools[static_cast<size_t>(i)]->Detach();
    system->allocator()->Free(buffer);
    buffer = nullptr;
  }
  // The system goes before the block, since it was created on that memory.
  hvgl::ReleaseResource(system);
  platform::ReleaseMemory(block, kLibraryBlockSize);
  return failures == 0 ? 0 : 1;
}
