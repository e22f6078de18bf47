// A one-line description of a context's connections and shared-port
// connections, for failure messages.
#pragma once

#include <string>

#include "net/hvol.h"

namespace orvex::test {

std::string DescribeNet(HvolContext* context);

}  // namespace orvex::test
