// Connection layer: the slot table, the open, accept, close and teardown
// sequences, the per-frame update and the host events.
#include "net/connection.h"

#include <cstring>
#include <new>

#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/clock.h"
#include "platform/net/socket.h"

namespace hvol_framing {
// These four move framed bytes for the datagram and stream transports; the kHvolNetTransport table
// below is what hands them to its users.
HvolResult DatagramReceive(HvolNetConnectionSlot* s);
HvolResult DatagramSend(HvolNetConnectionSlot* s);
HvolResult StreamReceive(HvolNetConnectionSlot* s);
HvolResult StreamSend(HvolNetConnectionSlot* s);
}  // namespace hvol_framing

namespace {

// The low five bits select the transport. Modifier flags such as kHvolTypePrefixed are tested on
// the whole word, so comparisons against a plain type must go through this mask first.
uint32_t TypeOf(uint32_t type_word) { return type_word & 0x1F; }
bool IsStreamType(uint32_t t) { return t == kHvolTypeTcp || t == kHvolTypeP2PStream; }
// A stream open with this all-zero peer becomes a listener in hvolNetOpenSlot, so one non-zero
// field is enough to make it connect instead.
bool IsZeroAddress(const HvolNetAddress& a) {
  return a.public_ip == 0 && a.private_ip == 0 && a.public_port == 0 && a.private_port == 0;
}

// Null before hvolNetStartup and after hvolNetCleanup. The acquire pairs with the release store in
// hvolNetStartup, so a caller that sees the module also sees its filled slot table.
HvolNetModule* Module(HvolContext* context) { return context->net.load(std::memory_order_acquire); }

// ---- Transport operations -----------------------------------------------------------

HvolResult TransportOpen(HvolNetConnectionSlot* s, const HvolNetOpenParams* p, uint32_t mode) {
  // For an accepted connection the socket, peer and port are already in the slot, so only the
  // type, mode and options are applied. On failure the socket stays in the slot, and
  // hvolNetTeardown closes it.
  HvolContext* context = s->context;
  s->type = p->type;
  const uint32_t type = TypeOf(p->type);
  if (mode != kModeAccepted) {
    s->peer = p->peer;
    const uint16_t host_port = hvol::NetToHost16(p->port);
    if (type == kHvolTypeP2PDatagram && host_port == 0) return hvol::kNetInvalidSize;
    if (type != kHvolTypeUdp && type != kHvolTypeTcp && type != kHvolTypeP2PDatagram && type != kHvolTypeP2PStream)
      return hvol::kNetInvalidSize;
    s->port = p->port;
    s->socket = SocketOpen(context, p->type);
    if (s->socket < 0) return hvol::kNetNoSocket;
    const bool datagram = !IsStreamType(type);
    // Datagram sockets are bound even in connecting mode; a connecting stream is not. Address
    // reuse has to be set before the bind, because it has no effect on one already made.
    if (datagram || mode == kModeListener) {
      if (mode == kModeListener) SocketSetReuseAddress(context, s->socket);
      HvolNetAddress bind{};
      // A datagram socket has no fixed peer, so the address given by the caller is dropped and the
      // open event later reports an all-zero one.
      if (datagram) s->peer = HvolNetAddress{};
      if (SocketBind(context, s->socket, &bind, p->port, p->type) != 0) return hvol::kNetBindFailed;
    }
  }
  s->mode = mode;
  // AcceptStep and Connect both depend on this: they read a would-block error as "nothing yet"
  // rather than stalling the worker's thread.
  if (SocketSetNonBlocking(context, s->socket) != 0) return hvol::kNetOptionFailed;
  if (p->options & kHvolOptionEncrypt) SocketEnableEncryption(context, s->socket);
  if (p->options & kHvolOptionTag) SocketEnableTag(context, s->socket);
  if (IsStreamType(type) && (p->options & kHvolOptionNoDelay) && SocketSetNoDelay(context, s->socket) != 0)
    return hvol::kNetOptionFailed;
  return 0;
}

// Resetting the socket to -1 makes a second call harmless, as is a call for a slot whose open
// failed before it had a socket.
void TransportClose(HvolNetConnectionSlot* s) {
  if (s->socket >= 0) SocketClose(s->context, s->socket);
  s->socket = -1;
}

// Fills all four put entries of the transport table, since datagrams and streams queue outgoing
// messages through the same call.
long Put(HvolNetConnectionSlot* s, const void* d, uint32_t n, uint32_t k, const HvolNetAddress* a, uint16_t p) {
  return hvolNetPutMessage(s, d, n, k, a, p);
}

HvolResult Listen(HvolNetConnectionSlot* s) {
  if (SocketListen(s->context, s->socket, 5) != 0) return hvol::kNetListenFailed;
  return 0;
}

HvolResult Connect(HvolNetConnectionSlot* s) {
  HvolContext* context = s->context;
  // A connect that completes at once makes the worker ready here, without a pass through
  // ConnectCheck.
  if (SocketConnect(context, s->socket, &s->peer, s->port) == 0) {
    s->worker_state.store(kWorkerReady, std::memory_order_release);
    return 0;
  }
  // A pending connect counts as success. The state stays at kWorkerStarting, which keeps the slot
  // opening in hvolNetUpdate until ConnectCheck settles it.
  if (SocketIsWouldBlock(context) || platform::net::LastSocketError() == platform::net::kWsaWouldBlock ||
      platform::net::LastSocketError() == platform::net::kWsaInProgress)
    return 0;  // stays starting
  return hvol::kNetConnectFailed;
}

HvolResult ConnectCheck(HvolNetConnectionSlot* s) {
  HvolContext* context = s->context;
  // Negative means the select failed, 0 means the connect is still undecided and the check must be
  // repeated, 2 means the socket holds an error, and any other value counts as connected.
  int r = SocketSelect(context, s->socket);
  if (r < 0) return hvol::kNetConnectFailed;
  if (r == 0) return 0;
  if (r == 2) {
    int error = SocketGetPendingError(context, s->socket);
    hvolSetLastError(context, hvol::kNetSocketCall, error);
    return hvol::kNetSocketCall;
  }
  s->worker_state.store(kWorkerReady, std::memory_order_release);
  return 0;
}

HvolResult AcceptStep(HvolNetConnectionSlot* s) {
  HvolContext* context = s->context;
  HvolNetModule* module = Module(context);
  HvolNetAddress address{};
  uint16_t port = 0;
  // Takes at most one waiting connection per call and gives it a slot of its own, with its own
  // worker.
  int accepted = SocketAccept(context, s->socket, &address, &port);
  if (accepted < 0) {
    int32_t error = SocketGetLastError(context);
    // No connection waiting is the normal case for a non-blocking listener and must not end its
    // worker.
    if (error == platform::net::kWsaWouldBlock) return 0;
    return hvol::kNetInvalidHandle;
  }
  int32_t index;
  {
    // The lock joins the room test and the reservation. hvolNetReserveSlot takes it again on the
    // same thread, which works only because the lock is recursive.
    std::lock_guard<platform::RecursiveLock> lock(module->lock);
    if (module->in_use.load() >= module->slot_count) {
      SocketClose(context, accepted);  // refused: every slot is taken
      return 0;
    }
    // kFlagAccepting makes hvolNetUpdate and the first round of hvolNetCloseAll pass over the slot
    // while this thread is still filling it.
    index = hvolNetReserveSlot(context, kFlagAccepting);
  }
  if (index < 0) {
    SocketClose(context, accepted);
    return hvol::Fail(context, hvol::kNetNoSlot);
  }
  HvolNetConnectionSlot* slot = &module->slots[index];
  HvolResult r = hvolNetOpenAccepted(context, slot, s, accepted, &address, port);
  if (r != 0) {
    // hvolNetOpenAccepted has already torn down the slot and closed the socket, so only the
    // reservation is left to give back.
    std::lock_guard<platform::RecursiveLock> lock(module->lock);
    hvolNetFreeSlot(context, slot);
    return r;
  }
  // Clearing the flag hands the slot over: from here hvolNetUpdate moves it from reserved to
  // opening and then reports it as accepted.
  slot->flags.fetch_and(~kFlagAccepting, std::memory_order_acq_rel);
  return 0;
}

bool AlwaysFalse(HvolNetConnectionSlot*) { return false; }
bool AddressUnusable(const HvolNetAddress*) { return false; }

HvolResult LocalAddress(HvolNetConnectionSlot* s, HvolNetAddress* a, uint16_t* p) {
  // The socket's own error code is kept beside the general result, so the host can still find out
  // why the call failed.
  if (SocketGetLocalAddress(s->context, s->socket, a, p) != 0) {
    hvolSetLastError(s->context, hvol::kNetSocketCall, SocketGetLastError(s->context));
    return hvol::kNetSocketCall;
  }
  return 0;
}

HvolResult PeerAddress(HvolNetConnectionSlot* s, HvolNetAddress* a, uint16_t* p) {
  if (SocketGetPeerAddress(s->context, s->socket, a, p) != 0) {
    hvolSetLastError(s->context, hvol::kNetSocketCall, SocketGetLastError(s->context));
    return hvol::kNetSocketCall;
  }
  return 0;
}

// Encryption and tag add 8 bytes each, so a packet with both carries 16 extra.
uint32_t Envelope(const HvolNetOpenParams* p) {
  return ((p->options & kHvolOptionEncrypt) ? 8u : 0u) + ((p->options & kHvolOptionTag) ? 8u : 0u);
}

uint32_t SendNeed(const HvolNetOpenParams* p) {
  // Largest size on the wire for one message. With a send size of 1000, a prefix and both options,
  // a P2P stream needs 1000 + 8 + 16 + 16 = 1040 bytes and a P2P datagram 1000 + 8 + 10 + 16 =
  // 1034.
  uint32_t n = p->send_size + ((p->type & kHvolTypePrefixed) ? 8 : 0);
  const uint32_t t = TypeOf(p->type);
  if (t == kHvolTypeP2PStream) n += 16 + Envelope(p);
  if (t == kHvolTypeP2PDatagram) n += 10 + Envelope(p);
  return n;
}

uint32_t ReceiveNeed(const HvolNetOpenParams* p) {
  const uint32_t t = TypeOf(p->type);
  const bool datagram = t == kHvolTypeUdp || t == kHvolTypeP2PDatagram;
  uint32_t n = p->receive_size + ((p->type & kHvolTypePrefixed) ? 8 : 0) + (datagram ? kDatagramRecordHeader : 0);
  if (t == kHvolTypeP2PStream) n += 16 + Envelope(p);
  if (t == kHvolTypeP2PDatagram) n += 10 + Envelope(p);
  // Datagram types get twice the space, and the doubling covers the record header and framing too.
  // Streams get the plain sum: 1000 bytes with a prefix over TCP need 1008.
  return datagram ? n * 2 : n;
}

HvolResult CheckParams(const HvolNetOpenParams* p) {
  const uint32_t t = TypeOf(p->type);
  if (t != kHvolTypeUdp && t != kHvolTypeTcp && t != kHvolTypeP2PDatagram && t != kHvolTypeP2PStream)
    return hvol::kNetInvalidSize;
  // This cap comes before the SendNeed calls, so the header sizes they add cannot wrap a 32-bit
  // sum.
  if (p->send_size > 0x1FFFFFFF || p->receive_size > 0x1FFFFFFF) return hvol::kNetInvalidSize;
  // 65507 is the largest UDP payload over IPv4: 65535 less 20 bytes of IP header and 8 of UDP
  // header. The prefix counts towards it, so a prefixed message can hold at most 65499 bytes.
  if (t == kHvolTypeUdp && SendNeed(p) > 65507) return hvol::kNetInvalidSize;
  if (t == kHvolTypeP2PDatagram && SendNeed(p) >= 65500) return hvol::kNetInvalidSize;
  return 0;
}

bool IsP2PDatagramSlot(HvolNetConnectionSlot* s) { return TypeOf(s->type) == kHvolTypeP2PDatagram; }

uint16_t NextSerial(HvolContext* context) {
  uint32_t old = context->serial_counter.load();
  uint32_t next;
  do {
    // Serials run from 1 to 0xFFFE and then start again at 1. Zero is skipped because it marks a
    // free slot. A failed exchange reloads old, so next is worked out afresh on each pass.
    next = old >= 0xFFFE ? 1 : old + 1;
  } while (!context->serial_counter.compare_exchange_weak(old, next));
  return static_cast<uint16_t>(next);
}

void CloseEventSets(HvolNetConnectionSlot* s) {
  // The sets live in the slot's work buffer, so they must be closed before it is released, and the
  // pointers are cleared so that none outlives it.
  hvolNetEventSetClose(s->command);
  hvolNetEventSetClose(s->notice);
  hvolNetEventSetClose(s->wake);
  s->command = s->notice = s->wake = nullptr;
}

// Work buffer, event sets, thread record and worker context of a slot.
HvolResult Prepare(HvolContext* context, HvolNetConnectionSlot* s, const HvolNetOpenParams* p, uint32_t mode,
                   uint32_t size) {
  // Later steps carve their memory from this buffer, so it comes first. A failure further down
  // leaves the finished parts in the slot for hvolNetTeardown to release.
  HvolResult r = hvolNetWorkBufferInitialize(context, &s->work, size);
  if (r != 0) return r;
  s->command = hvolNetEventSetCreate(&s->work);
  // Each set is created only if the one before it succeeded, so testing the last pointer covers
  // all three.
  s->notice = s->command ? hvolNetEventSetCreate(&s->work) : nullptr;
  s->wake = s->notice ? hvolNetEventSetCreate(&s->work) : nullptr;
  if (!s->wake) r = hvol::kNetAllocFailed;
  if (r == 0) r = hvolNetThreadIDInit(context, &s->thread);
  if (r == 0) {
    if (mode == kModeListener) {
      void* mem = nullptr;
      r = hvolNetWorkBufferAlloc(&s->work, &mem, sizeof(HvolNetListenerContext));
      if (r == 0) {
        // The listener keeps its own copy of the parameters, because every connection accepted
        // later is opened from them. It is built inside the work buffer, so teardown runs its
        // destructor but does not free it separately.
        s->listener = new (mem) HvolNetListenerContext{*p};
      }
    } else {
      r = hvolNetBuildWorker(context, s, p);
    }
  }
  return r;
}

HvolResult StartWorker(HvolContext* context, HvolNetConnectionSlot* s, const HvolNetOpenParams* p) {
  s->wait_period = p->wait_period;
  // Set before the thread exists; storing it afterwards could overwrite a state the worker had
  // already reported.
  s->worker_state.store(kWorkerStarting, std::memory_order_release);
  HvolNetModule* module = Module(context);
  HvolNetThreadStart start{s, sizeof(*s), module->priority, 4096, hvolNetWorkerMain};
  HvolResult r = hvolNetThreadStart(context, s->thread, &start);
  // Without this a thread that never ran would look like one still starting.
  if (r != 0) s->worker_state.store(kWorkerNone, std::memory_order_release);
  return r;
}

}  // namespace

