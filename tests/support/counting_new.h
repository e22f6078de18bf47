// Counts heap allocations. A test binary that wants the count adds
// tests/support/counting_new.cpp to its sources: it replaces the global
// allocation functions of that whole binary.
#pragma once

namespace orvex::test {
// Calls of operator new (every form) made so far in this binary.
long AllocationCount();
}  // namespace orvex::test
