// SocketP2P virtual sockets: the socket operations on P2P datagram and
// stream entries of the socket table.
#include <cstring>

#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/net/socket.h"
#include "platform/thread.h"

namespace pn = platform::net;

namespace {

constexpr std::size_t kReceiveThreadStack = 256 * 1024;

// Gives null for an index the table rejects and for entries of other socket types. The operations
// below mostly turn that null into kWsaNotSocket.
SocketEntry* P2PEntry(HvolContext* context, int entry) {
  SocketEntry* e = hvol::EntryAt(context, entry);
  if (!e || (e->type != kHvolTypeP2PDatagram && e->type != kHvolTypeP2PStream)) return nullptr;
  return e;
}

// The entry's handle is the generation of the shared socket it was opened on, not a descriptor. An
// entry left over from an earlier generation fails here even though a newer shared socket is open.
bool UsesSharedSocket(SocketP2PState* state, const SocketEntry* e) {
  return state->shared.load(std::memory_order_acquire) >= 0 && e->handle == state->generation;
}

int FailWith(HvolContext* context, int winsock_error) {
  SocketSetLastError(context, winsock_error);
  return -1;
}

// Opens the shared UDP socket; lock held, socket closed, no old thread left.
bool OpenShared(HvolContext* context, SocketP2PState* state) {
  const HvolDatagramOps* ops = context->settings.datagram_ops;
  int error = 0;
  const uint16_t port = hvol::HostToNet16(kHvolP2PPort);
  int handle = ops->open(ops->user, context->settings.bind_address, port, &error);
  if (handle < 0) {
    SocketSetLastError(context, error);
    hvolSetLastError(context, hvol::kNetSocketCall, error);
    return false;
  }
  state->local_port = port;
  // The mask keeps the generation non-negative: after 0x3FFFFFFF it wraps to 0. That matters
  // because the number is stored as an entry's handle, where a negative value means the entry is
  // free.
  state->generation = (state->generation + 1) & 0x3FFFFFFF;
  // An upnp_ip of 0 stands for having no mapping, and the other functions test just that field. A
  // failed mapping is therefore not an error: the socket opens anyway.
  state->upnp_ip = 0;
  state->upnp_port = 0;
  HvolSocketAddress mapped{};
  if (hvolNetUpnpOpen(context, port, &mapped)) {
    state->upnp_ip = mapped.ip;
    state->upnp_port = mapped.port;
    state->mapping_time = platform::Clock::NowMs();
  }
  // The stop flag left by the previous close is cleared before the new handle is published.
  // SocketP2PReceivePass gives up when it sees stop set, so a pass that sees the new handle must
  // not see the old flag.
  state->stop.store(false, std::memory_order_release);
  state->shared.store(handle, std::memory_order_release);
  // With manual_receive no thread is made, and arrivals and timers then depend on
  // SocketP2PReceivePass being called from elsewhere.
  if (!context->settings.manual_receive) {
    auto* thread = hvol::New<platform::Thread>(context, "SocketP2POpen");
    if (!thread || !thread->Create(SocketP2PThreadProc, context, kReceiveThreadStack)) {
      // Undoes the steps above in reverse: the mapping goes, then the handle is withdrawn from
      // shared, and only then is it closed, so that nobody can load a handle that is already
      // closed.
      hvol::Delete(context, thread);
      if (state->upnp_ip != 0) SocketP2PUpnpClose(context, state->upnp_port);
      state->upnp_ip = 0;
      state->upnp_port = 0;
      state->shared.store(-1, std::memory_order_release);
      ops->close(ops->user, handle);
      return false;
    }
    thread->SetName("p2p-receive");
    // The thread is recorded and marked alive before Resume. SocketP2PThreadProc clears
    // thread_alive on its way out, and setting it after Resume could overwrite that.
    state->thread = thread;
    state->thread_alive.store(true, std::memory_order_release);
    thread->Resume();
  }
  return true;
}

// Gives the next ephemeral virtual port not used by a connection; 0 when
// every candidate is taken. Lock held.
uint16_t EphemeralPort(SocketP2PState* state) {
  for (uint32_t tries = 0; tries < kP2PEphemeralTries; ++tries) {
    // The counter is in host order and runs from 0xC000 to 0xFFFF. After 0xFFFF the cast below
    // wraps it to 0, and this line brings it back to 0xC000 on the next try.
    if (state->ephemeral < 0xC000) state->ephemeral = 0xC000;
    // Virtual ports are stored and compared in network order, so the candidate is converted before
    // it is checked against the connections.
    uint16_t candidate = hvol::HostToNet16(state->ephemeral);
    state->ephemeral = static_cast<uint16_t>(state->ephemeral + 1);
    bool used = false;
    for (SocketP2PConnection* c = state->connections; c; c = c->next) {
      if (c->local_port == candidate) {
        used = true;
        break;
      }
    }
    if (!used) return candidate;
  }
  return 0;
}

void FreeEntryQueue(HvolContext* context, SocketEntry* e) {
  SocketP2PPacket* p = e->queue_head;
  while (p) {
    SocketP2PPacket* next = p->next;
    hvolFree(context, p);
    p = next;
  }
  e->queue_head = e->queue_tail = nullptr;
  e->queue_count = 0;
  e->queue_bytes = 0;
}

// Takes the table lock itself; callers that already hold the state lock must keep to that order,
// state lock first and table lock second.
void FreeTableEntry(HvolContext* context, int entry) {
  std::lock_guard<platform::RecursiveLock> lock(context->sockets->table_lock);
  hvol::FreeEntry(context->sockets, entry);
}

}  // namespace

