// Every blocking call of the service client once, in an order the local
// service accepts for a user logged in with a fresh account (no data yet):
// status, create, init data, user data ..., with the card serials of the
// editUserDeck, removeUserCard and composeUserCard requests taken from the
// getUserCard answer. Used by the driver's "sweep" and its test.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvex::test {

struct SweepLine {
  std::string method;
  int result = 0;
  // Where the answer landed: a user-record block or table rows (empty for
  // the methods whose answer carries no data).
  std::vector<uint8_t> destination;
};

// The destination of a method's answer as it is now (empty for the methods
// without data, or an unknown name).
std::vector<uint8_t> DestinationOf(const std::string& method);

// Runs the 34 calls; `each` sees every line as it is made. Stops early only
// when a call that later ones need fails.
std::vector<SweepLine> RunServiceSweep(const std::function<void(const SweepLine&)>& each = {});

// Lower-case hex, and the SHA-256 of the bytes in hex.
std::string HexOf(const std::vector<uint8_t>& bytes);
std::string Sha256Of(const std::vector<uint8_t>& bytes);

}  // namespace orvex::test
