// Writers and readers of the program's small data files, for the sample
// data generator, the tests and the `datafile` inspection command. They use
// the program's own record, header and scrambler code, so what they write
// is what the program reads:
//
//   settings file     the 368-byte "sdata.ovx" image of a settings record
//   chunk container   a keyed chunk file ("Scenario\Scenario%d.dat",
//                     "AdjustParam\AdjustParam.dat") from (id, bytes) pairs
//   save stream       scrambled blocks one after another, with the byte
//                     count and byte sum a save file keeps
//
// The *Bytes functions build the file's bytes; the Write* functions also
// store them at a path (false, with a message on stderr, on failure).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/resources/game_config.h"

namespace datafiles {

// The settings file for `record`: the header text and the record.
std::string SettingsFileBytes(const GameConfigRecord& record);
// A zeroed record given the program's defaults.
GameConfigRecord DefaultSettingsRecord();
bool WriteSettingsFile(const std::string& path, const GameConfigRecord& record);

// One block of a chunk container. Ids are stored as given: a repeated id
// is written twice (readers find the first).
struct Chunk {
  uint32_t id;
  std::string bytes;
};
inline constexpr std::size_t kMaxChunkCount = 256;
// The container: head (an uninterpreted zero word and the entry count
// N = chunks + 1), N + 1 offsets, the block-id table, then each block
// scrambled. Empty (and *error set) for more than 256 chunks.
std::string ChunkContainerBytes(const std::vector<Chunk>& chunks, std::string* error = nullptr);
bool WriteChunkContainer(const std::string& path, const std::vector<Chunk>& chunks);

// Byte count and byte sum over the bytes as stored, modulo 2^32.
struct SaveChecksum {
  uint32_t count = 0;
  uint32_t sum = 0;
};
// The blocks scrambled one by one and put one after another; *checksum (when
// given) gets their count and sum.
std::string SaveStreamBytes(const std::vector<std::string>& blocks, SaveChecksum* checksum = nullptr);
bool WriteSaveStream(const std::string& path, const std::vector<std::string>& blocks, SaveChecksum* checksum);
// Reads blocks of the given lengths from the start of a stream and
// unscrambles each; *checksum gets the count and sum of the whole stream.
// False (and *error set) when the stream is shorter than the lengths; the
// blocks that fit are still returned.
bool ReadSaveStream(std::string_view stream, const std::vector<uint32_t>& lengths, std::vector<std::string>* blocks,
                    SaveChecksum* checksum, std::string* error);

// The record of a settings file as "name = value" lines, one per field,
// under the names of the settings editor's record table, each prefixed by
// its offset; the login id as quoted text (Shift-JIS, control bytes, '"'
// and '\' escaped).
// False (and *error set) when the file is shorter than 368 bytes or its
// header is not the program's, the cases the program ignores.
bool DumpSettingsFile(std::string_view bytes, std::string* out, std::string* error);

// Reads a whole file. False (with a message on stderr) when it cannot.
bool ReadWholeFile(const std::string& path, std::string* out);
bool WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace datafiles
