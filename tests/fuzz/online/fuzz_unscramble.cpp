// Any stored text unscrambles to a text or to nothing, reading nothing past
// the input; what it gives scrambles back to something that unscrambles to
// the same text.
#include <cstdlib>
#include <string>
#include <vector>

#include "online/settings/text_scrambler.h"
#include "tests/fuzz/fuzz_seeds.h"

ORVEX_FUZZ_SEEDS { return {"xeRS5oZvaHVu", "vhsDOpZvaHVu", "AAAAAAA", "AAAAAA", "xeRS5o!ZvaHVu"}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<char> text(data, data + size);
  for (const uint32_t key : {online::kBaseScrambleKey, online::kGameScrambleKey}) {
    const auto plain = online::UnscrambleText(std::string_view(text.data(), text.size()), key);
    if (!plain || plain->empty()) continue;
    const auto again = online::ScrambleTextWithSeed(*plain, key, static_cast<uint32_t>(size) * 2654435761u);
    if (!again) std::abort();
    const auto back = online::UnscrambleText(*again, key);
    if (!back || *back != *plain) std::abort();
  }
  return 0;
}
