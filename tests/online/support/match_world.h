// A whole matching's world for any host: the match server and the peer
// behind the scripted datagram handle, the online manager's double,
// nonces in turn, and the service's answers to the matching's calls
// through the transport fake, answered from the online UI's loading pump.
// The sequence's tests run it with the headless host, the matching
// window's with the window; both on a fake clock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvgl/memory_allocator.h"
#include "online/match/match_session.h"
#include "tests/online/support/fake_transport.h"
#include "tests/online/support/match_test_world.h"
#include "tests/online/support/scripted_online_ui.h"

namespace orvex::test {

inline const uint32_t kWorldServerIp = MatchIpv4(192, 0, 2, 10);
inline const uint32_t kWorldOwnPrivateIp = MatchIpv4(10, 0, 0, 2);
inline const uint32_t kWorldOwnPublicIp = MatchIpv4(198, 51, 100, 7);
inline const uint32_t kWorldPeerPublicIp = MatchIpv4(203, 0, 113, 9);
inline const uint32_t kWorldPeerPrivateIp = MatchIpv4(10, 1, 0, 5);
inline const uint16_t kWorldVport = NetOrder(3594);
inline const uint16_t kWorldOwnPublicPort = NetOrder(40001);
inline const uint16_t kWorldPeerPublicPort = NetOrder(50001);
inline const uint16_t kWorldPeerPrivatePort = NetOrder(3594);
inline constexpr int32_t kWorldOwnId = 1001;
inline constexpr int32_t kWorldOpponentId = 1002;
inline constexpr uint32_t kWorldPeerNonce = 0x0BADBEEF;

// What the match server, the peer and the service do.
struct MatchWorldKnobs {
  // Match server.
  bool a0_silent = false;
  int a0_wrong_nonce_first = 0;
  std::vector<size_t> b0_bad_lengths;  // sent once each before the first right answer
  bool b0_silent = false;
  uint16_t announce_offset = 0;  // added to the peer's public port in the 0xB0 answer
  // Peer.
  bool peer_echoes = true;
  bool peer_probes = false;
  uint16_t peer_probe_port = NetOrder(50999);
  uint32_t peer_probe_ip = 0;          // 0: the peer's public address
  bool peer_only_at_its_port = false;  // probes to another port than its public one are lost
  bool host_side = true;
  // Service.
  int32_t make_opponent = kWorldOpponentId;  // makeUserMatch's opponent
  int confirms_until_opponent = -1;          // -1: the confirmations never name one
  int32_t exists = 1;                        // getIsExistUserMatch's open-match flag
  uint8_t map_offset = 1;
};

// The online client over a heap of its own, for hosts that run without the
// login harness (the UI harness's tests): made at construction, gone at
// destruction.
class ScopedOnlineClient {
 public:
  ScopedOnlineClient();
  ~ScopedOnlineClient();
  ScopedOnlineClient(const ScopedOnlineClient&) = delete;
  ScopedOnlineClient& operator=(const ScopedOnlineClient&) = delete;

 private:
  std::vector<uint8_t> buffer_;
  std::unique_ptr<hvgl::IMemoryAllocator> heap_;
};

class MatchWorld {
 public:
  using Bytes = std::vector<uint8_t>;

  // Sets the matching's tunings (restored at destruction), taps the error
  // log and scripts the parts. Make it before the online client, whose
  // call object then gets a fake transport.
  MatchWorld();
  ~MatchWorld();
  MatchWorld(const MatchWorld&) = delete;
  MatchWorld& operator=(const MatchWorld&) = delete;

  // Needs the online client: registers its document, clears the user
  // record, names the player (test1, kWorldOwnId) and the match server,
  // and installs the answering UI. False when the document did not
  // register.
  bool Start();

  online::MatchParts parts() { return online::MatchParts{&socket, &net, &random}; }
  ScriptedOnlineUi& ui() { return ui_; }
  static void SetTuning(int id, int32_t value);

  // The 488-byte match result the service answers with.
  Bytes MatchResult(int32_t opponent) const;
  bool Logged(const std::string& line) const;
  int Count(const std::string& method) const;
  std::vector<Datagram> SentTo(uint8_t type) const;
  // Answers the transport could not take (none in a sound run).
  const std::vector<std::string>& failures() const { return failures_; }

  MatchWorldKnobs knobs;
  std::vector<std::string> log;      // the error log's lines
  std::vector<std::string> methods;  // the service methods called, in order
  std::vector<std::string> uploads;  // UploadConnectInfo's request bodies
  std::vector<Bytes> b0_requests;
  std::vector<Datagram> probes;
  std::vector<Datagram> echoes;
  uint32_t peer_public_ip = kWorldPeerPublicIp;
  int connect_fails_left = 0;
  ScriptedSocket socket;
  NetDouble net;
  ScriptedRandom random;

 private:
  class AnsweringUi : public ScriptedOnlineUi {
   public:
    explicit AnsweringUi(MatchWorld* world) : world_(world) {}
    void PumpLoadingIndicator() override;

   private:
    MatchWorld* world_;
  };

  void AnswerService();
  void OnSend(const Datagram& d);
  Datagram From(uint32_t ip, uint16_t port, Bytes bytes) const;
  HvolNetAddress PeerAnnounced() const;
  FakeTransport& Fake();

  FakeTransportScope transports_;
  AnsweringUi ui_{this};
  std::vector<int32_t> saved_;
  std::vector<std::string> failures_;
  bool peer_probed_ = false;
  int confirms_ = 0;
};

}  // namespace orvex::test
