// The instance socket's request reader on arbitrary bytes arriving in
// arbitrary pieces: it keeps at most 16 bytes, never reads past what it was
// given, and raises for exactly "raise\n" and nothing else.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/instance_request.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string("raise\n"),     std::string("raise"), std::string("raise\nraise\n"),
      std::string("\x03raise\n"), std::string(40, 'r'), std::string("\0\0\0\0", 4),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const platform::InstanceRequest whole = platform::ParseInstanceRequest(input);
  FUZZ_CHECK((whole == platform::InstanceRequest::kRaise) == (input == platform::kRaiseRequest));

  // The first byte picks the piece sizes of a second reading, as a slow or
  // chatty peer would send them.
  const size_t step = size > 0 ? 1 + static_cast<unsigned char>(input[0]) % 7 : 1;
  platform::InstanceRequestReader reader;
  for (size_t at = 0; at < size; at += step) {
    const size_t n = at + step <= size ? step : size - at;
    if (!reader.Feed(input.data() + at, n)) break;
  }
  const std::string_view kept = reader.bytes();
  FUZZ_CHECK(kept.size() <= platform::kMaxInstanceRequestBytes);
  FUZZ_CHECK(kept == input.substr(0, platform::kMaxInstanceRequestBytes));
  FUZZ_CHECK(reader.Finish() == whole);
  return 0;
}
