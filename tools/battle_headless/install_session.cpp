/*
 * Sets up the process-wide state a battle reads (file system, memory pools, game data, resource
 * archives) and loads a script together with its setup. Start goes through the stages in order and
 * records what it has done in flags and pointers; the destructor undoes just what they record, so
 * a Start that fails half way is cleaned up too. LoadScript takes its sample folders from the
 * session, which therefore has to be started first. Failures are printed to stderr and returned as
 * false.
 */
#include "tools/battle_headless/install_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "battle/entry.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/scenario.h"
#include "data/resources/resource_archives.h"
#include "foundation/hvgl/system.h"
#include "foundation/lnk_file.h"
#include "platform/memory.h"
#include "platform/regular_file.h"
#include "tools/battle_headless/sample_service_online.h"
#include "tools/mkdata/sample_tree.h"

namespace fs = std::filesystem;

namespace battle_tools {

namespace {

// Gives `pool` `size` bytes of its own, 64-byte aligned, held by *memory.
bool OwnPool(hvgl::CSafeMemoryAllocator& pool, int size, std::unique_ptr<unsigned char[]>* memory) {
  *memory = std::make_unique<unsigned char[]>(static_cast<size_t>(size) + 64);
  const auto base = reinterpret_cast<uintptr_t>(memory->get());
  // The outer modulo turns a shift of 64 into 0 for a base that is already aligned; a base 16 past
  // a boundary moves up by 48. The 64 spare bytes cover the largest shift.
  unsigned char* aligned = memory->get() + (64 - base % 64) % 64;
  return pool.Initialize(aligned, size, kMemoryPoolAlignmentShift, kMemoryPoolBucketShift, kMemoryPoolBucketCount);
}

}  // namespace

// *out is written only when the whole file was read, so a failure leaves the caller's string as it
// was.
bool ReadFile(const std::string& path, std::size_t limit, std::string* out, std::string* error) {
  const int fd = platform::OpenRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) {
    // Saved at once, because the stat below may overwrite errno.
    const int code = errno;
    struct stat st {};
    // The open reported that nothing is there, yet stat finds something: the path exists but is of
    // another kind, and the message says so.
    const bool other_kind = code == ENOENT && ::stat(path.c_str(), &st) == 0;
    *error = path + ": " + (other_kind ? std::string("not a regular file") : std::strerror(code));
    return false;
  }
  std::string bytes;
  char buffer[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    // A signal interrupted the read before any data came; it is simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *error = path + ": " + std::strerror(errno);
      ok = false;
      break;
    }
    if (n == 0) break;
    // Counts the bytes really read and tests before appending, so a file that grows meanwhile is
    // caught as well. A file of exactly `limit` bytes passes.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) {
      *error = path + ": larger than " + std::to_string(limit) + " bytes";
      ok = false;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (ok) *out = std::move(bytes);
  return ok;
}

bool Missing(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling link counts as present, and so does a path that
  // fails for another reason such as permissions. The read that follows then reports the problem.
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

std::string DefaultInstall() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    // The first parent_path drops the program's name, the next two climb two folders:
    // /b/tools/x/prog leads to /b/sample.
    const fs::path sample = exe.parent_path().parent_path().parent_path() / "sample" / mkdata::sample_tree::kInstall;
    if (fs::is_directory(sample, ec)) return sample.string();
  }
  // Returned without checking that the folder exists.
  if (const char* sample = std::getenv("ORVEX_SAMPLE_DIR"))
    return (fs::path(sample) / mkdata::sample_tree::kInstall).string();
  return std::string();
}

// Takes things down in roughly the reverse order of Start. The pools' bytes are members, freed
// only after this body has run, so they outlast the Detach calls.
InstallSession::~InstallSession() {
  if (archives_) ReleaseResourceArchivesForTesting();
  if (data_loaded_) {
    g_game_data.ResetToConstructedState();
    g_game_data.LinkAll();
    g_adjust_param.ResetTable();
    g_adjust_param.LinkWrappers();
  }
  if (pool5_) {
    // Cleared before the detach, so the global does not point at a pool without memory.
    g_data_file_allocator = nullptr;
    g_memory_pool5.Detach();
  }
  if (pool15_) g_memory_pool15.Detach();
  files_.reset();
  // A later session or test of the same process makes its own system
  // again; another owner's system keeps every reference but ours. The
  // block stays reserved: data read during the session may still point
  // into it.
  if (own_system_) {
    while (system_ != nullptr && hvgl::g_hvgl_system == system_) hvgl::ReleaseResource(system_);
  } else if (system_ != nullptr && hvgl::g_hvgl_system == system_) {
    hvgl::ReleaseResource(system_);
  }
}

