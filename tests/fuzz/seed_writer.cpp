// libFuzzer start-up: writes the code-made seeds into the folder named by
// ORVEX_FUZZ_WRITE_SEEDS, which the run script then passes as the corpus.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/fuzz_seeds.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("ORVEX_FUZZ_WRITE_SEEDS");
  if (!dir || !*dir) return 0;
  int n = 0;
  for (const std::string& seed : OrvexFuzzSeeds()) {
    std::string path = std::string(dir) + "/seed-" + std::to_string(n++);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }
  return 0;
}