// The entries are matched by position, so their order must follow the members of HvolNetTransport.
// The put function appears four times on purpose.
const HvolNetTransport kHvolNetTransport = {
    TransportOpen,
    TransportClose,
    hvol_framing::DatagramReceive,
    Put,
    Put,
    hvol_framing::DatagramSend,
    hvol_framing::StreamReceive,
    Put,
    Put,
    hvol_framing::StreamSend,
    Listen,
    AcceptStep,
    Connect,
    ConnectCheck,
    AlwaysFalse,
    AddressUnusable,
    hvolNetAddressEqual,
    LocalAddress,
    PeerAddress,
    CheckParams,
    SendNeed,
    ReceiveNeed,
    IsP2PDatagramSlot,
};

HvolResult hvolNetStartup(HvolContext* context, const HvolNetParams* params, const HvolNetTransport* transport) {
  if (Module(context)) return hvol::Fail(context, hvol::kNetAlreadyStarted);
  if (!params || params->slot_count <= 0 || !params->callback) return hvol::Fail(context, hvol::kNetInvalidArgument);
  HvolNetModule* module = hvol::New<HvolNetModule>(context, "hvolNetStartup");
  if (!module) return hvol::Fail(context, hvol::kNetAllocFailed);
  // One raw block holds the whole table. Slots are constructed in place below, so hvolNetCleanup
  // has to run their destructors by hand before freeing it.
  void* memory = hvolAlloc(context, 16, static_cast<uint32_t>(sizeof(HvolNetConnectionSlot) * params->slot_count),
                           "hvolNetStartup");
  if (!memory) {
    hvol::Delete(context, module);
    return hvol::Fail(context, hvol::kNetAllocFailed);
  }
  module->slots = static_cast<HvolNetConnectionSlot*>(memory);
  for (int32_t i = 0; i < params->slot_count; ++i) {
    auto* s = new (&module->slots[i]) HvolNetConnectionSlot;
    s->context = context;
    s->index = static_cast<uint16_t>(i);
  }
  module->slot_count = params->slot_count;
  module->callback = params->callback;
  module->transport = transport;
  // Only the Win32 thread priority levels are accepted: -2 to 2, -15 and 15. Anything else, such
  // as 5, becomes -1, just below normal.
  switch (params->thread_priority) {
    case 0:
    case 1:
    case 2:
    case 15:
    case -15:
    case -2:
    case -1:
      module->priority = params->thread_priority;
      break;
    default:
      module->priority = -1;
  }
  // Published last, so no other thread can find a module whose slots or callback are not yet set.
  context->net.store(module, std::memory_order_release);
  return 0;
}

