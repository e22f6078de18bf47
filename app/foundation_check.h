// The runtime foundation's check run: brings the library up the way start-up
// does, then reads and writes files by location and writes log lines,
// reporting each step on `out`. Returns 0 when every check passed.
#pragma once

#include <cstdio>

int RunFoundationCheck(std::FILE* out);
