/*
 * Keeps DWORD and string values, grouped under key-path sections, in one text file that is read
 * whole and rewritten whole. Lookups on SettingsStore load and parse the file afresh under
 * g_store_mutex, so nothing is cached between calls. Changes go through Update, which loads the
 * file, lets a callback edit the SettingsDocument and hands the serialized bytes to ReplaceFile. A
 * value line in the document carries both its text and its decoded form: lookups use the decoded
 * form and Serialize only the text, so an edit has to set both.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/directory.h"
#include "platform/regular_file.h"
#include "platform/user_folders.h"

namespace platform {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsEscapeAt(std::string_view s, size_t i) {
  return i + 3 < s.size() && s[i] == '\\' && s[i + 1] == 'x' && HexValue(s[i + 2]) >= 0 && HexValue(s[i + 3]) >= 0;
}

void AppendEscaped(std::string* out, unsigned char c) {
  out->push_back('\\');
  out->push_back('x');
  out->push_back(kHex[c >> 4]);
  out->push_back(kHex[c & 15]);
}

// Names and string values.
std::string EncodeText(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // Control bytes are escaped so that a newline in a value cannot split its line, and "=" so
    // that the first one in a line ends the name. With "[" escaped too, a value's line never looks
    // like a section. The bytes 0x83 0x5C come out as \x83\x5C.
    if (c < 0x20 || c >= 0x7F || c == '\\' || c == '=' || c == '[' || c == ']') {
      AppendEscaped(&out, c);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

// Every backslash must start a \xHH escape.
bool DecodeText(std::string_view s, std::string* out) {
  // The output is filled as decoding goes, so after a false return it holds the part before the
  // bad escape. Parse then leaves the line as kOther, and lookups skip it.
  out->clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\') {
      out->push_back(s[i]);
      continue;
    }
    if (!IsEscapeAt(s, i)) return false;
    out->push_back(static_cast<char>(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3])));
    i += 3;
  }
  return true;
}

// Key paths keep their backslashes, except one that would read as an escape.
std::string EncodeSection(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    // The escape test looks at the input, not at the output so far. In A\x41 the backslash becomes
    // \x5C, giving A\x5Cx41, which decodes to the same path; left alone it would read back as AA.
    if (c < 0x20 || c >= 0x7F || c == '[' || c == ']' || IsEscapeAt(s, i)) {
      AppendEscaped(&out, c);
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Cannot fail, unlike DecodeText: a backslash that starts no complete escape is copied as a plain
// path separator.
std::string DecodeSection(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (IsEscapeAt(s, i)) {
      out.push_back(static_cast<char>(HexValue(s[i + 2]) * 16 + HexValue(s[i + 3])));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

char FoldAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// ASCII letters match in either case; the trail byte of a double-byte
// character is compared exactly, so two different kanji never match.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // A lead byte in the last position has no partner and falls through to the single-byte
    // comparison. As pairs, 83 41 and 83 61 differ, although 41 and 61 alone would match as "A"
    // and "a".
    if (IsCp932Lead(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && SameName(s.substr(0, prefix.size()), prefix);
}

// Fills the digits from the right, lowest four bits first, so the result is eight digits wide with
// leading zeros: 31 gives dword:0000001F.
std::string DwordText(uint32_t value) {
  char digits[9];
  for (int i = 7; i >= 0; --i) {
    digits[i] = kHex[value & 15];
    value >>= 4;
  }
  digits[8] = '\0';
  return std::string("dword:") + digits;
}

// Two SettingsStore objects may name the same file, and would then share its .tmp name as well.
// The mutex is not recursive, so code that runs under it, such as an Update callback or the fault
// hook, must not call a SettingsStore method that locks.
std::mutex g_store_mutex;  // every store file of the process

std::mutex g_fault_mutex;
SettingsStoreFault g_fault;

int CallFault(const std::string& temp_path) {
  SettingsStoreFault fault;
  {
    // The hook is copied and the lock released before the call, so a hook can install or remove a
    // hook without deadlocking.
    std::lock_guard<std::mutex> lock(g_fault_mutex);
    fault = g_fault;
  }
  return fault ? fault(temp_path) : 0;
}

int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

// Flushes the directory entry changed by the rename, which syncing the file does not cover. Errors
// are dropped because the new file is already in place, and a reported failure would mean the old
// one is still there. "/a.ini" gives "/" and "a.ini" gives ".".
void SyncFolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

int ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = WriteAll(fd, bytes);
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // empty or partial file. The first error is the one kept, and close runs in either case.
  if (err == 0 && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) err = CallFault(temp);
  if (err == 0 && ::rename(temp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(temp.c_str());
    return err;
  }
  SyncFolderOf(path);
  return 0;
}

}  // namespace

// --- SettingsDocument -------------------------------------------------------

SettingsDocument SettingsDocument::Parse(std::string_view text) {
  SettingsDocument doc;
  bool in_section = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    Line line;
    line.text.assign(text.substr(pos, end - pos));
    pos = end + 1;

    // The carriage return is dropped for parsing only. line.text keeps it, so an untouched CRLF
    // line is written back as it was.
    std::string_view body = line.text;
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    if (!body.empty() && body.front() == '[') {
      // A broken section line ends the section before it, so the values
      // under it are never taken for that section's.
      in_section = body.size() >= 2 && body.back() == ']';
      if (in_section) {
        line.kind = Kind::kSection;
        line.name = DecodeSection(body.substr(1, body.size() - 2));
      }
    } else if (in_section) {
      size_t eq = body.find('=');
      std::string name;
      if (eq != std::string_view::npos && DecodeText(body.substr(0, eq), &name)) {
        std::string_view value = body.substr(eq + 1);
        if (StartsWithNoCase(value, "dword:")) {
          std::string_view digits = value.substr(6);
          // Eight digits are the most that fit in 32 bits. Fewer are accepted: dword:1F
          // accumulates 1, then 1 * 16 + 15 = 31. Other input leaves the line as kOther.
          if (!digits.empty() && digits.size() <= 8) {
            uint32_t v = 0;
            bool ok = true;
            for (char c : digits) {
              int h = HexValue(c);
              if (h < 0) {
                ok = false;
                break;
              }
              v = v * 16 + static_cast<uint32_t>(h);
            }
            if (ok) {
              line.kind = Kind::kDword;
              line.dword = v;
            }
          }
        } else if (StartsWithNoCase(value, "string:") && DecodeText(value.substr(7), &line.string)) {
          line.kind = Kind::kString;
        }
        if (line.kind != Kind::kOther) line.name = std::move(name);
      }
    }
    doc.lines_.push_back(std::move(line));
  }
  return doc;
}

std::string SettingsDocument::Serialize() const {
  std::string out;
  for (const Line& line : lines_) {
    out += line.text;
    out += '\n';
  }
  return out;
}

int SettingsDocument::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].kind == Kind::kSection && SameName(lines_[i].name, section)) return static_cast<int>(i);
  }
  return -1;
}

// Returns the first match in file order across all sections with this name, so a repeated section
// acts as a continuation of the earlier one. A broken section line does not reset in_match; it
// need not, because Parse has already left the lines under it as kOther.
int SettingsDocument::FindValue(std::string_view section, std::string_view name) const {
  bool in_match = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    const Line& line = lines_[i];
    if (line.kind == Kind::kSection) {
      in_match = SameName(line.name, section);
    } else if (line.kind != Kind::kOther) {
      if (in_match && SameName(line.name, name)) return static_cast<int>(i);
    }
  }
  return -1;
}

bool SettingsDocument::HasSection(std::string_view section) const { return FindSection(section) >= 0; }

bool SettingsDocument::ReadDword(std::string_view section, std::string_view name, uint32_t* out) const {
  int i = FindValue(section, name);
  if (i < 0 || lines_[i].kind != Kind::kDword) return false;
  *out = lines_[i].dword;
  return true;
}

bool SettingsDocument::ReadString(std::string_view section, std::string_view name, std::string* out) const {
  int i = FindValue(section, name);
  if (i < 0 || lines_[i].kind != Kind::kString) return false;
  *out = lines_[i].string;
  return true;
}

// Expects the kind and value to be set; render adds the name and text. An existing value is
// replaced in place, and later duplicates stay hidden behind it.
void SettingsDocument::WriteLine(std::string_view section, std::string_view name, Line line) {
  auto render = [&line](std::string_view stored_name) {
    line.name.assign(stored_name);
    line.text = EncodeText(stored_name) + "=" +
                (line.kind == Kind::kDword ? DwordText(line.dword) : "string:" + EncodeText(line.string));
  };
  int at = FindValue(section, name);
  if (at >= 0) {
    render(lines_[at].name);  // keeps the stored spelling
    lines_[at] = std::move(line);
    return;
  }
  render(name);
  int s = FindSection(section);
  if (s < 0) {
    Line header;
    header.kind = Kind::kSection;
    header.name.assign(section);
    header.text = "[" + EncodeSection(section) + "]";
    lines_.push_back(std::move(header));
    lines_.push_back(std::move(line));
    return;
  }
  // After the section's last value, so the lines between sections (blank
  // lines, comments) stay where they are.
  size_t insert = static_cast<size_t>(s) + 1;
  // Stops at a broken section line too, since a value placed below it would be ignored on the next
  // load. With the section at 0, values at 1 and 2, a blank at 3 and another section at 4, insert
  // goes 1, 2, 3 and the new line lands before the blank.
  for (size_t i = insert; i < lines_.size(); ++i) {
    const Line& l = lines_[i];
    if (l.kind == Kind::kSection || (l.kind == Kind::kOther && !l.text.empty() && l.text[0] == '[')) break;
    if (l.kind != Kind::kOther) insert = i + 1;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), std::move(line));
}

void SettingsDocument::WriteDword(std::string_view section, std::string_view name, uint32_t value) {
  Line line;
  line.kind = Kind::kDword;
  line.dword = value;
  WriteLine(section, name, std::move(line));
}

void SettingsDocument::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  Line line;
  line.kind = Kind::kString;
  line.string.assign(value);
  WriteLine(section, name, std::move(line));
}

bool SettingsDocument::DeleteValue(std::string_view section, std::string_view name) {
  // Removes every copy, so a duplicate further down never shows through.
  bool removed = false;
  for (int i = FindValue(section, name); i >= 0; i = FindValue(section, name)) {
    lines_.erase(lines_.begin() + i);
    removed = true;
  }
  return removed;
}

std::vector<std::string> SettingsDocument::DwordNames(std::string_view section) const {
  std::vector<std::string> names;
  std::vector<const Line*> seen;
  bool in_match = false;
  for (const Line& line : lines_) {
    if (line.kind == Kind::kSection) {
      in_match = SameName(line.name, section);
      continue;
    }
    if (line.kind == Kind::kOther || !in_match) continue;
    bool shadowed = false;
    // Follows FindValue, where the first copy counts: a string value hides a later DWORD of the
    // same name, and ReadDword would fail on that name. The pointers stay valid because lines_
    // does not change here.
    for (const Line* earlier : seen) shadowed = shadowed || SameName(earlier->name, line.name);
    if (shadowed) continue;
    seen.push_back(&line);
    if (line.kind == Kind::kDword) names.push_back(line.name);
  }
  return names;
}

// --- SettingsStore ----------------------------------------------------------

int SettingsStore::CreateFolder() const {
  if (path_.empty()) return ENOENT;
  size_t slash = path_.rfind('/');
  if (slash == std::string::npos || slash == 0) return 0;
  return MakeDirectories(path_.substr(0, slash));
}

// Takes no lock itself, because the methods here that call it already hold g_store_mutex. The
// output is assigned only on success.
int SettingsStore::Load(SettingsDocument* out) const {
  if (path_.empty()) return ENOENT;
  // Anything but a regular file reads as a missing store (a FIFO would
  // block the open for good).
  int fd = OpenRegularFile(path_.c_str(), O_RDONLY);
  if (fd < 0) {
    if (errno == ENOENT) {
      *out = SettingsDocument();
      return 0;
    }
    return errno;
  }
  std::string bytes;
  char buffer[8192];
  int err = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  if (err != 0) return err;
  *out = SettingsDocument::Parse(bytes);
  return 0;
}

bool SettingsStore::HasSection(std::string_view section) const {
  std::lock_guard<std::mutex> lock(g_store_mutex);
  SettingsDocument doc;
  return Load(&doc) == 0 && doc.HasSection(section);
}

bool SettingsStore::ReadDword(std::string_view section, std::string_view name, uint32_t* out) const {
  std::lock_guard<std::mutex> lock(g_store_mutex);
  SettingsDocument doc;
  return Load(&doc) == 0 && doc.ReadDword(section, name, out);
}

bool SettingsStore::ReadString(std::string_view section, std::string_view name, std::string* out) const {
  std::lock_guard<std::mutex> lock(g_store_mutex);
  SettingsDocument doc;
  return Load(&doc) == 0 && doc.ReadString(section, name, out);
}

std::vector<std::string> SettingsStore::DwordNames(std::string_view section) const {
  std::lock_guard<std::mutex> lock(g_store_mutex);
  SettingsDocument doc;
  if (Load(&doc) != 0) return {};
  return doc.DwordNames(section);
}

// Loading, changing and replacing share one lock, so two threads cannot both start from the same
// old text and lose one of the changes. The callback returns whether there is anything to write;
// false ends with 0 and no rewrite.
int SettingsStore::Update(const std::function<bool(SettingsDocument&)>& change) {
  if (path_.empty()) return ENOENT;
  std::lock_guard<std::mutex> lock(g_store_mutex);
  SettingsDocument doc;
  // A file that exists but cannot be read is never replaced.
  if (int err = Load(&doc)) return err;
  if (!change(doc)) return 0;
  return ReplaceFile(path_, doc.Serialize());
}

int SettingsStore::WriteDword(std::string_view section, std::string_view name, uint32_t value) {
  return Update([&](SettingsDocument& doc) {
    doc.WriteDword(section, name, value);
    return true;
  });
}

int SettingsStore::WriteString(std::string_view section, std::string_view name, std::string_view value) {
  return Update([&](SettingsDocument& doc) {
    doc.WriteString(section, name, value);
    return true;
  });
}

int SettingsStore::DeleteValue(std::string_view section, std::string_view name) {
  return Update([&](SettingsDocument& doc) { return doc.DeleteValue(section, name); });
}

std::string RegistryStorePath() { return RegistryStorePathIn(ConfigHome()); }

std::string RegistryStorePathIn(std::string config_home) {
  // Without this test an empty home would become a path under the root folder. The empty result
  // makes CreateFolder, Load and Update return ENOENT.
  if (config_home.empty()) return {};
  if (config_home.back() != '/') config_home += '/';
  return config_home + "Hollowick/OrvexVS/registry.ini";
}

void SetSettingsStoreFaultForTesting(SettingsStoreFault fault) {
  std::lock_guard<std::mutex> lock(g_fault_mutex);
  g_fault = std::move(fault);
}

}  // namespace platform
