// Every fuzz target defines its seed inputs in code:
//
//   ORVEX_FUZZ_SEEDS { return {std::string("..."), ...}; }
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {...}
//
// The replay driver runs them first; under libFuzzer they are written into
// the corpus folder before the run starts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<std::string> OrvexFuzzSeeds();

#define ORVEX_FUZZ_SEEDS std::vector<std::string> OrvexFuzzSeeds()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
