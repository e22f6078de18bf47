/*
 * Finds the local IPv4 address that traffic to a destination would leave from, by asking the
 * kernel's routing tables over a netlink socket. BestRouteSource has Query send the request and
 * pick a route, with ParseRoute extracting the attributes of each reply. If the route names no
 * preferred source, the first address of its outgoing interface is used. Addresses stay in network
 * byte order throughout, and 0 means no answer.
 */
#include "platform/net/route.h"

#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace platform::net {
namespace {

struct RouteInfo {
  uint32_t prefsrc = 0;
  int oif = 0;
  // Stays 0 when the route carries no priority attribute, which ranks it ahead of routes with a
  // higher number.
  uint32_t priority = 0;
  bool found = false;
};

uint32_t FirstAddressOf(int ifindex) {
  if (ifindex <= 0) return 0;
  char name[IF_NAMESIZE] = {};
  // getifaddrs identifies interfaces by name, so the index has to be translated first.
  if (!if_indextoname(static_cast<unsigned>(ifindex), name)) return 0;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return 0;
  uint32_t answer = 0;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // Entries can lack an address, and an interface appears once for each address family it has.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    if (std::strcmp(a->ifa_name, name) != 0) continue;
    answer = reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr;
    break;
  }
  freeifaddrs(list);
  return answer;
}

void ParseRoute(const nlmsghdr* h, RouteInfo* info) {
  const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
  int len = static_cast<int>(RTM_PAYLOAD(h));
  // RTA_NEXT also reduces len, which is how RTA_OK notices the end of the message.
  for (const rtattr* a = RTM_RTA(rt); RTA_OK(a, len); a = RTA_NEXT(a, len)) {
    if (a->rta_type == RTA_PREFSRC && RTA_PAYLOAD(a) >= 4) std::memcpy(&info->prefsrc, RTA_DATA(a), 4);
    if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= 4) std::memcpy(&info->oif, RTA_DATA(a), 4);
    if (a->rta_type == RTA_PRIORITY && RTA_PAYLOAD(a) >= 4) std::memcpy(&info->priority, RTA_DATA(a), 4);
  }
}

// Sends one request and walks the replies. For a dump, every default route
// of the main table is considered and the lowest priority kept.
bool Query(uint32_t destination, RouteInfo* best) {
  int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  timeval tv{2, 0};
  // Bounds each wait to two seconds; a timeout makes recv return -1 and the query fail.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
  struct {
    nlmsghdr h;
    rtmsg r;
    char attrs[64];
  } req;
  std::memset(&req, 0, sizeof(req));
  // Destination 0 asks for the whole table, from which the default route is picked below; another
  // value asks the kernel to resolve that one address.
  const bool dump = destination == 0;
  req.h.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
  req.h.nlmsg_type = RTM_GETROUTE;
  req.h.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
  req.h.nlmsg_seq = 1;
  req.r.rtm_family = AF_INET;
  if (!dump) {
    req.r.rtm_dst_len = 32;
    auto* a = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&req) + NLMSG_ALIGN(req.h.nlmsg_len));
    a->rta_type = RTA_DST;
    a->rta_len = RTA_LENGTH(4);
    std::memcpy(RTA_DATA(a), &destination, 4);
    // The attribute sits behind the aligned header and rtmsg, so the length must grow to cover it:
    // 28 + 8 = 36 bytes.
    req.h.nlmsg_len = NLMSG_ALIGN(req.h.nlmsg_len) + RTA_ALIGN(a->rta_len);
  }
  sockaddr_nl kernel;
  std::memset(&kernel, 0, sizeof(kernel));
  kernel.nl_family = AF_NETLINK;
  if (sendto(fd, &req, req.h.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof(kernel)) < 0) {
    close(fd);
    return false;
  }
  alignas(nlmsghdr) char buffer[16384];
  bool done = false;
  bool ok = true;
  // A dump may span several datagrams, each holding several messages, and ends only with
  // NLMSG_DONE.
  while (!done) {
    ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    unsigned int left = static_cast<unsigned int>(n);
    for (auto* h = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
      if (h->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      if (h->nlmsg_type == NLMSG_ERROR) {
        // An error message fails the whole query, even if a dump had already yielded a candidate.
        ok = false;
        done = true;
        break;
      }
      if (h->nlmsg_type != RTM_NEWROUTE) continue;
      const auto* rt = static_cast<const rtmsg*>(NLMSG_DATA(h));
      RouteInfo info;
      ParseRoute(h, &info);
      if (dump) {
        // Only unicast default routes (prefix length 0) of the main table compete.
        if (rt->rtm_table != RT_TABLE_MAIN || rt->rtm_dst_len != 0 || rt->rtm_type != RTN_UNICAST) continue;
        // The strict comparison keeps the earlier of two equals: of priorities 600, 100 and 100
        // the second route wins.
        if (!best->found || info.priority < best->priority) {
          *best = info;
          best->found = true;
        }
      } else {
        *best = info;
        best->found = true;
        // A single lookup is answered by one route without a closing NLMSG_DONE, so waiting for
        // more would run into the timeout.
        done = true;
        break;
      }
    }
  }
  close(fd);
  return ok && best->found;
}

}  // namespace

uint32_t BestRouteSource(uint32_t destination) {
  RouteInfo info;
  if (!Query(destination, &info)) return 0;
  // The route's own preferred source takes precedence, since an interface may carry several
  // addresses.
  if (info.prefsrc != 0) return info.prefsrc;
  return FirstAddressOf(info.oif);
}

}  // namespace platform::net
