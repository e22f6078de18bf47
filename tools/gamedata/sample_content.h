// The sample set's game data: scenario 0, the tuning constants and the
// service blobs, built from the tables of sample_content.cpp. The mkdata
// producers write them; the integration test and the benchmarks read the
// same values back.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/gamedata/gamedata_writers.h"

namespace gamedata_tools {

// Scenario 0 (start year 300): about 240 officers with edited, foreign and
// named extra ids, 8 live forces, 40 cities, 69 tactics, 20 secret plans,
// 5 troop branches and filler for the load-and-save tables.
ScenarioWriter SampleScenario();

// Values of the 468 tuning constants (zero unless a reader needs one).
AdjustParamValues SampleAdjustParamValues();

// The service's files: name (the table's, e.g. "CNetCardElement.bin") and
// bytes. Each is one raw record array as its import takes it; the tuning
// blob keeps its head, the ranking blobs start with the own-entry block.
std::vector<std::pair<std::string, std::string>> SampleServiceBlobs();
// The one of those files named `name`; empty when the sample has none.
std::string SampleServiceBlob(std::string_view name);

// The names of the sample's officer `id` (CP932): those of its person
// record, which the sample battles' setup entries carry too.
struct SampleOfficerName {
  const char* family;
  const char* given;
  const char* reading;  // the family name's
};
SampleOfficerName SampleOfficerNameOf(int id);
// The face of the sample's officer `id`; a card of the officer shows it too.
int SampleOfficerFaceOf(int id);
// The name (CP932) of the sample's skill `id` (0..19), as its skill record
// holds it; null for any other id.
const char* SampleSkillName(int id);

// Sizes of the sample that the tests rely on.
inline constexpr int kSampleOfficerCount = 240;
inline constexpr int kSampleCardCount = 200;

}  // namespace gamedata_tools
