// The notice page's line breaking on arbitrary bytes. Input: one byte that
// picks how many letters (0..72) come first, so that the text starts at
// every width of a line, then the text. The whole lies in a block of
// exactly its size with the NUL last, so a read past it is caught.
// Every line start lies inside the text and after the one before, and
// there are at most as many lines as bytes plus one.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/sj.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "ui/login/notice_layout.h"

namespace {

int g_ticks = 0;
void Tick() { ++g_ticks; }

}  // namespace

ORVEX_FUZZ_SEEDS {
  return {
      std::string("\x46") + "「"_sj + "、"_sj +
          "\x1b[1x\x1b[12h\x1b[abc\x1b"
          "A",
      std::string("\x45") + "\x81\x5c\x81\x5c\x81",
      std::string("\x00", 1) + "line\n\nline\n" + "漢字"_sj,
      std::string("\x47") + "\x1b[",
      std::string("\x10") + std::string(2000, '\x93'),
  };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t prefix = data[0] % 73;
  std::string text(prefix, 'a');
  text.append(reinterpret_cast<const char*>(data + 1), size - 1);
  text.resize(std::strlen(text.c_str()));
  const size_t n = text.size();
  std::unique_ptr<char[]> exact(new char[n + 1]);
  std::memcpy(exact.get(), text.c_str(), n + 1);

  g_ticks = 0;
  const std::vector<int32_t> starts = LayoutNoticeText(exact.get(), (size & 1) != 0 ? &Tick : nullptr);
  FUZZ_CHECK(!starts.empty() && starts[0] == 0);
  FUZZ_CHECK(starts.size() <= n + 1);
  for (size_t i = 1; i < starts.size(); ++i) {
    FUZZ_CHECK(starts[i] > starts[i - 1]);
    FUZZ_CHECK(static_cast<size_t>(starts[i]) < n);
  }
  FUZZ_CHECK(static_cast<size_t>(g_ticks) <= n);
  return 0;
}
