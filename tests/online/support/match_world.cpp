/*
 * Plays everything around a matching: the match server, the peer and the service. Datagrams the
 * matching sends reach OnSend, which queues the server's or the peer's reply in the socket's inbox
 * before the send returns. Service calls are answered when the online UI pumps its loading
 * indicator, and the posted completions are dispatched in the same pump. The knobs are read as
 * each request arrives, so a test can change them midway. Construct the world first, then the
 * online client, then call Start.
 */
#include "tests/online/support/match_world.h"

#include <algorithm>
#include <cstring>

#include "data/gamedata/adjust_param.h"
#include "data/gamedata/game_data.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "online/client/online_client.h"
#include "online/client/online_messages.h"
#include "online/document/online_alloc.h"
#include "online/document/rpc_document.h"
#include "online/match/match_net.h"
#include "online/rpc/value.h"
#include "online/rpc/xml_codec.h"
#include "online/settings/profile_store.h"
#include "platform/message_pump.h"

namespace orvex::test {
namespace {

using Bytes = MatchWorld::Bytes;

constexpr int kClientHeapBytes = 4 << 20;
// Has to list each id the constructor sets, since saved_ is matched to it by index when the values
// are restored.
constexpr int kTunings[] = {388, 389, 390, 391, 392, 393, 394, 395, 396, 397, 461};

// Lowest byte first on any host: 0x0BADBEEF becomes EF BE AD 0B.
Bytes Le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Neither this nor Put checks bounds; callers must have checked or sized the buffer.
uint32_t ReadLe32(const Bytes& b, size_t at) { return byte_order::LoadLe32(b.data() + at); }
void Put(Bytes* b, size_t at, const void* p, size_t n) { std::memcpy(b->data() + at, p, n); }

// The client's posted answers reach it wherever the frame window's
// procedure sends its messages.
void DispatchPostedMessages() {
  platform::PlatformMessage m{};
  while (platform::PeekMessage(&m)) {
    // Messages the online client takes stop here; the others go the usual translate and dispatch
    // way.
    if (online::DispatchOnlineMessage(m.message, m.wParam, m.lParam)) continue;
    platform::TranslateMessage(m);
    platform::DispatchMessage(m);
  }
}

}  // namespace

ScopedOnlineClient::ScopedOnlineClient() : buffer_(kClientHeapBytes) {
  auto heap = std::make_unique<hvgl::CSafeMemoryAllocator>();
  heap->Initialize(buffer_.data(), kClientHeapBytes, 4, 4, 16);
  heap_ = std::move(heap);
  // The heap has to be in place before the client is initialised, so that the client is built on
  // it.
  online::SetOnlineAllocatorForTesting(heap_.get());
  online::ResetOnlineClientForTesting();
  online::InitOnlineClient();
}

ScopedOnlineClient::~ScopedOnlineClient() {
  // The client goes while its heap is still installed; the heap and then its buffer are destroyed
  // after this body, by member order.
  online::ResetOnlineClientForTesting();
  online::SetOnlineUi(nullptr);
  online::SetOnlineAllocatorForTesting(nullptr);
}

MatchWorld::MatchWorld() {
  // Read before the first SetTuning, or the destructor would restore the test's own values.
  for (int id : kTunings) saved_.push_back(GetAdjustParamValue(id));
  SetTuning(388, 30000);
  SetTuning(389, 2000);
  for (int id = 390; id <= 395; ++id) SetTuning(id, 3000);
  SetTuning(396, 300);
  SetTuning(397, 1);
  SetTuning(461, 3000);
  SetErrLogTapForTesting([this](const char* text) { log.emplace_back(text); });
  // The public half repeats the private address; the public one is told only by the server's 0xA0
  // answer.
  socket.local = HvolNetAddress{kWorldOwnPrivateIp, kWorldOwnPrivateIp, NetOrder(3594), NetOrder(3594)};
  socket.local_port = kWorldVport;
  socket.on_send = [this](const Datagram& d) { OnSend(d); };
  // None of these equals kWorldPeerNonce, which is how OnSend tells the matching's probes from its
  // echoes. The seventh nonce is the first again.
  random.values = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666};
  net.on_listen = [this] {
    // The peer connects and sends its token at once.
    net.events |= online::kMatchEventAccepted;
    net.incoming.push_back(Le32(online::kMatchToken));
  };
  net.on_connect = [this] {
    // With connect_fails_left at 2, two connects report failure and the third gets the peer's
    // token.
    if (connect_fails_left > 0) {
      --connect_fails_left;
      net.events |= online::kMatchEventConnectFailed;
      return;
    }
    net.incoming.push_back(Le32(online::kMatchToken));
  };
}

