/*
 * Joins a base folder, a fixed subfolder and a file name into full paths, and creates the save
 * folders. Each getter asks the platform layer for its base folder on every call, then has Build
 * write the result into that getter's own thread-local buffer. A missing folder or an overlong
 * path ends as an empty string, not as a shortened path.
 */
#include "foundation/user_paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/err_log.h"
#include "platform/directory.h"
#include "platform/user_folders.h"

namespace {

using PathBuffer = char[kPathBufferSize];

// The parts one after another, or an empty path when they do not fit.
const char* Build(PathBuffer& buffer, std::initializer_list<std::string_view> parts) {
  size_t length = 0;
  for (std::string_view part : parts) {
    // Name(nullptr) gives a view with a null data pointer, which must not reach memcpy.
    if (part.empty()) continue;
    // Keeps length below kPathBufferSize, so the subtraction cannot wrap and the NUL has room: at
    // length 1000 a part of 23 bytes fits, and one of 24 empties the path.
    if (part.size() >= kPathBufferSize - length) {
      buffer[0] = '\0';
      return buffer;
    }
    std::memcpy(buffer + length, part.data(), part.size());
    length += part.size();
  }
  buffer[length] = '\0';
  return buffer;
}

std::string_view Name(const char* name) { return name ? std::string_view(name) : std::string_view(); }

// folder must not be empty, since back() on an empty string is undefined; both callers return
// before this in that case.
std::string_view SeparatorAfter(const std::string& folder) {
  return folder.back() == '\\' || folder.back() == '/' ? std::string_view() : std::string_view("\\");
}

// Adds no separator, so the install folder has to end in one already.
const char* InstallBased(PathBuffer& buffer, std::string_view middle, const char* name) {
  std::string folder = platform::InstallFolder();
  if (folder.empty()) return Build(buffer, {});
  return Build(buffer, {folder, middle, Name(name)});
}

const char* DocumentsBased(PathBuffer& buffer, std::string_view middle, const char* name) {
  std::string root = platform::DocumentsFolder();
  if (root.empty()) return Build(buffer, {});
  return Build(buffer, {root, SeparatorAfter(root), middle, Name(name)});
}

thread_local PathBuffer t_install_path;
thread_local PathBuffer t_install_data_path;
thread_local PathBuffer t_save_data_path;
thread_local PathBuffer t_user_folder_path;
thread_local PathBuffer t_log_path;
thread_local PathBuffer t_earlier_title_officer_path;
thread_local PathBuffer t_scenario_path;

}  // namespace

const char* GetInstallPath(const char* name) { return InstallBased(t_install_path, "", name); }

const char* GetInstallDataPath(const char* name) { return InstallBased(t_install_data_path, "DATA\\", name); }

const char* GetSaveDataPath(const char* name) {
  return DocumentsBased(t_save_data_path, "Hollowick\\OrvexVS\\SAVEDATA\\", name);
}

const char* GetUserFolderPath(const char* name) {
  return DocumentsBased(t_user_folder_path, "Hollowick\\OrvexVS\\", name);
}

const char* GetLogPath(const char* name) { return DocumentsBased(t_log_path, "Hollowick\\OrvexVS\\LOG\\", name); }

const char* GetEarlierTitleOfficerPath(const char* name) {
  return DocumentsBased(t_earlier_title_officer_path, "Brin\\Lumra\\TPrsn\\", name);
}

const char* GetScenarioPath(const char* name) {
  return DocumentsBased(t_scenario_path, "Hollowick\\OrvexVS\\SCENARIO\\", name);
}

int CreateSaveFolders() {
  char line[64];
  std::string root = platform::DocumentsFolder();
  if (root.empty()) {
    std::snprintf(line, sizeof(line), "SHGetSpecialFolderLocation err[%x]\n", static_cast<unsigned>(ENOENT));
    g_err_log.Write(line);
    return 0;
  }
  // Never create folders anywhere but below the full documents path.
  PathBuffer path;
  // Only the fit is tested here; the folders are made from the string built below.
  if (!*Build(path, {root, SeparatorAfter(root), "Hollowick\\OrvexVS\\SAVEDATA"})) {
    g_err_log.Write("SHGetPathFromIDList err FALSE\n");
    return 0;
  }
  std::string folder = root + std::string(SeparatorAfter(root));
  // Parents come first, because a folder cannot be made inside a missing one.
  for (const char* part : {"Hollowick", "\\OrvexVS", "\\SAVEDATA"}) {
    folder += part;
    if (!platform::IsDirectory(folder)) platform::MakeDirectory(folder);
  }
  return 1;
}
