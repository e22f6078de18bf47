// The update runner's pieces without threads or network: the script text,
// CRC-32, download URLs, the progress rule and scripts run against fake
// download and program backends.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/err_log.h"
#include "online/client/online_messages.h"
#include "online/http/crc32.h"
#include "online/http/http_file.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "online/update/script_text.h"
#include "platform/frame_window.h"
#include "platform/message_pump.h"
#include "platform/testing/fake_display.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_tree.h"

namespace online {
namespace {

using orvex::test::ScopedEnv;
using orvex::test::TempTree;
using Events = std::vector<std::pair<int, intptr_t>>;

// Exercises the update script interpreter from the inside out, from single tokens and numbers up
// to whole scripts. The handler tests post to a window on a fake display and read the events back
// from its queue. The script tests install a table of fake backends, so a run passes from script
// text through FakeDownload and the spawn lambda into two records: log_ holds what was requested,
// events_ what was posted. Both are cleared at the start of each run, and the backend table has to
// be taken out again before its fixture goes away.
std::vector<std::string> Tokens(const std::string& text) {
  ScriptTokenizer t(text);
  std::vector<std::string> out;
  std::string token;
  for (;;) {
    const ScriptToken kind = t.Next(&token);
    if (kind == ScriptToken::kEnd) break;
    // A line end becomes two characters, a backslash and an n, so a table row can tell it from a
    // token that holds a real line feed.
    out.push_back(kind == ScriptToken::kLineEnd ? "\\n" : token);
  }
  return out;
}

TEST(UpdateScriptText, Tokenizer) {
  // Nothing of an overlong word is lost: 1500 characters come back as a token of 1023 and a second
  // one with the remaining 477.
  const std::string long_token(1500, 'q');
  // A quote groups words only where it opens a token, so a"b keeps its quote. An unclosed quote
  // stops at the line end, which is still reported. A carriage return is ordinary text and stays
  // on the 7, so the number parser has to cope with it. An empty pair of quotes is a token of its
  // own, not nothing.
  const struct {
    std::string text;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a b\tc", {"a", "b", "c"}},
      {"\"x y\" z", {"x y", "z"}},
      {"\"x y", {"x y"}},
      {"\"x y\nb", {"x y", "\\n", "b"}},
      {"a\"b", {"a\"b"}},
      {long_token, {std::string(1023, 'q'), std::string(477, 'q')}},
      {"", {}},
      {"\n\n", {"\\n", "\\n"}},
      {"a\nb\n", {"a", "\\n", "b", "\\n"}},
      {"VERSION 7\r", {"VERSION", "7\r"}},
      {"  \t a  ", {"a"}},
      {"\"\" x", {"", "x"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto tokens = Tokens(c.text);
    EXPECT_EQ(tokens, c.tokens);
    for (const auto& t : tokens) EXPECT_LE(t.size(), kMaxScriptToken);
  }
  // SkipLine drops the rest of the current line together with its line end, so the next token is
  // the first word of the following line. After two skips line() gives 2 while the third line is
  // being read, so it counts from zero.
  ScriptTokenizer t("a\nb c\nd");
  t.SkipLine();
  std::string token;
  EXPECT_EQ(t.Next(&token), ScriptToken::kText);
  EXPECT_EQ(token, "b");
  t.SkipLine();
  EXPECT_EQ(t.line(), 2);
  EXPECT_EQ(t.Next(&token), ScriptToken::kText);
  EXPECT_EQ(token, "d");
}

TEST(UpdateScriptText, ExpansionNumbersAndParameters) {
  // A variable may start anywhere in a token, but its name has to end there, at a slash or
  // backslash, or at another $. A letter, digit or underscore right after it makes it a different
  // name, and the text stays as written: $tmp5 is not T5.
  const struct {
    std::string token;
    std::string expanded;
  } cases[] = {
      {"$tmp", "T"},      {"$tmp/x", "T/x"}, {"$tmp\\x", "T\\x"}, {"$tmpx", "$tmpx"},   {"$tmp5", "$tmp5"},
      {"$tmp_", "$tmp_"}, {"$app", "A"},     {"$app/y", "A/y"},   {"$appy", "$appy"},   {"$other", "$other"},
      {"a$tmp", "aT"},    {"$", "$"},        {"$tm", "$tm"},      {"x$app$tmp", "xAT"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExpandScriptVariables(c.token, "T", "A"), c.expanded) << c.token;
  const std::string big(1000, 'b');
  // 1000 characters for $tmp plus the two of /x make 1002, still under the limit. The next line
  // would need 2000 and is cut to 1023, the length at which the tokenizer splits too.
  EXPECT_EQ(ExpandScriptVariables("$tmp/x", big, "A").size(), 1002u);
  EXPECT_EQ(ExpandScriptVariables("$tmp$tmp", big, "A"), std::string(1023, 'b'));

  const struct {
    const char* token;
    bool ok;
    int32_t value;
  } decimals[] = {{"10", true, 10},          {"12ab", true, 12},       {"x1", true, 0}, {"2147483647", true, INT32_MAX},
                  {"2147483648", false, -5}, {"4294967306", false, -5}};
  for (const auto& d : decimals) {
    // The start value of -5 shows that a refused number leaves the output alone. 4294967306 is
    // 2^32 + 10, so a parser that wrapped would return 10 here. Text without leading digits is no
    // error and gives 0.
    int32_t value = -5;
    EXPECT_EQ(ParseScriptDecimal(d.token, &value), d.ok) << d.token;
    EXPECT_EQ(value, d.value) << d.token;
  }
  // Sizes a file of the update can have; 2^31 and more are refused.
  const struct {
    const char* token;
    bool ok;
    int32_t size;
  } sizes[] = {{"0", true, 0},           {"2147483647", true, INT32_MAX}, {"12ab", true, 12},
               {"2147483648", false, 0}, {"4294967295", false, 0},        {"99999999999999999999", false, 0}};
  for (const auto& s : sizes) {
    // The output is compared only for accepted sizes; what a refused one leaves in it is not fixed
    // here.
    int32_t size = -5;
    EXPECT_EQ(ParseScriptSize(s.token, &size), s.ok) << s.token;
    if (s.ok) {
      EXPECT_EQ(size, s.size) << s.token;
    }
  }
  EXPECT_EQ(ParseScriptHex("352441c2"), 0x352441C2u);
  // The first character that is no hex digit ends the number, so FFg1 yields FF and the 1 is never
  // reached.
  EXPECT_EQ(ParseScriptHex("FFg1"), 0xFFu);

  // Read without the C++ escapes, the results are an empty string, a" and \"a\" b". An empty first
  // argument decides alone: the second one is dropped.
  EXPECT_EQ(MakeExecParameters("", "b"), "");
  EXPECT_EQ(MakeExecParameters("a", ""), "a\"");
  EXPECT_EQ(MakeExecParameters("a", "b"), "\\\"a\\\" b\"");
}

TEST(UpdateCrc32, KnownValuesAndZlib) {
  const struct {
    std::string bytes;
    uint32_t crc;
  } cases[] = {{"abc", 0x352441C2u}, {"", 0u}, {"123456789", 0xCBF43926u}};
  for (const auto& c : cases) {
    rpc::CCrc32 crc;
    crc.Update(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(crc.GetValue(), c.crc) << c.bytes;
  }
  // One MiB of pseudo-random bytes. The seed is fixed, so a mismatch with zlib comes back on the
  // next run with the same data.
  std::vector<uint8_t> buffer(1 << 20);
  std::mt19937 rng(28);
  for (auto& b : buffer) b = static_cast<uint8_t>(rng());
  rpc::CCrc32 crc;
  crc.Update(buffer.data(), buffer.size());
  EXPECT_EQ(crc.GetValue(), static_cast<uint32_t>(crc32(0, buffer.data(), static_cast<uInt>(buffer.size()))));

  // Files: blocks of 65536 bytes and the system error of a missing file.
  TempTree tree;
  // 200000 bytes are three full blocks (196608) and a rest of 3392, so both a full and a partial
  // read go into the sum.
  const std::string data(200000, 'z');
  const std::string path = tree.WriteFile("f.bin", data);
  rpc::CCrc32 file;
  int error = -1;
  EXPECT_EQ(file.ComputeFile(path.c_str(), &error), 1);
  EXPECT_EQ(file.total(), 200000);
  EXPECT_EQ(file.GetValue(), static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()),
                                                         static_cast<uInt>(data.size()))));
  rpc::CCrc32 missing;
  // ComputeFile reports success by returning 1; on 0 the reason is in the error output, as an
  // errno value.
  EXPECT_EQ(missing.ComputeFile(tree.Path("none").c_str(), &error), 0);
  EXPECT_EQ(error, ENOENT);
}

TEST(UpdateDownloadUrl, Table) {
  // The port is 80 unless given, may be written in hex (0x1F is 31) and is refused at 0 and at
  // 70000. The name is what follows the last slash, so d/e/ is dropped from it. A missing host or
  // name, a blank or a control byte refuses the whole URL.
  const struct {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* name;
  } cases[] = {
      {"http://h/x", true, "h", 80, "x"},      {"http://h:8080/x", true, "h", 8080, "x"},
      {"http://h:0x1F/x", true, "h", 31, "x"}, {"http://h/d/e/f.bin", true, "h", 80, "f.bin"},
      {"http://:99/x", false, "", 0, ""},      {"http:///x", false, "", 0, ""},
      {"ftp://h/x", false, "", 0, ""},         {"http://h/..", false, "", 0, ""},
      {"http://h/.x", false, "", 0, ""},       {"http://h/a\\b", false, "", 0, ""},
      {"http://h/", false, "", 0, ""},         {"http://h", false, "", 0, ""},
      {"http://h:0/x", false, "", 0, ""},      {"http://h:70000/x", false, "", 0, ""},
      {"http://h/a b", false, "", 0, ""},      {"http://h\x01/x", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    DownloadUrl parts;
    // A wrong verdict ends the test here, because the fields below mean something only after a
    // successful split. For refused rows the host, port and name in the table are fillers and are
    // not compared.
    ASSERT_EQ(SplitDownloadUrl(c.url, &parts), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.name, c.name);
  }
  // The name is appended to a folder to form a path, so both kinds of slash, the parent directory,
  // a leading dot, a line feed and the empty name are refused.
  for (const char* bad : {"..", "a\\b", ".x", "", "a/b", "a\nb"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
  EXPECT_TRUE(IsPlainFileName("setup.sh"));

  // A refused URL: state 2, kind 3, and no request.
  CHttpFile file;
  EXPECT_EQ(file.Start("http://h/..", "/nowhere", nullptr, 0), 0);
  EXPECT_EQ(file.state(), kHttpFileError);
  EXPECT_EQ(file.error_kind(), 3);
  EXPECT_FALSE(file.IsBusy());
}

// Drives the handlers directly on a window of the scripted display.
class ProgressRule : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterWindowClass("ORVEX_UPDATE_TEST", &platform::DefWindowProc, 0);
    window_ = platform::CreateWindowEx(0, "ORVEX_UPDATE_TEST", "t", 0x92CA0000u, 0, 0, 64, 64);
    // A fatal failure in SetUp keeps the test body from running without a window.
    ASSERT_NE(window_, platform::WindowHandle::kNone);
  }
  void TearDown() override { platform::DestroyWindow(window_); }
  // Empties the queue, so each call returns only what was posted since the call before. Messages
  // with other numbers are taken out and dropped.
  Events Posted() {
    Events out;
    platform::PlatformMessage m{};
    while (platform::PeekMessage(&m)) {
      if (m.message == WM_RPC_PATCH_EVENT) out.emplace_back(static_cast<int>(m.wParam), m.lParam);
    }
    return out;
  }
  // The display is a member, so it exists before SetUp creates the window and is still there when
  // TearDown destroys it.
  platform::FakeDisplay display_;
  platform::WindowHandle window_ = platform::WindowHandle::kNone;
};

TEST_F(ProgressRule, StepsAndTotal) {
  // Code 9 announces the total once; code 10 follows at each 5000 bytes and at the end. With 9500
  // bytes the posts are 5000 and 9500, and the calls at 6000 to 9000 stay silent.
  const struct {
    int32_t total;
    Events posted;
  } cases[] = {
      {10000, {{9, 10000}, {10, 5000}, {10, 10000}}},
      {9500, {{9, 9500}, {10, 5000}, {10, 9500}}},
  };
  for (const auto& c : cases) {
    CHttpFile file;
    file.SetTarget(window_, WM_RPC_PATCH_EVENT);
    file.SetExpected(c.total, 0);
    EXPECT_EQ(file.OnResponse(200, c.total), 0);
    EXPECT_EQ(file.state(), kHttpFileStarted);
    // OnProgress takes the running total, not the size of the last piece. For 9500 the loop stops
    // at 9000, so the line after it has to deliver the final count.
    for (uint32_t bytes = 1000; bytes <= static_cast<uint32_t>(c.total); bytes += 1000) file.OnProgress(bytes);
    if (c.total % 1000 != 0) file.OnProgress(static_cast<uint32_t>(c.total));
    EXPECT_EQ(Posted(), c.posted) << c.total;
  }
  // Refused statuses post nothing; after Cancel nothing is posted either.
  for (const int status : {199, 207, 404, 500}) {
    CHttpFile file;
    file.SetTarget(window_, WM_RPC_PATCH_EVENT);
    // 207 is in the list because not every 2xx status is accepted. Events are not read here; a
    // stray one would stay queued and fail the Posted() check of the cancelled transfer below.
    EXPECT_EQ(file.OnResponse(status, 10), -1) << status;
  }
  CHttpFile cancelled;
  cancelled.SetTarget(window_, WM_RPC_PATCH_EVENT);
  cancelled.SetExpected(100000, 0);
  // Cancel comes first and the handlers are called afterwards, like callbacks that arrive late.
  // Without it, the response and both byte counts would be due a post.
  cancelled.Cancel();
  cancelled.OnResponse(200, 100000);
  cancelled.OnProgress(50000);
  cancelled.OnProgress(100000);
  EXPECT_EQ(Posted(), Events{});
  // A body longer than expected is stopped and reported as a size mismatch.
  CHttpFile longer;
  longer.SetExpected(10, 0);
  // The nonzero result stops the transfer, which then ends in OnError with a general network
  // error. The size mismatch found first has to win, or the kind would read 100 instead of
  // kVerifySize.
  EXPECT_NE(longer.OnProgress(11), 0);
  longer.OnError(100, 12030);
  EXPECT_EQ(longer.state(), kHttpFileVerifyFailed);
  EXPECT_EQ(longer.error_kind(), kVerifySize);
  // So is a declared length past it, before any byte is written.
  CHttpFile declared;
  declared.SetExpected(10, 0);
  EXPECT_EQ(declared.OnResponse(200, 11), -1);
  declared.OnError(2, 200);
  EXPECT_EQ(declared.state(), kHttpFileVerifyFailed);
  EXPECT_EQ(declared.error_kind(), kVerifySize);
  // Without an expected size no transfer starts.
  CHttpFile unset;
  EXPECT_EQ(unset.Start("http://h/f.bin", "/nowhere", nullptr, 0), 0);
  EXPECT_EQ(unset.state(), kHttpFileError);
  EXPECT_EQ(unset.error_kind(), 3);
}

// ---------------------------------------------------------------------------
// Scripts against fake backends.

// A download whose outcome the file name picks: "bad-size" 8/2, "bad-crc"
// 8/3, "gone" 8/1, "e404" 2/2, "local" 2/6, "net" 2/100, "refuse" a
// refused start, "mute" a transfer that ends without a word; anything else
// is verified.
class FakeDownload final : public UpdateDownload {
 public:
  // The log is borrowed from the fixture, so downloads and program starts of one run land in a
  // single list in the order they happened.
  explicit FakeDownload(std::vector<std::string>* log) : log_(log) {}
  // The outcome is settled before Start returns, so the runner finds a finished transfer the first
  // time it looks.
  int Start(const std::string& url, const std::string& folder, platform::WindowHandle, uint32_t, int32_t size,
            uint32_t crc) override {
    // Size and checksum are logged as decimal numbers after parsing, which lets a test see how the
    // script's text was read.
    log_->push_back("get " + url + " " + std::to_string(size) + " " + std::to_string(crc));
    const std::string name = url.substr(url.rfind('/') + 1);
    // Names like these have to be refused by the runner before a download is started, so reaching
    // this point with one is a failure in itself.
    if (name.find("..") != std::string::npos || folder.empty()) ADD_FAILURE() << url;
    // Each entry is the state, then kind and value: e404 ends in state 2 with kind 2 and value
    // 404.
    const std::map<std::string, std::pair<int, std::pair<int, int>>> outcomes = {
        {"bad-size", {8, {2, 0}}}, {"bad-crc", {8, {3, 0}}},   {"gone", {8, {1, 2}}}, {"e404", {2, {2, 404}}},
        {"local", {2, {6, 13}}},   {"net", {2, {100, 12029}}}, {"mute", {1, {0, 0}}},
    };
    if (name == "refuse") {
      state_ = 2;
      kind_ = 100;
      value_ = 12030;
      return 0;
    }
    const auto it = outcomes.find(name);
    if (it == outcomes.end()) {
      state_ = 4;
      // The verified file, as a real download leaves it.
      if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) std::fclose(f);
    } else {
      state_ = it->second.first;
      kind_ = it->second.second.first;
      value_ = it->second.second.second;
    }
    return 1;
  }
  int state() const override { return state_; }
  int error_kind() const override { return kind_; }
  int error_value() const override { return value_; }
  // Never busy, even where mute leaves the state at 1. Such a transfer is neither running nor
  // finished, and the runner has to report it as a network failure (6, 12030).
  bool IsBusy() const override { return false; }
  void Cancel() override { log_->push_back("cancel"); }

 private:
  std::vector<std::string>* log_;
  int state_ = 0;
  int kind_ = 0;
  int value_ = 0;
};

class ScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    backends_.make_download = [this] { return std::make_unique<FakeDownload>(&log_); };
    backends_.spawn = [this](const std::string& path, bool wait, const std::function<void()>& started) {
      // Only the last part of the path is logged, because the folder in front of it is a temporary
      // one whose name a table cannot state.
      log_.push_back(std::string(wait ? "call " : "exec ") + path.substr(path.rfind('/') + 1));
      // Only a waited program gets the callback, and it runs before this function returns, while
      // the program still counts as running.
      if (wait) started();
      return 0;
    };
    backends_.post = [this](platform::WindowHandle, uint32_t message, int code, intptr_t value) {
      EXPECT_EQ(message, WM_RPC_PATCH_EVENT);
      events_.emplace_back(code, value);
      return true;
    };
    // The scripts run with a handle that belongs to no window, so this check has to be answered
    // here.
    backends_.window_exists = [](platform::WindowHandle) { return true; };
    backends_.poll_ms = 0;
    SetUpdateBackendsForTesting(&backends_);
  }
  // The installed pointer leads into this fixture, and the lambdas capture it, so it must be reset
  // before the fixture is destroyed.
  void TearDown() override { SetUpdateBackendsForTesting(nullptr); }
  // Goes through the stored setting, not a variable of the runner, so the value stays in force
  // until the next call.
  void Allow(int value) { ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "AllowUpdatePrograms", value); }
  // Clearing first keeps rows apart. The events are returned as a copy, while the requests of the
  // run remain in log_ until the next one.
  Events Run(const std::string& script) {
    events_.clear();
    log_.clear();
    RunPatchScriptNow(script, platform::WindowHandle{7}, WM_RPC_PATCH_EVENT);
    return events_;
  }

