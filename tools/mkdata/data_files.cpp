// The kinds "settings-file", "chunk-container" and "save-stream". None of
// them adds a file to the default tree: the program writes its own settings
// file on first start, and the chunk files come with the producers of the
// data they hold, which call the writers below.
#include "tools/mkdata/data_files.h"

#include <cstdio>

namespace mkdata {

bool WriteSettingsFile(Context& ctx, const std::string& relative, const GameConfigRecord& record) {
  return ctx.WriteInstallFile(relative, datafiles::SettingsFileBytes(record));
}

bool WriteChunkContainer(Context& ctx, const std::string& relative, const std::vector<datafiles::Chunk>& chunks) {
  std::string error;
  std::string bytes = datafiles::ChunkContainerBytes(chunks, &error);
  if (!error.empty()) {
    std::fprintf(stderr, "mkdata: %s: %s\n", relative.c_str(), error.c_str());
    return false;
  }
  return ctx.WriteInstallFile(relative, bytes);
}

bool WriteSaveStream(Context& ctx, const std::string& relative, const std::vector<std::string>& blocks,
                     datafiles::SaveChecksum* checksum) {
  return ctx.WriteInstallFile(relative, datafiles::SaveStreamBytes(blocks, checksum));
}

}  // namespace mkdata

namespace {

bool NoDefaultFiles(mkdata::Context&) { return true; }

}  // namespace

ORVEX_MKDATA_PRODUCER("settings-file", 10, NoDefaultFiles);
ORVEX_MKDATA_PRODUCER("chunk-container", 10, NoDefaultFiles);
ORVEX_MKDATA_PRODUCER("save-stream", 10, NoDefaultFiles);
