// The profile store in its registry and INI forms, the proxy settings and
// the password scrambler.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "online/settings/profile_store.h"
#include "online/settings/proxy_settings.h"
#include "online/settings/text_scrambler.h"
#include "platform/settings_store.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::TempTree;

// The same key that a ProfileStore made with "OrvexVS" and "Hollowick" uses for its section
// "Configs", as the log line checked further down shows.
constexpr char kConfigs[] = "Software\\Hollowick\\OrvexVS\\Configs";

// Opens the store that stands in for the registry and creates its folder, so that later writes can
// succeed. The callers create their TempTree first, which keeps the file inside the test's own
// folder.
platform::SettingsStore Registry() {
  platform::SettingsStore store(platform::RegistryStorePath());
  EXPECT_EQ(store.CreateFolder(), 0);
  return store;
}

TEST(ProxySettings, UseProxyModes) {
  TempTree tree;
  auto store = Registry();
  // Pairs of stored and loaded mode. 0, 1 and 3 are kept and the other numbers fall back to 0; -1
  // is written as the unsigned 0xFFFFFFFF and must not come back as a mode.
  const std::pair<int, int> rows[] = {{0, 0}, {1, 1}, {2, 0}, {3, 3}, {7, 0}, {-1, 0}};
  for (const auto& [stored, loaded] : rows) {
    ASSERT_EQ(store.WriteDword(kConfigs, "UseProxy", static_cast<uint32_t>(stored)), 0);
    CRPCProxySettings settings;
    settings.Load();
    EXPECT_EQ(settings.use_proxy(), loaded) << stored;
  }
  ASSERT_EQ(store.DeleteValue(kConfigs, "UseProxy"), 0);
  CRPCProxySettings missing;
  missing.Load();
  EXPECT_EQ(missing.use_proxy(), 0);
}

// One settings object is loaded again and again, with "secret" read in between. An empty result
// therefore also shows that Load clears the earlier password instead of keeping it when the stored
// value is unusable.
TEST(ProxySettings, PasswordOfWrongTypeOrTooLongReadsEmpty) {
  TempTree tree;
  auto store = Registry();
  const std::string good = *ScrambleText("secret", kGameScrambleKey);
  ASSERT_EQ(store.WriteString(kConfigs, "ProxyPasswd", good), 0);
  CRPCProxySettings settings;
  settings.Load();
  EXPECT_EQ(settings.proxy_password(), "secret");

  ASSERT_EQ(store.WriteDword(kConfigs, "ProxyPasswd", 5), 0);
  settings.Load();
  EXPECT_EQ(settings.proxy_password(), "");

  // 4095 bytes and the terminator fit; one more does not.
  std::string fits = good + std::string(4095 - good.size(), '!');
  ASSERT_EQ(store.WriteString(kConfigs, "ProxyPasswd", fits), 0);
  settings.Load();
  EXPECT_EQ(settings.proxy_password(), "secret");  // decoding stops at '!'
  // Now 4096 bytes, so with the terminator it exceeds the limit by one. The result is empty, not a
  // password decoded from a truncated text.
  ASSERT_EQ(store.WriteString(kConfigs, "ProxyPasswd", fits + "!"), 0);
  settings.Load();
  EXPECT_EQ(settings.proxy_password(), "");
  // A text that does not decode leaves the password empty.
  ASSERT_EQ(store.WriteString(kConfigs, "ProxyPasswd", "AAA"), 0);
  settings.Load();
  EXPECT_EQ(settings.proxy_password(), "");
}

