/*
 * Pairs the player with an opponent and leaves a live battle connection behind, trying again when
 * a try fails. A try runs in fixed order: open the datagram socket, resolve the match server,
 * learn the public endpoint, pair through service calls, swap addresses and keys, then probe the
 * peer and connect. A step that returns false ends its try, while m_error persists across tries
 * and stops the sequence. Timer callbacks do not abort anything themselves: they set flags, which
 * PollCancel reports to the polling loops. FinishAttempt cleans up after a try whichever step it
 * reached.
 */
#include "online/match/match_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/calendar.h"
#include "data/gamedata/game_data.h"
#include "foundation/err_log.h"
#include "net/wire.h"
#include "online/client/online_client.h"
#include "online/client/service_calls.h"
#include "online/document/app_requests.h"
#include "online/records/user_record_access.h"
#include "online/settings/profile_store.h"
#include "platform/net/resolve.h"

namespace online {
namespace {

constexpr int kMatchRequestFlagByte = 66;
constexpr int kOwnUserIdOffset = 160;  // in the player's own user data

// FinishAttempt uploads the report as raw memory, so a field or padding that changes its size has
// to fail the build here.
static_assert(sizeof(MatchConnectReport) == kConnectReportBytes);

void Log(const char* text) { g_err_log.Write(text); }

// The cast suits the unsigned time arithmetic of the callers; a negative table value would turn
// into a huge interval.
uint32_t Tuning(int number) { return static_cast<uint32_t>(GetAdjustParamValue(number)); }

OnlineUserRecord* UserRecord() { return GetOrvexNet().m_user; }

// Copied bytewise because the id sits inside a byte buffer, where a direct int32_t read could be
// misaligned.
int32_t OwnUserId() {
  int32_t id = 0;
  std::memcpy(&id, g_game_data.m_net_user.data() + kOwnUserIdOffset, 4);
  return id;
}

// The vector starts zero-filled, so the flag byte is the single non-zero byte. TryMakeMatch and
// OnMatchRetryTimer send the same content.
std::vector<uint8_t> MatchRequest() {
  std::vector<uint8_t> request(kMatchRequestBytes);
  request[kMatchRequestFlagByte] = 1;
  return request;
}

bool SameNatPortZero() {
  const char* v = std::getenv(kSameNatPortZeroEnv);
  return v != nullptr && std::strcmp(v, "1") == 0;
}

}  // namespace

// The four parts are held by reference and must outlive the session. Registering as sink is what
// routes the host's timers into OnTimer.
MatchSession::MatchSession(MatchHost& host, RendezvousSocket& socket, MatchNet& net, MatchRandom& random)
    : host_(host), socket_(socket), net_(net), random_(random) {
  host_.SetTimerSink(this);
}

// RunOnlineMatching keeps the session as a local while the host lives on, so a timer or sink left
// behind would call into a destroyed object.
MatchSession::~MatchSession() {
  host_.KillTimer(kMatchRetryTimer);
  host_.KillTimer(kMatchPhaseTimer);
  host_.KillTimer(kMatchCheckTimer);
  host_.SetTimerSink(nullptr);
}

// ---------------------------------------------------------------------------
// Sequence

int MatchSession::RunMatchSequence() {
  if (host_.NoticeAnswered()) return 0;
  host_.ShowMatchMessage(kMsgMatching);
  // A tuning value of zero or less means no attempt at all and a result of 0.
  for (int attempt = 0; attempt < GetAdjustParamValue(kTuneAttempts); ++attempt) {
    if (host_.NoticeAnswered() || m_error != 0) return 0;
    // A time-out belongs to one attempt: left set, it would make PollCancel end the next attempt
    // at its first wait. m_error is deliberately absent here, since it has to survive until the
    // test above.
    m_timed_out = 0;
    host_.ShowMatchMessage(kMsgMatching);
    if (MatchRendezvous() == 1) return 1;
    // Each failed attempt is cancelled at the service, the last one included. If that call fails
    // too, m_error stops the loop on its next pass.
    if (RunCancelUserMatch() != 1) m_error = 1;
  }
  return 0;
}

// Clears what the previous attempt left in the report and in m_match_gone, runs the steps, and
// passes the outcome through FinishAttempt on success and failure alike.
int MatchSession::MatchRendezvous() {
  m_report = MatchConnectReport{};
  SetPunchingPhase(0);
  m_report.own_user_id = OwnUserId();
  m_match_gone = 0;
  // The chain stops at the first step that fails. The order matters: the server address is needed
  // before the public endpoint can be asked for, and the socket before either.
  bool ok = OpenRendezvousNet() && ResolveMatchServer() && ExchangePublicAddress() && RequestMatch();
  if (ok) {
    // Started after the pairing, because the check looks up the opponent's id in the user record
    // and gives up for good when there is none.
    host_.SetTimer(kMatchCheckTimer, kMatchCheckIntervalMs);
    const OnlineUserRecord* user = UserRecord();
    ok = user != nullptr;
    if (ok) {
      std::memcpy(m_report.ticket, user->match_result + kMatchTicketOffset, kMatchTicketBytes);
      m_report.host_flag = user->match_result[kMatchHostFlagOffset];
      m_report.peer_user_id = GetMatchOpponentId(*user);
      // The flag picks the role for the rest of the attempt: non-zero creates the keys and
      // listens, zero connects to the listener.
      const bool host_flag = m_report.host_flag != 0;
      ok = ExchangePeerAddress(host_flag) && PunchAndConnect(host_flag);
    }
  }
  return FinishAttempt(ok) ? 1 : 0;
}

bool MatchSession::FinishAttempt(bool connected) {
  // False when Open failed or was not reached, so a handle that does not exist is not closed. A
  // handle that opened but did not become ready is closed here.
  if (socket_open_) {
    socket_.Close();
    socket_open_ = false;
  }
  // A phase timer left running could fire after the attempt and set m_timed_out, which
  // RunOnlineMatching would count as a failure even after a successful connection.
  host_.KillTimer(kMatchPhaseTimer);
  host_.KillTimer(kMatchCheckTimer);
  net_.ClearExpectedPeer();
  // A failed attempt leaves no connection behind: the next one opens its
  // own, and a stale accept must not pass for the new peer's.
  if (connection_opened_ && !connected) {
    net_.CloseConnection();
    net_.ClearEvents(kMatchEventConnected | kMatchEventAccepted | kMatchEventConnectFailed);
  }
  connection_opened_ = false;
  // The user who gave up sends nothing more.
  if (connected || !host_.NoticeAnswered()) RunUploadConnectInfo(&m_report, kConnectReportBytes);
  return connected;
}

// ---------------------------------------------------------------------------
// Phase 0: the handle and the match server

bool MatchSession::OpenRendezvousNet() {
  HvolSocketAddress any{};
  hvolNetMakeSocketAddress(0, hvol::HostToNet16(kHvolP2PPort), &any);
  HvolNetOpenParams params{};
  hvolNetConvertAddress(&any, &params.peer, &params.port);
  // The work below configures a peer-to-peer datagram handle bound to the shared port, with
  // address 0 standing for any local interface.
  params.type = kHvolTypeP2PDatagram;
  params.send_size = 1024;
  params.receive_size = 2048;
  params.work_buffer_size = 0x6000;
  params.options = 0;
  Log("net open b\n");
  const HvolResult r = socket_.Open(params);
  Log("net open e\n");
  if (r != 0) {
    Log("net open error\n");
    return false;
  }
  // Set before the readiness wait, so that a cancelled or failed wait still gets its handle closed
  // by FinishAttempt.
  socket_open_ = true;
  // The library readies the new handle during the next updates and refuses
  // a send before that: the first request waits for it instead of failing
  // and going out only one resend interval later.
  for (;;) {
    const int ready = socket_.Ready();
    if (ready > 0) return true;
    if (ready < 0) {
      Log("net open error\n");
      return false;
    }
    // The wait has no limit of its own; the phase 0 timer started by MatchRendezvous ends it
    // through m_timed_out.
    if (PollCancel()) return false;
  }
}

bool MatchSession::ResolveMatchServer() {
  std::string host = "127.0.0.1";
  // The match server listens on the shared UDP port unless the settings
  // name another one (a local service beside another program that holds it).
  uint16_t port = kHvolP2PPort;
  if (CRPCBaseProxySettings* settings = GetOrvexNet().m_document.GetProxySettings()) {
    const ProfileStore store(settings->GetProductKey(), settings->GetCompanyKey());
    // The host name falls back in two steps: MatchServerHost, then ServiceHost, then 127.0.0.1.
    const std::string service = store.ReadString(settings->GetSectionName(), "ServiceHost", "127.0.0.1");
    host = store.ReadString(settings->GetSectionName(), "MatchServerHost", service.c_str());
    const int configured = store.ReadInt(settings->GetSectionName(), "MatchServerPort", kHvolP2PPort);
    // A port outside 1..65535 is ignored instead of being cut to 16 bits: 70000 would otherwise
    // become 4464.
    if (configured >= 1 && configured <= 0xFFFF) port = static_cast<uint16_t>(configured);
  }
  std::vector<platform::Ipv4Address> found;
  // m_error stays untouched, so a failed lookup costs this attempt and the next one resolves
  // again.
  if (platform::ResolveIpv4(host, &found) != 0 || found.empty()) {
    Log("gethostbyname error\n");
    return false;
  }
  uint32_t ip = 0;
  std::memcpy(&ip, found.front().data(), 4);
  Log("net conbert b\n");
  HvolSocketAddress server{};
  hvolNetMakeSocketAddress(ip, hvol::HostToNet16(kHvolP2PPort), &server);
  hvolNetConvertAddress(&server, &m_server_address, &m_server_port);
  // The conversion addresses the shared UDP port; the virtual port inside
  // the datagrams stays the shared one either way.
  m_server_address.public_port = hvol::HostToNet16(port);
  Log("net conbert e\n");
  return true;
}

// ---------------------------------------------------------------------------
// Datagrams

long MatchSession::SendDatagram(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port) {
  Log("net send b\n");
  const long r = socket_.SendTo(data, length, address, port);
  // A failed send is just logged. The callers ignore the result and rely on their resend interval
  // or on the peer's next probe.
  if (r < 0) Log("net send error\n");
  Log("net send e\n");
  return r;
}

long MatchSession::ReceiveDatagram(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port) {
  Log("net recv b\n");
  const long r = socket_.RecvFrom(buffer, size, address, port);
  Log("net recv e\n");
  return r;
}

// Sends the request at once, then polls until `accept` takes a datagram or PollCancel ends the
// wait. The `answer` buffer must hold answer_size + 1 bytes. `accept` is a plain function pointer,
// so the callers' lambdas capture nothing and get their target through `out`. There is no retry
// limit; the running phase timer bounds the loop.
bool MatchSession::ReceiveAnswer(const uint8_t* request, uint32_t request_length, uint8_t* answer, uint32_t answer_size,
                                 bool (*accept)(const uint8_t*, std::size_t, uint32_t, void*), uint32_t nonce,
                                 void* out) {
  SendDatagram(request, request_length, m_server_address, m_server_port);
  uint32_t last_send = host_.NowMs();
  for (;;) {
    if (PollCancel()) return false;
    // One byte more than an answer holds: a longer datagram shows its
    // length instead of passing for an answer cut to size.
    HvolNetAddress from{};
    uint16_t from_port = 0;
    const long n = ReceiveDatagram(answer, answer_size + 1, &from, &from_port);
    if (n > 0 && accept(answer, static_cast<std::size_t>(n), nonce, out)) return true;
    // The unsigned difference stays right when the clock wraps: from 0xFFFFFFF0 to 0x10 it gives
    // 32 ms. The resend repeats the same nonce, so a late answer to an earlier send still counts.
    if (host_.NowMs() - last_send > Tuning(kTuneResendInterval)) {
      SendDatagram(request, request_length, m_server_address, m_server_port);
      last_send = host_.NowMs();
    }
  }
}

// ---------------------------------------------------------------------------
// Phase 1: the public endpoint and the service pairing

bool MatchSession::ExchangePublicAddress() {
  SetPunchingPhase(1);
  Log("net local b\n");
  const HvolResult r = socket_.GetP2PAddress(&m_own_address, &m_own_port);
  Log("net local e\n");
  // Unlike a missing answer, this failure sets m_error and so ends the whole sequence, not just
  // the attempt.
  if (r != 0) {
    m_error = 1;
    Log("net local error\n");
    return false;
  }
  // Saved now because the answer is parsed into the same m_own_address, after which the port the
  // library reported would be lost.
  m_report.own_library_port = m_own_address.public_port;
  const uint32_t nonce = random_.NextNonce() & kMaxNonce;
  const auto request = EncodeA0Request(nonce);
  // One spare byte for the oversize test in ReceiveAnswer.
  uint8_t answer[kA0AnswerBytes + 1];
  const auto accept = [](const uint8_t* data, std::size_t length, uint32_t want, void* out) {
    return ParseA0Answer(data, length, want, static_cast<HvolNetAddress*>(out));
  };
  if (!ReceiveAnswer(request.data(), request.size(), answer, kA0AnswerBytes, accept, nonce, &m_own_address)) {
    return false;
  }
  m_report.own_public_ip = m_own_address.public_ip;
  m_report.own_private_ip = m_own_address.private_ip;
  m_report.own_public_port = m_own_address.public_port;
  m_report.own_private_port = m_own_address.private_port;
  return true;
}

// Tries to pair at once and, failing that, hands control to a modal loop in which
// OnMatchRetryTimer repeats the query.
bool MatchSession::RequestMatch() {
  m_timed_out = 0;
  // The pairing has its own limit (388): the public-address phase's
  // time-out must not end it.
  host_.KillTimer(kMatchPhaseTimer);
  // A result of 0 has two meanings, no opponent yet or a failed call, and the m_error test that
  // follows tells them apart.
  if (TryMakeMatch() == 1) return true;
  if (m_error != 0) return false;
  m_attempt = 0;
  m_wait_start = host_.NowMs();
  // The first retry waits the full tuning value 389; later ones are armed with half of it.
  host_.SetTimer(kMatchRetryTimer, Tuning(kTuneMakeMatchRetry));
  host_.RunModalLoop();
  host_.KillTimer(kMatchRetryTimer);
  // The loop is ended with the same code for success, time-out and error, so the outcome is read
  // from the flags instead.
  return !host_.NoticeAnswered() && m_timed_out == 0 && m_error == 0;
}

int MatchSession::TryMakeMatch() {
  const std::vector<uint8_t> request = MatchRequest();
  if (RunMakeUserMatch(request.data(), kMatchRequestBytes) != 1) {
    m_error = 1;
    return 0;
  }
  const OnlineUserRecord* user = UserRecord();
  // The call succeeding is not enough: an opponent id of 0 means that nobody is paired yet.
  return user != nullptr && GetMatchOpponentId(*user) != 0 ? 1 : 0;
}

// One tick of the pairing wait. The timer is killed first and armed again only when another try is
// due, so ticks do not pile up while a service call runs.
void MatchSession::OnMatchRetryTimer() {
  host_.KillTimer(kMatchRetryTimer);
  // The limit is tested on ticks alone, so the wait can overrun it. With a limit of 10000 ms and
  // ticks at 9900 and 11400, it ends at 11400.
  if (host_.NowMs() - m_wait_start > Tuning(kTuneMakeMatchWait)) {
    if (!host_.NoticeAnswered()) {
      m_timed_out = 1;
      host_.EndModalLoop(1);
    }
    return;
  }
  const std::vector<uint8_t> request = MatchRequest();
  // m_attempt counts the confirm calls of this wait from 0, and the service receives it with each
  // call.
  if (RunMakeUserMatchConfirm(request.data(), kMatchRequestBytes, m_attempt) != 1) {
    m_error = 1;
    host_.EndModalLoop(1);
    return;
  }
  const OnlineUserRecord* user = UserRecord();
  if (user != nullptr && GetMatchOpponentId(*user) != 0) {
    host_.EndModalLoop(1);
    return;
  }
  ++m_attempt;
  if (!host_.NoticeAnswered() && m_timed_out == 0) {
    // For a tuning value of 3000 the first tick comes after 3000 ms and the next ones 1500 ms
    // after the previous tick's work.
    host_.SetTimer(kMatchRetryTimer, Tuning(kTuneMakeMatchRetry) / 2);
  }
}

// Asks at intervals whether the pairing still stands, so that an attempt does not go on waiting
// for an opponent who has left. Without a user record or an opponent the check stops and is not
// armed again.
void MatchSession::OnMatchCheckTimer() {
  host_.KillTimer(kMatchCheckTimer);
  const OnlineUserRecord* user = UserRecord();
  if (user == nullptr) return;
  const int32_t opponent = GetMatchOpponentId(*user);
  if (opponent == 0) return;
  // A failed call sets m_error, which makes RunOnlineMatching report failure even if the
  // connection comes up.
  if (RunGetIsExistUserMatch(opponent) != 1) {
    m_error = 1;
    return;
  }
  user = UserRecord();
  if (user != nullptr && user->open_match_flag != 0) {
    host_.SetTimer(kMatchCheckTimer, kMatchCheckIntervalMs);
  } else {
    // PollCancel sees this flag and ends the current wait; the next attempt clears it.
    m_match_gone = 1;
  }
}

// ---------------------------------------------------------------------------
// Phase 2: addresses and keys through the match server

bool MatchSession::ExchangePeerAddress(bool host_flag) {
  SetPunchingPhase(2);
  uint8_t mac_key[kMatchMacKeyBytes] = {};
  uint8_t session_key[kMatchSessionKeyBytes] = {};
  // The host side alone creates keys. Both sides later install the pair from the server's reply,
  // not these local buffers, so they end up with the same pair.
  if (host_flag) {
    Log("net key b\n");
    const bool made = net_.CreateKeys(mac_key, session_key);
    Log("net key e\n");
    if (!made) {
      m_error = 1;
      Log("net key error\n");
      return false;
    }
  }
  const uint32_t nonce = random_.NextNonce() & kMaxNonce;
  // The session key comes before the MAC key here, the reverse of CreateKeys and SetKeys.
  const auto request = EncodeB0Request(host_flag ? 1 : 0, nonce, m_own_address, m_report.ticket, session_key, mac_key);
  uint8_t answer[kB0AnswerBytes + 1];
  B0Reply reply{};
  const auto accept = [](const uint8_t* data, std::size_t length, uint32_t want, void* out) {
    return ParseB0Answer(data, length, want, static_cast<B0Reply*>(out));
  };
  if (!ReceiveAnswer(request.data(), request.size(), answer, kB0AnswerBytes, accept, nonce, &reply)) return false;
  // PunchAndConnect may still change this copy, for a shared public address or for a port seen in
  // a probe.
  m_peer_address = reply.peer;
  Log("net regist b\n");
  const bool installed = net_.SetKeys(reply.mac_key, reply.session_key);
  Log("net regist e\n");
  if (!installed) {
    m_error = 1;
    Log("net regist error\n");
    return false;
  }
  m_report.peer_public_ip = m_peer_address.public_ip;
  m_report.peer_private_ip = m_peer_address.private_ip;
  m_report.peer_public_port = m_peer_address.public_port;
  m_report.peer_private_port = m_peer_address.private_port;
  // Starts equal to peer_public_port. This field keeps what the server announced, while the other
  // follows the port the peer's probes come from.
  m_report.peer_announced_port = m_peer_address.public_port;
  return true;
}

// ---------------------------------------------------------------------------
// Phases 3 to 5: probes, then the battle connection and the token

void MatchSession::OpenMatchingSocketTo() {
  HvolSocketAddress peer{};
  hvolNetMakeSocketAddress(m_peer_address.public_ip, hvol::HostToNet16(kHvolP2PPort), &peer);
  HvolNetAddress address{};
  uint16_t port = 0;
  hvolNetConvertAddress(&peer, &address, &port);
  // The conversion was fed the shared port, so the public port is replaced afterwards with the one
  // the peer is reachable at, as ResolveMatchServer does for the server.
  address.public_port = m_peer_address.public_port;
  net_.OpenToPeer(address, port);
}

// Runs as one polling loop with three stages: probe until our nonce comes back, open the battle
// connection once, then trade tokens over it. Datagrams are read on every pass, so the peer's
// probes are still answered after our own echo has arrived; without that the peer could remain
// stuck in phase 3.
bool MatchSession::PunchAndConnect(bool host_flag) {
  SetPunchingPhase(3);
  // Both behind one public address: the match server's public endpoint of
  // the peer is our own router; the peer's private endpoint is reachable.
  if (m_peer_address.public_ip == m_own_address.public_ip) {
    if (SameNatPortZero()) {
      m_peer_address.public_port = 0;
    } else {
      m_peer_address.public_ip = m_peer_address.private_ip;
      m_peer_address.public_port = m_peer_address.private_port;
    }
  }
  if (PollCancel()) return false;
  const uint32_t nonce = random_.NextNonce() & kMaxNonce;
  const auto probe = EncodeC0Probe(nonce);
  SendDatagram(probe.data(), probe.size(), m_peer_address, m_server_port);
  bool echoed = false;
  bool opened = false;
  bool token_sent = false;
  uint32_t last_send = host_.NowMs();
  while (!PollCancel()) {
    uint8_t datagram[kC0ProbeBytes + 1];
    HvolNetAddress from{};
    uint16_t from_port = 0;
    const long n = ReceiveDatagram(datagram, sizeof datagram, &from, &from_port);
    uint32_t seen = 0;
    if (n > 0 && ParseC0Probe(datagram, static_cast<std::size_t>(n), &seen)) {
      // Our own nonce coming back means the probe made the round trip. Any other nonce is a probe
      // to be echoed, provided that it comes from the peer's address.
      if (seen == nonce) {
        if (!echoed) {
          echoed = true;
          // Lasts for the rest of this pass at most: the opening step below moves on to phase 5.
          SetPunchingPhase(4);
        }
      } else if (from.public_ip == m_peer_address.public_ip || from.public_ip == m_peer_address.private_ip) {
        // The peer's probe: back to where it came from, which is where the
        // peer can be reached. A probe from any other host is nobody's: it
        // must not move the peer's port.
        SendDatagram(datagram, kC0ProbeBytes, from, from_port);
        m_peer_address.public_port = from.public_port;
        m_report.peer_public_port = from.public_port;
      }
    }
    if (!echoed) {
      if (host_.NowMs() - last_send > Tuning(kTuneResendInterval)) {
        SendDatagram(probe.data(), probe.size(), m_peer_address, m_server_port);
        last_send = host_.NowMs();
      }
      continue;
    }
    if (!opened) {
      // Events from an earlier connection would otherwise pass for this one, such as an old accept
      // letting the host send its token too early.
      net_.ClearEvents(kMatchEventConnected | kMatchEventAccepted | kMatchEventConnectFailed);
      // Tells FinishAttempt to close the connection if the attempt fails from here on.
      connection_opened_ = true;
      if (host_flag) {
        net_.SetExpectedPeer(m_peer_address);
        net_.OpenListening();
      } else {
        OpenMatchingSocketTo();
      }
      opened = true;
      SetPunchingPhase(5);
    }
    uint8_t token[4];
    // 0x3039 is 12345, sent in the machine's own byte order: 39 30 00 00 on a little-endian one.
    const int32_t mine = kMatchToken;
    std::memcpy(token, &mine, 4);
    if (host_flag) {
      if ((net_.GetEvents() & kMatchEventAccepted) == 0) continue;
      // The loop polls many times before the reply arrives, and this keeps the host from sending a
      // token on each pass.
      if (!token_sent) {
        if (!SendToken(token)) return false;
        token_sent = true;
      }
      Log("GET_ONLINE_MANAGER()->NetReceive\n");
      int32_t value = 0;
      const long r = net_.NetReceive(&value, 4);
      // The host speaks first and finishes on the guest's token, which the guest sends only after
      // receiving the host's. Both directions are proven by then.
      if (r > 0 && value == kMatchToken) return true;
      if (r < 0) Log("GET_ONLINE_MANAGER()->NetReceive error\n");
    } else {
      // A refused connect is tried again, since the guest may get here before the host listens.
      // The event is cleared first so that one failure causes one new try; phase 5's timer bounds
      // the tries.
      if ((net_.GetEvents() & kMatchEventConnectFailed) != 0) {
        net_.ClearEvents(kMatchEventConnectFailed);
        OpenMatchingSocketTo();
      }
      Log("GET_ONLINE_MANAGER()->NetReceive\n");
      int32_t value = 0;
      const long r = net_.NetReceive(&value, 4);
      if (r > 0) {
        net_.SetEvents(kMatchEventAccepted);
        if (!SendToken(token)) return false;
        // Holds until FillOnlineBattleSetup replaces it with the seed derived from the two user
        // ids.
        SetMatchSeedValue(value);
        return true;
      }
      if (r < 0) Log("GET_ONLINE_MANAGER()->NetReceive error\n");
    }
  }
  return false;
}

bool MatchSession::SendToken(const uint8_t* token) {
  Log("GET_ONLINE_MANAGER()->NetSend\n");
  if (net_.NetSend(token, 4) >= 0) return true;
  Log("GET_ONLINE_MANAGER()->NetSend error\n");
  // A connection the peer has already closed or lost is a lost peer: its
  // attempt ended a moment before ours (its time-out fell just as the
  // connection came up), and it is pairing again at the service. Only this
  // attempt ends, so that the next one meets it there; a send refused on a
  // live connection is the library's failure and ends the matching.
  if (net_.ConnectionUp()) m_error = 1;
  return false;
}

// ---------------------------------------------------------------------------
// Phases, timers and the cancel test

void MatchSession::SetPunchingPhase(int phase) {
  char line[40];
  std::snprintf(line, sizeof line, "SetPunchingPhase %d\n", phase);
  Log(line);
  uint32_t timeouts[kMatchPhaseCount];
  for (int i = 0; i < kMatchPhaseCount; ++i) timeouts[i] = Tuning(kTunePhaseTimeout0 + i);
  // An out-of-range phase is logged, but the report and the running timer stay as they were.
  if (phase < 0 || phase >= kMatchPhaseCount) return;
  m_report.phase = static_cast<uint8_t>(phase);
  host_.KillTimer(kMatchPhaseTimer);
  // All phases share one timer id, so entering a phase replaces the previous limit. Phase 3, for
  // example, uses tuning value 393.
  host_.SetTimer(kMatchPhaseTimer, timeouts[phase]);
}

void MatchSession::OnWaitTimeout() {
  host_.KillTimer(kMatchPhaseTimer);
  m_timed_out = 1;
}

// Every polling loop has to call this on each pass, as it also advances the animation. m_error is
// not among its tests; code that sets it in a loop must return by itself.
bool MatchSession::PollCancel() {
  host_.StepConnectAnime();
  return host_.NoticeAnswered() || m_timed_out != 0 || m_match_gone != 0;
}

void MatchSession::OnTimer(uint32_t id) {
  // Once the user has answered or time has run out, a late tick must not start another service
  // call.
  if (host_.NoticeAnswered() || m_timed_out != 0) return;
  switch (id) {
    case kMatchRetryTimer:
      OnMatchRetryTimer();
      break;
    case kMatchPhaseTimer:
      OnWaitTimeout();
      break;
    case kMatchCheckTimer:
      OnMatchCheckTimer();
      break;
    default:
      break;
  }
}

}  // namespace online
