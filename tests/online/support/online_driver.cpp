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
//
//   online_driver match --service HOST:PORT [--bind IP] [--user ID]
//                       [--password PW] [--give-up-ms MS]
//                       [--listen-delay-ms MS] [--listen-sync FILE]
//                       [--messages N] [--show-keys 1]
//                       [--timed-message-ms MS]
//
// logs in, starts the online manager (its shared port on --bind, through
// ORVEX_P2P_BIND) and its device, runs the matching with the headless host
// and a recording setup writer, confirms it with the service, sends N
// 800-byte messages each way over the battle connection, stops everything
// and prints one JSON line: the result, the host flag, the own side, the
// last punching phase, the token, the seed word, the map, the writer's
// calls, the SHA-256 of the installed keys (the keys themselves in hex with
// --show-keys), the SHA-256 of the messages, the messages shown, and the
// online pool's blocks still in use. With --listen-sync, the host side
// creates FILE once it listens and the guest side holds its connect until
// the file is there (both drivers given the same FILE). With
// --timed-message-ms, a message shown for a time (the "matched" notice)
// stays at most MS.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "battle/result_record.h"
#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_pools.h"
#include "net/hvol.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/manager/match_parts.h"
#include "online/manager/online_manager.h"
#include "online/match/match_session.h"
#include "online/settings/profile_store.h"
#include "online/update/patch_script.h"
#include "platform/clock.h"
#include "tests/online/support/headless_match_host.h"
#include "tests/online/support/login_harness.h"
#include "tests/online/support/match_test_world.h"
#include "tests/online/support/service_sweep.h"
#include "tests/support/sha256.h"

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
               "       online_driver sweep --service HOST:PORT [--user ID] [--password PW]\n"
               "       online_driver match --service HOST:PORT [--bind IP] [--user ID] [--password PW]\n"
               "                     [--give-up-ms MS] [--listen-delay-ms MS] [--listen-sync FILE] [--messages N]\n"
               "                     [--show-keys 1] [--timed-message-ms MS]\n");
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

struct MatchArgs {
  std::string bind;
  uint32_t give_up_ms = 0;
  uint32_t listen_delay_ms = 0;
  std::string listen_sync;
  int messages = 0;
  bool show_keys = false;
  uint32_t timed_message_ms = 0;
};

// The production MatchNet, with the host's listening held back for a while
// (frames go on meanwhile) and the token the other side sent recorded.
// With a sync file, the host creates it once it listens and the guest's
// connect waits for it (the matching's loop goes on, answering probes):
// two drivers started together both see their echo at about the same
// time, and a guest's first handshake segment that reaches the host before
// its listener is dropped and resent 3 s later.
class DriverMatchNet final : public online::MatchNet {
 public:
  DriverMatchNet(online::MatchNet& inner, online::MatchHost& host, uint32_t listen_delay_ms, std::string listen_sync)
      : inner_(inner), host_(host), listen_delay_ms_(listen_delay_ms), listen_sync_(std::move(listen_sync)) {}

  void OpenListening() override {
    const uint32_t start = host_.NowMs();
    while (host_.NowMs() - start < listen_delay_ms_) host_.PumpFrame();
    inner_.OpenListening();
    if (!listen_sync_.empty()) std::ofstream(listen_sync_).put('1');
  }
  void OpenToPeer(const HvolNetAddress& peer, uint16_t port) override {
    if (listen_sync_.empty()) {
      inner_.OpenToPeer(peer, port);
      return;
    }
    pending_peer_ = peer;
    pending_port_ = port;
    pending_since_ = host_.NowMs();
    pending_ = true;
    OpenWhenListening();
  }
  void CloseConnection() override { inner_.CloseConnection(); }
  int32_t GetEvents() override {
    OpenWhenListening();
    return inner_.GetEvents();
  }
  void SetEvents(int32_t bits) override { inner_.SetEvents(bits); }
  void ClearEvents(int32_t bits) override { inner_.ClearEvents(bits); }
  long NetSend(const void* data, uint32_t length) override { return inner_.NetSend(data, length); }
  long NetReceive(void* buffer, uint32_t length) override {
    OpenWhenListening();
    const long n = inner_.NetReceive(buffer, length);
    if (n == 4) {
      std::memcpy(&token_, buffer, 4);
      if (!has_token_) token_ms_ = platform::Clock::NowMs();
      has_token_ = true;
    }
    return n;
  }
  bool ConnectionUp() override { return inner_.ConnectionUp(); }
  void SetExpectedPeer(const HvolNetAddress& peer) override { inner_.SetExpectedPeer(peer); }
  void ClearExpectedPeer() override { inner_.ClearExpectedPeer(); }
  bool CreateKeys(uint8_t* mac_key, uint8_t* session_key) override { return inner_.CreateKeys(mac_key, session_key); }
  bool SetKeys(const uint8_t* mac_key, const uint8_t* session_key) override {
    return inner_.SetKeys(mac_key, session_key);
  }

