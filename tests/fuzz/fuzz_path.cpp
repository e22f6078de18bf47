// Join and Resolve on arbitrary path bytes with both character steps and
// both naming styles: every result fits its buffer and ends in a zero, and
// only the path errors come back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/hvgl/file_device.h"
#include "foundation/hvgl/file_path.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

bool Terminated(const std::vector<char>& out) { return std::memchr(out.data(), 0, out.size()) != nullptr; }

bool IsPathError(int rc) { return rc == 0 || rc == hvgl::FS_ERR_PATH || rc == hvgl::FS_ERR_TOO_LONG; }

}  // namespace

// First byte: bit 0 CP932 step, bit 1 backslash separator, bit 2 slash-style
// names, bits 3..7 the output capacity. The rest is "base\0relative".
ORVEX_FUZZ_SEEDS {
  using namespace std::string_literals;
  return {
      "\x00"s + "C:\\Games\\App\0DATA\\a.bin"s,
      "\x01"s + "C:/DIR\x95\x5C\0..\\x\\"s,
      "\x02"s + "C:\0c:\\Games\\App\\..\\b.bin"s,
      "\x04"s + "/C/Games\0../../x"s,
      "\x07"s + "/C\0/C/\xE3\x83\x88/x"s,
      "\xF8"s + "\0\\\\server\\share\\x"s,
      "\x10"s + "C:/a\0b//c/./../"s,
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const auto step = (flags & 1) ? platform::CharStep::kCp932 : platform::CharStep::kUtf8;
  const char sep = (flags & 2) ? '\\' : '/';
  const bool slash = (flags & 4) != 0;
  const size_t capacity = (flags >> 3) == 0 ? hvgl::kFilePathCapacity : (flags >> 3);
  std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t cut = rest.find('\0');
  const std::string base = rest.substr(0, cut);
  const std::string relative = cut == std::string::npos ? std::string() : rest.substr(cut + 1).c_str();

  // Join into a buffer of exactly `capacity` bytes.
  std::vector<char> out(capacity, 'z');
  int rc = hvgl::JoinPath(base.c_str(), relative.c_str(), out.data(), capacity, sep, step);
  FUZZ_CHECK(IsPathError(rc));
  FUZZ_CHECK(Terminated(out));

  // A table with one mount of each style's drive C:, changed into `base`.
  static hvgl::FileDevice hdd{nullptr, hvgl::kFileDeviceHdd};
  hvgl::MountEntry entries[2];
  hvgl::MountTable table;
  table.Init(entries, 2, slash, step);
  table.SetDevice(hvgl::kFileDeviceHdd, &hdd);
  FUZZ_CHECK(table.Mount("C:", slash ? "/C" : "C:", 0) == 0);
  rc = table.ChangeDirectory(base.c_str());
  FUZZ_CHECK(IsPathError(rc));
  FUZZ_CHECK(std::strlen(entries[0].working_folder) < hvgl::kFilePathCapacity);
  hvgl::MountEntry* mount = nullptr;
  std::vector<char> resolved(capacity, 'z');
  rc = table.Resolve(relative.c_str(), &mount, resolved.data(), capacity, sep);
  FUZZ_CHECK(IsPathError(rc));
  FUZZ_CHECK(Terminated(resolved));
  if (rc == 0 && !slash) FUZZ_CHECK(mount == &entries[0]);
  if (rc != 0) FUZZ_CHECK(mount == nullptr);

  // Mount-name rules on the relative text as a name.
  rc = table.Mount(base.c_str(), relative.c_str(), 0);
  FUZZ_CHECK(rc <= 0 && rc >= hvgl::FS_ERR_TOO_LONG);
  return 0;
}
