// Loopback addresses of this process alone. Tests, their child processes and
// the network benchmarks bind these instead of fixed 127.0.0.x addresses, so
// two checkouts (or a p2p_peer left open) on one machine never meet: each
// process draws a block of 127.x.y.z addresses at random, checks that the
// shared port and the ports the benchmarks use are free on each, and draws
// again when one is taken. The block is printed on standard error once, so a
// failing test's output names the addresses it used.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvex::test {

// How many addresses a process has: 0 and 1 are the two sides of a pair, the
// others serve relays, strangers and silent peers.
inline constexpr int kLoopbackHostCount = 10;

// The address at index (0..kLoopbackHostCount-1), in network byte order as it
// lies in a sockaddr_in.
uint32_t LoopbackHost(int index);
// The same address as text ("127.x.y.z").
std::string LoopbackHostText(int index);
// The first `count` addresses as text (count at most kLoopbackHostCount).
std::vector<std::string> LoopbackHostTexts(int count);

// Ports of this process for sockets the library binds on every address
// (system UDP and TCP), free for both when drawn: index 0..kLoopbackPortCount-1.
inline constexpr int kLoopbackPortCount = 4;
uint16_t LoopbackPort(int index);

}  // namespace orvex::test