  bool has_token() const { return has_token_; }
  uint32_t token_ms() const { return token_ms_; }
  int32_t token() const { return token_; }

 private:
  // The guest's held connect, once the host listens (or after 5 s, when
  // the host never will: the attempt then goes as without the file).
  void OpenWhenListening() {
    if (!pending_) return;
    if (!std::filesystem::exists(listen_sync_) && host_.NowMs() - pending_since_ < 5000) return;
    pending_ = false;
    std::remove(listen_sync_.c_str());
    inner_.OpenToPeer(pending_peer_, pending_port_);
  }

  online::MatchNet& inner_;
  online::MatchHost& host_;
  uint32_t listen_delay_ms_;
  std::string listen_sync_;
  bool pending_ = false;
  HvolNetAddress pending_peer_{};
  uint16_t pending_port_ = 0;
  uint32_t pending_since_ = 0;
  int32_t token_ = 0;
  uint32_t token_ms_ = 0;
  bool has_token_ = false;
};

std::string Hex(const uint8_t* bytes, std::size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Message i of side s (0 the host, 1 the guest): 800 bytes both sides can
// rebuild.
std::string MatchMessage(int side, int i) {
  std::string m(800, '\0');
  for (std::size_t k = 0; k < m.size(); ++k) m[k] = static_cast<char>(side * 131 + i * 7 + static_cast<int>(k));
  return m;
}

// Both directions at once, with frames between, until each side has sent
// and received `count` messages (or a minute has passed). A side that has
// everything says so with a 4-byte message; both go on until each heard the
// other, then linger a moment so that their last word arrives before the
// connection closes. The hash covers the host's messages, then the guest's,
// as this side saw them.
std::string ExchangeMessages(online::MatchHost& host, bool is_host, int count, bool* complete) {
  COnlineManager* m = GET_ONLINE_MANAGER();
  const int own = is_host ? 0 : 1;
  static constexpr char kDone[4] = {'D', 'O', 'N', 'E'};
  std::string sent_stream, got_stream;
  int sent = 0, got = 0;
  bool done_sent = false, peer_done = false;
  char buffer[1024];
  const uint32_t start = host.NowMs();
  while (!(done_sent && peer_done) && host.NowMs() - start < 60000) {
    while (sent < count) {
      const std::string message = MatchMessage(own, sent);
      if (m->NetSend(static_cast<uint32_t>(message.size()), message.data(), m->m_connection) < 0) break;
      sent_stream += message;
      ++sent;
    }
    long n;
    while ((n = m->NetReceive(sizeof buffer, buffer, m->m_connection)) > 0) {
      if (n == sizeof kDone && std::memcmp(buffer, kDone, sizeof kDone) == 0) {
        peer_done = true;
      } else if (got < count) {
        got_stream.append(buffer, static_cast<std::size_t>(n));
        ++got;
      }
    }
    if (!done_sent && sent == count && got == count) done_sent = m->NetSend(sizeof kDone, kDone, m->m_connection) >= 0;
    host.PumpFrame();
  }
  const uint32_t linger = host.NowMs();
  while (host.NowMs() - linger < 300) host.PumpFrame();
  *complete = sent == count && got == count && peer_done;
  if (!*complete) {
    std::fprintf(stderr, "online_driver: sent %d, received %d of %d, peer %s\n", sent, got, count,
                 peer_done ? "done" : "not done");
  }
  return orvex::test::Sha256Hex(is_host ? sent_stream + got_stream : got_stream + sent_stream);
}

int LastPunchingPhase(const std::vector<std::string>& log) {
  int phase = -1;
  for (const std::string& line : log) {
    int value = 0;
    if (std::sscanf(line.c_str(), "SetPunchingPhase %d", &value) == 1) phase = value;
  }
  return phase;
}

// The matching's timing for the benchmark: how long each phase of the last
// attempt lasted (phase 5 up to the token), and the whole matching from the
// first phase 0 to the token, in ms; empty unless the token came.
std::string PhaseTimes(const std::vector<std::string>& log, const std::vector<uint32_t>& at, uint32_t token_ms) {
  if (token_ms == 0 || log.empty() || log.size() != at.size()) return ",\"phase_ms\":null,\"match_ms\":null";
  std::size_t last_start = 0;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (log[i] == "SetPunchingPhase 0\n") last_start = i;
  }
  std::vector<int64_t> spent(6, 0);
  for (std::size_t i = last_start; i < log.size(); ++i) {
    int phase = 0;
    if (std::sscanf(log[i].c_str(), "SetPunchingPhase %d", &phase) != 1 || phase < 0 || phase > 5) continue;
    const uint32_t end = i + 1 < log.size() ? at[i + 1] : token_ms;
    spent[static_cast<std::size_t>(phase)] += static_cast<int64_t>(end - at[i]);
  }
  std::string out = ",\"phase_ms\":[";
  for (std::size_t p = 0; p < spent.size(); ++p) out += (p ? "," : "") + std::to_string(spent[p]);
  return out + "],\"match_ms\":" + std::to_string(token_ms - at.front());
}