namespace hvol {

// Takes no lock: the caller holds the state lock, and the result is valid only while it does,
// since the timer step frees closed connections under that lock.
SocketP2PConnection* ConnectionOfEntry(HvolContext* context, int entry) {
  SocketEntry* e = P2PEntry(context, entry);
  SocketP2PState* state = P2P(context);
  // A vsid of 0 belongs to an entry that was never bound, but also to connections nobody has
  // accepted yet. Without this test an unbound entry could pick up one of those.
  if (!e || e->vsid == 0 || !state) return nullptr;
  for (SocketP2PConnection* c = state->connections; c; c = c->next) {
    if (c->vsid == e->vsid && c->local_port == e->local_port) return c;
  }
  return nullptr;
}

}  // namespace hvol

// Each turn of the loop does one step and then looks again. A first open takes two turns:
// OpenShared, then the entry. Reopening after the last release can take three: join the old
// thread, open, take the entry.
int SocketP2POpen(HvolContext* context, uint8_t type) {
  SocketP2PState* state = hvol::P2P(context);
  for (;;) {
    platform::Thread* old = nullptr;
    {
      std::lock_guard<platform::RecursiveLock> lock(state->lock);
      if (state->shared.load(std::memory_order_acquire) >= 0) {
        int entry;
        {
          std::lock_guard<platform::RecursiveLock> table(context->sockets->table_lock);
          // The entry gets the generation as its handle, and holds_ref records that it owns one
          // count in users. That count may later move to a connection, but exactly one of the two
          // gives it back.
          entry = hvol::TakeEntry(context->sockets, state->generation, type);
          if (entry >= 0) context->sockets->table[entry].holds_ref = true;
        }
        if (entry < 0) {
          // With no users the shared socket would stay open with nobody to release it. Raising the
          // count to 1 and releasing it sends the close through the normal path, including the
          // mapping and the thread.
          if (state->users == 0) {
            ++state->users;
            SocketP2PRelease(context);
          }
          return FailWith(context, pn::kWsaTooManyOpen);
        }
        ++state->users;
        return entry;
      }
      if (state->thread) {
        // The previous receive thread must leave before a new one starts;
        // it needs the lock to do so, so it is joined outside it.
        old = state->thread;
        // Clearing the pointer under the lock makes this caller the only one to join and delete
        // the thread.
        state->thread = nullptr;
      } else if (!OpenShared(context, state)) {
        return -1;
      }
    }
    if (old) {
      old->Join();
      hvol::Delete(context, old);
      std::lock_guard<platform::RecursiveLock> lock(state->lock);
      // The thread normally closes this handle as it leaves. If it had left its loop earlier, for
      // example because wait failed, the handle was parked after it was gone, and whoever joins it
      // has to close the socket.
      if (state->closing_handle >= 0) {
        const HvolDatagramOps* ops = context->settings.datagram_ops;
        ops->close(ops->user, state->closing_handle);
        state->closing_handle = -1;
      }
    }
  }
}

