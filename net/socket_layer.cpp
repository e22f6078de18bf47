/*
 * Offers one set of socket calls over system sockets and P2P sockets, which callers name by an
 * index into a fixed table. Most calls look up the entry, hand P2P types to the matching P2P
 * function, and otherwise make the system call and turn its result into the layer's own
 * convention. Failures of system calls are generally recorded on the context, while would-block is
 * usually passed back unrecorded. SocketStartup must succeed before entries can be opened, and
 * SocketCleanup tears down in an order that keeps the keys alive until the P2P side has stopped.
 */
#include "net/socket_layer.h"

#include <cstring>

#include "net/context.h"
#include "net/p2p.h"
#include "net/security.h"
#include "platform/net/route.h"
#include "platform/net/socket.h"

namespace pn = platform::net;

namespace hvol {

// Probes linearly from handle modulo 64 and wraps at the end: handle 70 tries slot 6, then 7, and
// after 63 goes on at 0. The handle is not closed when no slot is found, so the caller still owns
// it.
int TakeEntry(SocketLayer* layer, int32_t handle, uint8_t type) {
  // Negative values mark free slots, so storing one would make a taken entry look free.
  if (handle < 0) return -1;
  for (int k = 0; k < kSocketTableSize; ++k) {
    int index = static_cast<int>((static_cast<uint32_t>(handle) + static_cast<uint32_t>(k)) % kSocketTableSize);
    SocketEntry& e = layer->table[index];
    if (e.handle >= 0) continue;
    // Clears what the previous holder left, including its security bits and queue pointers.
    std::memset(&e, 0, sizeof(e));
    e.handle = handle;
    e.type = type;
    return index;
  }
  return -1;
}

// Only resets the slot. Closing the handle and releasing queued packets has to happen before,
// because the references to them are lost here.
void FreeEntry(SocketLayer* layer, int entry) {
  SocketEntry& e = layer->table[entry];
  std::memset(&e, 0, sizeof(e));
  // Zero is a valid descriptor, so the cleared slot needs -1 to count as free.
  e.handle = -1;
}

// Returns a pointer into the table itself, without taking the lock. The slot may be freed and
// taken again after a close, so the pointer should not be kept beyond the call that fetched it.
SocketEntry* EntryAt(HvolContext* context, int entry) {
  if (!context->sockets || entry < 0 || entry >= kSocketTableSize) return nullptr;
  SocketEntry* e = &context->sockets->table[entry];
  return e->handle >= 0 ? e : nullptr;
}

int GuardDestination(HvolContext* context, uint32_t ip, bool is_send) {
  // Tested first, so a broadcast send is refused with this error even in loopback-only mode.
  // Connects skip this test.
  if (is_send && ip == 0xFFFFFFFFu) return pn::kWsaAccess;
  if (context->settings.loopback_only) {
    const uint8_t first = static_cast<uint8_t>(ip);  // network order: the first byte in memory
    if (first != 127) return pn::kWsaNetUnreachable;
  }
  return 0;
}

}  // namespace hvol

namespace {

// Decides whether handle is a system descriptor. For P2P entries it is a generation number and
// must not reach the pn:: calls.
bool IsP2PType(uint8_t type) { return type == kHvolTypeP2PDatagram || type == kHvolTypeP2PStream; }

// Records a failed system call and answers -1.
int RecordFailure(HvolContext* context, int winsock_error) {
  // The general code says that a socket call failed; the socket error goes along as the detail.
  hvolSetLastError(context, hvol::kNetSocketCall, winsock_error);
  return -1;
}

void SplitAddress(uint32_t ip, HvolNetAddress* address) {
  if (!address) return;
  // System sockets supply just one IPv4 address, so the remaining fields are zeroed rather than
  // left with the caller's old contents.
  std::memset(address, 0, sizeof(*address));
  address->public_ip = ip;
}

}  // namespace

