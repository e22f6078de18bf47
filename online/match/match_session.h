// One matching: the service pairs the players, the match server tells each
// its public endpoint and exchanges their addresses and the battle stream's
// keys, the players punch holes with probes, then the host listens, the
// guest connects and both prove the connection with the token. Every wait
// runs through the MatchHost; datagrams through the RendezvousSocket; the
// battle connection through MatchNet.
#pragma once

#include <cstdint>

#include "battle/result_record.h"
#include "net/hvol.h"
#include "online/match/battle_setup_writer.h"
#include "online/match/match_host.h"
#include "online/match/match_net.h"
#include "online/match/match_packets.h"
#include "online/match/match_random.h"
#include "online/match/rendezvous_socket.h"

namespace online {

inline constexpr uint32_t kMatchRetryTimer = 0x20120312;
inline constexpr uint32_t kMatchPhaseTimer = 0x20120314;
inline constexpr uint32_t kMatchCheckTimer = 0x20120332;
inline constexpr uint32_t kMatchCheckIntervalMs = 5000;

// Tuning values read by number.
inline constexpr int kTuneMakeMatchWait = 388;
inline constexpr int kTuneMakeMatchRetry = 389;
inline constexpr int kTunePhaseTimeout0 = 390;  // + phase, 0..5
inline constexpr int kTuneResendInterval = 396;
inline constexpr int kTuneAttempts = 397;
inline constexpr int kTuneHeadquarters = 461;

inline constexpr int kMatchPhaseCount = 6;
// The value both sides exchange over the new connection.
inline constexpr int32_t kMatchToken = 0x00003039;

// Messages and sounds.
inline constexpr int kMsgMatching = 6124;
inline constexpr int kMsgMatched = 6126;
inline constexpr int kMsgGaveUp = 6278;
inline constexpr int kMsgMatchFailed = 6117;
inline constexpr int kSoundMatchFailed = 17;

// The match result block's fields read here.
inline constexpr int kMatchTicketOffset = 160;
inline constexpr int kMatchHostFlagOffset = 369;
inline constexpr int kMatchMapOffset = 370;

// Test-only: "1" zeroes the peer's port when both players share one public
// address, instead of using the peer's private endpoint.
inline constexpr const char* kSameNatPortZeroEnv = "ORVEX_MATCH_SAME_NAT_PORT_ZERO";

class MatchSession : public MatchTimerSink {
 public:
  MatchSession(MatchHost& host, RendezvousSocket& socket, MatchNet& net, MatchRandom& random);
  ~MatchSession() override;
  MatchSession(const MatchSession&) = delete;
  MatchSession& operator=(const MatchSession&) = delete;

  // Up to tuning value 397 attempts; 1 when connected.
  int RunMatchSequence();
  // One attempt; 1 when connected.
  int MatchRendezvous();

  bool OpenRendezvousNet();
  bool ResolveMatchServer();
  bool ExchangePublicAddress();
  bool RequestMatch();
  // 1 matched; 0 not yet, or the call failed (m_error set).
  int TryMakeMatch();
  void OnMatchRetryTimer();
  void OnMatchCheckTimer();
  bool ExchangePeerAddress(bool host_flag);
  bool PunchAndConnect(bool host_flag);
  void SetPunchingPhase(int phase);
  void OnWaitTimeout();
  // One frame with the animation; true when the wait must end.
  bool PollCancel();
  void OnTimer(uint32_t id) override;

  int error() const { return m_error; }
  int timed_out() const { return m_timed_out; }
  int match_gone() const { return m_match_gone; }
  int attempt() const { return m_attempt; }
  const MatchConnectReport& report() const { return m_report; }
  const HvolNetAddress& own_address() const { return m_own_address; }
  const HvolNetAddress& peer_address() const { return m_peer_address; }
  const HvolNetAddress& server_address() const { return m_server_address; }

 private:
  bool ReceiveAnswer(const uint8_t* request, uint32_t request_length, uint8_t* answer, uint32_t answer_size,
                     bool (*accept)(const uint8_t*, std::size_t, uint32_t, void*), uint32_t nonce, void* out);
  long SendDatagram(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port);
  long ReceiveDatagram(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port);
  void OpenMatchingSocketTo();
  // The token on the manager's connection; false when the send failed.
  bool SendToken(const uint8_t* token);
  bool FinishAttempt(bool connected);

  MatchHost& host_;
  RendezvousSocket& socket_;
  MatchNet& net_;
  MatchRandom& random_;

  int m_error = 0;
  int m_timed_out = 0;
  int m_match_gone = 0;
  uint32_t m_wait_start = 0;
  int m_attempt = 0;
  bool socket_open_ = false;
  bool connection_opened_ = false;  // this attempt opened the manager's connection

  MatchConnectReport m_report{};
  HvolNetAddress m_own_address{};
  uint16_t m_own_port = 0;
  HvolNetAddress m_server_address{};
  uint16_t m_server_port = 0;
  HvolNetAddress m_peer_address{};
};

// The parts of a matching besides the host and the setup.
struct MatchParts {
  RendezvousSocket* socket = nullptr;
  MatchNet* net = nullptr;
  MatchRandom* random = nullptr;
};
// The parts the four-argument RunOnlineMatching uses: the online manager's
// production parts once installed (null parts: nothing installed).
void SetDefaultMatchParts(const MatchParts& parts);
MatchParts GetDefaultMatchParts();

// The matching with its closing messages: 6126 and the battle setup on
// success; 6278 when the user gave up, else sound 17 and 6117. 1 when a
// battle can start.
int RunOnlineMatching(MatchHost& host, const MatchParts& parts, BattleSetupWriter& setup, int* own_side,
                      battle::BtlResult* result);
int RunOnlineMatching(MatchHost& host, BattleSetupWriter& setup, int* own_side, battle::BtlResult* result);

// Fills both sides of the battle setup and of the result record from the
// match result; `own_side` receives the local side. 0 when an argument or
// the user record is missing, or the map offset is unknown.
int FillOnlineBattleSetup(int* own_side, BattleSetupWriter* setup, battle::BtlResult* result);

}  // namespace online
