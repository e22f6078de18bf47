// The host-facing net module: start-up, clean-up, handles, open, close,
// send and receive, addresses and the codec hook.
#include <cstring>

#include "net/connection.h"
#include "net/context.h"
#include "net/p2p.h"
#include "net/socket_layer.h"
#include "net/wire.h"
#include "platform/net/socket.h"

namespace {

// For calls that return a length: the reason goes into the context's last error, because -1 is the
// only failure value the caller sees.
long FailLength(HvolContext* context, HvolResult code) {
  hvolSetLastErrorCode(context, code);
  return -1;
}

// Looks up a handle and records kNetInvalidHandle if it names no slot. Callers that get null just
// return their own failure value, since the error is already stored.
HvolNetConnectionSlot* Slot(HvolContext* context, HvolNetHandle handle) {
  HvolNetConnectionSlot* s = hvolNetSlotOf(context, handle);
  if (!s) hvolSetLastErrorCode(context, hvol::kNetInvalidHandle);
  return s;
}

// All bits are set, so the address reads the same in host and network order and needs no
// conversion.
HvolNetAddress Broadcast() { return HvolNetAddress{0xFFFFFFFFu, 0, 0, 0}; }

bool IsZero(const HvolNetAddress& a) {
  return a.public_ip == 0 && a.private_ip == 0 && a.public_port == 0 && a.private_port == 0;
}

// Shared by the four put and send calls. With no address the message goes to the slot's own peer
// and port; with one, both address and port come from the caller. It stores the slot in out before
// queuing, so out stays null only when the handle is bad.
long Put(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
         const HvolNetAddress* address, uint16_t port, HvolNetConnectionSlot** out) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  if (!s) return -1;
  *out = s;
  // A copy, so that switching to broadcast below leaves the slot's stored peer unchanged.
  HvolNetAddress to = address ? *address : s->peer;
  // Applies only to the stored peer. An all-zero address passed in by the caller goes through as
  // given.
  if (!address && IsZero(to)) to = Broadcast();
  // The port follows the address: a caller's port is used even if it is 0, and never mixed with
  // the slot's peer.
  return hvolNetPutMessage(s, data, length, kind, &to, address ? port : s->port);
}

}  // namespace

// Brings up three layers in order: module registration, net state, sockets. A failure at any step
// undoes the earlier ones in reverse, so a failed start can be tried again.
HvolResult hvolNetModuleStartup(HvolContext* context, const HvolNetParams* params) {
  if (!context) return hvol::kCoreNotStarted;
  HvolModuleCallbacks callbacks{0, nullptr, hvolNetUpdate};
  HvolResult r = hvolRegisterModule(context, kHvolModuleNet, 0, &callbacks);
  if (r != 0) return r;
  r = hvolNetStartup(context, params, &kHvolNetTransport);
  if (r == 0) {
    int s = SocketStartup(context);
    if (s != 0) {
      // The last error always gets the same code with the raw number as detail, even where the
      // return value below differs.
      hvolSetLastError(context, hvol::kNetSocketStartup, s);
      namespace pn = platform::net;
      // These four values are folded into kNetSocketStartup. Any other number is returned to the
      // caller unchanged as the result, so hosts must expect socket numbers here as well as
      // library codes.
      const bool startup_failure =
          s == pn::kWsaInProgress || s == pn::kWsaSystemNotReady || s == pn::kWsaVersionNotSupported || s == -1;
      r = startup_failure ? hvol::kNetSocketStartup : static_cast<HvolResult>(s);
    }
    // Runs only if the net state did start and the sockets did not. If hvolNetStartup itself
    // fails, only the registration is undone here.
    if (r != 0) hvolNetCleanup(context);
  }
  if (r != 0) hvolUnregisterModule(context, kHvolModuleNet);
  return r;
}

// Reverses the start-up order. Connections are closed first because closing them may still need
// the socket layer, and the registration goes last.
HvolResult hvolNetModuleCleanup(HvolContext* context) {
  if (!context || !context->net.load()) return hvol::Fail(context, hvol::kNetNotStarted);
  hvolNetCloseAll(context);
  SocketCleanup(context);
  hvolNetCleanup(context);
  hvolUnregisterModule(context, kHvolModuleNet);
  return 0;
}

