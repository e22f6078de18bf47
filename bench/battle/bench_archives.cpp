/*
 * Writes the given resources to a fresh temporary folder and opens them from there. All of it
 * happens in the constructor of one function-local static, so the memory block, session and folder
 * name last until the process exits. The order matters: the environment variable, memory system
 * and session are set up before the archives are written and opened.
 */
#include "bench/battle/bench_archives.h"

#include <stdlib.h>

#include <fstream>

#include "data/resources/resource_archives.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/hvgl/system.h"
#include "platform/memory.h"
#include "tools/common/tool_session.h"
#include "tools/mkdata/writers/link_archive_writer.h"

namespace battle::bench {

namespace {

struct Archives {
  Archives(const char* name, const std::map<uint32_t, std::string>& resources) {
    std::string pattern = std::string("/tmp/orvex-") + name + "-XXXXXX";
    folder = std::string(mkdtemp(pattern.data())) + "/";
    setenv("ORVEX_INSTALL_DIR", folder.c_str(), 1);
    block = platform::ReserveMemory(8u << 20);
    const hvgl::SystemParams params{0, 5, 0, 1, 0, 0, nullptr};
    hvgl::CreateSystem(block, 8u << 20, &params);
    session.Start();
    const auto files = mkdata::WriteResourceArchives(resources);
    // Each stream is a temporary, destroyed at the end of its statement, so both files are flushed
    // and closed before OpenResourceArchives runs.
    std::ofstream(folder + "resfiles_00.bin", std::ios::binary) << files.first;
    std::ofstream(folder + "resfiles_01.bin", std::ios::binary) << files.second;
    ok = OpenResourceArchives() == 1;
  }
  std::string folder;
  void* block = nullptr;
  tools::ToolSession session{g_memory_pool1, kMemoryPoolSizes[0]};
  bool ok = false;
};

}  // namespace

bool OpenBenchArchives(const char* name, const std::map<uint32_t, std::string>& resources) {
  static Archives archives(name, resources);
  return archives.ok;
}

}  // namespace battle::bench