// Gives back one count and closes the shared port when the last one goes. A call with users
// already at 0 does nothing, so the count can't go below zero.
void SocketP2PRelease(HvolContext* context) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  if (state->users == 0) return;
  if (--state->users > 0) return;
  if (state->upnp_ip != 0) SocketP2PUpnpClose(context, state->upnp_port);
  state->upnp_ip = 0;
  state->upnp_port = 0;
  // Withdrawing the handle first makes later sends fail with kWsaNotSocket instead of using a
  // socket that is about to close.
  int32_t handle = state->shared.exchange(-1, std::memory_order_acq_rel);
  if (handle < 0) return;
  const HvolDatagramOps* ops = context->settings.datagram_ops;
  if (state->thread) {
    // The receive thread closes the socket once it has left its loop.
    state->closing_handle = handle;
    // The wake ends the thread's wait at once instead of at its timeout. The thread then sees
    // stop, takes the lock and finds closing_handle, which was set before the flag.
    state->stop.store(true, std::memory_order_release);
    ops->wake(ops->user, handle);
  } else {
    ops->close(ops->user, handle);
  }
}

// The port is in network order, and 0 asks for an ephemeral one. The address is ignored, as all
// virtual sockets share the one UDP socket.
int SocketP2PBind(HvolContext* context, int entry, const HvolNetAddress* /*address*/, uint16_t port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  if (port == 0) {
    port = EphemeralPort(state);
    if (port == 0) return FailWith(context, pn::kWsaNoBuffers);
  }
  std::lock_guard<platform::RecursiveLock> table(context->sockets->table_lock);
  e->local_port = port;
  // The counter skips 0 when it wraps, since 0 means unbound or not yet accepted. Each bind gives
  // the entry a new vsid, so it no longer finds a connection made under the previous one.
  if (++state->vsid_counter == 0) state->vsid_counter = 1;
  e->vsid = state->vsid_counter;
  e->delivered = 0;
  // FindDatagramEntry passes over entries without this flag, so a datagram entry receives nothing
  // until it is bound.
  e->bound = true;
  return 0;
}

// A listener is itself a record in the connection list, in state kP2PListen. HandleSegment finds
// it there by local port and adds a new connection for each fresh SYN.
int SocketP2PListen(HvolContext* context, int entry) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  SocketP2PConnection* c = SocketP2PCreateConnection(context, e->vsid);
  if (!c) return FailWith(context, pn::kWsaNotSocket);
  c->local_port = e->local_port;
  c->security = e->security;
  c->state = kP2PListen;
  c->state_timer = platform::Clock::NowMs();
  // The count moves from the entry to the connection. The shared socket then stays open until the
  // connection is destroyed, which can be well after the entry was closed.
  c->holds_ref = e->holds_ref;
  e->holds_ref = false;
  return 0;
}

int SocketP2PAccept(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  // The list is in creation order, so this finds the earliest created connection that has finished
  // its handshake on this port and has no owner yet. With none ready the caller gets
  // kWsaWouldBlock.
  SocketP2PConnection* c = state->connections;
  while (c && !(c->state == kP2PEstablished && c->vsid == 0 && c->local_port == e->local_port)) c = c->next;
  if (!c) return FailWith(context, pn::kWsaWouldBlock);
  const uint16_t local_port = e->local_port;
  const uint8_t security = e->security;
  int accepted = SocketP2POpen(context, kHvolTypeP2PStream);
  if (accepted < 0) return -1;
  // The new entry has the same local port as the listener; it is the fresh vsid from the bind that
  // keeps the two apart in ConnectionOfEntry.
  SocketP2PBind(context, accepted, nullptr, local_port);
  SocketEntry& n = context->sockets->table[accepted];
  {
    std::lock_guard<platform::RecursiveLock> table(context->sockets->table_lock);
    n.security = security;
    n.delivered = c->delivered;
    // From here on the connection belongs to the new entry and is no longer a candidate for
    // accept. It also takes over the count that SocketP2POpen gave the entry, having held none
    // itself.
    c->vsid = n.vsid;
    c->holds_ref = n.holds_ref;
    n.holds_ref = false;
  }
  if (address) *address = c->peer;
  if (port) *port = c->remote_port;
  return accepted;
}