// Mode 1 stores the mode alone, even though server, user and password were set; mode 3 stores all
// four values.
TEST(ProxySettings, SaveWritesWhatTheModeNeeds) {
  TempTree tree;
  auto store = Registry();
  CRPCProxySettings direct;
  direct.Set(1, "proxy.example", "u", "pw");
  ASSERT_EQ(direct.Save(), 1);
  platform::SettingsDocument doc;
  ASSERT_EQ(store.Load(&doc), 0);
  uint32_t mode = 0;
  std::string text;
  EXPECT_TRUE(doc.ReadDword(kConfigs, "UseProxy", &mode));
  EXPECT_EQ(mode, 1u);
  EXPECT_FALSE(doc.ReadString(kConfigs, "ProxyServer", &text));
  EXPECT_FALSE(doc.ReadString(kConfigs, "ProxyUser", &text));
  EXPECT_FALSE(doc.ReadString(kConfigs, "ProxyPasswd", &text));

  CRPCProxySettings named;
  named.Set(3, "proxy.example:8080", "user", "pw");
  ASSERT_EQ(named.Save(), 1);
  // The document is a copy taken at load time, so it has to be loaded again after each Save to
  // show what was written.
  ASSERT_EQ(store.Load(&doc), 0);
  EXPECT_TRUE(doc.ReadString(kConfigs, "ProxyPasswd", &text));
  EXPECT_NE(text, "pw");  // stored scrambled
  CRPCProxySettings loaded;
  // Loads into a fresh object, so the values can come from the store alone and not from the
  // earlier Set.
  loaded.Load();
  EXPECT_EQ(loaded.use_proxy(), 3);
  EXPECT_EQ(loaded.proxy_server(), "proxy.example:8080");
  EXPECT_EQ(loaded.proxy_user(), "user");
  EXPECT_EQ(loaded.proxy_password(), "pw");
  // The file holds a scrambled password only: nobody else may read it.
  struct stat st {};
  ASSERT_EQ(stat(platform::RegistryStorePath().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // An empty password deletes the stored one.
  named.Set(3, "proxy.example:8080", "user", "");
  ASSERT_EQ(named.Save(), 1);
  ASSERT_EQ(store.Load(&doc), 0);
  EXPECT_FALSE(doc.ReadString(kConfigs, "ProxyPasswd", &text));
}

// An empty second argument selects the INI form, where the first argument is the path of the file.
// The raw SettingsStore on the same path shows what is really written: the integer 3 is stored as
// the text "3".
TEST(ProfileStore, IniFormReadsTheFileTheProgramKeyNames) {
  TempTree tree;
  const std::string ini = tree.Path("settings/online.ini");
  ProfileStore store(ini, "");
  EXPECT_EQ(store.ReadInt("Configs", "UseProxy", 9), 9);
  ASSERT_EQ(store.WriteInt("Configs", "UseProxy", 3), 1);
  EXPECT_EQ(store.ReadInt("Configs", "UseProxy", 0), 3);
  platform::SettingsStore file(ini);
  std::string text;
  ASSERT_TRUE(file.ReadString("Configs", "UseProxy", &text));
  EXPECT_EQ(text, "3");
  // GetPrivateProfileInt's reading: sign and leading digits, else default.
  const std::pair<const char*, int> rows[] = {{"-12", -12}, {"42abc", 42}, {"+7", 7}, {"abc", 5}, {"", 5}};
  for (const auto& [stored, read] : rows) {
    ASSERT_EQ(file.WriteString("Configs", "N", stored), 0);
    EXPECT_EQ(store.ReadInt("Configs", "N", 5), read) << stored;
  }
  ASSERT_EQ(store.WriteString("Configs", "S", "v"), 1);
  EXPECT_EQ(store.ReadString("Configs", "S", "d"), "v");
  // A null text deletes the entry, which is why the next read gives the default "d" and not an
  // empty string.
  ASSERT_EQ(store.WriteString("Configs", "S", nullptr), 1);
  EXPECT_EQ(store.ReadString("Configs", "S", "d"), "d");
  // Nothing of this reaches the registry file.
  EXPECT_FALSE(tree.Exists("config/Hollowick/OrvexVS/registry.ini"));
}

// With both names empty there is nowhere to read or write. Reads return the caller's default and
// writes return 0, the failure value; a null section or value name has the same effect in the
// registry form.
TEST(ProfileStore, WithoutKeysReadsDefaultsAndWritesFail) {
  TempTree tree;
  ProfileStore store("", "");
  EXPECT_EQ(store.ReadInt("Configs", "UseProxy", 4), 4);
  EXPECT_EQ(store.ReadString("Configs", "X", "d"), "d");
  EXPECT_EQ(store.WriteInt("Configs", "UseProxy", 1), 0);
  EXPECT_EQ(store.WriteString("Configs", "X", "v"), 0);
  ProfileStore registry("OrvexVS", "Hollowick");
  EXPECT_EQ(registry.ReadInt(nullptr, "UseProxy", 4), 4);
  EXPECT_EQ(registry.WriteInt("Configs", nullptr, 1), 0);
}

// The caller owns the cursor: index starts at 0 and is handed back unchanged between calls, and a
// result other than 1 ends the walk. The string value "text" lies between the two integers and
// must be passed over without ending it.
TEST(ProfileStore, NextDwordValueNameWalksTheDwordsOnly) {
  TempTree tree;
  ProfileStore store("OrvexVS", "Hollowick");
  ASSERT_EQ(store.WriteInt("PL", "0", 3), 1);
  ASSERT_EQ(store.WriteString("PL", "text", "x"), 1);
  ASSERT_EQ(store.WriteInt("PL", "7", 1), 1);
  std::vector<std::string> names;
  int index = 0;
  std::string name;
  while (store.NextDwordValueName("PL", &index, &name) == 1) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"0", "7"}));
}

