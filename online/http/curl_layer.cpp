/*
 * Gives the libcurl users common start-up, error codes and connection rules. SetCurlConnection
 * installs OpenSocket as the handle's socket callback, so libcurl asks it for each new socket and
 * the loopback flag is read at that moment, not when the handle is set up.
 */
#include "online/http/curl_layer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <mutex>

namespace online::http {
namespace {

curl_socket_t OpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
  const bool loopback_only = *static_cast<const bool*>(user);
  if (loopback_only) {
    if (address->family != AF_INET) return CURL_SOCKET_BAD;
    const auto* sin = reinterpret_cast<const sockaddr_in*>(&address->addr);
    if ((ntohl(sin->sin_addr.s_addr) >> 24) != 127) return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

}  // namespace

void CurlGlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int MapCurlError(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return kNetTimeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return kNetNameNotResolved;
    case CURLE_COULDNT_CONNECT:
      return kNetCannotConnect;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_BAD_CONTENT_ENCODING:
      return kNetInvalidResponse;
    default:
      return kNetConnectionAborted;
  }
}

void SetCurlConnection(CURL* easy, const bool* loopback_only, int use_proxy, const std::string& proxy_server,
                       const std::string& proxy_user, const std::string& proxy_password) {
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &OpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, const_cast<bool*>(loopback_only));
  // An empty proxy string also makes libcurl ignore the proxy environment variables. With 0 and no
  // loopback guard no proxy option is set, so those variables still count.
  if (use_proxy == 1 || (use_proxy == 0 && *loopback_only)) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  } else if (use_proxy == 3) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy_server.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy_user.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy_password.c_str());
  }
}

}  // namespace online::http
