/*
 * Reads and writes the program's settings through a SettingsStore built anew from the store path
 * on each call, so no state is kept here between calls. Writes go through CreateRegistryKey, which
 * prepares the folder and opens a key; reads ask the store directly. The getters on top turn a
 * missing value into a default, and the window sizes are clamped.
 */
#include "foundation/registry.h"

#include <cstdio>
#include <cstring>

#include "foundation/err_log.h"
#include "platform/screen.h"

namespace {

// Compares unsigned, so a negative setting counts as huge: a stored width of -1 becomes 0xFFFFFFFF
// and gives 1920, while 800 gives 1024.
int ClampUnsigned(uint32_t value, uint32_t low, uint32_t high) {
  if (value <= low) return static_cast<int>(low);
  if (value >= high) return static_cast<int>(high);
  return static_cast<int>(value);
}

}  // namespace

int CreateRegistryKey(RegistryKey* key, const char* sub_key, uint32_t* disposition) {
  key->Close();
  if (!sub_key) sub_key = "";
  std::string file = platform::RegistryStorePath();
  platform::SettingsStore store(file);
  platform::SettingsDocument doc;
  // The loaded document serves to tell whether the section exists. A failure of either step leaves
  // the key closed, as Close has already run.
  int err = store.CreateFolder();
  if (err == 0) err = store.Load(&doc);
  if (err != 0) {
    g_err_log.WriteSystemError(err);
    char line[1024];
    std::snprintf(line, sizeof(line), "RegCreateKeyEx(%s) err[%x]\n", sub_key, static_cast<unsigned>(err));
    g_err_log.Write(line);
    return err;
  }
  if (disposition) *disposition = doc.HasSection(sub_key) ? kRegistryOpenedExistingKey : kRegistryCreatedNewKey;
  key->store_.emplace(std::move(file));
  key->path_ = sub_key;
  return 0;
}

int ReadSettingDword(const char* name, int* out) {
  if (!name) return 0;
  platform::SettingsStore store(platform::RegistryStorePath());
  uint32_t value = 0;
  if (!store.ReadDword(kSettingsKeyPath, name, &value)) return 0;
  *out = static_cast<int>(value);
  return 1;
}

int WriteSettingDword(const char* name, int value) {
  if (!name) return 0;
  RegistryKey key;
  uint32_t disposition = 0;
  if (CreateRegistryKey(&key, kSettingsKeyPath, &disposition) != 0) return 0;
  // A value that cannot be set is not logged.
  return key.store().WriteDword(key.path(), name, static_cast<uint32_t>(value)) == 0 ? 1 : 0;
}

int ReadDisplayNameSetting(char (&buffer)[kDisplayNameSize]) {
  platform::SettingsStore store(platform::RegistryStorePath());
  std::string name;
  if (!store.ReadString(kSettingsKeyPath, "DisplayName", &name)) return 0;
  // One byte is reserved for the terminator: a 300-byte name gives n = 259 and the NUL lands in
  // buffer[259].
  size_t n = name.size() < kDisplayNameSize - 1 ? name.size() : kDisplayNameSize - 1;
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  return 1;
}

bool IsFullScreenSetting() {
  int mode = 0;
  if (!ReadSettingDword("ScreenMode", &mode)) return true;
  return mode == 1;
}

int GetWindowWidthSetting() {
  int width = 0;
  uint32_t raw = ReadSettingDword("WindowSizeX", &width) ? static_cast<uint32_t>(width)
                                                         : static_cast<uint32_t>(platform::GetScreenSize().width);
  return ClampUnsigned(raw, 1024, 1920);
}

int GetWindowHeightSetting() {
  int height = 0;
  uint32_t raw = ReadSettingDword("WindowSizeY", &height) ? static_cast<uint32_t>(height)
                                                          : static_cast<uint32_t>(platform::GetScreenSize().height);
  return ClampUnsigned(raw, 576, 1200);
}

bool IsSettingSwitchOn(const char* name) {
  int value = 0;
  if (ReadSettingDword(name, &value)) return value != 1;
  // The result is ignored: the switch reads as on even when the default cannot be stored.
  WriteSettingDword(name, 0);
  return true;
}

bool IsSoundOnSetting() { return IsSettingSwitchOn("SoundMode"); }
