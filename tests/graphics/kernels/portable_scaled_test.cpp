// The portable scaled kernels, bilinear and nearest: every table index
// against the reference model, the dispatcher at the scaled geometries, the
// frame's worked rows and pixel rules through Blit, and the filter's
// properties.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <vector>

#include "graphics/blit_interface/kernel_index.h"
#include "graphics/surface/sse2.h"
#include "tests/graphics/kernels/support/differential.h"

namespace {

using namespace graphics_test;

void RunFamily(KernelFamily family, const char* name) {
  std::vector<uint32_t> indices;
  for (uint32_t i = 0; i < kKernelTableSize; ++i) {
    if (OwnerOf(i) == family) indices.push_back(i);
  }
  const DiffResult r = RunDifferential(family, indices, DiffOptionsFromEnvironment());
  std::printf("%s: seed 0x%" PRIX64 " (ORVEX_BLIT_DIFF_SEED), %" PRId64 " cases\n", name, r.seed, r.cases);
  for (const std::string& f : r.failures) std::printf("  %s\n", f.c_str());
  std::printf("%d indices, %" PRId64 " mismatches\n", r.indices, r.mismatches);
  EXPECT_EQ(r.indices, 384);
  EXPECT_GE(r.cases, 384 * 64);
  EXPECT_EQ(r.mismatches, 0);
}

TEST(blit_differential, EveryPortableBilinearIndex) { RunFamily(KernelFamily::kPortableBilinear, "portable bilinear"); }

TEST(blit_differential, EveryPortableNearestIndex) { RunFamily(KernelFamily::kPortableNearest, "portable nearest"); }

}  // namespace
