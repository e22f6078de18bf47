// Scripted parts of a matching for the deterministic tests and the fuzz
// target: the datagram handle with an inbox, the online manager's double,
// nonces in turn, and a recording battle-setup writer.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "online/match/battle_setup_writer.h"
#include "online/match/match_net.h"
#include "online/match/match_random.h"
#include "online/match/rendezvous_socket.h"

namespace orvex::test {

// An address in network order from its four bytes.
uint32_t MatchIpv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
uint16_t NetOrder(uint16_t port);

struct Datagram {
  std::vector<uint8_t> bytes;
  HvolNetAddress address{};
  uint16_t port = 0;
  uint32_t at_ms = 0;
};

class ScriptedSocket : public online::RendezvousSocket {
 public:
  HvolResult open_result = 0;
  HvolResult local_result = 0;
  HvolNetAddress local{};
  uint16_t local_port = 0;
  int opens = 0;
  int closes = 0;
  // Each open handle answers Ready() 0 this many times (and refuses sends
  // meanwhile, as the library does) before it is ready; with `never_ready`
  // it fails instead.
  int not_ready_polls = 0;
  bool never_ready = false;
  int refused_sends = 0;
  std::vector<Datagram> sent;
  // Waiting datagrams, taken one per receive; cut to the caller's size as
  // the library cuts datagrams.
  std::deque<Datagram> inbox;
  std::function<void(const Datagram&)> on_send;

  HvolResult Open(const HvolNetOpenParams& params) override;
  void Close() override { ++closes; }
  int Ready() override;
  HvolResult GetP2PAddress(HvolNetAddress* address, uint16_t* port) override;
  long SendTo(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port) override;
  long RecvFrom(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port) override;

  HvolNetOpenParams opened_with{};

 private:
  int polls_left_ = 0;
};

class NetDouble : public online::MatchNet {
 public:
  int32_t events = 0;
  int listens = 0;
  int closes = 0;
  std::vector<HvolNetAddress> connects;
  std::vector<uint16_t> connect_ports;
  std::vector<std::vector<uint8_t>> sends;
  long send_result = 4;
  bool connection_up = true;                  // ConnectionUp's answer
  std::deque<std::vector<uint8_t>> incoming;  // messages NetReceive hands out
  bool create_ok = true;
  bool set_ok = true;
  int creates = 0;
  uint8_t made_mac[8];
  uint8_t made_session[16];
  std::vector<std::vector<uint8_t>> installed;  // mac (8) then session (16)
  bool has_expected = false;
  HvolNetAddress expected{};
  bool expected_before_listen = false;
  int expected_clears = 0;
  std::function<void()> on_listen;
  std::function<void()> on_connect;

  NetDouble();
  void OpenListening() override;
  void OpenToPeer(const HvolNetAddress& peer, uint16_t port) override;
  void CloseConnection() override { ++closes; }
  int32_t GetEvents() override { return events; }
  void SetEvents(int32_t bits) override { events |= bits; }
  void ClearEvents(int32_t bits) override { events &= ~bits; }
  long NetSend(const void* data, uint32_t length) override;
  long NetReceive(void* buffer, uint32_t length) override;
  bool ConnectionUp() override { return connection_up; }
  void SetExpectedPeer(const HvolNetAddress& peer) override;
  void ClearExpectedPeer() override;
  bool CreateKeys(uint8_t* mac_key, uint8_t* session_key) override;
  bool SetKeys(const uint8_t* mac_key, const uint8_t* session_key) override;
};

class ScriptedRandom : public online::MatchRandom {
 public:
  std::vector<uint32_t> values;
  size_t next = 0;
  uint32_t NextNonce() override { return values.empty() ? 0 : values[next++ % values.size()]; }
};

class RecordingSetupWriter : public online::BattleSetupWriter {
 public:
  // "word i v", "entry s j master exp", "name s slot <hex>", "commander s",
  // "hq s v", "seed v", "mode v", "map v".
  std::vector<std::string> calls;
  int32_t troops_per_experience = 10;  // troops = experience * this
  int missing_master = -1;             // FillOfficerEntry answers false for it

  void SetCommonWord(int index, int32_t value) override;
  bool FillOfficerEntry(int side, int slot, int master_index, int32_t experience, int32_t* troops) override;
  void SetPlayerName(int side, int commander_slot, const char* name) override;
  void SetCommanderFromFirstEntry(int side) override;
  void SetHeadquartersStrength(int side, int32_t value) override;
  void SetSeedWord(uint16_t seed) override;
  void SetBattleMode(int32_t mode) override;
  void SetMapNumber(int32_t map) override;
};

}  // namespace orvex::test
