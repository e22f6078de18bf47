// A small line-based settings store: sections named by key paths, holding
// DWORD and string values.
//
//   [Software\Hollowick\OrvexVS]
//   ScreenMode=dword:00000001
//   DisplayName=string:\x5C\x5C.\x5CDISPLAY1
//
// Bytes outside printable ASCII and the characters \ = [ ] in names and
// strings are written as \xHH. In section lines the backslash is the key
// path separator and stays as it is (it is escaped only where it would read
// as an escape). Names and key paths compare without ASCII case and keep the
// spelling they were stored with. Lines that do not parse are ignored when
// reading and kept verbatim when the file is rewritten.
//
// SettingsDocument is the parsed text in memory; SettingsStore is one file on
// disk. Every change rewrites the whole file to "<file>.tmp", syncs it and
// renames it over the file, under one process-wide lock, so a failure at any
// point leaves the old file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SettingsDocument {
 public:
  SettingsDocument() = default;

  // Never fails: whatever does not parse is kept as an opaque line.
  static SettingsDocument Parse(std::string_view text);
  // Every line followed by "\n"; unparsed and untouched lines come back as
  // they were read.
  std::string Serialize() const;

  bool HasSection(std::string_view section) const;
  // False when the section or value is missing or has the other type; the
  // output is then left untouched.
  bool ReadDword(std::string_view section, std::string_view name, uint32_t* out) const;
  bool ReadString(std::string_view section, std::string_view name, std::string* out) const;
  // Replaces the value (whatever its type) or adds it, creating the section
  // when needed.
  void WriteDword(std::string_view section, std::string_view name, uint32_t value);
  void WriteString(std::string_view section, std::string_view name, std::string_view value);
  // True when a value was removed.
  bool DeleteValue(std::string_view section, std::string_view name);
  // Names of the section's DWORD values in file order, as stored.
  std::vector<std::string> DwordNames(std::string_view section) const;

 private:
  enum class Kind : uint8_t { kOther, kSection, kDword, kString };
  struct Line {
    Kind kind = Kind::kOther;
    std::string text;  // the line as it will be written, without "\n"
    std::string name;  // section path or value name, decoded
    uint32_t dword = 0;
    std::string string;  // decoded string value
  };

  // Index of the value's line, or -1.
  int FindValue(std::string_view section, std::string_view name) const;
  int FindSection(std::string_view section) const;
  void WriteLine(std::string_view section, std::string_view name, Line line);

  std::vector<Line> lines_;
};

class SettingsStore {
 public:
  explicit SettingsStore(std::string file_path) : path_(std::move(file_path)) {}

  const std::string& path() const { return path_; }

  // Creates the folder that holds the file, with its parents. 0 or errno.
  int CreateFolder() const;
  // Reads the file; a missing file is an empty document. 0 or errno.
  int Load(SettingsDocument* out) const;

  bool HasSection(std::string_view section) const;
  bool ReadDword(std::string_view section, std::string_view name, uint32_t* out) const;
  bool ReadString(std::string_view section, std::string_view name, std::string* out) const;
  std::vector<std::string> DwordNames(std::string_view section) const;

  // Each change rewrites the file atomically. 0 or errno; the file is
  // unchanged on failure. The folder must exist (CreateFolder).
  int WriteDword(std::string_view section, std::string_view name, uint32_t value);
  int WriteString(std::string_view section, std::string_view name, std::string_view value);
  // Deleting a value that is not there succeeds without touching the file.
  int DeleteValue(std::string_view section, std::string_view name);

 private:
  int Update(const std::function<bool(SettingsDocument&)>& change);

  std::string path_;
};

// The file behind the program's registry key:
// $XDG_CONFIG_HOME/Hollowick/OrvexVS/registry.ini (default ~/.config). Empty
// when no config folder can be found.
std::string RegistryStorePath();
// The same file under a given config home (empty for an empty home).
std::string RegistryStorePathIn(std::string config_home);

// Called with the temporary file's path after it is written and synced, just
// before the rename. A non-zero errno result fails the write there. An empty
// function removes the hook.
using SettingsStoreFault = std::function<int(const std::string& temp_path)>;
void SetSettingsStoreFaultForTesting(SettingsStoreFault fault);

}  // namespace platform
