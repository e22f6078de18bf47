// Any script bytes run through the update runner with fake download and
// program backends: a non-empty script posts exactly one final event and
// an empty one none; programs start only under names this run downloaded
// and verified, inside the update folder; tokens stay within 1023 bytes.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "online/http/http_file.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "online/update/script_text.h"
#include "tests/fuzz/fuzz_seeds.h"

// Runs each input as a script through the real runner, with a fake download and a fake program
// start wired in by Setup(). The fakes and the entry point share one Context per input through
// g_context: the download records the names it accepted, the spawn hook checks programs against
// them, and the post hook collects events that are counted after the run. Setup() has to come
// first, since it points the environment at a temporary folder and installs the hooks. The script
// is then tokenized a second time on its own.
ORVEX_FUZZ_SEEDS {
  return {"VERSION 7",
          "HTTPGET /h/a 1 0\nCALL a\nVERSION 2\n",
          "HTTPGET /h:80/a 10 ABCDEF\nEXEC a\nVERSION 1",
          "HTTPGET /h/eerr 1 0\nEXEC eerr",
          "\"HTTPGET\" \"/h/x y\" 1 0\r\nEXEC $tmp/x\nCALL $app\nFOO",
          "EXEC ..\nCALL .x\nEXEC a\\b\n"};
}

namespace {

struct Context {
  std::string folder;
  std::set<std::string> verified;
  std::vector<std::pair<int, intptr_t>> events;
};
// Points at a local of the entry point, so it is set just before the run and cleared after it; the
// hooks dereference it unchecked.
Context* g_context = nullptr;

class FakeDownload final : public online::UpdateDownload {
 public:
  int Start(const std::string& url, const std::string& folder, platform::WindowHandle, uint32_t, int32_t size,
            uint32_t crc) override {
    if (folder != g_context->folder) std::abort();
    const std::string name = url.substr(url.rfind('/') + 1);
    if (!online::IsPlainFileName(name)) std::abort();
    // The script's own numbers choose the outcome: size 1 with crc 0 gives 1 and succeeds, size 5
    // with crc 0 gives 5 and ends in state 8. A name starting with 'e' fails whatever the pick.
    const uint32_t pick = (static_cast<uint32_t>(size) ^ crc) % 8;
    if (name[0] == 'e' || pick == 7) {
      state_ = 2;
      kind_ = pick == 7 ? 100 : static_cast<int>(pick % 3) + 2;
      value_ = 5;
      // Pick 6 gets here only with an 'e' name, and is the one case where Start itself returns 0.
      return pick == 6 ? 0 : 1;
    }
    if (pick == 5) {
      state_ = 8;
      kind_ = 3;
      return 1;
    }
    state_ = 4;
    // The file is created empty, and one left by an earlier input is opened as it is. The verified
    // set starts empty for each input, so such a leftover alone does not let a program start.
    const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    g_context->verified.insert(name);
    return 1;
  }
  int state() const override { return state_; }
  int error_kind() const override { return kind_; }
  int error_value() const override { return value_; }
  bool IsBusy() const override { return false; }
  void Cancel() override {}

 private:
  int state_ = 0;
  int kind_ = 0;
  int value_ = 0;
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  char pattern[] = "/tmp/fuzz_update_script.XXXXXX";
  if (mkdtemp(pattern) == nullptr) std::abort();
  // Static because the exit handler uses it after Setup() has returned; built before the handler
  // is registered, it is destroyed only after the handler has run.
  static std::string root = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  });
  setenv("TMPDIR", pattern, 1);
  setenv("XDG_CONFIG_HOME", (std::string(pattern) + "/config").c_str(), 1);
  online::ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "AllowUpdatePrograms", 1);
  // Static, since the runner is given its address and uses it after Setup() returns.
  static online::UpdateBackends backends;
  backends.make_download = [] { return std::make_unique<FakeDownload>(); };
  backends.spawn = [](const std::string& path, bool wait, const std::function<void()>& started) {
    const std::string prefix = g_context->folder + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) std::abort();
    const std::string name = path.substr(prefix.size());
    if (!online::IsPlainFileName(name) || g_context->verified.count(name) == 0) std::abort();
    if (wait) started();
    return 0;
  };
  backends.post = [](platform::WindowHandle, uint32_t, int code, intptr_t value) {
    g_context->events.emplace_back(code, value);
    return true;
  };
  backends.window_exists = [](platform::WindowHandle) { return true; };
  backends.poll_ms = 0;
  online::SetUpdateBackendsForTesting(&backends);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  const std::string script(reinterpret_cast<const char*>(data), size);
  Context context;
  context.folder = online::UpdateFolder();
  g_context = &context;
  online::RunPatchScriptNow(script, platform::WindowHandle{1}, 0xB007);
  g_context = nullptr;
  int finals = 0;
  for (const auto& e : context.events) {
    if (e.first >= 0 && e.first <= 8) ++finals;
  }
  if (finals != (script.empty() ? 0 : 1)) std::abort();
  // Nothing may be posted after the final event, so the last code must be in 0 to 8 too.
  if (!context.events.empty() && (context.events.back().first < 0 || context.events.back().first > 8)) std::abort();

  online::ScriptTokenizer tokens(script);
  std::string token;
  while (tokens.Next(&token) != online::ScriptToken::kEnd) {
    if (token.size() > online::kMaxScriptToken) std::abort();
  }
  return 0;
}