// The whole match of one side; prints the JSON line. 0 when the match and
// the messages went through.
int RunMatch(const std::string& user, const std::string& password, const MatchArgs& args,
             const std::vector<std::string>& log, const std::vector<uint32_t>& log_ms) {
  // The online pool, as the program's start-up gives it its buffer.
  std::vector<unsigned char> pool_buffer(static_cast<std::size_t>(kMemoryPoolSizes[13]) + 64);
  auto* aligned = pool_buffer.data() + ((64 - reinterpret_cast<uintptr_t>(pool_buffer.data()) % 64) % 64);
  g_memory_pool14.Initialize(aligned, kMemoryPoolSizes[13], kMemoryPoolAlignmentShift, kMemoryPoolBucketShift,
                             kMemoryPoolBucketCount);
  int result = 0, ready = 0, own_side = -1, host_flag = -1;
  bool complete = false;
  std::string keys_hash, keys_hex, messages_hash;
  orvex::test::RecordingSetupWriter writer;
  std::vector<int> shown;
  int32_t token = 0;
  bool has_token = false;
  uint32_t token_ms = 0;
  int started = 0;
  {
    orvex::test::LoginHarness harness;
    harness.ui().QueueDialog(user, password);
    if (harness.Login(0x02 | 0x10 | 0x20) != 1) {
      std::printf("{\"result\":0,\"error\":\"login\"}\n");
      return 1;
    }
    if (online::RunGetInitData() != 1 || online::RunGetUserData() != 1) {
      std::printf("{\"result\":0,\"error\":\"user data\"}\n");
      harness.Logout();
      return 1;
    }
    started = StartOnlineManager();
    if (started == 1 && StartOnlineDevice() == 1) {
      const uint32_t start = platform::Clock::NowMs();
      while (GET_ONLINE_MANAGER()->GetDeviceState() != 1 && platform::Clock::NowMs() - start < 5000) {
        GET_ONLINE_MANAGER()->Update();
        platform::Clock::SleepMs(1);
      }
    }
    if (GET_ONLINE_MANAGER()->GetDeviceState() == 1) {
      orvex::test::HeadlessMatchHost host([] { GET_ONLINE_MANAGER()->Update(); });
      host.SetGiveUpAfterMs(args.give_up_ms);
      host.SetTimedMessageCapMs(args.timed_message_ms);
      const online::MatchParts production = online::OnlineManagerMatchParts();
      DriverMatchNet net(*production.net, host, args.listen_delay_ms, args.listen_sync);
      battle::BtlResult battle_result{};
      result = online::RunOnlineMatching(host, online::MatchParts{production.socket, &net, production.random}, writer,
                                         &own_side, &battle_result);
      shown = host.Messages();
      has_token = net.has_token();
      token_ms = net.token_ms();
      token = net.token();
      if (const online::OnlineUserRecord* record = online::GetOrvexNet().m_user) {
        host_flag = record->match_result[online::kMatchHostFlagOffset];
      }
      uint8_t keys[24] = {};
      if (hvolNetGetMacKey(hvolGetDefaultContext(), keys, 8) == 0 &&
          hvolNetGetSessionKey(hvolGetDefaultContext(), keys + 8, 16) == 0) {
        keys_hash = orvex::test::Sha256Hex(keys, sizeof keys);
        keys_hex = Hex(keys, sizeof keys);
      }
      if (result == 1) {
        ready = online::ConfirmMatchReady();
        messages_hash = ExchangeMessages(host, host_flag != 0, args.messages, &complete);
      }
    }
    COnlineManager* m = GET_ONLINE_MANAGER();
    m->CloseSocket();
    StopOnlineDevice();
    m->Update();
    StopOnlineManager();
    harness.Logout();
  }
  const int in_use = g_memory_pool14.CountUsedBlocks();
  g_memory_pool14.Detach();

  std::string json = "{\"result\":" + std::to_string(result) + ",\"ready\":" + std::to_string(ready) +
                     ",\"started\":" + std::to_string(started) + ",\"host\":" + std::to_string(host_flag) +
                     ",\"side\":" + std::to_string(own_side) + ",\"phase\":" + std::to_string(LastPunchingPhase(log)) +
                     ",\"token\":" + (has_token ? std::to_string(token) : std::string("null"));
  std::string seed = "null", map = "null";
  for (const std::string& call : writer.calls) {
    if (call.rfind("seed ", 0) == 0) seed = call.substr(5);
    if (call.rfind("map ", 0) == 0) map = call.substr(4);
  }
  json += ",\"s\":" + seed + ",\"map\":" + map + ",\"writer\":[";
  for (std::size_t i = 0; i < writer.calls.size(); ++i) json += (i ? "," : "") + Quoted(writer.calls[i]);
  json += "]" + PhaseTimes(log, log_ms, result == 1 ? token_ms : 0) + ",\"keys_sha256\":" + Quoted(keys_hash);
  if (args.show_keys) json += ",\"keys\":" + Quoted(keys_hex);
  json += ",\"messages\":" + std::to_string(complete ? args.messages : 0) +
          ",\"messages_sha256\":" + Quoted(messages_hash) + ",\"shown\":[";
  for (std::size_t i = 0; i < shown.size(); ++i) json += (i ? "," : "") + std::to_string(shown[i]);
  json += "],\"pool_blocks_in_use\":" + std::to_string(in_use) + "}";
  std::printf("%s\n", json.c_str());
  std::fflush(stdout);
  return result == 1 && (args.messages == 0 || complete) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command != "login" && command != "update" && command != "call" && command != "sweep" && command != "match") {
    return Usage();
  }
  const bool match = command == "match";
  MatchArgs match_args;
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
    } else if (key == "--bind" && match) {
      match_args.bind = value;
    } else if (key == "--give-up-ms" && match) {
      match_args.give_up_ms = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--listen-delay-ms" && match) {
      match_args.listen_delay_ms = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--listen-sync" && match) {
      match_args.listen_sync = value;
    } else if (key == "--messages" && match) {
      match_args.messages = std::atoi(value.c_str());
    } else if (key == "--timed-message-ms" && match) {
      match_args.timed_message_ms = static_cast<uint32_t>(std::strtoul(value.c_str(), nullptr, 10));
    } else if (key == "--show-keys" && match) {
      match_args.show_keys = std::atoi(value.c_str()) != 0;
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
  // The matching's lines are kept for the summary too (its last phase).
  static std::vector<std::string> match_log;
  static std::vector<uint32_t> match_log_ms;
  SetErrLogTapForTesting([log_path, match](const char* text) {
    if (match && text != nullptr && std::strncmp(text, "SetPunchingPhase", 16) == 0) {
      match_log.emplace_back(text);
      match_log_ms.push_back(platform::Clock::NowMs());
    }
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
  if (match) {
    // The shared port of this process (the library reads it at start-up).
    if (!match_args.bind.empty()) setenv("ORVEX_P2P_BIND", match_args.bind.c_str(), 1);
    const int status = RunMatch(user, password, match_args, match_log, match_log_ms);
    SetErrLogTapForTesting(nullptr);
    return status;
  }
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