// Starts the handshake and returns -1 even when that succeeds, with kWsaWouldBlock as the error.
// The caller then asks SocketP2PSelect until it gives 1 or 2.
int SocketP2PConnect(HvolContext* context, int entry, const HvolNetAddress* address, uint16_t port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  // Port 0 means that a connecting entry gets a new ephemeral port each time, replacing any port
  // it was bound to before.
  if (SocketP2PBind(context, entry, nullptr, 0) != 0) return -1;
  SocketP2PConnection* c = SocketP2PCreateConnection(context, e->vsid);
  if (!c) return FailWith(context, pn::kWsaNoBuffers);
  c->peer = *address;
  c->remote_port = port;
  c->local_port = e->local_port;
  c->security = e->security;
  c->holds_ref = e->holds_ref;
  e->holds_ref = false;
  c->state = kP2PSynSent;
  c->state_timer = platform::Clock::NowMs();
  // Bytes 8 to 15 stay zero, so the SYN announces sequence 0. This agrees with the zeroed
  // send_base of the new connection: the first data byte also has offset 0.
  uint8_t header[16] = {hvol::kSegmentStream, hvol::kStreamHeaderSize, c->security, hvol::kSyn};
  std::memcpy(header + 4, &c->local_port, 2);
  std::memcpy(header + 6, &c->remote_port, 2);
  c->last_send = platform::Clock::NowMs();
  if (SocketP2PSendTo(context, header, sizeof(header), nullptr, 0, &c->peer) < 0) {
    int error = SocketGetLastError(context);
    // An error value of 0 would look like success to the caller, so kWsaNoBuffers takes its place.
    return FailWith(context, error != 0 ? error : pn::kWsaNoBuffers);
  }
  return FailWith(context, pn::kWsaWouldBlock);
}

// Returns 1 once connected, 0 while the SYN is unanswered and 2 on failure, with the reason in the
// last error.
int SocketP2PSelect(HvolContext* context, int entry) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e || !UsesSharedSocket(state, e)) {
    FailWith(context, pn::kWsaNotSocket);
    return 2;
  }
  SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry);
  if (!c) {
    FailWith(context, pn::kWsaNotSocket);
    return 2;
  }
  if (c->state == kP2PEstablished) return 1;
  if (c->state == kP2PSynSent) return 0;
  // Other states, such as a connection closed by a reset or by its timeout, end up here. After the
  // timer step has freed the connection the answer is still 2, but with kWsaNotSocket.
  FailWith(context, pn::kWsaTimedOut);
  return 2;
}

long SocketP2PSend(HvolContext* context, int entry, const void* data, uint32_t length) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry);
  if (!c || c->state != kP2PEstablished) return FailWith(context, pn::kWsaNotConnected);
  // Only what fits in the send buffer is taken, since each byte must be kept until it is
  // acknowledged. With 100 bytes free and a length of 300, 100 are accepted; with none free the
  // result is 0 and the caller tries again later.
  uint32_t accepted = hvol::kStreamSendBuffer - c->pending;
  if (length < accepted) accepted = length;
  if (accepted == 0) return 0;
  uint8_t header[16] = {hvol::kSegmentStream, hvol::kStreamHeaderSize, c->security, hvol::kPsh | hvol::kAck};
  std::memcpy(header + 4, &c->local_port, 2);
  std::memcpy(header + 6, &c->remote_port, 2);
  // New data follows what is still unacknowledged: with send_base 1000 and 200 bytes pending, this
  // segment starts at offset 1200.
  hvol::PutBe32(header + 8, c->send_base + c->pending);
  hvol::PutBe32(header + 12, c->recv_next);
  c->last_send = platform::Clock::NowMs();
  // The segment carries recv_next as its acknowledgement, so the timer step need not send a
  // separate one.
  c->ack_owed = false;
  long n = SocketP2PSendTo(context, header, sizeof(header), data, accepted, &c->peer);
  if (n <= 0) return n < 0 ? -1 : 0;
  // SocketP2PSendTo may shorten the payload to one segment, so n and not the requested length is
  // kept. A packet lost to a full socket buffer still counts as sent, which puts its bytes here
  // for the resend.
  std::memcpy(c->send_buffer + c->pending, data, static_cast<size_t>(n));
  c->pending += static_cast<uint32_t>(n);
  return n;
}