TEST(ProfileStore, RegistryFailuresAreLoggedByteForByte) {
  TempTree tree;
  // The store's folder is a file: nothing can be created under it.
  tree.WriteFile("config/Hollowick", "not a folder");
  std::vector<std::string> lines;
  // The tap writes into the local list, so it is removed below before that list is destroyed.
  SetErrLogTapForTesting([&](const char* text) { lines.emplace_back(text); });
  ProfileStore store("OrvexVS", "Hollowick");
  EXPECT_EQ(store.ReadInt("Configs", "HTTPServer", 80), 80);
  EXPECT_EQ(store.WriteInt("Configs", "HTTPServer", 1), 0);
  SetErrLogTapForTesting(nullptr);
  bool create_logged = false;
  for (const auto& line : lines) {
    // Matches the start of the line up to the opening bracket; the error number after it is left
    // open.
    if (line.rfind("RegCreateKeyEx(Software\\Hollowick\\OrvexVS\\Configs) err[", 0) == 0) create_logged = true;
  }
  EXPECT_TRUE(create_logged);
}

TEST(InstallInfo, DefaultWhenMissing) {
  TempTree tree;
  CRPCInstallInfo info;
  info.Load("/opt/game");
  EXPECT_EQ(info.GetInstallPath(), "/opt/game");
  ProfileStore("OrvexVS", "Hollowick").WriteString("InstallInfo", "InstallInfo", "/srv/orvex");
  // The default is the same as in the first Load, so the changed path can come from the stored
  // value alone.
  info.Load("/opt/game");
  EXPECT_EQ(info.GetInstallPath(), "/srv/orvex");
}

TEST(TextScrambler, KnownAnswerRoundTripAndLimits) {
  // Pinned by an independent reading of the format (seed 0x12345678).
  EXPECT_EQ(ScrambleTextWithSeed("pass", kGameScrambleKey, 0x12345678), "xeRS5oZvaHVu");
  EXPECT_EQ(ScrambleTextWithSeed("pass", kBaseScrambleKey, 0x12345678), "vhsDOpZvaHVu");
  for (const char* text : {"a", "pass", "longer password with spaces", "\x95\x90\x97\xcd"}) {
    // The seed is not passed to UnscrambleText, so it must travel inside the scrambled text. Two
    // seeds give different texts for one password, and both decode with the key alone.
    const auto a = ScrambleTextWithSeed(text, kGameScrambleKey, 1);
    const auto b = ScrambleTextWithSeed(text, kGameScrambleKey, 2);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b) << text;
    EXPECT_EQ(UnscrambleText(*a, kGameScrambleKey), text);
    EXPECT_EQ(UnscrambleText(*b, kGameScrambleKey), text);
    // The wrong key must not give back the text; whether it fails or yields something else is left
    // open.
    EXPECT_NE(UnscrambleText(*a, kBaseScrambleKey), text);
  }
  EXPECT_FALSE(ScrambleText("", kGameScrambleKey));
  EXPECT_FALSE(UnscrambleText("", kGameScrambleKey));
  EXPECT_FALSE(UnscrambleText("AAAAAA", kGameScrambleKey));    // 6 characters: 4 bytes
  EXPECT_TRUE(UnscrambleText("AAAAAAA", kGameScrambleKey));    // 7 characters: 5 bytes
  // A character carries 6 bits, so the three before the '!' give 18 bits, or 2 whole bytes, fewer
  // than the 5 that the lines above show to be needed. The characters after the '!' do not count.
  EXPECT_FALSE(UnscrambleText("AAA!AAAA", kGameScrambleKey));  // stops at '!'
}

}  // namespace
}  // namespace online
