/*
 * Puts Linux socket calls behind functions that fail the Windows Sockets way. A failing system
 * call hands its errno to Fail, which translates it through WinsockFromErrno, stores the number
 * for the calling thread and yields the -1 that goes back to the caller. Addresses go in through
 * MakeAddress and come out through SplitAddress without byte swapping. An eventfd serves as the
 * wake: WakeSignal in one thread ends a PollReadable in another, which drains the wake itself
 * before reporting it.
 */
#include "platform/net/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::net {
namespace {

// Kept per thread, so one thread's failure can't overwrite the number another is about to read.
// Success doesn't reset it: the value means something only right after a failed call.
thread_local int t_last_error = 0;

// Callers pass errno as the argument, so it is read before any other call can change it.
int Fail(int err, ErrnoContext context = ErrnoContext::kGeneral) {
  t_last_error = WinsockFromErrno(err, context);
  return -1;
}

sockaddr_in MakeAddress(uint32_t ip, uint16_t port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_port = port;
  a.sin_addr.s_addr = ip;
  return a;
}

void SplitAddress(const sockaddr_in& a, uint32_t* ip, uint16_t* port) {
  if (ip) *ip = a.sin_addr.s_addr;
  if (port) *port = a.sin_port;
}

}  // namespace

int WinsockFromErrno(int err, ErrnoContext context) {
  switch (err) {
    case 0:
      return 0;
    case EAGAIN:
      return kWsaWouldBlock;
    case EINPROGRESS:
      return kWsaInProgress;
    case EALREADY:
      return kWsaAlready;
    case EBADF:
    case ENOTSOCK:
      return kWsaNotSocket;
    case EACCES:
    case EPERM:
      return kWsaAccess;
    case EINVAL:
      return kWsaInvalid;
    case EMFILE:
    case ENFILE:
      return kWsaTooManyOpen;
    case EMSGSIZE:
      return kWsaMessageSize;
    case EADDRINUSE:
      return kWsaAddressInUse;
    case EADDRNOTAVAIL:
      return kWsaAddressNotAvailable;
    case ENETDOWN:
      return kWsaNetDown;
    case ENETUNREACH:
      return kWsaNetUnreachable;
    case ECONNABORTED:
      return kWsaConnectionAborted;
    case ECONNRESET:
    case EPIPE:
      return kWsaConnectionReset;
    // On a UDP receive this reports an earlier datagram that met a closed port, which Windows
    // calls a reset (10054); on a connect it is a plain refusal (10061).
    case ECONNREFUSED:
      if (context == ErrnoContext::kUdpReceive) return kWsaConnectionReset;
      if (context == ErrnoContext::kConnect) return kWsaConnectionRefused;
      return kWsaInvalid;
    case ENOBUFS:
    case ENOMEM:
      return kWsaNoBuffers;
    case EISCONN:
      return kWsaIsConnected;
    case ENOTCONN:
      return kWsaNotConnected;
    case ESHUTDOWN:
      return kWsaShutdown;
    case ETIMEDOUT:
      return kWsaTimedOut;
    case EHOSTDOWN:
      return kWsaHostDown;
    case EHOSTUNREACH:
      return kWsaHostUnreachable;
    // An errno without an entry still gives a non-zero number, so a failure can't pass for
    // success.
    default:
      return kWsaInvalid;
  }
}

int LastSocketError() { return t_last_error; }
void SetLastSocketError(int winsock_error) { t_last_error = winsock_error; }

int SocketOpen(SocketKind kind) {
  // Close-on-exec keeps the descriptor out of programs this process starts. The socket blocks
  // until SocketSetNonBlocking is called.
  int fd = kind == SocketKind::kUdp ? socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)
                                    : socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return Fail(errno);
  return fd;
}

// Not retried on EINTR: Linux has already released the descriptor, and another thread may hold the
// same number by then.
int SocketClose(int handle) { return close(handle) == 0 ? 0 : Fail(errno); }

int SocketBind(int handle, uint32_t ip, uint16_t port) {
  sockaddr_in a = MakeAddress(ip, port);
  return bind(handle, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0 ? 0 : Fail(errno);
}

int SocketConnect(int handle, uint32_t ip, uint16_t port) {
  sockaddr_in a = MakeAddress(ip, port);
  while (connect(handle, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
    if (errno == EINTR) continue;
    return Fail(errno, ErrnoContext::kConnect);
  }
  return 0;
}

int SocketListen(int handle, int backlog) { return listen(handle, backlog) == 0 ? 0 : Fail(errno); }

int SocketAccept(int handle, uint32_t* ip, uint16_t* port) {
  sockaddr_in a;
  socklen_t len = sizeof(a);
  int fd;
  do {
    // Linux does not pass O_NONBLOCK on from the listener to the accepted socket, so it is asked
    // for here.
    fd = accept4(handle, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Fail(errno);
  SplitAddress(a, ip, port);
  return fd;
}

int SocketShutdownSend(int handle) { return shutdown(handle, SHUT_WR) == 0 ? 0 : Fail(errno); }

int SocketSetNonBlocking(int handle) {
  int flags = fcntl(handle, F_GETFL, 0);
  if (flags < 0 || fcntl(handle, F_SETFL, flags | O_NONBLOCK) < 0) return Fail(errno);
  return 0;
}

int SocketSetReuseAddress(int handle) {
  int one = 1;
  return setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one)) == 0 ? 0 : Fail(errno);
}

int SocketSetNoDelay(int handle) {
  int one = 1;
  return setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one)) == 0 ? 0 : Fail(errno);
}