// Reads one datagram, or a run of stream bytes from a single queued packet. A result of 0 means
// nothing could be read; SocketP2PRecv works out whether the stream is still open.
long SocketRecvFromExP2P(HvolContext* context, int entry, void* buffer, uint32_t size, HvolNetAddress* address,
                         uint16_t* port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  if (e->type == kHvolTypeP2PDatagram) {
    // The first datagram that fits the buffer; longer ones are passed over.
    SocketP2PPacket** link = &e->queue_head;
    SocketP2PPacket* prev = nullptr;
    while (*link && (*link)->length > size) {
      prev = *link;
      link = &(*link)->next;
    }
    SocketP2PPacket* p = *link;
    if (!p) return 0;
    std::lock_guard<platform::RecursiveLock> table(context->sockets->table_lock);
    *link = p->next;
    // When p was the last packet the tail falls back to the one before it, or to null if p was
    // alone.
    if (e->queue_tail == p) e->queue_tail = prev;
    e->queue_count -= 1;
    e->queue_bytes -= p->length;
    std::memcpy(buffer, p->bytes, p->length);
    if (address) *address = HvolNetAddress{p->ip, 0, p->port, 0};
    // The packet's port field is the sender's UDP port; source_port is the virtual port, which a
    // reply has to name.
    if (port) *port = p->source_port;
    long n = static_cast<long>(p->length);
    hvolFree(context, p);
    return n;
  }
  SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry);
  if (!c) return 0;
  while (SocketP2PPacket* p = c->queue_head) {
    // Queued packets may overlap, because a resend can start before data already held. The skip
    // counts bytes the reader has had: with delivered at 1100 and a packet of 300 bytes at offset
    // 1000, it is 100, leaving 200 to read.
    int32_t skip = hvol::SeqDiff(c->delivered, p->offset);
    if (skip < 0) return 0;  // not reached yet
    // A packet whose bytes were all read already has nothing to add, so it is freed and the next
    // one is tried.
    if (static_cast<uint32_t>(skip) >= p->length) {
      c->queue_head = p->next;
      if (!c->queue_head) c->queue_tail = nullptr;
      hvolFree(context, p);
      continue;
    }
    uint32_t n = p->length - static_cast<uint32_t>(skip);
    if (n > size) n = size;
    std::memcpy(buffer, p->bytes + skip, n);
    c->delivered += n;
    e->delivered = c->delivered;
    if (address) *address = c->peer;
    if (port) *port = c->remote_port;
    // A small buffer leaves the packet queued, and delivered marks where the next call continues.
    // It is freed once its last byte has been read.
    if (static_cast<uint32_t>(skip) + n == p->length) {
      c->queue_head = p->next;
      if (!c->queue_head) c->queue_tail = nullptr;
      hvolFree(context, p);
    }
    return static_cast<long>(n);
  }
  return 0;
}

long SocketP2PRecv(HvolContext* context, int entry, void* buffer, uint32_t size) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  // The queue is read before the state is looked at, so bytes that arrived before the peer closed
  // can still be read while the connection exists.
  long n = SocketRecvFromExP2P(context, entry, buffer, size, nullptr, nullptr);
  if (n != 0) return n;
  SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry);
  if (c && c->state == kP2PEstablished) {
    // An open connection with nothing to read returns 0 with kWsaWouldBlock as the error, whereas
    // a connection that has ended returns -1. Callers must look at the error to make sense of a 0.
    FailWith(context, pn::kWsaWouldBlock);
    return 0;
  }
  return FailWith(context, pn::kWsaNotConnected);
}

long SocketSendToExP2P(HvolContext* context, int entry, const void* data, uint32_t length,
                       const HvolNetAddress* address, uint16_t port) {
  uint8_t header[8];
  {
    // The table lock covers only the copying of the entry's fields into the header, and is
    // released before the packet is sealed and sent.
    std::lock_guard<platform::RecursiveLock> table(context->sockets->table_lock);
    SocketEntry* e = P2PEntry(context, entry);
    if (!e) return FailWith(context, pn::kWsaNotSocket);
    header[0] = e->type;
    header[1] = hvol::kDatagramHeaderSize;
    header[2] = e->security;
    header[3] = 0;
    std::memcpy(header + 4, &e->local_port, 2);
    std::memcpy(header + 6, &port, 2);
  }
  return SocketP2PSendTo(context, header, sizeof(header), data, length, address);
}

