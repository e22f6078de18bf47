// Library results by name in failing tests. HvolResult is a plain 32-bit
// number, so GoogleTest prints it as one ("Which is: 2150105098"); every
// network test binary links a listener that follows each failure with the
// names of the result codes its message shows.
#pragma once

#include <string>

namespace orvex::test {

// One line per result code named in a failure message ("2150105098 is
// NetClosedByPeer (0x80281032)"), empty when it names none. Codes are the
// decimal or 0x-hexadecimal numbers with the failure bit set.
std::string NameResultsIn(const std::string& message);

}  // namespace orvex::test