MatchWorld::~MatchWorld() {
  // Leaves a UI that someone else installed since in place.
  if (&online::GetOnlineUi() == &ui_) online::SetOnlineUi(nullptr);
  // The tap captures this world, so it must not outlive it.
  SetErrLogTapForTesting({});
  for (size_t i = 0; i < saved_.size(); ++i) SetTuning(kTunings[i], saved_[i]);
}

bool MatchWorld::Start() {
  online::SetOnlineUi(&ui_);
  online::COrvexNet& client = online::GetOrvexNet();
  if (client.m_user == nullptr || client.m_document.Register() != 1) return false;
  if (!Fake().Answer(FakeTransport::Registered())) return false;
  platform::PlatformMessage m{};
  while (platform::PeekMessage(&m)) {
    // The registration's completion is not dispatched, so its record is freed here; the matching
    // then starts with an empty queue.
    if (m.message == WM_RPC_COMPLETED) online::FreeCompletionRecord(m.wParam, m.lParam);
  }
  std::memset(client.m_user, 0, sizeof(online::OnlineUserRecord));
  std::memset(g_game_data.m_net_user.data(), 0, CNetUser::kRecordBytes);
  std::memcpy(g_game_data.m_net_user.data() + 160, &kWorldOwnId, 4);
  // Copies no terminator; the zeroed record supplies it, so the clearing must come first.
  std::memcpy(g_game_data.m_net_user.data(), "test1", 5);
  // Must name the same address as kWorldServerIp, or OnSend would not recognise datagrams to the
  // server.
  online::ProfileStore("OrvexVS", "Hollowick").WriteString("Configs", "MatchServerHost", "192.0.2.10");
  return true;
}

void MatchWorld::SetTuning(int id, int32_t value) { std::memcpy(g_adjust_param.Record(id) + 4, &value, 4); }

FakeTransport& MatchWorld::Fake() { return FakeTransportScope::Of(online::GetOrvexNet().m_document); }

Bytes MatchWorld::MatchResult(int32_t opponent) const {
  // Bytes not set below stay zero. An opponent of 0 means that none is named yet.
  Bytes m(488);
  for (int i = 0; i < 16; ++i) m[160 + i] = uint8_t(0xC0 + i);
  m[369] = knobs.host_side ? 1 : 0;
  m[370] = knobs.map_offset;
  Put(&m, 388, &opponent, 4);
  return m;
}

bool MatchWorld::Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }

int MatchWorld::Count(const std::string& method) const {
  return static_cast<int>(std::count(methods.begin(), methods.end(), method));
}

std::vector<Datagram> MatchWorld::SentTo(uint8_t type) const {
  std::vector<Datagram> out;
  for (const Datagram& d : socket.sent) {
    if (!d.bytes.empty() && d.bytes[0] == type) out.push_back(d);
  }
  return out;
}

void MatchWorld::AnsweringUi::PumpLoadingIndicator() {
  // Answering first lets the completion it posts be dispatched in this same pump.
  world_->AnswerService();
  DispatchPostedMessages();
  ScriptedOnlineUi::PumpLoadingIndicator();
}

void MatchWorld::AnswerService() {
  // The pump runs many times per call; without a pending request there is nothing to answer.
  if (!Fake().pending()) return;
  const std::string body = Fake().requests().back().body;
  const size_t at = body.find("<methodName>orvex.");
  if (at == std::string::npos) return;
  // 18 is the length of the searched text, so the name starts right after "orvex." and runs to the
  // next '<'.
  const size_t from = at + 18;
  const std::string method = body.substr(from, body.find('<', from) - from);
  methods.push_back(method);
  Bytes dt;
  if (method == "makeUserMatch") {
    dt = MatchResult(knobs.make_opponent);
  } else if (method == "makeUserMatchConfirm") {
    // The count moves only when the knob is not negative. With 2, the first two confirmations
    // carry opponent 0 and the third names kWorldOpponentId.
    const bool named = knobs.confirms_until_opponent >= 0 && confirms_++ >= knobs.confirms_until_opponent;
    dt = MatchResult(named ? kWorldOpponentId : 0);
  } else if (method == "getIsExistUserMatch") {
    dt = Le32(uint32_t(knobs.exists));
  } else if (method == "UploadConnectInfo") {
    uploads.push_back(body);
  }
  online::rpc::Value st = online::rpc::Value::Struct();
  st.AddInt("rt", 0);
  st.AddInt("sz", 0);
  st.AddInt("po", 0);
  st.AddInt("cd", 0);
  // Methods without a branch above that sets `dt` are answered with an empty one.
  st.AddBase64("dt", dt.data(), dt.size());
  st.AddBase64("ls", nullptr, 0);
  if (!Fake().Answer(FakeTransport::Ok(online::rpc::WriteMethodResponse(st)))) failures_.push_back(method);
}

Datagram MatchWorld::From(uint32_t ip, uint16_t port, Bytes bytes) const {
  Datagram d;
  d.bytes = std::move(bytes);
  // The sender's real port goes in the address; d.port below is the virtual port, the same for
  // server and peer.
  d.address = HvolNetAddress{ip, 0, port, 0};
  d.port = kWorldVport;
  return d;
}

