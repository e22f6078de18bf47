#include "data/resources/system_data_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "data/resources/game_config_services.h"
#include "foundation/err_log.h"
#include "foundation/file.h"
#include "foundation/hvgl/file_system.h"
#include "foundation/user_paths.h"
#include "platform/replace_file.h"

namespace {

// The header is there from the start, so a save before the first read
// still writes a file the program accepts.
constexpr SystemDataImage MakeInitialImage() {
  SystemDataImage image{};
  for (std::size_t i = 0; i < kSystemDataHeaderSize; ++i) image.header[i] = kSystemDataHeader[i];
  return image;
}
constinit SystemDataImage g_system_data_image = MakeInitialImage();

// The file system's code for the failed transfer of `file`: the error its
// request stopped with, else `otherwise`.
int TransferError(const CFile& file, int otherwise) {
  hvgl::FileSystemRoot* root = hvgl::GetFileSystemRoot();
  int error = 0;
  if (root && root->GetState(file.GetHandle(), &error) == hvgl::kFileStateFailed && error != 0) return error;
  return otherwise;
}

void LogWriteFailure(int error, const std::string& path) {
  char line[kPathBufferSize + 64];
  std::snprintf(line, sizeof(line), "failed(err [%d]) to write %s\n", error, path.c_str());
  g_err_log.Write(line);
}

// A settings file that exists but cannot be used: say why, and keep it as
// sdata.ovx.bad (replacing an older one) so the next save does not destroy
// it. The defaults stay in use.
void SetAsideUnusableFile(const char* problem, uint32_t bytes_read) {
  const std::string path = GetSaveDataPath(kSystemDataFileName);
  const std::string aside = GetSaveDataPath(kSystemDataSetAsideFileName);
  char line[2 * kPathBufferSize + 160];
  const bool kept = platform::ReplaceFile(path.c_str(), aside.c_str()) == 0;
  std::snprintf(line, sizeof(line), "%s is not usable (%s; %u of %u bytes read): %s, defaults in use\n", path.c_str(),
                problem, bytes_read, static_cast<unsigned>(sizeof(SystemDataImage)),
                kept ? ("kept as " + aside).c_str() : "could not be set aside");
  g_err_log.Write(line);
}

}  // namespace

void ResetSystemData() {
  std::memcpy(g_system_data_image.header, kSystemDataHeader, kSystemDataHeaderSize);
  g_system_data_image.config = GameConfigRecord{};
  SetConfigDefaults(&g_system_data_image.config);
}

bool IsSame16Bytes(const void* a, const void* b) { return std::memcmp(a, b, 16) == 0; }

void SetSavedConfigRecord(const GameConfigRecord* record) { g_system_data_image.config = *record; }

void GetSavedConfigRecord(GameConfigRecord* record) { *record = g_system_data_image.config; }

bool ReadSystemDataFile() {
  ResetSystemData();
  if (!hvgl::GetFileSystemRoot()) {
    WriteSystemDataFile();
    return false;
  }
  CFile file;
  if (!file.OpenRead(kSystemDataFileName, 0, FILE_LOC_SAVEDATA)) {
    WriteSystemDataFile();
    return false;
  }
  SystemDataImage read;
  uint32_t done = 0;
  const bool transferred = file.Read(&read, sizeof(read), &done);
  file.Close();
  const char* problem = nullptr;
  if (!transferred) {
    problem = "it could not be read";
  } else if (done != sizeof(read)) {
    problem = "it is shorter than a settings record";
  } else if (!IsSame16Bytes(read.header, kSystemDataHeader)) {
    problem = "its header is not a settings file's";
  }
  if (problem) {
    SetAsideUnusableFile(problem, done);
    return false;
  }
  g_system_data_image = read;
  return true;
}

void WriteSystemDataFile() {
  CFile file;
  if (!file.OpenWrite(kSystemDataTempFileName, 0, FILE_LOC_SAVEDATA)) return;
  // The paths are per-thread buffers that the next call overwrites.
  const std::string temp_path = GetSaveDataPath(kSystemDataTempFileName);
  const std::string path = GetSaveDataPath(kSystemDataFileName);

  int error = 0;
  uint32_t done = 0;
  if (!file.Write(&g_system_data_image, sizeof(g_system_data_image), &done)) {
    error = TransferError(file, hvgl::FS_ERR_SYSTEM);
  } else if (done != sizeof(g_system_data_image)) {
    error = hvgl::FS_ERR_SHORT;
  }
  if (!file.Close() && error == 0) error = hvgl::FS_ERR_SYSTEM;
  if (error == 0 && platform::ReplaceFile(temp_path.c_str(), path.c_str()) != 0) error = hvgl::FS_ERR_SYSTEM;
  if (error != 0) {
    LogWriteFailure(error, path);
    platform::RemoveFile(temp_path.c_str());
  }
}
