/*
 * Reads and writes per-user settings as ints or strings, choosing a backend on each call from
 * which keys are set. Reads take the INI branch or else open the section's registry key, load the
 * whole document and look the value up; problems come back as the caller's default. Writes open
 * the same place and return 1 or 0. A company key without a program key fits neither form, so it
 * ends in OpenSectionKey's refusal. No settings are cached between calls, so later reads go back
 * to the store.
 */
#include "online/settings/profile_store.h"

#include <cstdio>
#include <cstdlib>

#include "foundation/err_log.h"
#include "platform/settings_store.h"

namespace online {
namespace {

// The code is printed in hex, so error 16 appears as err[10]. A very long name is cut at the
// buffer's end by snprintf, and the closing newline goes with it.
void LogRegistryError(const char* what, const char* name, int code) {
  g_err_log.WriteSystemError(code);
  char line[512];
  std::snprintf(line, sizeof line, "%s(%s) err[%x]\n", what, name, static_cast<unsigned>(code));
  g_err_log.Write(line);
}

// GetPrivateProfileInt's reading: optional sign and leading digits, else
// the default.
int ParseProfileInt(const std::string& text, int default_value) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  // Only one sign is taken: "-12ab" gives -12, while "+-5" stops at the second sign and gives the
  // default.
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return default_value;
  // Unsigned arithmetic lets long figures wrap modulo 2^32 without undefined behaviour:
  // "4294967295" comes back as -1.
  uint32_t v = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
  return static_cast<int>(negative ? 0u - v : v);
}

}  // namespace

ProfileStore::ProfileStore(std::string program_key, std::string company_key)
    : program_(std::move(program_key)), company_(std::move(company_key)) {}

std::string ProfileStore::RootPath() const { return "Software\\" + company_ + "\\" + program_; }

bool ProfileStore::OpenRootKey(RegistryKey* key) const {
  if (!IsRegistry()) return false;
  uint32_t disposition = 0;
  return CreateRegistryKey(key, RootPath().c_str(), &disposition) == 0;
}

// Opening creates what is missing, so even reading an unknown section leaves its key behind.
bool ProfileStore::OpenSectionKey(const char* section, RegistryKey* key) const {
  if (!IsRegistry() || section == nullptr) return false;
  uint32_t disposition = 0;
  return CreateRegistryKey(key, (RootPath() + "\\" + section).c_str(), &disposition) == 0;
}

int ProfileStore::ReadInt(const char* section, const char* name, int default_value) const {
  if (section == nullptr || name == nullptr) return default_value;
  if (IsIni()) {
    std::string text;
    if (!platform::SettingsStore(program_).ReadString(section, name, &text)) return default_value;
    return ParseProfileInt(text, default_value);
  }
  RegistryKey key;
  if (!OpenSectionKey(section, &key)) return default_value;
  platform::SettingsDocument doc;
  // A document that fails to load is logged, whereas a value that is merely absent gives the
  // default silently.
  const int err = key.store().Load(&doc);
  if (err != 0) {
    LogRegistryError("RegQueryValueEx", name, err);
    return default_value;
  }
  uint32_t value = 0;
  if (!doc.ReadDword(key.path(), name, &value)) return default_value;
  return static_cast<int>(value);
}

std::string ProfileStore::ReadString(const char* section, const char* name, const char* default_value) const {
  const std::string fallback = default_value == nullptr ? std::string() : std::string(default_value);
  if (section == nullptr || name == nullptr) return fallback;
  std::string text;
  if (IsIni()) {
    if (!platform::SettingsStore(program_).ReadString(section, name, &text)) return fallback;
  } else {
    RegistryKey key;
    if (!OpenSectionKey(section, &key)) return fallback;
    platform::SettingsDocument doc;
    const int err = key.store().Load(&doc);
    if (err != 0) {
      LogRegistryError("RegQueryValueEx", name, err);
      return fallback;
    }
    if (!doc.ReadString(key.path(), name, &text)) return fallback;
  }
  // The limit counts the terminator: 4095 bytes pass, 4096 give the fallback whole instead of a
  // cut text.
  if (text.size() + 1 > kProfileStringLimit) return fallback;
  return text;
}

int ProfileStore::WriteInt(const char* section, const char* name, int value) {
  if (section == nullptr || name == nullptr) return 0;
  if (IsIni()) {
    platform::SettingsStore store(program_);
    if (store.CreateFolder() != 0) return 0;
    return store.WriteString(section, name, std::to_string(value)) == 0 ? 1 : 0;
  }
  RegistryKey key;
  if (!OpenSectionKey(section, &key)) return 0;
  // Negative ints are stored as their 32-bit pattern, -1 as 0xFFFFFFFF, and ReadInt's cast turns
  // them back.
  const int err = key.store().WriteDword(key.path(), name, static_cast<uint32_t>(value));
  if (err != 0) {
    LogRegistryError("RegSetValueEx", name, err);
    return 0;
  }
  return 1;
}

int ProfileStore::WriteString(const char* section, const char* name, const char* text) {
  if (section == nullptr || name == nullptr) return 0;
  if (IsIni()) {
    platform::SettingsStore store(program_);
    if (store.CreateFolder() != 0) return 0;
    const int err = text == nullptr ? store.DeleteValue(section, name) : store.WriteString(section, name, text);
    return err == 0 ? 1 : 0;
  }
  RegistryKey key;
  if (!OpenSectionKey(section, &key)) return 0;
  const int err =
      text == nullptr ? key.store().DeleteValue(key.path(), name) : key.store().WriteString(key.path(), name, text);
  if (err != 0) {
    LogRegistryError("RegSetValueEx", name, err);
    return 0;
  }
  return 1;
}

// Callers start with *index at 0 and repeat until 0 comes back. The name list is fetched anew on
// each call, so adding or deleting values during the walk can shift positions and skip or repeat
// names. `name` must not be null.
int ProfileStore::NextDwordValueName(const char* section, int* index, std::string* name) const {
  if (!IsRegistry() || section == nullptr || index == nullptr || *index < 0) return 0;
  const auto names = platform::SettingsStore(platform::RegistryStorePath()).DwordNames(RootPath() + "\\" + section);
  if (static_cast<std::size_t>(*index) >= names.size()) return 0;
  *name = names[static_cast<std::size_t>(*index)];
  ++*index;
  return 1;
}

}  // namespace online
