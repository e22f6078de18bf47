// SocketP2P: virtual datagram and stream sockets over one shared UDP port,
// with a receive thread (or receive passes driven by the owner).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/hvol.h"
#include "platform/recursive_lock.h"

namespace platform {
class Thread;
}
namespace platform::net {
struct UpnpGateway;
}

// One received payload waiting for its reader (the envelope already opened).
struct SocketP2PPacket {
  SocketP2PPacket* next;
  uint32_t offset;       // stream offset of the first byte (host order)
  uint32_t ip;           // sender, network order
  uint16_t port;         // sender UDP port, network order
  uint16_t source_port;  // sender's virtual port, network order
  uint32_t length;
  uint8_t* bytes;  // follow the record
};

enum SocketP2PStateValue : uint8_t {
  kP2PClosed = 0,
  kP2PListen = 1,
  kP2PSynReceived = 2,
  kP2PSynSent = 3,
  kP2PEstablished = 4,
  kP2PFinWait1 = 5,
  kP2PFinWait2 = 6,
  kP2PClosing = 7,
  kP2PTimeWait = 8,
  kP2PCloseWait = 9,
  kP2PLastAck = 10,
};

struct SocketP2PConnection {
  SocketP2PConnection* next;
  uint32_t vsid;  // owning entry's virtual socket id; 0 = made by a SYN, not yet accepted
  uint32_t last_send;
  uint32_t state_timer;  // time of the last state change; established: since when an ACK is owed
  uint32_t peer_ack;
  uint32_t send_base;
  uint32_t recv_next;
  HvolNetAddress peer;
  uint16_t remote_port;  // network order
  uint16_t local_port;   // network order
  uint8_t security;
  uint8_t state;
  bool ack_owed;
  bool force_resend;     // a duplicate acknowledgement asked for a resend
  uint32_t last_resend;  // when the buffer was last resent
  uint8_t unanswered;    // timer resends since the peer last acknowledged anything
  bool holds_ref;        // carries an entry's reference on the shared socket
  uint8_t* send_buffer;  // kStreamSendBuffer bytes after the record
  uint32_t pending;
  uint32_t delivered;  // stream bytes handed to the reader
  SocketP2PPacket* queue_head;
  SocketP2PPacket* queue_tail;
};

// Drop and traffic counters of one context's shared port.
struct SocketP2PStats {
  std::atomic<uint32_t> packets_in{0};
  std::atomic<uint32_t> packets_out{0};
  std::atomic<uint32_t> resent_segments{0};
  std::atomic<uint32_t> send_dropped{0};     // the shared socket's buffer was full: the packet is lost
  std::atomic<uint32_t> drop_header{0};      // unknown type, bad header length, short packet
  std::atomic<uint32_t> drop_flags{0};       // security flags differ from the receiver's
  std::atomic<uint32_t> drop_tag{0};         // envelope failed to open
  std::atomic<uint32_t> drop_unbound{0};     // datagram for no bound entry, segment for no connection
  std::atomic<uint32_t> drop_window{0};      // a gap before the segment
  std::atomic<uint32_t> drop_unread_cap{0};  // the connection's unread bytes would pass their cap
  std::atomic<uint32_t> drop_overflow{0};    // datagram queue over its cap: oldest dropped
  std::atomic<uint32_t> drop_half_open{0};   // too many half-open connections on a listener
};

struct SocketP2PState {
  platform::RecursiveLock lock;
  platform::Thread* thread = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<bool> thread_alive{false};
  std::atomic<int32_t> shared{-1};  // endpoint handle, -1 when closed
  int32_t generation = 0;           // names the open shared socket in table entries
  int32_t closing_handle = -1;      // closed by the receive thread as it leaves
  uint32_t users = 0;
  SocketP2PConnection* connections = nullptr;
  uint32_t vsid_counter = 0;
  uint32_t upnp_ip = 0;     // network order
  uint16_t upnp_port = 0;   // network order
  uint16_t local_port = 0;  // network order
  uint16_t ephemeral = 0xC000;
  uint8_t* receive_buffer = nullptr;
  // UPnP: the gateway found once per context, and the mapping's lease.
  platform::net::UpnpGateway* gateway = nullptr;
  bool gateway_probed = false;
  uint32_t mapping_time = 0;
  SocketP2PStats stats;
};