void hvolNetCleanup(HvolContext* context) {
  // The exchange lets only one caller get the module and free it. Workers are not joined here:
  // hvolNetCloseAll does that and needs the module still published, so it has to run first.
  HvolNetModule* module = context->net.exchange(nullptr, std::memory_order_acq_rel);
  if (!module) return;
  for (int32_t i = 0; i < module->slot_count; ++i) module->slots[i].~HvolNetConnectionSlot();
  hvolFree(context, module->slots);
  hvol::Delete(context, module);
}

HvolNetEventCallback hvolNetSetEventCallback(HvolContext* context, HvolNetEventCallback callback) {
  HvolNetModule* module = Module(context);
  if (!module) return nullptr;
  HvolNetEventCallback old = module->callback;
  // A null callback is accepted, but hvolNetSendEvent then answers -1, which hvolNetUpdate takes
  // as a refusal of each new connection.
  module->callback = callback;
  return old;
}

int32_t hvolNetReserveSlot(HvolContext* context, uint32_t flags) {
  HvolNetModule* module = Module(context);
  std::lock_guard<platform::RecursiveLock> lock(module->lock);
  if (module->in_use.load() >= module->slot_count) return -1;
  for (int32_t i = 0; i < module->slot_count; ++i) {
    HvolNetConnectionSlot* s = &module->slots[i];
    // The serial alone decides whether a slot is free; the states are reset below only after it is
    // found to be zero.
    if (s->serial.load(std::memory_order_acquire) != 0) continue;
    s->flags.store(flags);
    s->slot_state.store(kSlotReserved);
    s->worker_state.store(kWorkerNone);
    s->slot_error.store(0);
    s->thread = nullptr;
    s->socket = -1;
    s->listener_serial = 0;
    s->listener_slot = 0;
    s->worker = nullptr;
    s->listener = nullptr;
    // Stored after the other fields with release order, so a thread that reads a non-zero serial
    // with acquire does not see values left by the previous connection.
    s->serial.store(NextSerial(context), std::memory_order_release);
    module->in_use.fetch_add(1);
    return i;
  }
  return -1;
}

