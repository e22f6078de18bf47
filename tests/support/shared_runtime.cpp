/*
 * Keeps one release hook for the whole process and calls it on request, doing nothing while it is
 * null.
 */
#include "tests/support/shared_runtime.h"

namespace orvex::test {
namespace {

void (*g_shared_runtime_release)() = nullptr;

}  // namespace

void SetSharedRuntimeRelease(void (*release)()) { g_shared_runtime_release = release; }

void ReleaseSharedRuntime() {
  if (g_shared_runtime_release != nullptr) g_shared_runtime_release();
}

}  // namespace orvex::test
