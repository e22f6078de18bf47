// Socket layer: one set of non-blocking socket operations over system UDP
// and TCP sockets and the shared-port P2P sockets, named by their index in a
// 64-entry table. -1 means failure; a pending would-block is not one.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "net/hvol.h"
#include "platform/recursive_lock.h"

struct SocketP2PPacket;
struct SocketP2PState;

struct SocketEntry {
  int32_t handle;       // -1 free; the system socket, or the shared port's generation for P2P entries
  uint32_t vsid;        // virtual socket id (P2P)
  uint32_t delivered;   // stream bytes handed to the reader (P2P streams)
  uint16_t local_port;  // virtual port, network order (P2P)
  uint8_t type;         // 1, 2, 17 or 18
  uint8_t security;     // bit 0 tag, bit 1 encryption (P2P)
  bool bound;           // a virtual port was given (P2P)
  bool holds_ref;       // still holds its reference on the shared socket (P2P)
  // Datagrams waiting for this entry (P2P datagrams).
  SocketP2PPacket* queue_head;
  SocketP2PPacket* queue_tail;
  uint32_t queue_count;
  uint32_t queue_bytes;
};

constexpr int kSocketTableSize = 64;

struct SocketLayer {
  SocketEntry table[kSocketTableSize];
  platform::RecursiveLock table_lock;  // taking and freeing entries
  SocketP2PState* p2p = nullptr;
};

int SocketStartup(HvolContext* context);
void SocketCleanup(HvolContext* context);

int SocketOpen(HvolContext* context, uint32_t type);
int SocketConnect(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port);
int SocketBind(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port, uint32_t type);
int SocketListen(HvolContext* context, int entry, int backlog);
int SocketAccept(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port);
// Zero-timeout check for writing and errors: 1 writable, 0 nothing yet,
// 2 the error set names the entry, -1 the check itself failed.
int SocketSelect(HvolContext* context, int entry);
int SocketClose(HvolContext* context, int entry);
int SocketShutdown(HvolContext* context, int entry);
long SocketRecv(HvolContext* context, int entry, void* buffer, uint32_t size);
long SocketSend(HvolContext* context, int entry, const void* data, uint32_t length);
long SocketRecvFrom(HvolContext* context, int entry, void* buffer, uint32_t size, HvolNetAddress* address,
                    uint16_t* port);
long SocketSendTo(HvolContext* context, int entry, const void* data, uint32_t length, const HvolNetAddress* address,
                  uint16_t port);
int SocketGetLocalAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port);
int SocketGetPeerAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port);
int SocketSetNonBlocking(HvolContext* context, int entry);
int SocketSetNoDelay(HvolContext* context, int entry);
int SocketSetReuseAddress(HvolContext* context, int entry);
int SocketGetPendingError(HvolContext* context, int entry);
int SocketEnableEncryption(HvolContext* context, int entry);
int SocketEnableTag(HvolContext* context, int entry);
bool SocketIsP2P(HvolContext* context, int entry);
// The layer's last socket error, kept per thread like the system's: set by
// the P2P forms, taken (and cleared) by SocketGetLastError, which falls back
// to the thread's system socket error when it is 0.
void SocketSetLastError(HvolContext* context, int32_t value);
int32_t SocketGetLastError(HvolContext* context);
bool SocketIsWouldBlock(HvolContext* context);
uint32_t GetBestInterfaceAddress(HvolContext* context, uint32_t destination);

namespace hvol {

// Takes a free table entry for a handle (probing from handle mod 64); the
// table lock must be held. -1 when the table is full or the handle invalid.
int TakeEntry(SocketLayer* layer, int32_t handle, uint8_t type);
void FreeEntry(SocketLayer* layer, int entry);
SocketEntry* EntryAt(HvolContext* context, int entry);
// Refusals made before any system call: 10013 for the broadcast address,
// 10051 outside 127.0.0.0/8 when the context is loopback-only. 0 when allowed.
int GuardDestination(HvolContext* context, uint32_t ip, bool is_send);

}  // namespace hvol
