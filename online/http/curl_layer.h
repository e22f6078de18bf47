// What both libcurl users of the service client share (the XML-RPC
// transport and the file download): the one-time start of the library, the
// network codes its results map to, the loopback guard on every socket it
// opens, and the proxy of the settings.
#pragma once

#include <curl/curl.h>

#include <string>

#include "online/http/net_codes.h"

namespace online::http {

// curl_global_init, once per process.
void CurlGlobalInit();

// A libcurl result as a network code.
int MapCurlError(CURLcode code);

// Sets on `easy` the socket guard (with *loopback_only set, only IPv4
// addresses in 127.0.0.0/8 are connected; the flag must outlive the handle's
// use) and the proxy: 1 (or 0 under the loopback guard) direct, 3 the named
// proxy with Basic authentication, 0 libcurl's own choice.
void SetCurlConnection(CURL* easy, const bool* loopback_only, int use_proxy, const std::string& proxy_server,
                       const std::string& proxy_user, const std::string& proxy_password);

}  // namespace online::http