  TempTree tree_;
  // Initialized from tree_, which therefore has to be declared first: members are built in the
  // order they are declared.
  ScopedEnv tmpdir_{"TMPDIR", tree_.Path("")};
  UpdateBackends backends_;
  Events events_;
  std::vector<std::string> log_;
};

TEST_F(ScriptRun, FinalEvents) {
  // With programs allowed, a refused EXEC in this table can only come from its name not being
  // verified.
  Allow(1);
  const struct {
    std::string script;
    // Code and value of each post. A download's kind picks the code: size, checksum and missing
    // file give 8 with the kind, a status gives 7 with the kind (not the 404), a local error gives
    // 5 and a network error 6, both with the system value. Of several VERSION lines the last
    // decides. An empty script posts nothing, yet two bare line ends post version 0.
    Events events;
  } cases[] = {
      {"VERSION 7", {{0, 7}}},
      {"VERSION 7\r\n", {{0, 7}}},
      {"", {}},
      {"\n\n", {{0, 0}}},
      {"HTTPGET /h/a 1 0\nEXEC a\nVERSION 1", {{1, 0}}},
      {"EXEC a\nVERSION 1", {{4, 0}}},
      {"FOO x\nVERSION 3", {{2, 0}}},
      {"HTTPGET /h/x 10", {{2, 0}}},
      {"HTTPGET /h/x 10\nVERSION 3", {{2, 0}}},
      {"VERSION", {{0, 0}}},
      {"VERSION 4\nVERSION\nVERSION 5 extra words", {{0, 5}}},
      {"VERSION 2147483647", {{0, INT32_MAX}}},
      // Past 32 bits: refused, never taken as what is left of it.
      {"VERSION 4294967303", {{2, 0}}},
      {"VERSION 3000000000\nVERSION 1", {{2, 0}}},
      {"version 4", {{2, 0}}},
      {"HTTPGET /h/bad-size 1 0", {{8, 2}}},
      {"HTTPGET /h/bad-crc 1 0", {{8, 3}}},
      {"HTTPGET /h/gone 1 0", {{8, 1}}},
      {"HTTPGET /h/e404 1 0", {{7, 2}}},
      {"HTTPGET /h/local 1 0", {{5, 13}}},
      {"HTTPGET /h/net 1 0", {{6, 12029}}},
      {"HTTPGET /h/refuse 1 0", {{6, 12030}}},
      {"HTTPGET /h/mute 1 0", {{6, 12030}}},
      {"HTTPGET /h/.. 1 0", {{7, 3}}},
      {"HTTPGET /:99/x 1 0", {{7, 3}}},
      {"HTTPGET /h/ok 1 0\nCALL ok\nVERSION 2", {{11, 0}, {11, 1}, {0, 2}}},
      {"HTTPGET /h/ok 1 0\nCALL \"ok\"\nVERSION 2", {{11, 0}, {11, 1}, {0, 2}}},
      {"HTTPGET /h/ok 1 0\nCALL", {{2, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    // A failing step ends the script with its own event: after FOO the valid VERSION 3 is not
    // reported.
    EXPECT_EQ(Run(c.script), c.events);
  }
  // EXEC ends the script: the line after it never runs.
  Run("HTTPGET /h/a 1 0\nEXEC a\nHTTPGET /h/b 1 0");
  EXPECT_EQ(log_, (std::vector<std::string>{"get http://h/a 1 0", "exec a"}));
  // Size in decimal, CRC in hex.
  Run("HTTPGET /h:81/f 12x CRC0");
  // 12x stops at the x and gives 12. CRC0 is read as hex up to the R, so only the C counts, which
  // is 12 as well.
  EXPECT_EQ(log_, (std::vector<std::string>{"get http://h:81/f 12 12"}));
  // A size no file can have is refused before any download.
  for (const char* size : {"2147483648", "4294967295", "4294967296"}) {
    // 4294967296 is 2^32 and would wrap to a harmless-looking 0. The event is the one a refused
    // URL gets, and the empty log proves that no download was asked to start.
    EXPECT_EQ(Run(std::string("HTTPGET /h/big.bin ") + size + " 0"), (Events{{7, 3}})) << size;
    EXPECT_EQ(log_, std::vector<std::string>{}) << size;
  }
}

TEST_F(ScriptRun, ProgramsOnlyVerifiedAndAllowed) {
  // Two conditions have to hold together: the setting allows programs, and the name was verified
  // by a download of this same script. The row with $tmp/ok shows that a path is refused even when
  // its last part is a verified name.
  const struct {
    int allow;
    std::string script;
    Events events;
    bool started;
  } cases[] = {
      {0, "HTTPGET /h/ok 1 0\nCALL ok", {{4, 0}}, false},
      {0, "HTTPGET /h/ok 1 0\nEXEC ok", {{4, 0}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC other", {{4, 0}}, false},
      {1, "HTTPGET /h/bad-crc 1 0\nEXEC bad-crc", {{8, 3}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC ..", {{4, 0}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC a\\b", {{4, 0}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC .x", {{4, 0}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC \"\"", {{4, 0}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC $tmp/ok", {{4, 0}}, false},
      {1, "HTTPGET /h/ok 1 0\nEXEC ok", {{1, 0}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Allow(c.allow);
    std::vector<std::string> lines;
    // The tap writes into a local vector by reference, so it is removed right after the run,
    // before lines goes out of scope.
    SetErrLogTapForTesting([&](const char* text) { lines.emplace_back(text); });
    EXPECT_EQ(Run(c.script), c.events);
    SetErrLogTapForTesting(nullptr);
    // Looks for the prefixes the fake spawn writes, so downloads in the same log do not count as a
    // start.
    const bool started = std::any_of(log_.begin(), log_.end(), [](const std::string& l) {
      return l.rfind("exec ", 0) == 0 || l.rfind("call ", 0) == 0;
    });
    EXPECT_EQ(started, c.started);
    // Each refusal with code 4 must also leave a line in the error log, since the event itself
    // carries no reason.
    if (c.events == Events{{4, 0}}) {
      EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("update program refused: ", 0) == 0; }),
                lines.end());
    }
  }
  // A name verified by one run is not startable by the next.
  Allow(1);
  Run("HTTPGET /h/ok 1 0");
  EXPECT_EQ(Run("EXEC ok"), (Events{{4, 0}}));
}

TEST_F(ScriptRun, UpdateFolderIsPrivate) {
  const std::string folder = UpdateFolder();
  ASSERT_FALSE(folder.empty());
  // Finding the text at position 0 means the path begins with it, so the folder lies below the
  // TMPDIR set by the fixture.
  EXPECT_EQ(folder.rfind(tree_.Path("orvex-update-"), 0), 0u) << folder;
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits. 0700 leaves access to the owner alone, so other accounts
  // can neither read nor exchange a file waiting there to be started.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(UpdateFolder(), folder);  // one per process
}

}  // namespace
}  // namespace online
