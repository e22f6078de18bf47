// The settings store's parser and rewrite on arbitrary file bytes: parsing
// never fails, an untouched document writes back what was read, and values
// written into any file read back exactly after a rewrite.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

constexpr std::string_view kKey = "Software\\Hollowick\\OrvexVS";

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string(),
      std::string("[Software\\Hollowick\\OrvexVS]\nScreenMode=dword:00000001\nSoundMode=dword:00000000\n"
                  "DisplayName=string:\\x5C\\x5C.\\x5CDISPLAY1\n"),
      std::string("; note\nOrphan=dword:1\n[Software\\Hollowick\\OrvexVS]\r\nA=dword:0000001F\r\n"
                  "Bad=dword:XYZ\nB=string:a\\qb\n[Broken\nHidden=dword:00000007\n[Tail] junk\nlast"),
      std::string("[A\\x5Cx41]\n\\x41=string:\\x95\\x5C\\x00\n[a\\x41]\nX=DWORD:ffffffff\nx=String:\n"),
      std::string("[software\\hollowick\\orvexvs]\nscreenmode=dword:2\n[Software\\Hollowick\\OrvexVS]\n"
                  "SCREENMODE=string:dup\n"),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  platform::SettingsDocument doc = platform::SettingsDocument::Parse(input);

  // Untouched, every line comes back as read, each ending with "\n".
  std::string expected = input;
  if (!expected.empty() && expected.back() != '\n') expected += '\n';
  FUZZ_CHECK(doc.Serialize() == expected);

  // Names and values taken from the input itself, so they hold every kind of
  // byte the escaping must carry.
  const std::string name = input.substr(0, 6);
  const std::string section = input.size() > 6 ? input.substr(6, 5) : std::string("S");
  const std::string value = input.size() > 11 ? input.substr(11, 40) : std::string();

  std::vector<std::string> names = doc.DwordNames(kKey);
  std::vector<uint32_t> before;
  for (const std::string& n : names) {
    uint32_t v = 0;
    FUZZ_CHECK(doc.ReadDword(kKey, n, &v));
    before.push_back(v);
  }

  doc.WriteDword(kKey, name, 0x5A5AA5A5u);
  doc.WriteString(section, name, value);
  doc.WriteDword(section, "seventh value", 7);  // longer than any `name`
  const std::string rewritten = doc.Serialize();
  platform::SettingsDocument back = platform::SettingsDocument::Parse(rewritten);
  FUZZ_CHECK(back.Serialize() == rewritten);

  uint32_t dword = 0;
  std::string text;
  FUZZ_CHECK(back.ReadDword(kKey, name, &dword) && dword == 0x5A5AA5A5u);
  FUZZ_CHECK(back.ReadString(section, name, &text) && text == value);
  FUZZ_CHECK(back.ReadDword(section, "seventh value", &dword) && dword == 7);
  // Other values keep theirs; only the written name (in any case, or the
  // same section under another spelling) may have changed.
  for (size_t i = 0; i < names.size(); ++i) {
    if (back.ReadDword(kKey, names[i], &dword) && dword == before[i]) continue;
    platform::SettingsDocument probe = platform::SettingsDocument::Parse(input);
    probe.DeleteValue(kKey, name);
    probe.DeleteValue(section, name);
    probe.DeleteValue(section, "seventh value");
    FUZZ_CHECK(!probe.ReadDword(kKey, names[i], &dword));
  }

  // Deleting removes the value for good.
  FUZZ_CHECK(back.DeleteValue(kKey, name));
  platform::SettingsDocument after = platform::SettingsDocument::Parse(back.Serialize());
  FUZZ_CHECK(!after.ReadDword(kKey, name, &dword));
  FUZZ_CHECK(!after.ReadString(kKey, name, &text));
  return 0;
}