int SocketP2PClose(HvolContext* context, int entry) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  // Read now because the entry is cleared before the release. It is true only if no connection has
  // taken over the count.
  bool release = e->holds_ref;
  if (e->type == kHvolTypeP2PStream) {
    if (SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry)) {
      uint8_t control = 0;
      // Only a connection that is fully open, or whose peer has closed first, says goodbye with a
      // FIN; the timer step sees the teardown through after the entry is gone. In other states the
      // connection is marked closed without a word to the peer.
      if (c->state == kP2PEstablished) {
        c->state = kP2PFinWait1;
        control = hvol::kFin;
      } else if (c->state == kP2PCloseWait) {
        c->state = kP2PLastAck;
        control = hvol::kFin;
      } else {
        if (c->state == kP2PListen) {
          // Connections this listener made and nobody accepted go with it.
          for (SocketP2PConnection* o = state->connections; o; o = o->next) {
            if (o->vsid == 0 && o->local_port == c->local_port && o->state != kP2PClosed) o->state = kP2PClosed;
          }
        }
        c->state = kP2PClosed;
      }
      c->state_timer = platform::Clock::NowMs();
      if (control) {
        uint8_t header[16] = {hvol::kSegmentStream, hvol::kStreamHeaderSize, c->security, control};
        std::memcpy(header + 4, &c->local_port, 2);
        std::memcpy(header + 6, &c->remote_port, 2);
        // A FIN stands after the last byte sent: the peer takes it once
        // everything before it has arrived.
        hvol::PutBe32(header + 8, c->send_base + c->pending);
        hvol::PutBe32(header + 12, c->recv_next);
        c->last_send = platform::Clock::NowMs();
        SocketP2PSendTo(context, header, sizeof(header), nullptr, 0, &c->peer);
      }
    }
  } else {
    std::lock_guard<platform::RecursiveLock> table(context->sockets->table_lock);
    FreeEntryQueue(context, e);
  }
  FreeTableEntry(context, entry);
  // Released last, since this may close the shared socket. If a connection holds the count
  // instead, SocketP2PDestroyConnection gives it back after the teardown, so the FIN and its
  // repeats still have a socket to go out on.
  if (release) SocketP2PRelease(context);
  return 0;
}

int SocketP2PGetLocalAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  const uint16_t shared_port = hvol::HostToNet16(kHvolP2PPort);
  if (state->shared.load(std::memory_order_acquire) < 0) {
    SocketSetLastError(context, pn::kWsaNotSocket);
    if (entry == -1) hvolSetLastError(context, hvol::kNetSocketCall, pn::kWsaNotSocket);
    return -1;
  }
  HvolNetAddress a{};
  // Entry -1 asks for the address of the shared port itself. Without a mapping the private address
  // and the shared port are reported as the public ones too.
  if (entry == -1) {
    a.private_ip = GetBestInterfaceAddress(context, state->upnp_ip);
    a.public_ip = state->upnp_ip != 0 ? state->upnp_ip : a.private_ip;
    a.public_port = state->upnp_ip != 0 ? state->upnp_port : shared_port;
    a.private_port = shared_port;
    if (address) *address = a;
    if (port) *port = 0;
    return 0;
  }
  SocketEntry* e = P2PEntry(context, entry);
  if (!e) return FailWith(context, pn::kWsaNotSocket);
  SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry);
  uint32_t toward = 0;
  // A peer with our own public address is behind the same gateway, so the local interface is
  // chosen by the route to its private address. Without a connection there is no target and 0 is
  // passed.
  if (c) toward = c->peer.public_ip == state->upnp_ip ? c->peer.private_ip : c->peer.public_ip;
  // Unlike for entry -1, the public fields stay 0 here when there is no mapping.
  a.public_ip = state->upnp_ip;
  a.public_port = state->upnp_port;
  a.private_ip = GetBestInterfaceAddress(context, toward);
  a.private_port = shared_port;
  if (address) *address = a;
  if (port) *port = e->local_port;
  return 0;
}

int SocketP2PGetPeerAddress(HvolContext* context, int entry, HvolNetAddress* address, uint16_t* port) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e || !UsesSharedSocket(state, e)) return FailWith(context, pn::kWsaNotSocket);
  HvolNetAddress a{};
  uint16_t remote = 0;
  // An entry without a connection is not an error: the call succeeds and gives a zero address and
  // port.
  if (SocketP2PConnection* c = hvol::ConnectionOfEntry(context, entry)) {
    a = c->peer;
    // A peer that connected to us is known only by the address its packets came from, so its
    // private fields are 0 and are filled from the public ones.
    if (a.private_ip == 0) a.private_ip = a.public_ip;
    if (a.private_port == 0) a.private_port = a.public_port;
    remote = c->remote_port;
  }
  if (address) *address = a;
  if (port) *port = remote;
  return 0;
}

// Hands the error back as its result and leaves the last error as it was. The value belongs to the
// context, not to this entry, so a failure on another socket can show up here.
int SocketP2PGetPendingError(HvolContext* context, int entry) {
  SocketP2PState* state = hvol::P2P(context);
  std::lock_guard<platform::RecursiveLock> lock(state->lock);
  SocketEntry* e = P2PEntry(context, entry);
  if (!e || !UsesSharedSocket(state, e)) return pn::kWsaNotSocket;
  return SocketGetLastError(context);
}