// Returns false at the first stage that fails and leaves the earlier ones standing for the
// destructor.
bool InstallSession::Start(std::string install, bool over_runtime) {
  if (install.empty()) {
    std::fprintf(stderr, "%s: no install tree (give --install DIR)\n", tool_);
    return false;
  }
  // Later code and messages append names directly to the path, so it has to end in a slash.
  if (install.back() != '/') install += '/';
  install_ = install;
  if (!over_runtime) {
    setenv("ORVEX_INSTALL_DIR", install.c_str(), 1);
    const size_t system_size = 8u << 20;
    system_block_ = platform::ReserveMemory(system_size);
    const hvgl::SystemParams system_params{0, 5, 0, 1, 0, 0, nullptr};
    files_ = std::make_unique<tools::ToolSession>(g_memory_pool1, kMemoryPoolSizes[0]);
    // Has to be read before CreateSystem, after which the global no longer tells whether a system
    // was there already.
    own_system_ = hvgl::g_hvgl_system == nullptr;
    if (system_block_ != nullptr) system_ = hvgl::CreateSystem(system_block_, system_size, &system_params);
    if (system_ == nullptr || !files_->Start()) {
      std::fprintf(stderr, "%s: cannot set up the file system\n", tool_);
      return false;
    }
  }
  // Pools are numbered from 1 and their sizes from 0, hence index 4 for pool 5 and 14 for pool 15.
  pool5_ = OwnPool(g_memory_pool5, kMemoryPoolSizes[4], &pool_memory_);
  if (!pool5_) {
    std::fprintf(stderr, "%s: cannot set up the game data's memory pool\n", tool_);
    return false;
  }
  // The message table's pool, as start-up sets it up with the others: the
  // message manager reads its files into it.
  pool15_ = OwnPool(g_memory_pool15, kMemoryPoolSizes[14], &pool15_memory_);
  if (!pool15_) {
    std::fprintf(stderr, "%s: cannot set up the messages' memory pool\n", tool_);
    return false;
  }
  g_data_file_allocator = &g_memory_pool5;
  g_game_data.ResetToConstructedState();
  g_game_data.LinkAll();
  // Set before the tables load, so that a load failing part way is reset as well.
  data_loaded_ = true;
  if (LinkAdjustParamTable() == 0) {
    std::fprintf(stderr, "%s: no tuning constants in %sAdjustParam\n", tool_, install.c_str());
    return false;
  }
  // Success is exactly 1 here, whereas the calls around it signal failure with 0.
  if (LoadScenario(0) != 1) {
    std::fprintf(stderr, "%s: %sScenario/Scenario0.dat does not load\n", tool_, install.c_str());
    return false;
  }
  LinkAllGameData();
  // The archives belong to the runtime in this case; archives_ stays false, so the destructor
  // leaves them open.
  if (over_runtime) return true;
  if (OpenResourceArchives() == 0) {
    std::fprintf(stderr, "%s: no resource archives in %s\n", tool_, install.c_str());
    return false;
  }
  archives_ = true;
  return true;
}

std::string InstallSession::SampleBattleFolder() const { return mkdata::sample_tree::BattleFolder(install_); }

std::string InstallSession::SampleServiceFolder() const { return mkdata::sample_tree::ServiceFolder(install_); }

// The setup comes from one of three sources: built in for the tutorial, generated for practice, or
// else read from a record file named by the script.
bool LoadScript(const std::string& path, const InstallSession& session, battle::headless::Script* script,
                battle::BtlSetup* setup) {
  std::string text, error;
  if (!ReadFile(path, kScriptLimit, &text, &error)) {
    std::fprintf(stderr, "%s: cannot read %s\n", session.tool(), error.c_str());
    return false;
  }
  if (!battle::headless::ParseScript(text, script, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  if (script->setup_kind == battle::headless::SetupKind::kTutorial) {
    battle::BuildTutorialSetup(setup);
    return true;
  }
  if (script->setup_kind == battle::headless::SetupKind::kPractice) {
    // The practice filler over the sample tree's service tables; the
    // script's seed stands for the time the filler's draws are seeded with.
    SampleServiceOnline service(session.SampleServiceFolder(), script->practice_rank, script->practice_plan);
    // An empty service error means the tables were read but gave no plan to use, hence the
    // substitute text.
    if (battle::BuildPracticeSetup(service, script->practice_seed, setup) == 0) {
      std::fprintf(stderr, "%s: setup practice: %s\n", path.c_str(),
                   service.error().empty() ? "no usable secret plan among the owned plans" : service.error().c_str());
      return false;
    }
    return true;
  }
  // Joining with an absolute setup path yields that path itself, so both candidates are then the
  // same.
  const std::vector<std::string> tried = {(fs::path(path).parent_path() / script->setup).string(),
                                          (fs::path(session.SampleBattleFolder()) / script->setup).string()};
  std::string bytes;
  for (const std::string& p : tried) {
    // Only a missing file leads on to the next candidate. A record that is present but unreadable
    // or malformed ends the search, so a broken one beside the script is not hidden by a sample of
    // the same name.
    if (Missing(p)) continue;
    // The limit is the size of one record, so a longer file is already refused here.
    if (!ReadFile(p, battle::kBtlSetupBytes, &bytes, &error)) {
      std::fprintf(stderr, "%s: setup record %s\n", path.c_str(), error.c_str());
      return false;
    }
    if (!battle::ReadBtlSetup(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), setup)) {
      std::fprintf(stderr, "%s: %s is not a battle setup record (%zu bytes)\n", path.c_str(), p.c_str(), bytes.size());
      return false;
    }
    return true;
  }
  std::fprintf(stderr, "%s: setup record %s found neither beside the script nor in %s\n", path.c_str(),
               script->setup.c_str(), session.SampleBattleFolder().c_str());
  return false;
}

}  // namespace battle_tools
