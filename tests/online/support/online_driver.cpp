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
//
//   online_driver call METHOD --service HOST:PORT [--user ID] [--password PW]
//                       [--us N] [--pm N] [--it N] [--cn N] [--ev N]
//                       [--hl N] [--hh N] [--dt-file F]
//
// logs in, runs the method's blocking call and prints its result and where
// the answer landed (the user-record block or the table rows) as hex with
// its SHA-256; getInitData also prints the eight table counts.
//
//   online_driver sweep --service HOST:PORT [--user ID] [--password PW]
//
// logs in and runs all 34 blocking calls in an order the service accepts
// for a fresh account, one "OK method sha256" or "FAIL method" line each.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "foundation/err_log.h"
#include "online/client/service_calls.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/service_sweep.h"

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
               "[--options N] [--allow-programs 0|1] [--fail-start 1]\n"
               "       online_driver call METHOD --service HOST:PORT [--user ID] [--password PW] [--us N] [--pm N]\n"
               "                     [--it N] [--cn N] [--ev N] [--hl N] [--hh N] [--dt-file F]\n"
               "       online_driver sweep --service HOST:PORT [--user ID] [--password PW]\n");
  return 2;
}

struct CallArgs {
  int32_t us = 0, pm = 0, it = 0, cn = 0, ev = 0, hl = 0, hh = 0;
  std::vector<uint8_t> dt;
};

bool ReadFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out->insert(out->end(), buffer, buffer + n);
  std::fclose(f);
  return true;
}

// The blocking call of `method` with the arguments it takes; -1 for a name
// the client does not send.
int RunByName(const std::string& m, const CallArgs& a) {
  using namespace online;
  const void* dt = a.dt.data();
  const auto n = static_cast<int32_t>(a.dt.size());
  if (m == "getInitData") return RunGetInitData();
  if (m == "getUserDataStatus") return RunGetUserDataStatus();
  if (m == "createUserData") return RunCreateUserData(dt, n);
  if (m == "getUserData") return RunGetUserData();
  if (m == "getUserData2") return RunGetUserData2(a.us);
  if (m == "getUserDetailData") return RunGetUserDetailData(a.us);
  if (m == "changeUserCustomize") return RunChangeUserCustomize(dt, n);
  if (m == "deleteActMatchFlag") return RunDeleteActMatchFlag();
  if (m == "getUserCard") return RunGetUserCard(a.us);
  if (m == "removeUserCard") return RunRemoveUserCard(dt, n);
  if (m == "getUserSecretPlan") return RunGetUserSecretPlan();
  if (m == "getUserParts") return RunGetUserParts();
  if (m == "getUserCardGet") return RunGetUserCardGet();
  if (m == "getUserDeckforEdit") return RunGetUserDeckforEdit(a.pm);
  if (m == "editUserDeck") return RunEditUserDeck(dt, n, a.ev);
  if (m == "getUserHistory") return RunGetUserHistory();
  if (m == "getUserHistoryDetail") return RunGetUserHistoryDetail(a.hl, a.hh);
  if (m == "makeUserMatch") return RunMakeUserMatch(dt, n);
  if (m == "makeUserMatchConfirm") return RunMakeUserMatchConfirm(dt, n, a.cn);
  if (m == "readyUserMatch") return RunReadyUserMatch();
  if (m == "startUserMatch") return RunStartUserMatch(dt, n);
  if (m == "startUserMatchConfirm") return RunStartUserMatchConfirm();
  if (m == "endUserMatch") return RunEndUserMatch(dt, n);
  if (m == "endUserMatchConfirm") return RunEndUserMatchConfirm();
  if (m == "cancelUserMatch") return RunCancelUserMatch();
  if (m == "getIsExistUserMatch") return RunGetIsExistUserMatch(a.us);
  if (m == "getMatchMenu") return RunGetMatchMenu();
  if (m == "startCpuMatch") return RunStartCpuMatch();
  if (m == "endCpuMatch") return RunEndCpuMatch(a.us);
  if (m == "getUserRanking") return RunGetUserRanking(dt, n);
  if (m == "spendItem") return RunSpendItem(a.it);
  if (m == "composeUserCard") return RunComposeUserCard(dt, n);
  if (m == "UploadConnectInfo") return RunUploadConnectInfo(dt, n);
  if (m == "ReportDisconnect") return RunReportDisconnect(dt, n);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command != "login" && command != "update" && command != "call" && command != "sweep") return Usage();
  const bool update = command == "update";
  std::string method;
  int first_option = 2;
  if (command == "call") {
    if (argc < 3) return Usage();
    method = argv[2];
    first_option = 3;
  }
  std::string service, config, user = "test1", password = "pass1";
  int options = 0;
  CallArgs call_args;
  int allow_programs = -1;
  bool fail_start = false;
  for (int i = first_option; i + 1 < argc; i += 2) {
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
    } else if (key == "--us" || key == "--pm" || key == "--it" || key == "--cn" || key == "--ev" || key == "--hl" ||
               key == "--hh") {
      const auto v = static_cast<int32_t>(std::strtoll(value.c_str(), nullptr, 0));
      int32_t* slot = key == "--us"   ? &call_args.us
                      : key == "--pm" ? &call_args.pm
                      : key == "--it" ? &call_args.it
                      : key == "--cn" ? &call_args.cn
                      : key == "--ev" ? &call_args.ev
                      : key == "--hl" ? &call_args.hl
                                      : &call_args.hh;
      *slot = v;
    } else if (key == "--dt-file") {
      if (!ReadFile(value, &call_args.dt)) {
        std::fprintf(stderr, "online_driver: cannot read %s\n", value.c_str());
        return 2;
      }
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
  if (command == "call" || command == "sweep") {
    int failures = 0;
    {
      orvex::test::LoginHarness harness;
      harness.ui().QueueDialog(user, password);
      // Area 0, the first server entry, no update or notice questions.
      if (harness.Login(0x02 | 0x10 | 0x20) != 1) {
        std::printf("login failed\n");
        return 1;
      }
      if (command == "sweep") {
        orvex::test::RunServiceSweep([&](const orvex::test::SweepLine& line) {
          if (line.result == 1) {
            std::printf("OK %s %s\n", line.method.c_str(), orvex::test::Sha256Of(line.destination).c_str());
          } else {
            std::printf("FAIL %s\n", line.method.c_str());
            ++failures;
          }
          std::fflush(stdout);
        });
      } else {
        const int result = RunByName(method, call_args);
        if (result < 0) {
          std::printf("unknown method %s\n", method.c_str());
          return 2;
        }
        const std::vector<uint8_t> bytes = orvex::test::DestinationOf(method);
        std::printf("result %d\n", result);
        if (method == "getInitData") {
          std::printf("counts %d %d %d %d %d %d %d %d\n", GetAdjustParamElement()->count(),
                      GetNetCardElement()->count(), GetNetItemElement()->count(), GetHisakuElement()->count(),
                      GetTacticsElement()->count(), GetHeikaElement()->count(), GetNetPartsElement()->count(),
                      GetNetComposeElement()->count());
        }
        std::printf("bytes %zu\nhex %s\nsha256 %s\n", bytes.size(), orvex::test::HexOf(bytes).c_str(),
                    orvex::test::Sha256Of(bytes).c_str());
        failures = result == 1 ? 0 : 1;
      }
      harness.Logout();
    }
    SetErrLogTapForTesting(nullptr);
    return failures == 0 ? 0 : 1;
  }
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