// Builds the table, the P2P state and the keys in that order, and undoes the finished steps in
// reverse when a later one fails. After a failure context->sockets is null again, so SocketCleanup
// does nothing.
int SocketStartup(HvolContext* context) {
  auto* layer = hvol::New<SocketLayer>(context, "SocketStartup");
  if (!layer) return -1;
  for (SocketEntry& e : layer->table) {
    std::memset(&e, 0, sizeof(e));
    e.handle = -1;
  }
  // Set before the P2P start-up, which is given only the context and can reach the layer only
  // through it.
  context->sockets = layer;
  if (SocketP2PStartup(context) != 0) {
    hvol::Delete(context, layer);
    context->sockets = nullptr;
    return -1;
  }
  if (hvol::KeysStartup(context) != 0) {
    SocketP2PCleanup(context);
    hvol::Delete(context, layer);
    context->sockets = nullptr;
    return -1;
  }
  return 0;  // system sockets need no start-up here
}

void SocketCleanup(HvolContext* context) {
  // Makes a second call, or one after a failed start-up, harmless.
  if (!context->sockets) return;
  // The receive thread may still seal a resend: it stops before the keys go.
  SocketP2PCleanup(context);
  hvol::KeysCleanup(context);
  SocketLayer* layer = context->sockets;
  for (int i = 0; i < kSocketTableSize; ++i) {
    SocketEntry& e = layer->table[i];
    // The generation number of a P2P entry could equal some unrelated open descriptor, so those
    // entries must be skipped here.
    if (e.handle >= 0 && !IsP2PType(e.type)) pn::SocketClose(e.handle);
  }
  hvol::Delete(context, layer);
  context->sockets = nullptr;
}

int SocketOpen(HvolContext* context, uint32_t type) {
  // Only the low five bits select the type: 0x31 is treated as 0x11, which is 17.
  const uint8_t t = static_cast<uint8_t>(type & 0x1F);
  if (t == kHvolTypeP2PDatagram || t == kHvolTypeP2PStream) return SocketP2POpen(context, t);
  if (t != kHvolTypeUdp && t != kHvolTypeTcp) {
    hvolSetLastErrorCode(context, hvol::kNetUnknownType);
    return -1;
  }
  int fd = pn::SocketOpen(t == kHvolTypeUdp ? pn::SocketKind::kUdp : pn::SocketKind::kTcp);
  if (fd < 0) return RecordFailure(context, pn::LastSocketError());
  // The descriptor is created before the lock is taken, so the lock covers only the search for a
  // slot.
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  int entry = hvol::TakeEntry(context->sockets, fd, t);
  // With a full table no entry owns the descriptor, and it would leak without this close.
  if (entry < 0) pn::SocketClose(fd);
  return entry;
}

int SocketConnect(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PConnect(context, entry, address, port);
  // For system sockets address must not be null, since it is read here; SocketBind does accept
  // null.
  if (int refusal = hvol::GuardDestination(context, address->public_ip, false); refusal != 0) {
    // Also sets the thread's system error, so the refusal looks like a failed system call to code
    // that asks for the last error.
    pn::SetLastSocketError(refusal);
    return RecordFailure(context, refusal);
  }
  if (pn::SocketConnect(e->handle, address->public_ip, port) == 0) return 0;
  int err = pn::LastSocketError();
  // The connection is still being made: the result is -1 but nothing is recorded. Callers tell
  // this from a failure with SocketIsWouldBlock and then poll SocketSelect.
  if (err == pn::kWsaWouldBlock || err == pn::kWsaInProgress) return -1;
  return RecordFailure(context, err);
}

int SocketBind(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port, uint32_t /*type*/) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PBind(context, entry, address, port);
  // A null address binds to 0, which is any local interface.
  if (pn::SocketBind(e->handle, address ? address->public_ip : 0, port) == 0) return 0;
  return RecordFailure(context, pn::LastSocketError());
}

// The backlog applies to system sockets; the P2P form is not given it.
int SocketListen(HvolContext* context, int entry, int backlog) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PListen(context, entry);
  if (pn::SocketListen(e->handle, backlog) == 0) return 0;
  return RecordFailure(context, pn::LastSocketError());
}

int SocketAccept(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PAccept(context, entry, address, port);
  uint32_t ip = 0;
  uint16_t p = 0;
  int fd = pn::SocketAccept(e->handle, &ip, &p);
  if (fd < 0) {
    int err = pn::LastSocketError();
    // No connection is waiting. This gives -1 like a failure, but leaves the recorded error alone.
    if (err == pn::kWsaWouldBlock) return -1;
    return RecordFailure(context, err);
  }
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  int accepted = hvol::TakeEntry(context->sockets, fd, kHvolTypeTcp);
  if (accepted < 0) {
    // The accepted connection has no slot, so it is closed here. The address and port outputs are
    // written only once an entry is held.
    pn::SocketClose(fd);
    return -1;
  }
  SplitAddress(ip, address);
  if (port) *port = p;
  return accepted;
}