void hvolNetFreeSlot(HvolContext* context, HvolNetConnectionSlot* slot) {
  HvolNetModule* module = Module(context);
  std::lock_guard<platform::RecursiveLock> lock(module->lock);
  // Only the bookkeeping is reset. The thread pointer is dropped without a join, so a slot that
  // was opened must go through hvolNetTeardown first.
  slot->flags.store(0);
  slot->slot_state.store(kSlotFree);
  slot->worker_state.store(kWorkerNone);
  slot->thread = nullptr;
  slot->serial.store(0, std::memory_order_release);
  module->in_use.fetch_sub(1);
}

HvolNetConnectionSlot* hvolNetSlotOf(HvolContext* context, HvolNetHandle handle) {
  HvolNetModule* module = context ? Module(context) : nullptr;
  if (!module || handle.serial == 0 || handle.slot >= module->slot_count) return nullptr;
  HvolNetConnectionSlot* s = &module->slots[handle.slot];
  // The serial rejects stale handles: if slot 3 was opened with serial 7, closed and reused with
  // serial 8, a handle still holding 7 gives null.
  return s->serial.load(std::memory_order_acquire) == handle.serial ? s : nullptr;
}

void hvolNetTeardown(HvolContext* context, HvolNetConnectionSlot* slot) {
  // The worker has left (or is joined here) before anything it uses goes.
  if (slot->thread) {
    hvolNetThreadIDDelete(context, slot->thread);
    slot->thread = nullptr;
  }
  // Also runs after an open that failed halfway, so the parts may be missing. The socket and
  // worker data go only now that no thread can be using them.
  TransportClose(slot);
  hvolNetDestroyWorker(context, slot);
  if (slot->listener) {
    slot->listener->~HvolNetListenerContext();
    slot->listener = nullptr;
  }
  CloseEventSets(slot);
  // Last, because the listener context and the event sets destroyed above lie inside this buffer.
  hvolNetWorkBufferFinalize(context, &slot->work);
}

