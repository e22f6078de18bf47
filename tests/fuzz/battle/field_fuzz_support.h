// The battle field's fuzz targets feed their bytes in as one resource of
// map 46 inside archives written with the LINK archive writer, open the
// field headless and sweep the field's queries over what loaded. The
// archive folder under them serves the other battle targets that read
// resource archives too.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/hvgl/memory_pools.h"
#include "tools/common/tool_session.h"

namespace battle::fuzz {

// What a battle fuzz target runs over: a fresh folder under /tmp as the
// install folder, the memory system and a tool session, and the resource
// archives written into that folder.
class ArchiveFolder {
 public:
  // The folder is /tmp/orvex-<name>-XXXXXX.
  explicit ArchiveFolder(const char* name);
  // Removes the folder (a process that ends without it, as on a finding,
  // leaves it behind).
  ~ArchiveFolder();
  ArchiveFolder(const ArchiveFolder&) = delete;
  ArchiveFolder& operator=(const ArchiveFolder&) = delete;

  // Writes resfiles_00.bin and resfiles_01.bin holding the resources (the
  // caller opens them).
  void WriteArchives(const std::map<uint32_t, std::string>& resources);

  // After WriteArchives: the archives as WriteArchives would write them
  // with `fed` in place of the written resources of the same ids (an empty
  // one is absent), without writing them again. The fed bytes go after
  // the written resources and only the fed entries of the directories
  // change; the entries fed by the call before go back to the written
  // ones. (Writing the map's archives whole for every input was most of a
  // fuzz run's time.) The caller opens the archives.
  // The fed bytes are written from where they lie, never copied.
  void Feed(const std::map<uint32_t, std::string_view>& fed);

 private:
  static constexpr size_t kSystemSize = 8u << 20;
  std::string folder_;
  // Per archive: its file, its length as written, and the directory
  // entries WriteArchives wrote (8 bytes per local index).
  struct Written {
    std::string path;
    uint64_t end = 0;
    std::string entries;
  };
  Written written_[2];
  std::vector<uint32_t> fed_before_;  // the ids the call before fed
  void* system_block_ = nullptr;
  tools::ToolSession session_{g_memory_pool1, kMemoryPoolSizes[0]};
};

// The castle map's resources with resource `id` replaced by `bytes`;
// opens the field and, when it opens, runs the query sweep: the queries
// that resource can change at every call (of the line walks the ones the
// bytes pick), the others at the first call only. Aborts on a broken
// invariant. The archives are written once per process; each call feeds
// its bytes in (ArchiveFolder::Feed).
void RunFieldWith(uint32_t id, std::string_view bytes);

// Ids of map 46's resources.
uint32_t PartFileId();
uint32_t TerrainId();
uint32_t MeshId(int layer);
uint32_t HeightId();
uint32_t InverseGridId();
uint32_t RegionId();

}  // namespace battle::fuzz