int SocketPendingError(int handle, int* winsock_error) {
  int err = 0;
  socklen_t len = sizeof(err);
  // Reading SO_ERROR also clears it, so a second call gives 0 until another error occurs.
  if (getsockopt(handle, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return Fail(errno);
  *winsock_error = WinsockFromErrno(err, ErrnoContext::kConnect);
  return 0;
}

int SocketLocalAddress(int handle, uint32_t* ip, uint16_t* port) {
  sockaddr_in a;
  socklen_t len = sizeof(a);
  if (getsockname(handle, reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail(errno);
  SplitAddress(a, ip, port);
  return 0;
}

int SocketPeerAddress(int handle, uint32_t* ip, uint16_t* port) {
  sockaddr_in a;
  socklen_t len = sizeof(a);
  if (getpeername(handle, reinterpret_cast<sockaddr*>(&a), &len) != 0) return Fail(errno);
  SplitAddress(a, ip, port);
  return 0;
}

int SocketCheckWritable(int handle, int* winsock_error) {
  *winsock_error = 0;
  pollfd p{handle, POLLOUT, 0};
  int n;
  do {
    n = poll(&p, 1, 0);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno);
  if (n == 0) return 0;
  // Tested before POLLOUT because a refused connect raises both. When the socket names no error,
  // 10061 stands in, so *winsock_error isn't 0 on this path.
  if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
    int err = 0;
    SocketPendingError(handle, &err);
    *winsock_error = err != 0 ? err : kWsaConnectionRefused;
    return -1;
  }
  return (p.revents & POLLOUT) ? 1 : 0;
}

long SocketSend(int handle, const void* data, std::size_t length) {
  ssize_t n;
  do {
    n = send(handle, data, length, MSG_NOSIGNAL);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(errno) : static_cast<long>(n);
}

long SocketRecv(int handle, void* buffer, std::size_t size) {
  ssize_t n;
  do {
    // 0 from a TCP socket means the peer has finished sending, not an error.
    n = recv(handle, buffer, size, 0);
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(errno) : static_cast<long>(n);
}

long SocketSendTo(int handle, const void* data, std::size_t length, uint32_t ip, uint16_t port) {
  sockaddr_in a = MakeAddress(ip, port);
  ssize_t n;
  do {
    n = sendto(handle, data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  } while (n < 0 && errno == EINTR);
  return n < 0 ? Fail(errno) : static_cast<long>(n);
}

long SocketRecvFrom(int handle, void* buffer, std::size_t size, uint32_t* ip, uint16_t* port) {
  sockaddr_in a;
  // Zeroed so that the address comes out as 0 and port 0 if the kernel fills none in.
  std::memset(&a, 0, sizeof(a));
  socklen_t len = sizeof(a);
  ssize_t n;
  do {
    n = recvfrom(handle, buffer, size, 0, reinterpret_cast<sockaddr*>(&a), &len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Fail(errno, ErrnoContext::kUdpReceive);
  SplitAddress(a, ip, port);
  return static_cast<long>(n);
}

int WakeCreate() {
  // Non-blocking, so WakeDrain on an unsignalled wake returns at once.
  int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return fd < 0 ? Fail(errno) : fd;
}

// Adds 1 to the eventfd counter, so signals merge: three before a drain make it 3, and one read
// returns 3 and sets it back to 0. The poller then wakes once, not three times.
void WakeSignal(int wake) {
  uint64_t one = 1;
  ssize_t n;
  do {
    n = write(wake, &one, sizeof(one));
  } while (n < 0 && errno == EINTR);
}

void WakeDrain(int wake) {
  uint64_t value;
  ssize_t n;
  do {
    n = read(wake, &value, sizeof(value));
  } while (n < 0 && errno == EINTR);
}

void WakeClose(int wake) {
  if (wake >= 0) close(wake);
}

PollResult PollReadable(int handle, int wake, uint32_t timeout_ms) {
  pollfd p[2] = {{handle, POLLIN, 0}, {wake, POLLIN, 0}};
  nfds_t count = wake >= 0 ? 2 : 1;
  int n;
  do {
    // The cast turns 0xFFFFFFFF into -1, which poll takes as no time limit.
    n = poll(p, count, static_cast<int>(timeout_ms));
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    Fail(errno);
    return PollResult::kError;
  }
  // The wake wins when both are ready. The socket's data isn't lost, since poll reports it again
  // on the next call.
  if (count == 2 && (p[1].revents & POLLIN)) {
    WakeDrain(wake);
    return PollResult::kWoken;
  }
  // poll itself succeeds on a closed descriptor, so there is no errno to translate.
  if (p[0].revents & POLLNVAL) {
    t_last_error = kWsaNotSocket;
    return PollResult::kError;
  }
  // An error counts as readable so that the caller's next receive can fetch it.
  if (p[0].revents & (POLLIN | POLLERR)) return PollResult::kReadable;
  return PollResult::kTimeout;
}

}  // namespace platform::net