// Reserves a slot, gives the caller its handle, then opens the connection in it. Any failure after
// the reservation must give the slot back, or it would stay taken for the life of the module.
HvolResult hvolNetOpen(HvolContext* context, const HvolNetOpenParams* params, HvolNetHandle* handle) {
  if (!context || !context->net.load()) return hvol::Fail(context, hvol::kNetNotStarted);
  if (!params || !handle) return hvol::Fail(context, hvol::kNetInvalidArgument);
  HvolNetModule* module = context->net.load();
  int32_t index = hvolNetReserveSlot(context);
  if (index < 0) {
    *handle = HvolNetHandle{0, 0xFFFF};
    return hvol::Fail(context, hvol::kNetNoSlot);
  }
  HvolNetConnectionSlot* s = &module->slots[index];
  *handle = HvolNetHandle{static_cast<uint16_t>(s->serial.load()), static_cast<uint16_t>(index)};
  // The caller's handle is already filled in at this point, so code that runs during the open can
  // read it.
  HvolResult r = hvolNetOpenSlot(context, s, params, -1);
  if (r != 0) {
    // The slot goes back first, then the handle is overwritten so the caller cannot keep one that
    // names a freed slot.
    hvolNetFreeSlot(context, s);
    *handle = HvolNetHandle{0, 0xFFFF};
    return hvol::Fail(context, r);
  }
  return 0;
}

HvolResult hvolNetClose(HvolContext* context, HvolNetHandle handle) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  // Returned directly and not through hvol::Fail, because Slot has already recorded this error.
  if (!s) return hvol::kNetInvalidHandle;
  return hvolNetCloseConnection(context, s);
}

long hvolNetPut(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind) {
  // Put needs somewhere to store the slot, but only the send calls go on to use it.
  HvolNetConnectionSlot* s = nullptr;
  return Put(context, handle, data, length, kind, nullptr, 0, &s);
}

long hvolNetPutTo(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
                  const HvolNetAddress* address, uint16_t port) {
  HvolNetConnectionSlot* s = nullptr;
  // A missing address is an error here and does not fall back to the stored peer. It is tested
  // before the handle, so with both wrong the caller sees kNetInvalidArgument.
  if (!address) return FailLength(context, hvol::kNetInvalidArgument);
  return Put(context, handle, data, length, kind, address, port, &s);
}

HvolResult hvolNetFlush(HvolContext* context, HvolNetHandle handle) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  if (!s) return hvol::kNetInvalidHandle;
  return hvolNetHandOver(s);
}

long hvolNetSend(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind) {
  HvolNetConnectionSlot* s = nullptr;
  long n = Put(context, handle, data, length, kind, nullptr, 0, &s);
  // Must come before the hand-over: after a bad handle s is still null.
  if (n < 0) return n;
  // The count from the put is dropped here, so the caller cannot tell this failure from a refused
  // message by the return value.
  if (hvolNetHandOver(s) != 0) return -1;
  return n;
}

long hvolNetSendTo(HvolContext* context, HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
                   const HvolNetAddress* address, uint16_t port) {
  HvolNetConnectionSlot* s = nullptr;
  if (!address) return FailLength(context, hvol::kNetInvalidArgument);
  long n = Put(context, handle, data, length, kind, address, port, &s);
  if (n < 0) return n;
  if (hvolNetHandOver(s) != 0) return -1;
  return n;
}

long hvolNetRecv(HvolContext* context, HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  if (!s) return -1;
  // The two nulls stand for the sender's address and port, which this form does not report.
  return hvolNetTakeMessage(s, buffer, size, kind_mask, nullptr, nullptr);
}

long hvolNetRecvFrom(HvolContext* context, HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask,
                     HvolNetAddress* address, uint16_t* port) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  if (!s) return -1;
  return hvolNetTakeMessage(s, buffer, size, kind_mask, address, port);
}

int32_t hvolNetGetState(HvolContext* context, HvolNetHandle handle) {
  // Goes round Slot on purpose of its result: an unknown handle yields 0 and this function records
  // no error, so polling does not replace an earlier one.
  HvolNetConnectionSlot* s = hvolNetSlotOf(context, handle);
  return s ? s->slot_state.load() : 0;
}

bool hvolNetIsConnected(HvolContext* context, HvolNetHandle handle) {
  // A snapshot: the state is atomic and may change right after the load, so a later send can still
  // fail.
  return hvolNetGetState(context, handle) == kSlotConnected;
}

HvolResult hvolNetGetLocalAddress(HvolContext* context, HvolNetHandle handle, HvolNetAddress* address, uint16_t* port) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  if (!s) return hvol::kNetInvalidHandle;
  // Uses the same transport table that start-up passes to hvolNetStartup.
  return kHvolNetTransport.local_address(s, address, port);
}

