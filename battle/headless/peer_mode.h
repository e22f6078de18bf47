// Peer mode: one world of an online battle per process, joined to the
// other process over the peer-to-peer library on loopback exactly as two
// players are (the battle connection with tags and encryption under fixed
// test keys); only the rendezvous is a fixed listen and connect.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "battle/headless/hvol_transport.h"
#include "battle/headless/runner.h"

namespace battle::headless {

// The battle connection on one library context: opened listening or
// connecting, awaited, closed and pumped until the close is through.
class PeerConnection {
 public:
  explicit PeerConnection(HvolContext* context);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Registers for the context's events (after hvolNetModuleStartup with
  // PeerEventCallback) and opens: `peer_ip` 0 listens, else connects to the
  // listener there (network order). False when the open is refused.
  bool Open(uint32_t peer_ip);
  // Pumps the context until the connection is up (true) or `limit_ms` of
  // real time passed or the open failed (false).
  bool WaitConnected(uint32_t limit_ms);
  // Closes the connection and the listener and pumps until both closes are
  // through and nothing sent is left unacknowledged, at most `limit_ms`.
  void CloseAndDrain(uint32_t limit_ms);
  // One pass of the library (hvolUpdate) and of the events it raised.
  void Pump();

  HvolContext* context() const { return context_; }
  HvolNetHandle handle() const { return conn_; }

  // The library's event callback for contexts that carry a PeerConnection.
  static int32_t EventCallback(int32_t event, HvolResult error, const HvolNetEventInfo* info);

 private:
  struct Event {
    int32_t event;
    HvolResult error;
    HvolNetHandle handle;
  };
  void Take(const Event& e);

  HvolContext* context_;
  HvolNetHandle listener_{};
  HvolNetHandle conn_{};
  bool have_listener_ = false;
  bool have_conn_ = false;
  bool connected_ = false;
  bool failed_ = false;
  bool conn_closed_ = false;
  bool listener_closed_ = false;
};

// The fixed keys of headless peers: 8 MAC key bytes, then 16 session key
// bytes.
inline constexpr int kPeerKeyBytes = 24;
void FixedPeerKeys(uint8_t keys[kPeerKeyBytes]);
// 48 hex digits into the key bytes; false for anything else.
bool ParsePeerKeys(const std::string& hex, uint8_t keys[kPeerKeyBytes]);

// The host allocation callbacks that count what the library holds.
void* PeerAllocate(uint32_t alignment, uint32_t size);
void PeerFree(void* pointer);
int64_t PeerAllocationBalance();

// Plays world `world_index` of the script's pair over an established
// connection: hvolUpdate once a frame, and an exchange that still needs the
// peer's packet polls every millisecond, moving the world's clock by the
// real time it waited. A wait inside a frame (the online duel's) pumps the
// connection too, for the real time it moves the world's clock.
// `opened` (if given) runs once the world's open is over.
RunResult RunPeerWorld(const Script& script, const BtlSetup& setup, int world_index, PeerConnection& connection,
                       std::function<void()> opened = {});

struct PeerModeOptions {
  int side = 0;         // 0 = a, 1 = b
  std::string bind;     // this process's loopback address
  bool listen = false;  // else connect to `connect`
  std::string connect;
  std::string out_dir;   // the side's files go to <out_dir>/<a|b>/
  std::string keys_hex;  // empty: the fixed keys
  uint32_t connect_limit_ms = 10000;
  uint32_t close_limit_ms = 12000;
};

struct PeerModeResult {
  // 0 the battle ran, 1 a failure, 2 wrong options or no connection in time.
  int exit_code = 0;
  std::string failure;
  RunResult run;
  // SHA-256 of the trace's shared lines (RunResult::SharedTraceText).
  std::string trace_sha256;
  int64_t allocation_balance = 0;
  // The one JSON line of the run (without the newline).
  std::string json;
};

// The whole peer mode in this process on the library's default context:
// bind address and loopback settings into the environment, start-up with
// counting allocation, keys, the connection, the world, the close and the
// clean-up. The caller writes the world's files.
PeerModeResult RunPeerMode(const Script& script, const BtlSetup& setup, const PeerModeOptions& options);

}  // namespace battle::headless
