// IPv4 sockets with non-blocking Windows Sockets conventions: every call
// returns -1 on failure and leaves a Windows Sockets error number in the
// calling thread's last socket error (LastSocketError). Addresses and ports
// are in network byte order. Handles are small non-negative integers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::net {

// Windows Sockets error numbers used across the network code.
enum WinsockError : int {
  kWsaAccess = 10013,
  kWsaInvalid = 10022,
  kWsaTooManyOpen = 10024,
  kWsaWouldBlock = 10035,
  kWsaInProgress = 10036,
  kWsaAlready = 10037,
  kWsaNotSocket = 10038,
  kWsaMessageSize = 10040,
  kWsaAddressInUse = 10048,
  kWsaAddressNotAvailable = 10049,
  kWsaNetDown = 10050,
  kWsaNetUnreachable = 10051,
  kWsaConnectionAborted = 10053,
  kWsaConnectionReset = 10054,
  kWsaNoBuffers = 10055,
  kWsaIsConnected = 10056,
  kWsaNotConnected = 10057,
  kWsaShutdown = 10058,
  kWsaTimedOut = 10060,
  kWsaConnectionRefused = 10061,
  kWsaHostDown = 10064,
  kWsaHostUnreachable = 10065,
  kWsaSystemNotReady = 10091,
  kWsaVersionNotSupported = 10092,
};

// Which call an errno comes from: ECONNREFUSED means different things.
enum class ErrnoContext { kGeneral, kUdpReceive, kConnect };
int WinsockFromErrno(int err, ErrnoContext context = ErrnoContext::kGeneral);

int LastSocketError();
void SetLastSocketError(int winsock_error);

enum class SocketKind { kUdp, kTcp };

int SocketOpen(SocketKind kind);
int SocketClose(int handle);
int SocketBind(int handle, uint32_t ip, uint16_t port);
// Non-blocking sockets give -1 with 10035 or 10036 while in progress.
int SocketConnect(int handle, uint32_t ip, uint16_t port);
int SocketListen(int handle, int backlog);
// The accepted socket is non-blocking like the listener was.
int SocketAccept(int handle, uint32_t* ip, uint16_t* port);
int SocketShutdownSend(int handle);
int SocketSetNonBlocking(int handle);
int SocketSetReuseAddress(int handle);
int SocketSetNoDelay(int handle);
// The socket's pending error as a Windows Sockets number (0 when none).
int SocketPendingError(int handle, int* winsock_error);
int SocketLocalAddress(int handle, uint32_t* ip, uint16_t* port);
int SocketPeerAddress(int handle, uint32_t* ip, uint16_t* port);
// Zero-timeout connect check: 1 writable, 0 not yet, -1 failed (the socket
// reported an error or hang-up; its error is in *winsock_error).
int SocketCheckWritable(int handle, int* winsock_error);
// Byte transfers. Send never raises SIGPIPE; EINTR is retried.
long SocketSend(int handle, const void* data, std::size_t length);
long SocketRecv(int handle, void* buffer, std::size_t size);
long SocketSendTo(int handle, const void* data, std::size_t length, uint32_t ip, uint16_t port);
long SocketRecvFrom(int handle, void* buffer, std::size_t size, uint32_t* ip, uint16_t* port);

// A wake-up a poller can wait on beside its socket.
int WakeCreate();
void WakeSignal(int wake);
void WakeDrain(int wake);
void WakeClose(int wake);

enum class PollResult { kTimeout, kReadable, kWoken, kError };
// Waits until the socket is readable or the wake is signalled (-1: no wake).
PollResult PollReadable(int handle, int wake, uint32_t timeout_ms);

}  // namespace platform::net