constexpr uint32_t kP2PDatagramQueuePackets = 128;
constexpr uint32_t kP2PDatagramQueueBytes = 1u << 20;
constexpr uint32_t kP2PUnreadLimit = 131072;
constexpr uint32_t kP2PHalfOpenLimit = 8;
// An established connection whose peer stays silent through this many timer
// resends (3 s apart) is given up at the next one that falls due: about 18 s
// after the last answer. Long enough for a stalled process or a short outage
// (the relay's 10 s black hole passes), short enough that a lockstep match
// ends instead of freezing.
constexpr uint8_t kP2PGiveUpResends = 5;
constexpr uint32_t kP2PEphemeralTries = 0x4000;

int SocketP2PStartup(HvolContext* context);
void SocketP2PCleanup(HvolContext* context);

int SocketP2POpen(HvolContext* context, uint8_t type);
int SocketP2PBind(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port);
int SocketP2PListen(HvolContext* context, int entry);
int SocketP2PAccept(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port);
int SocketP2PConnect(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port);
// Zero-timeout connect check: 1 writable, 0 not ready, 2 failed (last socket error set).
int SocketP2PSelect(HvolContext* context, int entry);
long SocketP2PSend(HvolContext* context, int entry, const void* data, uint32_t length);
long SocketP2PRecv(HvolContext* context, int entry, void* buffer, uint32_t size);
long SocketSendToExP2P(HvolContext* context, int entry, const void* data, uint32_t length,
                       const HvolNetAddress* address, uint16_t port);
long SocketRecvFromExP2P(HvolContext* context, int entry, void* buffer, uint32_t size, HvolNetAddress* address,
                         uint16_t* port);
int SocketP2PClose(HvolContext* context, int entry);
int SocketP2PGetLocalAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port);
int SocketP2PGetPeerAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port);
int SocketP2PGetPendingError(HvolContext* context, int entry);
void SocketP2PRelease(HvolContext* context);

// Transport internals.
long SocketP2PSendTo(HvolContext* context, const uint8_t* header, size_t header_length, const void* payload,
                     size_t length, const HvolNetAddress* peer);
// One receive pass: wait up to timeout_ms for the shared socket, dispatch
// what arrived, then run the timers. -1 when the receive loop must end.
int SocketP2PReceivePass(HvolContext* context, uint32_t timeout_ms);
// Dispatches one received packet (the lock is taken inside).
void SocketP2PDispatch(HvolContext* context, uint8_t* packet, size_t length, uint32_t ip, uint16_t port);
void SocketP2PTimerStep(HvolContext* context);
SocketP2PConnection* SocketP2PCreateConnection(HvolContext* context, uint32_t vsid);
void SocketP2PDestroyConnection(HvolContext* context, SocketP2PConnection* connection);
int SocketP2PThreadProc(void* context);

// UPnP mapping of the shared port.
bool hvolNetUpnpOpen(HvolContext* context, uint16_t internal_port, HvolSocketAddress* mapped);
bool SocketP2PUpnpClose(HvolContext* context, uint16_t external_port);
// Renews the mapping's lease when it is due (outside the SocketP2P lock).
void SocketP2PUpnpRenew(HvolContext* context);

namespace hvol {
SocketP2PState* P2P(HvolContext* context);
// The connection that owns an entry's virtual socket, or null. Lock held.
SocketP2PConnection* ConnectionOfEntry(HvolContext* context, int entry);
}  // namespace hvol
