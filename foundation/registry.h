// Machine-specific switches of the program, kept under the key
// "Software\Hollowick\OrvexVS" of the per-user settings store.
//
//   ScreenMode      dword   1 full screen, else windowed; missing: full screen
//   WindowSizeX/Y   dword   client size, clamped to 1024..1920 / 576..1200;
//                           missing: the screen size
//   SoundMode       dword   1 sound off, else on; missing: written as 0 (on)
//   MovieMode       dword   1 movies off, else on; missing: written as 0 (on)
//   DisplayName     string  device name of the monitor; missing: the primary
//   NoDispSizeCheck dword   non-zero: every display-size check passes
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/settings_store.h"

inline constexpr char kSettingsKeyPath[] = "Software\\Hollowick\\OrvexVS";
inline constexpr std::size_t kDisplayNameSize = 260;

// Dispositions reported by CreateRegistryKey.
inline constexpr uint32_t kRegistryCreatedNewKey = 1;
inline constexpr uint32_t kRegistryOpenedExistingKey = 2;

// A key of the settings store, open or closed.
class RegistryKey {
 public:
  bool IsOpen() const { return store_.has_value(); }
  void Close() {
    store_.reset();
    path_.clear();
  }
  // Only while open.
  platform::SettingsStore& store() { return *store_; }
  const std::string& path() const { return path_; }

 private:
  friend int CreateRegistryKey(RegistryKey* key, const char* sub_key, uint32_t* disposition);
  std::optional<platform::SettingsStore> store_;
  std::string path_;
};

// Closes a key already held in *key, then creates or opens `sub_key`.
// Returns 0 or the system error code; a failure is logged with the system's
// text and "RegCreateKeyEx(<sub_key>) err[<code>]".
int CreateRegistryKey(RegistryKey* key, const char* sub_key, uint32_t* disposition);

// 1 and *out set when the value is there; 0 with *out untouched when the key
// or the value is missing.
int ReadSettingDword(const char* name, int* out);
// 1 when written; 0 when the key cannot be created or the value not set.
int WriteSettingDword(const char* name, int value);
// "DisplayName", always NUL-terminated and cut at 259 bytes. 1 when read; 0
// with the buffer untouched when missing.
int ReadDisplayNameSetting(char (&buffer)[kDisplayNameSize]);

bool IsFullScreenSetting();
int GetWindowWidthSetting();
int GetWindowHeightSetting();
bool IsSoundOnSetting();

// A switch whose value 1 means off: a missing value is written as 0 and
// reads as on ("SoundMode", "MovieMode").
bool IsSettingSwitchOn(const char* name);
