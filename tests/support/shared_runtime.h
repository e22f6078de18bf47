// The one runtime a test binary may keep up from test to test (the shared
// UI harness, tests/support/ui_harness.h), reachable from the fixtures that
// cannot link it. A fixture that lays the process-wide objects of its own
// (the system object, the pools, the archives and what is built on them)
// takes that runtime down first: the runtime's objects would otherwise
// stand in for the fixture's, and the fixture's release at its end would
// take the runtime's with it. The next test that asks for the runtime
// brings it up again.
#pragma once

namespace orvex::test {

// `release` takes the runtime down now and is a no-op when it is down;
// null forgets it.
void SetSharedRuntimeRelease(void (*release)());
void ReleaseSharedRuntime();

// As a fixture's first base or member: the shared runtime is down before
// the rest of the fixture is made.
class SharedRuntimeDown {
 public:
  SharedRuntimeDown() { ReleaseSharedRuntime(); }
};

}  // namespace orvex::test