HvolNetAddress MatchWorld::PeerAnnounced() const {
  // The offset is added in host order: 50001 plus 1 gives 50002, while adding to the swapped value
  // would give 50257. The cast wraps past 65535.
  const uint16_t announced = NetOrder(static_cast<uint16_t>(NetOrder(kWorldPeerPublicPort) + knobs.announce_offset));
  return HvolNetAddress{peer_public_ip, kWorldPeerPrivateIp, announced, kWorldPeerPrivatePort};
}

void MatchWorld::OnSend(const Datagram& d) {
  // Lets the code below read the first byte freely.
  if (d.bytes.empty()) return;
  if (d.address.public_ip == kWorldServerIp) {
    if (d.bytes[0] == 0xA0 && d.bytes.size() == 16) {
      if (knobs.a0_silent) return;
      const uint32_t nonce = ReadLe32(d.bytes, 8);
      Bytes answer(16);
      Put(&answer, 4, &kWorldOwnPublicIp, 4);
      Put(&answer, 8, &kWorldOwnPublicPort, 2);
      if (knobs.a0_wrong_nonce_first > 0) {
        --knobs.a0_wrong_nonce_first;
        Bytes wrong = answer;
        // Flipping one bit always gives a mismatch: 0x11111111 goes back as 0x51111111. No right
        // answer follows, so the matching has to ask again.
        Put(&wrong, 0, Le32(nonce ^ 0x40000000).data(), 4);
        socket.inbox.push_back(From(kWorldServerIp, kWorldVport, wrong));
        return;
      }
      Put(&answer, 0, Le32(nonce).data(), 4);
      socket.inbox.push_back(From(kWorldServerIp, kWorldVport, answer));
    } else if (d.bytes[0] == 0xB0 && d.bytes.size() == 60) {
      // Kept before the silence check, so unanswered requests can be counted too.
      b0_requests.push_back(d.bytes);
      if (knobs.b0_silent) return;
      const uint32_t nonce = ReadLe32(d.bytes, 4);
      for (size_t n : knobs.b0_bad_lengths) {
        Bytes bad(n, 0xEE);
        // The nonce is right, so only the length is wrong. A length must be at least 4 to hold it.
        Put(&bad, 0, Le32(nonce).data(), 4);
        socket.inbox.push_back(From(kWorldServerIp, kWorldVport, bad));
      }
      knobs.b0_bad_lengths.clear();
      Bytes answer(40);
      // Layout: nonce at 0, public and private address at 4 and 8, their ports at 12 and 14,
      // session key at 16, MAC key at 32. The key order is the reverse of that in NetDouble's
      // `installed`.
      Put(&answer, 0, Le32(nonce).data(), 4);
      const HvolNetAddress peer = PeerAnnounced();
      Put(&answer, 4, &peer.public_ip, 4);
      Put(&answer, 8, &peer.private_ip, 4);
      Put(&answer, 12, &peer.public_port, 2);
      Put(&answer, 14, &peer.private_port, 2);
      for (int i = 0; i < 16; ++i) answer[16 + i] = uint8_t(0x70 + i);  // session key
      for (int i = 0; i < 8; ++i) answer[32 + i] = uint8_t(0x90 + i);   // mac key
      socket.inbox.push_back(From(kWorldServerIp, kWorldVport, answer));
    }
    return;
  }
  if (d.bytes[0] == 0xC0 && d.bytes.size() == 8) {
    // The peer's own nonce coming back is an echo of its probe; it must not be echoed again or
    // counted as a probe.
    if (ReadLe32(d.bytes, 4) == kWorldPeerNonce) {
      echoes.push_back(d);
      return;
    }
    probes.push_back(d);
    // The peer probes once, on the first probe it gets, and its probe is queued ahead of the echo.
    if (knobs.peer_probes && !peer_probed_) {
      peer_probed_ = true;
      Bytes probe = {0xC0, 0, 0, 0};
      const Bytes n = Le32(kWorldPeerNonce);
      probe.insert(probe.end(), n.begin(), n.end());
      socket.inbox.push_back(
          From(knobs.peer_probe_ip != 0 ? knobs.peer_probe_ip : peer_public_ip, knobs.peer_probe_port, probe));
    }
    // The lost probe is still in `probes`. With an announce_offset of 1, probes go to 50002 and
    // are dropped here.
    if (knobs.peer_only_at_its_port && d.address.public_port != kWorldPeerPublicPort) return;
    // The echo comes from whatever address was probed, with the bytes unchanged.
    if (knobs.peer_echoes) socket.inbox.push_back(From(d.address.public_ip, d.address.public_port, d.bytes));
  }
}

}  // namespace orvex::test
