// orvex-loopback-hosts N: prints N loopback addresses of a block drawn as the
// tests draw theirs (tests/support/loopback_hosts.h), one a line, so a
// script's servers and programs never meet another run's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/support/loopback_hosts.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "usage: orvex-loopback-hosts N\n"
               "       orvex-loopback-hosts --help\n"
               "\n"
               "Prints N (1..%d) addresses 127.x.y.z, one a line, on which the shared peer-to-peer\n"
               "port is free; the block drawn is named on standard error.\n",
               orvex::test::kLoopbackHostCount);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    Usage(stdout);
    return 0;
  }
  char* end = nullptr;
  const long count = argc == 2 ? std::strtol(argv[1], &end, 10) : 0;
  if (argc != 2 || *argv[1] == '\0' || *end != '\0' || count < 1 || count > orvex::test::kLoopbackHostCount) {
    std::fprintf(stderr, "orvex-loopback-hosts: %s\n\n",
                 argc == 2 ? ("N is 1.." + std::to_string(orvex::test::kLoopbackHostCount) + ", not " + argv[1]).c_str()
                           : "one argument N");
    Usage(stderr);
    return 2;
  }
  for (const std::string& host : orvex::test::LoopbackHostTexts(static_cast<int>(count))) {
    std::printf("%s\n", host.c_str());
  }
  return 0;
}
