// The online client's per-user settings store. With a company and a program
// key it works on the program's registry file, section by section under
// "Software\<company>\<program>\<section>"; with an empty company key it
// works on the settings file whose path is the program key (the INI form:
// ints are kept as "%d" texts); with both empty every read gives its default
// and every write fails.
#pragma once

#include <string>

#include "foundation/registry.h"

namespace online {

class ProfileStore {
 public:
  ProfileStore(std::string program_key, std::string company_key);

  int ReadInt(const char* section, const char* name, int default_value) const;
  // Strings longer than 4095 bytes, and values of another type, read as the
  // default (empty for null).
  std::string ReadString(const char* section, const char* name, const char* default_value) const;
  // 1 on success, 0 on failure.
  int WriteInt(const char* section, const char* name, int value);
  // A null text deletes the value.
  int WriteString(const char* section, const char* name, const char* text);
  // The name of the next DWORD value at or after *index (then advanced past
  // it): 1, or 0 when there is none. Registry form only.
  int NextDwordValueName(const char* section, int* index, std::string* name) const;

  // The registry keys, created when missing; false without keys or on
  // failure (logged by CreateRegistryKey).
  bool OpenRootKey(RegistryKey* key) const;
  bool OpenSectionKey(const char* section, RegistryKey* key) const;

  bool IsRegistry() const { return !company_.empty() && !program_.empty(); }
  bool IsIni() const { return company_.empty() && !program_.empty(); }

 private:
  std::string RootPath() const;

  std::string program_;
  std::string company_;
};

// The longest string value a read takes, terminator included.
inline constexpr std::size_t kProfileStringLimit = 4096;

}  // namespace online
