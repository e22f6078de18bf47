// Folders the program's files are found in or written to, as full paths for
// the file classes:
//
//   GetInstallPath             <install folder>name
//   GetInstallDataPath         <install folder>DATA\name
//   GetSaveDataPath            <documents>\Hollowick\OrvexVS\SAVEDATA\name
//   GetUserFolderPath          <documents>\Hollowick\OrvexVS\name
//   GetLogPath                 <documents>\Hollowick\OrvexVS\LOG\name
//   GetEarlierTitleOfficerPath <documents>\Brin\Lumra\TPrsn\name
//   GetScenarioPath            <documents>\Hollowick\OrvexVS\SCENARIO\name
//
// Each function returns its own per-thread buffer, overwritten by its next
// call on the same thread. When the folder cannot be found, or the path does
// not fit in kPathBufferSize bytes, the path is empty, so opening it fails.
#pragma once

#include <cstddef>

inline constexpr std::size_t kPathBufferSize = 1024;

const char* GetInstallPath(const char* name);
const char* GetInstallDataPath(const char* name);
const char* GetSaveDataPath(const char* name);
const char* GetUserFolderPath(const char* name);
const char* GetLogPath(const char* name);
const char* GetEarlierTitleOfficerPath(const char* name);
const char* GetScenarioPath(const char* name);

// Creates Hollowick, Hollowick\OrvexVS and Hollowick\OrvexVS\SAVEDATA under
// the documents folder where they are missing. 1 once the documents folder is
// known (a failed creation shows later as a failed open); 0, logged, when it
// is not or the save folder's path does not fit. The LOG and SCENARIO
// folders are never created.
int CreateSaveFolders();
