// An image-like corpus: a width x height sheet of ARGB pixels (bytes B, G,
// R, A) with flat panels with 1-px borders and 9-slice corners, gradients
// with +-2 noise, shaded ellipses, and anti-aliased strokes with alpha
// ramps over transparent margins.
#pragma once

#include <cstdint>
#include <string>

namespace mkdata {

std::string MakeImageCorpus(int width, int height, uint64_t seed);

// The benchmarks' sheet: 1024 x 1024, 4 MiB.
std::string ImageCorpus();

}  // namespace mkdata
