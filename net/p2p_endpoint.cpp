// The system UDP endpoint behind the shared port: a non-blocking UDP socket
// without SO_REUSEADDR, polled together with a wake-up.
#include "net/context.h"
#include "platform/net/socket.h"

namespace pn = platform::net;

namespace {

// Handles given out here are slot indices from 0 to 3. Endpoint checks them only against this
// constant before indexing the endpoints array in HvolContext, so it must not exceed that array's
// size.
constexpr int kEndpoints = 4;

HvolContext::SystemEndpoint* Endpoint(void* user, int handle) {
  if (handle < 0 || handle >= kEndpoints) return nullptr;
  return &static_cast<HvolContext*>(user)->endpoints[handle];
}

int Open(void* user, uint32_t ip, uint16_t port, int* error) {
  auto* context = static_cast<HvolContext*>(user);
  int slot = -1;
  for (int i = 0; i < kEndpoints; ++i) {
    // A negative fd marks a slot as free; the wake value plays no part in that test.
    if (context->endpoints[i].fd.load() < 0) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    *error = pn::kWsaTooManyOpen;
    return -1;
  }
  int fd = pn::SocketOpen(pn::SocketKind::kUdp);
  if (fd < 0) {
    *error = pn::LastSocketError();
    return -1;
  }
  if (pn::SocketBind(fd, ip, port) != 0 || pn::SocketSetNonBlocking(fd) != 0) {
    *error = pn::LastSocketError();
    pn::SocketClose(fd);
    return -1;
  }
  int wake = pn::WakeCreate();
  if (wake < 0) {
    *error = pn::LastSocketError();
    pn::SocketClose(fd);
    return -1;
  }
  // The wake goes in before the fd, because a non-negative fd is what tells SendTo, RecvFrom and
  // Wait that the slot is live. In the other order Wait could poll a new socket with a stale wake.
  context->endpoints[slot].wake.store(wake);
  context->endpoints[slot].fd.store(fd);
  return slot;
}

void Close(void* user, int handle) {
  HvolContext::SystemEndpoint* e = Endpoint(user, handle);
  if (!e) return;
  // The exchange hands the descriptor to one caller only, so a repeated Close finds -1 here and
  // doesn't close the socket twice.
  int fd = e->fd.exchange(-1);
  int wake = e->wake.exchange(-1);
  if (fd >= 0) pn::SocketClose(fd);
  pn::WakeClose(wake);
}

long SendTo(void* user, int handle, const void* data, size_t length, uint32_t ip, uint16_t port, int* error) {
  HvolContext::SystemEndpoint* e = Endpoint(user, handle);
  int fd = e ? e->fd.load() : -1;
  if (fd < 0) {
    *error = pn::kWsaNotSocket;
    return -1;
  }
  long n = pn::SocketSendTo(fd, data, length, ip, port);
  if (n < 0) *error = pn::LastSocketError();
  return n;
}

long RecvFrom(void* user, int handle, void* buffer, size_t size, uint32_t* ip, uint16_t* port, int* error) {
  HvolContext::SystemEndpoint* e = Endpoint(user, handle);
  int fd = e ? e->fd.load() : -1;
  if (fd < 0) {
    *error = pn::kWsaNotSocket;
    return -1;
  }
  long n = pn::SocketRecvFrom(fd, buffer, size, ip, port);
  if (n < 0) *error = pn::LastSocketError();
  return n;
}

// Returns 1 when a datagram can be read, 0 on timeout or wake-up, and -1 on a bad handle or poll
// error. A wake-up looks like a timeout, so the caller must look at its own stop flag afterwards.
int Wait(void* user, int handle, uint32_t timeout_ms) {
  HvolContext::SystemEndpoint* e = Endpoint(user, handle);
  int fd = e ? e->fd.load() : -1;
  if (fd < 0) return -1;
  switch (pn::PollReadable(fd, e->wake.load(), timeout_ms)) {
    case pn::PollResult::kReadable:
      return 1;
    case pn::PollResult::kTimeout:
    case pn::PollResult::kWoken:
      return 0;
    case pn::PollResult::kError:
      return -1;
  }
  return -1;
}

void Wake(void* user, int handle) {
  HvolContext::SystemEndpoint* e = Endpoint(user, handle);
  int wake = e ? e->wake.load() : -1;
  if (wake >= 0) pn::WakeSignal(wake);
}

}  // namespace

namespace hvol {

void InstallSystemDatagramOps(HvolContext* context) {
  context->system_ops = HvolDatagramOps{context, Open, Close, SendTo, RecvFrom, Wait, Wake};
  // Operations supplied in the settings are kept. Otherwise the pointer refers into the context
  // itself, so the context must stay at the same address while the operations are in use.
  if (!context->settings.datagram_ops) context->settings.datagram_ops = &context->system_ops;
}

}  // namespace hvol
