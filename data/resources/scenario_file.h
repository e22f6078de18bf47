// CScenarioFile: the keyed chunk containers shipped in the install folder,
// the scenario files "Scenario\Scenario%d.dat" and the tuning-constant file
// "AdjustParam\AdjustParam.dat". Opening reads the block table and the
// block-id table; blocks are then read by id (CLnkFile::ReadBlock), and the
// destructor gives the table back and closes the file.
#pragma once

#include "foundation/lnk_file.h"

inline constexpr char kScenarioFileFormat[] = "Scenario\\Scenario%d.dat";
inline constexpr char kAdjustParamFileName[] = "AdjustParam\\AdjustParam.dat";

class CScenarioFile : public CLnkFile {
 public:
  CScenarioFile() = default;
  ~CScenarioFile() override = default;

  // Opens scenario n's container. 1 when its tables are read; 0 when the
  // file cannot be opened (logged as "failed(err [%d]) to open %s to
  // read\n") or its tables are refused or cannot be read (logged as "bad
  // block table in %s\n"). On failure the scenario number is -1 and no
  // table is held.
  int OpenScenario(int n);
  // The same for the tuning-constant file; the scenario number stays -1.
  int OpenAdjustParam();

  // The steps of both: opens `name` in the install folder and reads its
  // tables, recording `scenario` as the scenario number on success.
  int OpenContainer(const char* name, int scenario);
};
