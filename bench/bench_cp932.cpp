// CP932 -> UTF-8 through the platform wrapper against raw iconv with one
// descriptor kept open.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/sj.h"

namespace {

// Japanese text with some ASCII, as game messages look.
std::string MakeText(std::size_t bytes) {
  static const char* const kPieces[] = {
      "城は"_sj, "大きな門"_sj, "を開いて"_sj, "北の町"_sj, "へ向かった。"_sj, "兵力 12000 "_sj,   "武力"_sj,
      "９８"_sj, "【"_sj,       "計略"_sj,     "】"_sj,     "ｶﾀｶﾅ"_sj,         "は成功した！\n"_sj};
  std::string text;
  // Appends whole pieces in turn, starting over after the thirteenth, until the text is at least
  // as long as asked.
  for (std::size_t i = 0; text.size() < bytes; ++i) text += kPieces[i % (sizeof(kPieces) / sizeof(kPieces[0]))];
  // Cut at a character boundary.
  while (text.size() > bytes) text.pop_back();
  // The walk has to start at the front: a trail byte can have the same value as a lead byte, so
  // the last byte alone does not tell whether it is half a character.
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes in these two ranges open a two-byte character. Half-width katakana, 0xA1..0xDF, lie
    // between them and count as one byte.
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    // A lead byte in last place has lost its trail byte and is dropped, so the text can be one
    // byte shorter than asked.
    if (lead && i + 1 >= text.size()) {
      text.pop_back();
      break;
    }
    i += lead ? 2 : 1;
  }
  return text;
}

class RawIconv {
 public:
  RawIconv() : cd_(iconv_open("UTF-8", "CP932")) {}
  ~RawIconv() { iconv_close(cd_); }
  std::size_t Convert(const std::string& in, std::vector<char>& out) {
    // Puts the descriptor back in its initial state, so nothing carries over from the text before.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    char* dst = out.data();
    std::size_t room = out.size();
    // iconv moves `dst` on and lowers `room` as it writes. With 256 bytes of output and 208 left
    // over, the result is 48.
    iconv(cd_, &src, &left, &dst, &room);
    return out.size() - room;
  }

 private:
  iconv_t cd_;
};

void Large_ours(benchmark::State& state) {
  const std::string text = MakeText(1 << 20);
  for (auto _ : state) benchmark::DoNotOptimize(platform::Cp932ToUtf8(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void Large_iconv(benchmark::State& state) {
  const std::string text = MakeText(1 << 20);
  RawIconv conv;
  // Two-byte characters grow to 3 bytes and half-width katakana from 1 to 3, but the latter are
  // few in this text, so twice the input is room enough.
  std::vector<char> out(text.size() * 2);
  for (auto _ : state) benchmark::DoNotOptimize(conv.Convert(text, out));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

std::vector<std::string> SmallTexts() {
  // 35200 bytes are enough for 1024 slices of at most 33 bytes, 33792 in all, so the walk below
  // stays inside the text.
  const std::string all = MakeText(32 * 1100);
  // Each text a different slice of about 32 bytes, cut at a boundary.
  std::vector<std::string> texts;
  std::size_t at = 0;
  while (texts.size() < 1024) {
    std::size_t end = at + 32;
    std::size_t i = at;
    // Steps by whole characters from a boundary. A two-byte character that starts on the slice's
    // 32nd byte makes the slice 33 bytes long.
    while (i < end) {
      unsigned char c = static_cast<unsigned char>(all[i]);
      i += ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    }
    texts.push_back(all.substr(at, i - at));
    at = i;
  }
  return texts;
}

void Small_ours(benchmark::State& state) {
  const std::vector<std::string> texts = SmallTexts();
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(platform::Cp932ToUtf8(t));
  }
  // One item is one text, so the rate shows the cost per call rather than per byte.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));
}

void Small_iconv(benchmark::State& state) {
  const std::vector<std::string> texts = SmallTexts();
  RawIconv conv;
  // A slice has at most 33 bytes and each can become at most 3, so 99 bytes would do.
  std::vector<char> out(256);
  for (auto _ : state) {
    for (const std::string& t : texts) benchmark::DoNotOptimize(conv.Convert(t, out));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(texts.size()));
}

}  // namespace

BENCHMARK(Large_ours)->Name("Cp932ToUtf8Large/ours");
BENCHMARK(Large_iconv)->Name("Cp932ToUtf8Large/anchor:iconv");
BENCHMARK(Small_ours)->Name("Cp932ToUtf8Small/ours");
BENCHMARK(Small_iconv)->Name("Cp932ToUtf8Small/anchor:iconv");
