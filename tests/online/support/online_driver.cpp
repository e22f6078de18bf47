// The service client from the command line, headless:
//
//   online_driver login --service HOST:PORT [--config DIR] [--user ID]
//                       [--password PW] [--options N]
//
// runs the whole login chain against a running service with a scripted UI
// (the dialog answers the given credentials once, then cancels) on the
// scripted display, and prints one JSON line: the result, the order of the
// steps and messages, the notices and the log file.
//
//   online_driver update --service HOST:PORT [--config DIR] [--user ID]
//                        [--password PW] [--options N] [--allow-programs 0|1]
//                        [--fail-start 1]
//
// logs in the same way against a service whose update knob is set, answers
// yes to the update question, and prints each step, message and UI call as
// it comes, one JSON line each ({"order": "0xB007(9,1234)"}, {"ui": "notice
// 6134"}). An update that ends the process ends it through the scripted
// UI's hard exit ("Close" logged, exit code 1); otherwise the summary line
// follows. --allow-programs writes "Configs"/"AllowUpdatePrograms" into the
// config folder's store; --fail-start makes the runner's start fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/err_log.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "tests/online/support/login_harness.h"

namespace {

std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

int Usage() {
  std::fprintf(stderr,
               "usage: online_driver login|update --service HOST:PORT [--config DIR] [--user ID] [--password PW] "
               "[--options N] [--allow-programs 0|1] [--fail-start 1]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (std::strcmp(argv[1], "login") != 0 && std::strcmp(argv[1], "update") != 0)) return Usage();
  const bool update = std::strcmp(argv[1], "update") == 0;
  std::string service, config, user = "test1", password = "pass1";
  int options = 0;
  int allow_programs = -1;
  bool fail_start = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    const std::string value = argv[i + 1];
    if (key == "--service") {
      service = value;
    } else if (key == "--config") {
      config = value;
    } else if (key == "--user") {
      user = value;
    } else if (key == "--password") {
      password = value;
    } else if (key == "--options") {
      options = static_cast<int>(std::strtol(value.c_str(), nullptr, 0));
    } else if (key == "--allow-programs" && update) {
      allow_programs = std::atoi(value.c_str());
    } else if (key == "--fail-start" && update) {
      fail_start = std::atoi(value.c_str()) != 0;
    } else {
      return Usage();
    }
  }
  const std::size_t colon = service.rfind(':');
  if (colon == std::string::npos || colon == 0) return Usage();
  const std::string host = service.substr(0, colon);
  const int port = std::atoi(service.c_str() + colon + 1);
  if (port <= 0 || port > 65535) return Usage();

  // The settings store of this run: a folder of its own unless one is given.
  if (config.empty()) {
    char pattern[] = "/tmp/online_driver.XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    config = pattern;
  }
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string log_path = config + "/online_driver.log";
  SetErrLogTapForTesting([log_path](const char* text) {
    if (FILE* f = std::fopen(log_path.c_str(), "ab")) {
      std::fputs(text, f);
      std::fclose(f);
    }
  });

  orvex::test::LoginHarness::WriteServiceSettings(host, port, -1);
  if (allow_programs >= 0) {
    online::ProfileStore("OrvexVS", "Hollowick").WriteInt("Configs", "AllowUpdatePrograms", allow_programs);
  }
  online::SetPatchStartFailureForTesting(fail_start);
  int result = 0;
  std::vector<std::string> order;
  std::vector<std::string> calls;
  {
    orvex::test::LoginHarness harness;
    harness.ui().QueueDialog(user, password);
    if (update) {
      harness.ui().QueueAnswer(true);
      harness.SetEcho(true);
    }
    result = harness.Login(options);
    harness.Logout();
    order = harness.order();
    calls = harness.ui().calls();
  }
  std::string json = "{\"result\":" + std::to_string(result) + ",\"order\":[";
  for (std::size_t i = 0; i < order.size(); ++i) json += (i ? "," : "") + Quoted(order[i]);
  json += "],\"notices\":[";
  bool first = true;
  for (const auto& call : calls) {
    if (call.rfind("notice ", 0) != 0) continue;
    const std::string rest = call.substr(7);
    const std::size_t space = rest.find(' ');
    json += std::string(first ? "" : ",") + "{\"id\":" + rest.substr(0, space) +
            ",\"code\":" + Quoted(space == std::string::npos ? "" : rest.substr(space + 1)) + "}";
    first = false;
  }
  json += "],\"ui\":[";
  for (std::size_t i = 0; i < calls.size(); ++i) json += (i ? "," : "") + Quoted(calls[i]);
  json += "],\"log\":" + Quoted(log_path) + "}";
  std::printf("%s\n", json.c_str());
  SetErrLogTapForTesting(nullptr);
  return 0;
}