HvolResult hvolNetOpenSlot(HvolContext* context, HvolNetConnectionSlot* slot, const HvolNetOpenParams* params,
                           int32_t open_value) {
  const uint32_t type = TypeOf(params->type);
  // Every datagram type counts as connecting, even with a zero peer; only streams can listen.
  const uint32_t mode = IsStreamType(type) && IsZeroAddress(params->peer) ? kModeListener : kModeConnecting;
  // Checked before anything is allocated, so a refusal needs no teardown. It also keeps the
  // default size below within 32 bits.
  if (CheckParams(params) != 0) return hvol::kNetInvalidSize;
  uint32_t size = params->work_buffer_size;
  if (size == 0) {
    // With send and receive sizes of 1000 each, a connecting slot gets 4000 + 32768 = 36768 bytes.
    // A listener carries no messages, so its size is fixed.
    size = mode == kModeListener ? 0x8000 : (params->send_size + params->receive_size) * 2 + 0x8000;
  }
  HvolResult r = Prepare(context, slot, params, mode, size);
  if (r == 0) r = TransportOpen(slot, params, mode);
  if (r == 0) {
    slot->open_value = open_value;
    // The worker starts last because it uses everything set up before it, open_value included.
    r = StartWorker(context, slot, params);
  }
  if (r != 0) {
    // Releases the resources but leaves the slot reserved; the caller still has to give it back
    // with hvolNetFreeSlot.
    hvolNetTeardown(context, slot);
    return r;
  }
  slot->slot_state.store(kSlotOpening, std::memory_order_release);
  return 0;
}

