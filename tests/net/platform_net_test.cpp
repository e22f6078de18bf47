// Platform network layer: the errno to Windows Sockets table, the best
// route in a network namespace of the test's own, and the loopback and
// broadcast guards (also in a fresh namespace, so a broken guard sends
// nothing).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <sched.h>

#include "net/context.h"
#include "net/socket_layer.h"
#include "platform/net/route.h"
#include "platform/net/socket.h"
#include "tests/net/support/fabric.h"

namespace {

namespace pn = platform::net;
using orvex::test::Ipv4;

// ECONNREFUSED is the one errno listed twice, because its number depends on the context: 10054
// when a UDP receive reports it, 10061 when a connect does. Several errnos share a number, such as
// EBADF and ENOTSOCK on 10038.
TEST(PlatformNet, ErrnoMapsToWindowsSocketsNumbers) {
  struct Row {
    int err;
    pn::ErrnoContext where;
    int wsa;
  } rows[] = {
      {EAGAIN, pn::ErrnoContext::kGeneral, 10035},          {EINPROGRESS, pn::ErrnoContext::kGeneral, 10036},
      {EALREADY, pn::ErrnoContext::kGeneral, 10037},        {EBADF, pn::ErrnoContext::kGeneral, 10038},
      {ENOTSOCK, pn::ErrnoContext::kGeneral, 10038},        {EACCES, pn::ErrnoContext::kGeneral, 10013},
      {EPERM, pn::ErrnoContext::kGeneral, 10013},           {EINVAL, pn::ErrnoContext::kGeneral, 10022},
      {EMFILE, pn::ErrnoContext::kGeneral, 10024},          {ENFILE, pn::ErrnoContext::kGeneral, 10024},
      {EMSGSIZE, pn::ErrnoContext::kGeneral, 10040},        {EADDRINUSE, pn::ErrnoContext::kGeneral, 10048},
      {EADDRNOTAVAIL, pn::ErrnoContext::kGeneral, 10049},   {ENETDOWN, pn::ErrnoContext::kGeneral, 10050},
      {ENETUNREACH, pn::ErrnoContext::kGeneral, 10051},     {ECONNABORTED, pn::ErrnoContext::kGeneral, 10053},
      {ECONNRESET, pn::ErrnoContext::kGeneral, 10054},      {EPIPE, pn::ErrnoContext::kGeneral, 10054},
      {ECONNREFUSED, pn::ErrnoContext::kUdpReceive, 10054}, {ECONNREFUSED, pn::ErrnoContext::kConnect, 10061},
      {ENOBUFS, pn::ErrnoContext::kGeneral, 10055},         {ENOMEM, pn::ErrnoContext::kGeneral, 10055},
      {EISCONN, pn::ErrnoContext::kGeneral, 10056},         {ENOTCONN, pn::ErrnoContext::kGeneral, 10057},
      {ESHUTDOWN, pn::ErrnoContext::kGeneral, 10058},       {ETIMEDOUT, pn::ErrnoContext::kGeneral, 10060},
      {EHOSTDOWN, pn::ErrnoContext::kGeneral, 10064},       {EHOSTUNREACH, pn::ErrnoContext::kGeneral, 10065},
      {ENOENT, pn::ErrnoContext::kGeneral, 10022},
  };
  for (const Row& r : rows) EXPECT_EQ(pn::WinsockFromErrno(r.err, r.where), r.wsa) << r.err;
}

// Runs `body` in a child process inside a new network namespace; the exit
// code 0 means success, 77 that no namespace could be made.
int InNamespace(const std::string& setup, int (*body)()) {
  // The namespace is made in a forked child, so the test process keeps its own. The lambdas passed
  // as body cannot capture, being plain function pointers, and they report by return value because
  // a gtest failure recorded in the child would not reach the parent.
  pid_t pid = fork();
  if (pid == 0) {
    if (unshare(CLONE_NEWNET) != 0) _exit(77);
    // Loopback starts down in a new namespace and has to be raised first. The commands are joined
    // with &&, so the first one that fails ends the chain and the child exits 77, which the
    // callers turn into a skip.
    if (std::system(("ip link set lo up" + (setup.empty() ? "" : " && " + setup)).c_str()) != 0) _exit(77);
    _exit(body());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by a signal gives 1, so a crash in body counts as a failure and not as a skip.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

TEST(PlatformNet, BestRouteInOwnNamespace) {
  int r = InNamespace(
      "ip link add veth-orvex type veth peer name veth-peer && ip link set veth-orvex up && "
      "ip link set veth-peer up && ip addr add 10.99.0.2/24 dev veth-orvex && "
      "ip route add default via 10.99.0.1",
      [] {
        if (pn::BestRouteSource(0) != Ipv4(10, 99, 0, 2)) return 1;
        if (pn::BestRouteSource(Ipv4(198, 51, 100, 7)) != Ipv4(10, 99, 0, 2)) return 2;
        if (pn::BestRouteSource(Ipv4(127, 0, 0, 5)) != Ipv4(127, 0, 0, 1)) return 3;
        if (std::system("ip route del default") != 0) return 4;
        if (pn::BestRouteSource(0) != 0) return 5;
        if (pn::BestRouteSource(Ipv4(198, 51, 100, 7)) != 0) return 6;
        return 0;
      });
  if (r == 77) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(r, 0);
}

TEST(PlatformNet, GuardRefusesBroadcastAndNonLoopbackBeforeAnyCall) {
  int r = InNamespace(
      "ip link add veth-orvex type veth peer name veth-peer && ip link set veth-orvex up && "
      "ip addr add 10.99.0.2/24 dev veth-orvex && ip route add default via 10.99.0.1",
      [] {
        orvex::test::Fabric unused;
        // The size is rounded up to a multiple of the alignment for aligned_alloc: s = 20 with a =
        // 16 gives 35 / 16 = 2, so a block of 32 bytes.
        HvolStartupParams params{[](uint32_t a, uint32_t s) { return std::aligned_alloc(a, (s + a - 1) / a * a); },
                                 std::free, 0, 0, 0};
        HvolContextSettings settings{};
        settings.loopback_only = true;
        settings.upnp_mode = kHvolUpnpOff;
        HvolContext* ctx = nullptr;
        if (hvolContextStartup(&params, &settings, &ctx) != 0 || SocketStartup(ctx) != 0) return 10;
        int udp = SocketOpen(ctx, kHvolTypeUdp);
        HvolNetAddress broadcast{0xFFFFFFFFu, 0, 0, 0};
        HvolNetAddress outside{Ipv4(198, 51, 100, 7), 0, 0, 0};
        if (SocketSendTo(ctx, udp, "x", 1, &broadcast, 9) != -1 || pn::LastSocketError() != 10013) return 11;
        // The default route set up above covers this address, so 10051 has to come from the guard
        // and not from a missing route. The error is read right after the send, before another
        // call can replace it.
        if (SocketSendTo(ctx, udp, "x", 1, &outside, 9) != -1 || pn::LastSocketError() != 10051) return 12;
        int tcp = SocketOpen(ctx, kHvolTypeTcp);
        hvolTakeLastErrorDetail(ctx);
        if (SocketConnect(ctx, tcp, &outside, 9) != -1 || hvolGetLastErrorDetail(ctx) != 10051) return 13;
        // Without the guard the broadcast is still refused, before the system call.
        ctx->settings.loopback_only = false;
        if (SocketSendTo(ctx, udp, "x", 1, &broadcast, 9) != -1 || pn::LastSocketError() != 10013) return 14;
        SocketCleanup(ctx);
        hvolContextCleanup(ctx);
        return 0;
      });
  if (r == 77) GTEST_SKIP() << "no network namespace can be made here";
  EXPECT_EQ(r, 0);
}

TEST(PlatformNet, UdpReceiveRefusalAndWouldBlockAreNotFailures) {
  HvolStartupParams params{[](uint32_t a, uint32_t s) { return std::aligned_alloc(a, (s + a - 1) / a * a); }, std::free,
                           0, 0, 0};
  HvolContextSettings settings{};
  settings.loopback_only = true;
  settings.upnp_mode = kHvolUpnpOff;
  HvolContext* ctx = nullptr;
  ASSERT_EQ(hvolContextStartup(&params, &settings, &ctx), 0u);
  ASSERT_EQ(SocketStartup(ctx), 0);
  int udp = SocketOpen(ctx, kHvolTypeUdp);
  ASSERT_GE(udp, 0);
  HvolNetAddress local{Ipv4(127, 0, 0, 1), 0, 0, 0};
  ASSERT_EQ(SocketBind(ctx, udp, &local, 0, kHvolTypeUdp), 0);
  // Must come before the first receive, which would otherwise wait for a datagram that nobody
  // sends.
  SocketSetNonBlocking(ctx, udp);
  char buf[16];
  EXPECT_EQ(SocketRecvFrom(ctx, udp, buf, sizeof(buf), nullptr, nullptr), 0);  // would block
  // A datagram to a closed port comes back refused: the next receive gives 0.
  HvolNetAddress nobody{Ipv4(127, 0, 0, 1), 0, 0, 0};
  // Binding to port 0 yields a port number that was free a moment ago; once the probe is closed,
  // nothing should be listening there.
  int probe = SocketOpen(ctx, kHvolTypeUdp);
  SocketBind(ctx, probe, &local, 0, kHvolTypeUdp);
  uint16_t closed_port = 0;
  SocketGetLocalAddress(ctx, probe, nullptr, &closed_port);
  SocketClose(ctx, probe);
  // By default Linux reports a refused datagram only to a connected UDP socket, so sending with
  // SocketSendTo alone would not produce this case.
  SocketConnect(ctx, udp, &nobody, closed_port);
  // The send itself succeeds because the refusal comes back afterwards; the pause below gives it
  // time to arrive.
  EXPECT_EQ(SocketSend(ctx, udp, "x", 1), 1);
  usleep(20000);
  EXPECT_EQ(SocketRecvFrom(ctx, udp, buf, sizeof(buf), nullptr, nullptr), 0);
  // 64 entries, then -1; a 3 is no socket type.
  EXPECT_EQ(SocketOpen(ctx, 3), -1);
  EXPECT_EQ(hvolTakeLastError(ctx), hvol::kNetUnknownType);
  EXPECT_EQ(SocketEnableTag(ctx, 64), 0);
  SocketCleanup(ctx);
  hvolContextCleanup(ctx);
}

}  // namespace