HvolResult hvolNetGetPeerAddress(HvolContext* context, HvolNetHandle handle, HvolNetAddress* address, uint16_t* port) {
  HvolNetConnectionSlot* s = Slot(context, handle);
  if (!s) return hvol::kNetInvalidHandle;
  return kHvolNetTransport.peer_address(s, address, port);
}

HvolResult hvolNetGetP2PAddress(HvolContext* context, HvolNetAddress* address, uint16_t* port) {
  // Tests the socket layer and not the net state, since the shared port belongs to the former.
  if (!context || !context->sockets) return hvol::Fail(context, hvol::kNetNotStarted);
  // Entry -1 stands for the shared port in place of a socket entry. Every failure comes back as
  // kNetSocketCall, and this function adds no last error of its own.
  if (SocketP2PGetLocalAddress(context, -1, address, port) != 0) return hvol::kNetSocketCall;
  return 0;
}

void hvolNetSetCodecHook(HvolContext* context, const HvolNetCodecHook* hook) {
  // Release order makes the hook's contents, written before this call, visible to a thread that
  // reads the pointer with acquire order.
  context->codec_hook.store(hook, std::memory_order_release);
}

// Does not wait for a thread that has already loaded the old pointer, so the hook must outlive any
// open or close still in progress.
void hvolNetClearCodecHook(HvolContext* context) { context->codec_hook.store(nullptr, std::memory_order_release); }

// ---- Default context --------------------------------------------------------------

HvolResult hvolNetModuleStartup(const HvolNetParams* params) {
  // If there is no default context, the null reaches the first check of the full form, which
  // returns kCoreNotStarted.
  return hvolNetModuleStartup(hvolGetDefaultContext(), params);
}
HvolResult hvolNetModuleCleanup() { return hvolNetModuleCleanup(hvolGetDefaultContext()); }
HvolResult hvolNetOpen(const HvolNetOpenParams* params, HvolNetHandle* handle) {
  return hvolNetOpen(hvolGetDefaultContext(), params, handle);
}
HvolResult hvolNetClose(HvolNetHandle handle) { return hvolNetClose(hvolGetDefaultContext(), handle); }
long hvolNetSend(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind) {
  return hvolNetSend(hvolGetDefaultContext(), handle, data, length, kind);
}
long hvolNetSendTo(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind,
                   const HvolNetAddress* address, uint16_t port) {
  return hvolNetSendTo(hvolGetDefaultContext(), handle, data, length, kind, address, port);
}
long hvolNetPut(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind) {
  return hvolNetPut(hvolGetDefaultContext(), handle, data, length, kind);
}
long hvolNetPutTo(HvolNetHandle handle, const void* data, uint32_t length, uint32_t kind, const HvolNetAddress* address,
                  uint16_t port) {
  return hvolNetPutTo(hvolGetDefaultContext(), handle, data, length, kind, address, port);
}
HvolResult hvolNetFlush(HvolNetHandle handle) { return hvolNetFlush(hvolGetDefaultContext(), handle); }
long hvolNetRecv(HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask) {
  return hvolNetRecv(hvolGetDefaultContext(), handle, buffer, size, kind_mask);
}
long hvolNetRecvFrom(HvolNetHandle handle, void* buffer, uint32_t size, uint32_t kind_mask, HvolNetAddress* address,
                     uint16_t* port) {
  return hvolNetRecvFrom(hvolGetDefaultContext(), handle, buffer, size, kind_mask, address, port);
}
int32_t hvolNetGetState(HvolNetHandle handle) { return hvolNetGetState(hvolGetDefaultContext(), handle); }
bool hvolNetIsConnected(HvolNetHandle handle) { return hvolNetIsConnected(hvolGetDefaultContext(), handle); }
HvolResult hvolNetGetLocalAddress(HvolNetHandle handle, HvolNetAddress* address, uint16_t* port) {
  return hvolNetGetLocalAddress(hvolGetDefaultContext(), handle, address, port);
}
HvolResult hvolNetGetPeerAddress(HvolNetHandle handle, HvolNetAddress* address, uint16_t* port) {
  return hvolNetGetPeerAddress(hvolGetDefaultContext(), handle, address, port);
}
HvolResult hvolNetGetP2PAddress(HvolNetAddress* address, uint16_t* port) {
  return hvolNetGetP2PAddress(hvolGetDefaultContext(), address, port);
}
