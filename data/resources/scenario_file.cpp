/*
 * Turns a scenario number or the fixed parameter name into a container opened from the install
 * folder, and drops the block table again when reading either table fails.
 */
#include "data/resources/scenario_file.h"

#include <cstdio>
#include <string>

#include "foundation/err_log.h"
#include "foundation/ring_strings.h"
#include "foundation/user_paths.h"

int CScenarioFile::OpenScenario(int n) { return OpenContainer(g_ring_strings.Format(kScenarioFileFormat, n), n); }

// A failed open also leaves -1, so the return value, not the scenario number, shows whether this
// worked.
int CScenarioFile::OpenAdjustParam() { return OpenContainer(kAdjustParamFileName, -1); }

int CScenarioFile::OpenContainer(const char* name, int scenario) {
  FreeBlockTable();
  scenario_number_ = scenario;
  if (!OpenRead(name, 0, FILE_LOC_INSTALL)) {
    scenario_number_ = -1;
    return 0;
  }
  if (!ReadBlockTable() || !ReadBlockIdTable()) {
    FreeBlockTable();
    scenario_number_ = -1;
    const std::string path = GetInstallPath(name);
    char line[kPathBufferSize + 64];
    std::snprintf(line, sizeof(line), "bad block table in %s\n", path.c_str());
    g_err_log.Write(line);
    return 0;
  }
  return 1;
}
