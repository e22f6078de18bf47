#include "tests/online/support/match_test_world.h"

#include <algorithm>
#include <cstring>

#include "platform/clock.h"

namespace orvex::test {

uint32_t MatchIpv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  const uint8_t bytes[4] = {a, b, c, d};
  // Copying the bytes keeps their order in memory, so the result is in network order on any host.
  uint32_t ip;
  std::memcpy(&ip, bytes, 4);
  return ip;
}

// Swaps unconditionally and is its own inverse: 3594 (0x0E0A) becomes 0x0A0E, and a second call
// gives 3594 back.
uint16_t NetOrder(uint16_t port) { return static_cast<uint16_t>((port >> 8) | (port << 8)); }

HvolResult ScriptedSocket::Open(const HvolNetOpenParams& params) {
  ++opens;
  opened_with = params;
  // Reloaded on each open, so a reopened handle is not ready again at first.
  polls_left_ = not_ready_polls;
  return open_result;
}

int ScriptedSocket::Ready() {
  if (never_ready) return -1;
  if (polls_left_ > 0) {
    // Only polling lowers the count: with not_ready_polls at 2 the answers are 0, 0, then 1. A
    // caller that sends without polling stays refused.
    --polls_left_;
    return 0;
  }
  return 1;
}

HvolResult ScriptedSocket::GetP2PAddress(HvolNetAddress* address, uint16_t* port) {
  *address = local;
  *port = local_port;
  return local_result;
}

long ScriptedSocket::SendTo(const void* data, uint32_t length, const HvolNetAddress& address, uint16_t port) {
  if (never_ready || polls_left_ > 0) {
    ++refused_sends;
    return -1;
  }
  const auto* p = static_cast<const uint8_t*>(data);
  sent.push_back(Datagram{std::vector<uint8_t>(p, p + length), address, port, platform::Clock::NowMs()});
  // The reference points into `sent`, so a hook must not use it after sending through this socket
  // again: the vector may move.
  if (on_send) on_send(sent.back());
  return static_cast<long>(length);
}

long ScriptedSocket::RecvFrom(void* buffer, uint32_t size, HvolNetAddress* address, uint16_t* port) {
  if (inbox.empty()) return 0;
  const Datagram d = inbox.front();
  // The whole datagram goes even when cut: 40 bytes read into a 16-byte buffer lose the last 24.
  inbox.pop_front();
  const size_t n = std::min<size_t>(size, d.bytes.size());
  if (n != 0) std::memcpy(buffer, d.bytes.data(), n);
  *address = d.address;
  *port = d.port;
  return static_cast<long>(n);
}

NetDouble::NetDouble() {
  for (int i = 0; i < 8; ++i) made_mac[i] = static_cast<uint8_t>(0xA0 + i);
  for (int i = 0; i < 16; ++i) made_session[i] = static_cast<uint8_t>(0x50 + i);
}

void NetDouble::OpenListening() {
  ++listens;
  // Taken before the hook runs, so it shows whether the peer was already set when listening began.
  expected_before_listen = has_expected;
  if (on_listen) on_listen();
}

void NetDouble::OpenToPeer(const HvolNetAddress& peer, uint16_t port) {
  connects.push_back(peer);
  connect_ports.push_back(port);
  if (on_connect) on_connect();
}

long NetDouble::NetSend(const void* data, uint32_t length) {
  const auto* p = static_cast<const uint8_t*>(data);
  sends.emplace_back(p, p + length);
  return send_result;
}

long NetDouble::NetReceive(void* buffer, uint32_t length) {
  if (incoming.empty()) return 0;
  const std::vector<uint8_t> m = incoming.front();
  // An oversized message stays queued, so a retry with a larger buffer still gets it.
  if (m.size() > length) return -1;
  incoming.pop_front();
  std::memcpy(buffer, m.data(), m.size());
  return static_cast<long>(m.size());
}

void NetDouble::SetExpectedPeer(const HvolNetAddress& peer) {
  has_expected = true;
  expected = peer;
}

void NetDouble::ClearExpectedPeer() {
  has_expected = false;
  ++expected_clears;
}

bool NetDouble::CreateKeys(uint8_t* mac_key, uint8_t* session_key) {
  ++creates;
  // A refused creation is counted but leaves both output buffers untouched.
  if (!create_ok) return false;
  std::memcpy(mac_key, made_mac, 8);
  std::memcpy(session_key, made_session, 16);
  return true;
}

bool NetDouble::SetKeys(const uint8_t* mac_key, const uint8_t* session_key) {
  std::vector<uint8_t> both(mac_key, mac_key + 8);
  both.insert(both.end(), session_key, session_key + 16);
  // Recorded even when set_ok makes the call fail.
  installed.push_back(both);
  return set_ok;
}

namespace {
std::string Hex(const char* text) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const char* p = text; *p != 0; ++p) {
    // The unsigned cast keeps bytes from 0x80 up from giving a negative index.
    const auto b = static_cast<uint8_t>(*p);
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}
}  // namespace

void RecordingSetupWriter::SetCommonWord(int index, int32_t value) {
  calls.push_back("word " + std::to_string(index) + " " + std::to_string(value));
}
bool RecordingSetupWriter::FillOfficerEntry(int side, int slot, int master_index, int32_t experience, int32_t* troops) {
  calls.push_back("entry " + std::to_string(side) + " " + std::to_string(slot) + " " + std::to_string(master_index) +
                  " " + std::to_string(experience));
  // The refused entry is already in `calls`, and *troops keeps its old value.
  if (master_index == missing_master) return false;
  *troops = experience * troops_per_experience;
  return true;
}
void RecordingSetupWriter::SetPlayerName(int side, int commander_slot, const char* name) {
  calls.push_back("name " + std::to_string(side) + " " + std::to_string(commander_slot) + " " + Hex(name));
}
void RecordingSetupWriter::SetCommanderFromFirstEntry(int side) {
  calls.push_back("commander " + std::to_string(side));
}
void RecordingSetupWriter::SetHeadquartersStrength(int side, int32_t value) {
  calls.push_back("hq " + std::to_string(side) + " " + std::to_string(value));
}
void RecordingSetupWriter::SetSeedWord(uint16_t seed) { calls.push_back("seed " + std::to_string(seed)); }
void RecordingSetupWriter::SetBattleMode(int32_t mode) { calls.push_back("mode " + std::to_string(mode)); }
void RecordingSetupWriter::SetMapNumber(int32_t map) { calls.push_back("map " + std::to_string(map)); }

}  // namespace orvex::test