HvolResult hvolNetOpenAccepted(HvolContext* context, HvolNetConnectionSlot* slot, HvolNetConnectionSlot* listener,
                               int32_t socket, const HvolNetAddress* address, uint16_t port) {
  const HvolNetOpenParams* params = &listener->listener->params;
  uint32_t size = params->work_buffer_size;
  // Accepted connections use a factor of 8 where opened ones use 2: sizes of 1000 and 1000 give
  // 16000 + 32768 = 48768 bytes.
  if (size == 0) size = (params->send_size + params->receive_size) * 8 + 0x8000;
  // Stored before the first step that can fail, so teardown finds the accepted socket and closes
  // it on every error path.
  slot->socket = socket;
  slot->peer = *address;
  slot->port = port;
  // Both values are needed later to build the listener's handle for the accepted event.
  slot->listener_serial = static_cast<uint16_t>(listener->serial.load());
  slot->listener_slot = listener->index;
  HvolResult r = Prepare(context, slot, params, kModeAccepted, size);
  if (r == 0) r = TransportOpen(slot, params, kModeAccepted);
  if (r == 0) {
    slot->open_value = listener->open_value;
    r = StartWorker(context, slot, params);
  }
  if (r != 0) {
    hvolNetTeardown(context, slot);  // closes the accepted socket too
    return r;
  }
  return 0;  // stays reserved until the update sees the worker
}

int32_t hvolNetSendEvent(HvolContext* context, int32_t event, HvolResult error, HvolNetConnectionSlot* slot,
                         const HvolNetAddress* address, uint16_t port, uint32_t value) {
  HvolNetModule* module = Module(context);
  // The error is recorded even when there is no callback to receive it.
  if (error != 0) hvolSetLastErrorCode(context, error);
  HvolNetEventInfo info{};
  info.context = context;
  if (slot) {
    // This event carries two handles: the listener's as the main one and the new connection's as
    // accepted. Other events name the slot itself.
    if (event == kHvolEventAccepted) {
      info.handle = HvolNetHandle{slot->listener_serial, slot->listener_slot};
      info.accepted = HvolNetHandle{static_cast<uint16_t>(slot->serial.load()), slot->index};
    } else {
      info.handle = HvolNetHandle{static_cast<uint16_t>(slot->serial.load()), slot->index};
    }
  }
  if (address) info.address = *address;
  info.port = port;
  info.value = value;
  if (!module || !module->callback) return -1;
  return module->callback(event, error, &info);
}

