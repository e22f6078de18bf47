// The data-file kinds of the sample tree: settings files, keyed chunk
// containers and save streams, built by the program's own record and
// scrambler code (tools/datafiles/datafile_writers.h). Producers that ship
// such files (scenarios, tuning constants) write them into install/ with
// these, so there is one generator for each format.
#pragma once

#include <string>
#include <vector>

#include "tools/datafiles/datafile_writers.h"
#include "tools/mkdata/producer.h"

namespace mkdata {

// Each writes install/<relative> and records it in the manifest; false, with
// a message on stderr, on failure.
bool WriteSettingsFile(Context& ctx, const std::string& relative, const GameConfigRecord& record);
bool WriteChunkContainer(Context& ctx, const std::string& relative, const std::vector<datafiles::Chunk>& chunks);
// *checksum (when given) gets the stream's byte count and sum.
bool WriteSaveStream(Context& ctx, const std::string& relative, const std::vector<std::string>& blocks,
                     datafiles::SaveChecksum* checksum);

}  // namespace mkdata