int SocketSelect(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PSelect(context, entry);
  int err = 0;
  int r = pn::SocketCheckWritable(e->handle, &err);
  // A negative result with an error set means the socket itself has failed, for example a refused
  // connect, and becomes 2. The error is stored again for the caller to fetch. With err still 0
  // the check itself failed, and -1 is returned.
  if (r < 0 && err != 0) {
    pn::SetLastSocketError(err);
    return 2;
  }
  return r;
}

int SocketClose(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PClose(context, entry);
  int result = 0;
  // A failed close is reported, but the entry is freed all the same, so the caller must not use
  // the index again.
  if (pn::SocketClose(e->handle) != 0) result = RecordFailure(context, pn::LastSocketError());
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  hvol::FreeEntry(context->sockets, entry);
  return result;
}

// Ends sending, closes the descriptor and frees the entry in one call. No SocketClose may follow:
// the index is then either refused or already names another socket.
int SocketShutdown(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PClose(context, entry);
  int result = 0;
  if (pn::SocketShutdownSend(e->handle) != 0) result = RecordFailure(context, pn::LastSocketError());
  pn::SocketClose(e->handle);
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  hvol::FreeEntry(context->sockets, entry);
  return result;
}

// Results differ from the system call's: a positive count is data, 0 means nothing has arrived
// yet, and -1 means closed or failed. An orderly close records no error.
long SocketRecv(HvolContext* context, int entry, void* buffer, uint32_t size) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PRecv(context, entry, buffer, size);
  long n = pn::SocketRecv(e->handle, buffer, size);
  if (n > 0) return n;
  if (n == 0) return -1;  // the peer closed
  int err = pn::LastSocketError();
  if (err == pn::kWsaWouldBlock) return 0;
  return RecordFailure(context, err);
}

// A stream may accept fewer bytes than offered, and 0 means its buffer is full, so the caller has
// to keep the unsent rest and offer it again.
long SocketSend(HvolContext* context, int entry, const void* data, uint32_t length) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PSend(context, entry, data, length);
  long n = pn::SocketSend(e->handle, data, length);
  if (n >= 0) return n;
  int err = pn::LastSocketError();
  if (err == pn::kWsaWouldBlock) return 0;
  return RecordFailure(context, err);
}

long SocketRecvFrom(HvolContext* context, int entry, void* buffer, uint32_t size, HvolNetAddress* address,
                    uint16_t* port) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketRecvFromExP2P(context, entry, buffer, size, address, port);
  uint32_t ip = 0;
  uint16_t p = 0;
  long n = pn::SocketRecvFrom(e->handle, buffer, size, &ip, &p);
  if (n < 0) {
    int err = pn::LastSocketError();
    // On a datagram socket a reset reports that an earlier send was not delivered, and the socket
    // remains usable. Treating it as nothing received keeps one vanished peer from ending
    // reception from the others.
    if (err == pn::kWsaWouldBlock || err == pn::kWsaConnectionReset) return 0;
    return RecordFailure(context, err);
  }
  // Reached for empty datagrams too. Their result is also 0, but the sender's address and port are
  // filled in, whereas the would-block path leaves them alone.
  SplitAddress(ip, address);
  if (port) *port = p;
  return n;
}

long SocketSendTo(HvolContext* context, int entry, const void* data, uint32_t length, const HvolNetAddress* address,
                  uint16_t port) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketSendToExP2P(context, entry, data, length, address, port);
  if (int refusal = hvol::GuardDestination(context, address->public_ip, true); refusal != 0) {
    pn::SetLastSocketError(refusal);
    return RecordFailure(context, refusal);
  }
  long n = pn::SocketSendTo(e->handle, data, length, address->public_ip, port);
  if (n >= 0) return n;
  int err = pn::LastSocketError();
  // An unreachable host counts as a datagram lost on the way, which UDP allows, so the full length
  // is reported as sent. Other errors, would-block included, are recorded and give -1, unlike in
  // SocketSend.
  if (err == pn::kWsaHostUnreachable) return static_cast<long>(length);
  return RecordFailure(context, err);
}

int SocketGetLocalAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port) {
  // Must come before the lookup, which refuses negative indexes. A failed SocketOpen also returns
  // -1, so an unchecked result passed here queries the P2P side instead of failing.
  if (entry == -1) return SocketP2PGetLocalAddress(context, -1, address, port);
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PGetLocalAddress(context, entry, address, port);
  uint32_t ip = 0;
  uint16_t p = 0;
  if (pn::SocketLocalAddress(e->handle, &ip, &p) != 0) return RecordFailure(context, pn::LastSocketError());
  SplitAddress(ip, address);
  if (port) *port = p;
  return 0;
}

int SocketGetPeerAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return SocketP2PGetPeerAddress(context, entry, address, port);
  uint32_t ip = 0;
  uint16_t p = 0;
  // Fails on a socket with no connected peer, in which case neither output is written.
  if (pn::SocketPeerAddress(e->handle, &ip, &p) != 0) return RecordFailure(context, pn::LastSocketError());
  SplitAddress(ip, address);
  if (port) *port = p;
  return 0;
}

int SocketSetNonBlocking(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return 0;  // virtual sockets never block
  if (pn::SocketSetNonBlocking(e->handle) == 0) return 0;
  return RecordFailure(context, pn::LastSocketError());
}

int SocketSetNoDelay(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  // Reports success with nothing changed, so callers can set options without knowing the kind of
  // socket.
  if (IsP2PType(e->type)) return 0;
  if (pn::SocketSetNoDelay(e->handle) == 0) return 0;
  return RecordFailure(context, pn::LastSocketError());
}

int SocketSetReuseAddress(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return RecordFailure(context, pn::kWsaNotSocket);
  if (IsP2PType(e->type)) return 0;
  if (pn::SocketSetReuseAddress(e->handle) == 0) return 0;
  return RecordFailure(context, pn::LastSocketError());
}

// Returns the error code itself rather than -1, and records nothing. A failed query returns its
// own error, so a nonzero result means trouble in either case.
int SocketGetPendingError(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return pn::kWsaNotSocket;
  if (IsP2PType(e->type)) return SocketP2PGetPendingError(context, entry);
  int err = 0;
  if (pn::SocketPendingError(e->handle, &err) != 0) return pn::LastSocketError();
  return err;
}

// Answers 1 for done and 0 for a bad entry, unlike the 0 and -1 of the other calls. The bit stays
// set until the entry is freed.
int SocketEnableEncryption(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return 0;
  // Both enabling calls change the same byte, and without the lock one of two simultaneous updates
  // could be lost.
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  e->security |= hvol::kSecurityEncrypt;
  return 1;
}

int SocketEnableTag(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e) return 0;
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  e->security |= hvol::kSecurityTag;
  return 1;
}

bool SocketIsP2P(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  // An invalid entry counts as not P2P, so false does not prove that the entry is open.
  return e && IsP2PType(e->type);
}

// The layer's own socket error belongs to the calling thread, as the
// system's does: one connection's worker must never read the reason another
// thread's call failed (a listener that read a neighbour's "not connected"
// after its own would-block took the listener down).
namespace {
thread_local int32_t t_layer_error = 0;
}  // namespace

// The value is kept per thread and not per context, so contexts used on one thread share it.
// Storing 0 lets the system's error show through.
void SocketSetLastError(HvolContext* /*context*/, int32_t value) { t_layer_error = value; }

// Reading clears the layer's value: after 10051 was stored, the first call returns 10051 and the
// next one the system's error. Ask SocketIsWouldBlock first when both answers are needed.
int32_t SocketGetLastError(HvolContext* /*context*/) {
  int32_t value = t_layer_error;
  t_layer_error = 0;
  return value != 0 ? value : pn::LastSocketError();
}

bool SocketIsWouldBlock(HvolContext* /*context*/) {
  // Only looks at the value without clearing it, so SocketGetLastError can still fetch it
  // afterwards.
  int32_t value = t_layer_error;
  if (value == 0) value = pn::LastSocketError();
  return value == pn::kWsaWouldBlock || value == pn::kWsaInProgress;
}

uint32_t GetBestInterfaceAddress(HvolContext* context, uint32_t destination) {
  // A configured bind address wins whatever the destination; otherwise the routing table chooses
  // the source address for it.
  if (context->settings.bind_address != 0) return context->settings.bind_address;
  return pn::BestRouteSource(destination);
}
