// Decoding reads nothing past the input and never accepts what it cannot
// give back; decode(encode(x)) = x for any bytes.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "online/rpc/base64.h"
#include "tests/fuzz/fuzz_seeds.h"

ORVEX_FUZZ_SEEDS { return {"Zm9vYmFy", "Zg==", " Zm9v\nYg==\n", "Zh==", std::string("\0\xff", 2)}; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input as base64 text, copied to a buffer of its exact size.
  std::vector<char> text(data, data + size);
  std::vector<uint8_t> out;
  if (online::rpc::Base64Decode(std::string_view(text.data(), text.size()), &out)) {
    // What decodes re-encodes to the same characters less the whitespace.
    std::string stripped;
    for (const char c : text) {
      if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\v') stripped.push_back(c);
    }
    if (online::rpc::Base64Encode(out.data(), out.size()) != stripped) std::abort();
  } else if (!out.empty()) {
    std::abort();
  }
  // The input as bytes round-trips.
  const std::string coded = online::rpc::Base64Encode(data, size);
  std::vector<uint8_t> back;
  if (!online::rpc::Base64Decode(coded, &back)) std::abort();
  if (back.size() != size || (size > 0 && std::memcmp(back.data(), data, size) != 0)) std::abort();
  return 0;
}
