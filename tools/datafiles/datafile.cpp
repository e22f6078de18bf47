// datafile: looks into the program's small data files.
//
//   datafile settings dump FILE          the settings record, one field a line
//   datafile chunk list FILE             the blocks of a keyed chunk file
//   datafile chunk extract FILE ID OUT   one block, unscrambled, into OUT
//   datafile save read FILE [LENGTH...]  byte count and sum of a save stream,
//                                        and the blocks of the given lengths
//                                        unscrambled, as hex
//
// Chunk files are read through the program's own container code (over its
// file system), so a file this command refuses is one the program refuses.
// Exit status 0, 1 for a file that is refused, 2 for wrong arguments or a
// file that cannot be read (a folder, a FIFO, an unreadable or short file).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/file_system.h"
#include "foundation/hvgl/memory_pools.h"
#include "foundation/lnk_file.h"
#include "platform/cp932.h"
#include "platform/native_path.h"
#include "tools/common/tool_session.h"
#include "tools/common/whole_file.h"
#include "tools/datafiles/datafile_writers.h"

namespace {

constexpr char kUsage[] =
    "usage: datafile settings dump FILE\n"
    "       datafile chunk list FILE\n"
    "       datafile chunk extract FILE ID OUT\n"
    "       datafile save read FILE [LENGTH...]\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

bool ParseNumber(const char* text, uint32_t* out) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 0);
  if (!*text || *end || v > 0xFFFFFFFFull || text[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// The program's file system over the current directory, and the block-table
// pool the chunk files read with, for as long as the command runs.
class FileSystemSession {
 public:
  bool Start() {
    if (!session_.Start()) return false;
    g_data_file_allocator = &g_memory_pool5;
    return true;
  }
  ~FileSystemSession() { g_data_file_allocator = nullptr; }

 private:
  tools::ToolSession session_{g_memory_pool5, kMemoryPoolSizes[4]};
};

int SettingsDump(const char* path) {
  std::string bytes;
  if (!datafiles::ReadWholeFile(path, &bytes)) return tools::kUnreadableExitCode;
  std::string text;
  std::string error;
  if (!datafiles::DumpSettingsFile(bytes, &text, &error)) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  // The login id is the program's text: shown as UTF-8 here.
  std::fputs(platform::Cp932ToUtf8(text).c_str(), stdout);
  return 0;
}

// Opens a container with its tables; the error is reported here. 0, or the
// exit status: a file that cannot be opened, or a refused one.
int OpenContainer(const char* path, CLnkFile* file) {
  if (!file->OpenRead(path, 0, FILE_LOC_SCENARIO)) {
    std::fprintf(stderr, "%s: cannot open (missing, a folder or not a regular file)\n", path);
    return tools::kUnreadableExitCode;
  }
  if (!file->ReadBlockTable() || !file->ReadBlockIdTable()) {
    std::fprintf(stderr, "%s: bad block table\n", path);
    return 1;
  }
  return 0;
}

int ChunkList(const char* path) {
  FileSystemSession session;
  if (!session.Start()) {
    std::fputs("datafile: cannot start the file system\n", stderr);
    return 1;
  }
  CLnkFile file;
  if (int status = OpenContainer(path, &file)) return status;
  std::printf("entries %d\n", file.entry_count());
  for (int position = 0; position < file.entry_count() - 1; ++position) {
    const int id = file.GetBlockId(position);
    const int entry = position + 1;
    std::printf("id %u\tentry %d\toffset %u\tsize %u%s\n", static_cast<unsigned>(id), entry,
                file.block_offsets()[entry], file.block_offsets()[entry + 1] - file.block_offsets()[entry],
                file.FindBlock(id) != entry ? "\t(hidden by an earlier entry)" : "");
  }
  return 0;
}

int ChunkExtract(const char* path, const char* id_text, const char* out_path) {
  uint32_t id = 0;
  if (!ParseNumber(id_text, &id)) return Usage();
  FileSystemSession session;
  if (!session.Start()) {
    std::fputs("datafile: cannot start the file system\n", stderr);
    return 1;
  }
  CLnkFile file;
  if (int status = OpenContainer(path, &file)) return status;
  const int block = static_cast<int>(id);
  if (file.FindBlock(block) < 0) {
    std::fprintf(stderr, "%s: no block %u\n", path, id);
    return 1;
  }
  std::string bytes(file.GetBlockSize(block), '\0');
  if (!file.ReadBlock(block, bytes.data())) {
    std::fprintf(stderr, "%s: cannot read block %u\n", path, id);
    return 1;
  }
  return datafiles::WriteWholeFile(out_path, bytes) ? 0 : 1;
}

int SaveRead(const char* path, const std::vector<uint32_t>& lengths) {
  std::string bytes;
  if (!datafiles::ReadWholeFile(path, &bytes)) return tools::kUnreadableExitCode;
  std::vector<std::string> blocks;
  datafiles::SaveChecksum checksum;
  std::string error;
  const bool ok = datafiles::ReadSaveStream(bytes, lengths, &blocks, &checksum, &error);
  std::printf("byte count %u\nbyte sum %u\n", checksum.count, checksum.sum);
  for (size_t i = 0; i < blocks.size(); ++i) {
    std::printf("block %zu: %zu bytes\n", i, blocks[i].size());
    for (size_t at = 0; at < blocks[i].size(); at += 16) {
      std::printf("  %08zx ", at);
      for (size_t j = at; j < at + 16 && j < blocks[i].size(); ++j) {
        std::printf(" %02x", static_cast<unsigned char>(blocks[i][j]));
      }
      std::printf("\n");
    }
  }
  if (!ok) {
    std::fprintf(stderr, "%s: %s\n", path, error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Usage();
  const std::string group = argv[1];
  const std::string command = argv[2];
  if (group == "settings" && command == "dump" && argc == 4) return SettingsDump(argv[3]);
  if (group == "chunk" && command == "list" && argc == 4) return ChunkList(argv[3]);
  if (group == "chunk" && command == "extract" && argc == 6) return ChunkExtract(argv[3], argv[4], argv[5]);
  if (group == "save" && command == "read") {
    std::vector<uint32_t> lengths;
    for (int i = 4; i < argc; ++i) {
      uint32_t length = 0;
      if (!ParseNumber(argv[i], &length)) return Usage();
      lengths.push_back(length);
    }
    return SaveRead(argv[3], lengths);
  }
  return Usage();
}