HvolResult hvolNetCloseConnection(HvolContext* context, HvolNetConnectionSlot* slot) {
  // The atomic or lets exactly one caller through; a second close of the same connection fails
  // with kNetNotAllowed. The slot itself is released later, by hvolNetUpdate.
  if (slot->flags.fetch_or(kFlagCloseRequested) & kFlagCloseRequested) return hvol::Fail(context, hvol::kNetNotAllowed);
  // A worker closing its own connection only marks its state. Once it has left, hvolNetUpdate sees
  // the close request and moves a connected slot to closing.
  if (hvolNetThreadIsCurrent(slot->thread)) {
    slot->worker_state.store(kWorkerClosing, std::memory_order_release);
    return 0;
  }
  if (hvolNetThreadIsAlive(slot->thread)) {
    std::lock_guard<platform::RecursiveLock> lock(slot->lock);
    hvolNetEventSetSignal(slot->command, kCommandClose);
  }
  int32_t state = slot->slot_state.load();
  // The state picks the final event: a slot that never opened gets an open event with
  // kNetClosedBeforeOpen, while a connected or lost one gets the closed event.
  if (state == kSlotReserved || state == kSlotOpening) {
    slot->slot_state.store(kSlotOpenFailed);
  } else if (state == kSlotConnected || state == kSlotLost) {
    slot->slot_state.store(kSlotClosing);
  }
  return 0;
}

void hvolNetStartTiming(HvolNetConnectionSlot* slot) {
  // Listeners have no worker data and are passed over.
  if (HvolNetWorker* w = slot->worker) {
    const uint32_t now = platform::Clock::NowMs();
    w->last_send = 0;
    w->last_activity = now;
    w->last_idle_notice = now;
  }
}

namespace {

void Finish(HvolContext* context, HvolNetConnectionSlot* s) {
  s->flags.store(0);
  s->worker_state.store(kWorkerNone);
  s->slot_state.store(kSlotFree);
  // The serial stays non-zero until hvolNetFreeSlot, so the slot cannot be reserved again while
  // its resources are being released.
  hvolNetTeardown(context, s);
  hvolNetFreeSlot(context, s);
}

// A refused connection: no closing event, and the worker is told to stop.
void Refuse(HvolNetConnectionSlot* s) {
  // The closing case of hvolNetUpdate waits for kFlagCloseRequested. The host will not close a
  // connection it refused, so the flag is set for it.
  s->flags.fetch_or(kFlagCloseRequested | kFlagNoClosingEvent);
  s->slot_state.store(kSlotClosing);
  std::lock_guard<platform::RecursiveLock> lock(s->lock);
  hvolNetEventSetSignal(s->command, kCommandClose);
}

}  // namespace

