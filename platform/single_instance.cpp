/*
 * Lets one process at a time hold a name, and lets a later one pass the holder a raise request.
 * The claim is an flock on a lock file: the process that gets it tries to listen on a Unix socket,
 * and one that finds it taken connects there instead. The holder's listener thread turns a raise
 * request into a message for the frame window. g_holder, guarded by g_mutex, keeps the lock,
 * socket, stop pipe and thread together until ReleaseSingleInstance takes them down.
 */
#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/instance_request.h"
#include "platform/message_queue.h"
#include "platform/thread.h"

namespace platform {
namespace {

constexpr int kReadTimeoutMs = 500;
// With the 50 ms pause after each failed connect, 20 attempts give the holder about one second to
// start listening before SendRaise gives up. ClaimSingleInstance holds g_mutex for that time.
constexpr int kConnectAttempts = 20;
constexpr uint32_t kConnectRetryMs = 50;

struct Holder {
  int lock_fd = -1;
  int listen_fd = -1;
  int stop_read = -1;
  int stop_write = -1;
  std::string socket_path;
  Thread listener;
};

std::mutex g_mutex;
// Never freed while held: the listener runs until the process is gone, also
// through the static destructors of a normal exit.
Holder* g_holder = nullptr;

std::string BasePath(const char* name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::string(runtime) + "/" + name;
  return std::string("/tmp/") + name + "-" + std::to_string(static_cast<unsigned long>(getuid()));
}

// A socket address for `path`. sun_path holds fewer than 108 bytes; a
// longer path is reached through a descriptor of its folder held for the
// address's life ("/proc/self/fd/N/<file>"), so that the runtime folder's
// depth does not matter.
class SocketAddress {
 public:
  explicit SocketAddress(const std::string& path) {
    addr_.sun_family = AF_UNIX;
    if (path.size() < sizeof(addr_.sun_path)) {
      std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
      ok_ = true;
      return;
    }
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return;
    // The descriptor stays open until the destructor, because the address names it: with
    // descriptor 7 and a file called app.sock, sun_path becomes /proc/self/fd/7/app.sock. Only the
    // file name then has to fit.
    folder_ = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) return;
    const int n =
        std::snprintf(addr_.sun_path, sizeof(addr_.sun_path), "/proc/self/fd/%d/%s", folder_, path.c_str() + slash + 1);
    ok_ = n > 0 && static_cast<std::size_t>(n) < sizeof(addr_.sun_path);
  }
  ~SocketAddress() {
    if (folder_ >= 0) close(folder_);
  }
  // A copy would close the same folder descriptor a second time.
  SocketAddress(const SocketAddress&) = delete;
  SocketAddress& operator=(const SocketAddress&) = delete;

  bool ok() const { return ok_; }
  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof(addr_); }

 private:
  sockaddr_un addr_{};
  int folder_ = -1;
  bool ok_ = false;
};

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Reads one request from a connection: until the peer stops sending, the
// reader is full, or no byte comes for kReadTimeoutMs.
InstanceRequest ReadRequest(int fd) {
  InstanceRequestReader reader;
  char buf[kMaxInstanceRequestBytes];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kReadTimeoutMs) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (!reader.Feed(buf, static_cast<std::size_t>(n))) break;
  }
  return reader.Finish();
}

int ListenerMain(void* argument) {
  Holder* h = static_cast<Holder*>(argument);
  for (;;) {
    pollfd fds[2] = {{h->listen_fd, POLLIN, 0}, {h->stop_read, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // The stop pipe is checked before the socket, so once ReleaseSingleInstance has written its
    // byte, connections still waiting are not accepted.
    if (fds[1].revents) break;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = accept4(h->listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    InstanceRequest request = ReadRequest(client);
    close(client);
    if (request == InstanceRequest::kRaise) PostToFrameWindow(kInstanceRaiseMessage, 0, 0);
  }
  return 0;
}

// Whether the whole request reached the holder's socket.
bool SendRaise(const std::string& path) {
  SocketAddress addr(path);
  if (!addr.ok()) return false;
  // The holder may be a moment away from listening.
  for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, addr.get(), addr.size()) == 0) {
      std::size_t sent = 0;
      while (sent < kRaiseRequest.size()) {
        // MSG_NOSIGNAL makes a holder that has gone away show up as a failed send instead of a
        // SIGPIPE that would end this process.
        ssize_t n = send(fd, kRaiseRequest.data() + sent, kRaiseRequest.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      close(fd);
      return sent == kRaiseRequest.size();
    }
    close(fd);
    Clock::SleepMs(kConnectRetryMs);
  }
  return false;
}

// Starts listening on the socket; the lock is already held.
void StartListening(Holder* h) {
  SocketAddress addr(h->socket_path);
  if (!addr.ok()) return;
  // A socket file left by an earlier process would make bind fail with EADDRINUSE. Removing it
  // relies on the lock being held, since otherwise it could belong to a live holder.
  unlink(h->socket_path.c_str());
  h->listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (h->listen_fd < 0) return;
  int stop[2];
  if (bind(h->listen_fd, addr.get(), addr.size()) != 0 || listen(h->listen_fd, 8) != 0 || pipe2(stop, O_CLOEXEC) != 0) {
    CloseFd(h->listen_fd);
    return;
  }
  // Both pipe ends are stored before the thread is created, because ListenerMain reads them from
  // the Holder without a lock.
  h->stop_read = stop[0];
  h->stop_write = stop[1];
  if (!h->listener.Create(ListenerMain, h, 64 * 1024)) {
    CloseFd(h->listen_fd);
    CloseFd(h->stop_read);
    CloseFd(h->stop_write);
    return;
  }
  h->listener.SetName("instance");
  h->listener.Resume();
}

}  // namespace

std::string SingleInstanceLockPath(const char* name) { return BasePath(name) + ".lock"; }
std::string SingleInstanceSocketPath(const char* name) { return BasePath(name) + ".sock"; }

InstanceClaim ClaimSingleInstance(const char* name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_holder) return InstanceClaim::kFirst;
  if (!name || !*name || std::strchr(name, '/')) return InstanceClaim::kUnavailable;
  int fd = open(SingleInstanceLockPath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return InstanceClaim::kUnavailable;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may overwrite errno. EWOULDBLOCK alone means that the lock is held
    // elsewhere.
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) return InstanceClaim::kUnavailable;
    return SendRaise(SingleInstanceSocketPath(name)) ? InstanceClaim::kAnotherRunning : InstanceClaim::kRequestFailed;
  }
  auto* holder = new Holder;
  holder->lock_fd = fd;
  holder->socket_path = SingleInstanceSocketPath(name);
  // A failure to listen does not undo the claim: the lock is still held and the result is kFirst,
  // just without a listener.
  StartListening(holder);
  g_holder = holder;
  return InstanceClaim::kFirst;
}

void ReleaseSingleInstance() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!g_holder) return;
  Holder* h = g_holder;
  if (h->listener.IsCreated()) {
    char stop = 1;
    while (write(h->stop_write, &stop, 1) < 0 && errno == EINTR) {}
    // The thread uses the Holder and its descriptors, so it has to end before they are closed and
    // deleted.
    h->listener.Join();
  }
  // The socket file goes while the lock is still held. After the lock is dropped, a new holder
  // could have bound the same path, and this unlink would remove its socket.
  if (h->listen_fd >= 0) unlink(h->socket_path.c_str());
  CloseFd(h->listen_fd);
  CloseFd(h->stop_read);
  CloseFd(h->stop_write);
  CloseFd(h->lock_fd);
  delete h;
  g_holder = nullptr;
}

}  // namespace platform