void hvolNetUpdate(HvolContext* context) {
  HvolNetModule* module = Module(context);
  if (!module) return;
  for (int32_t i = 0; i < module->slot_count; ++i) {
    HvolNetConnectionSlot* s = &module->slots[i];
    if (s->serial.load(std::memory_order_acquire) == 0) continue;
    const uint32_t flags = s->flags.load();
    // The listener's worker still owns this slot.
    if (flags & kFlagAccepting) continue;
    const int32_t worker = s->worker_state.load(std::memory_order_acquire);
    switch (s->slot_state.load()) {
      case kSlotReserved:
        // Accepted slots arrive here; hvolNetOpenSlot moves its own slots to opening directly.
        if (worker != kWorkerNone) s->slot_state.store(kSlotOpening);
        break;
      case kSlotOpening:
        // Still undecided: the thread is alive but has reported nothing, the connect is pending,
        // or the worker is on its way out. The slot is looked at again on the next update.
        if ((worker == kWorkerNone && hvolNetThreadIsAlive(s->thread)) || worker == kWorkerStarting ||
            worker == kWorkerClosing)
          break;
        if (worker == kWorkerReady) {
          // The timing starts before the host hears of the connection, so a
          // send from inside the event finds it ready.
          hvolNetStartTiming(s);
          s->slot_state.store(kSlotConnected);
          int32_t answer = s->mode == kModeAccepted
                               ? hvolNetSendEvent(context, kHvolEventAccepted, 0, s, &s->peer, s->port, 0)
                               : hvolNetSendEvent(context, kHvolEventOpen, 0, s, &s->peer, s->port, 0);
          if (answer < 0) Refuse(s);
          break;
        }
        // The failure is reported on a later update, since each call takes a slot through one
        // state at most.
        s->slot_state.store(kSlotOpenFailed);
        break;
      case kSlotConnected:
        if (worker == kWorkerRunning) {
          hvolNetProcessNotices(s);
        } else if (worker != kWorkerReady && worker != kWorkerClosing) {
          // A worker that ended by itself means the connection was lost; one that ended after a
          // close request is an ordinary close.
          s->slot_state.store((flags & kFlagCloseRequested) ? kSlotClosing : kSlotLost);
        }
        break;
      case kSlotOpenFailed: {
        // Finish releases what the worker uses, so the slot waits here until the thread has ended.
        // The closing case does the same.
        if (hvolNetThreadIsAlive(s->thread)) break;
        // A close by the host takes precedence over the worker's error. If neither gives a reason,
        // kNetInternal keeps the event from looking like a successful open.
        HvolResult error = (flags & kFlagCloseRequested) ? hvol::kNetClosedBeforeOpen : s->slot_error.load();
        if (error == 0) error = hvol::kNetInternal;
        HvolNetAddress peer = s->peer;
        uint16_t port = s->port;
        int32_t answer = hvolNetSendEvent(context, kHvolEventOpen, error, s, &peer, port, 0);
        // A refusal changes nothing here beyond the recorded error, as the slot is released
        // anyway.
        if (answer < 0) hvolSetLastErrorCode(context, hvol::kNetEventRefused);
        Finish(context, s);
        break;
      }
      case kSlotLost:
        if (!(flags & (kFlagCloseRequested | kFlagLossReported))) {
          if (!(flags & kFlagNoClosingEvent) &&
              hvolNetSendEvent(context, kHvolEventLost, s->slot_error.load(), s, nullptr, 0, 0) < 0)
            hvolSetLastErrorCode(context, hvol::kNetEventRefused);
          s->flags.fetch_or(kFlagLossReported);
        }
        s->slot_state.store(kSlotClosing);
        break;
      case kSlotClosing:
        // A lost connection rests here until the host closes its handle, so the handle stays valid
        // after the loss has been reported.
        if (!(flags & kFlagCloseRequested) || hvolNetThreadIsAlive(s->thread)) break;
        if (!(flags & kFlagNoClosingEvent) && hvolNetSendEvent(context, kHvolEventClosed, 0, s, nullptr, 0, 0) < 0)
          hvolSetLastErrorCode(context, hvol::kNetEventRefused);
        Finish(context, s);
        break;
      default:
        break;
    }
  }
  // Runs after the first pass, so notices and state changes from this update are in place before
  // workers are woken. The range test relies on the order of the slot states from opening to
  // closing.
  for (int32_t i = 0; i < module->slot_count; ++i) {
    HvolNetConnectionSlot* s = &module->slots[i];
    if (s->serial.load(std::memory_order_acquire) == 0) continue;
    int32_t state = s->slot_state.load();
    if (state >= kSlotOpening && state <= kSlotClosing) hvolNetWakeIdleWorker(s);
  }
}

void hvolNetCloseAll(HvolContext* context) {
  HvolNetModule* module = Module(context);
  if (!module) return;
  // Two rounds: a listener's worker may still be setting up an accepted
  // slot, which the first round passes over; once the first round has joined
  // every worker, the second finds each slot settled.
  for (int round = 0; round < 2; ++round) {
    for (int32_t i = 0; i < module->slot_count; ++i) {
      HvolNetConnectionSlot* s = &module->slots[i];
      if (s->serial.load() == 0 || s->slot_state.load() == kSlotFree) continue;
      if (round == 0 && (s->flags.load() & kFlagAccepting)) continue;
      if (s->thread) {
        // The worker leaves before anything it uses is released.
        s->slot_state.store(kSlotTornDown);
        {
          std::lock_guard<platform::RecursiveLock> lock(s->lock);
          hvolNetEventSetSignal(s->command, kCommandClose);
        }
        // The worker may be waiting on something other than its command event, so it is woken as
        // well; otherwise the join in the teardown below could wait for a long time.
        hvolNetWakeWorker(s);
        if (s->wake) hvolNetEventSetSignal(s->wake, kWakeBit);
      }
      hvolNetTeardown(context, s);  // joins the worker
      // Slots are given back here without Finish, and the host receives no lost or closed events
      // for them.
      s->serial.store(0);
      s->slot_state.store(kSlotFree);
      module->in_use.fetch_sub(1);
    }
  }
}
