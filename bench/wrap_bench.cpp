// Line wrapping of 2046-byte message texts (the longest a message makes).
//
//   Wrap/<text>/ours                 WrapMessageText into a 4 KiB buffer
//   Wrap/<text>/anchor:icu           ICU's Japanese line BreakIterator walking
//                                    every break of the same text (UTF-16,
//                                    converted before timing; setText each
//                                    time, so no boundary cache carries over)
//   Wrap/<text>/anchor:icu-consumed  the same over the part of the text the
//                                    ten wrapped lines take (wrapping stops
//                                    there)
//
// Texts: ascii (words), double (all double-byte), mixed (kana, kanji and
// letters with colour escapes and links), kinsoku (dense brackets and
// punctuation). Bytes are the whole 2046-byte text.
#include <benchmark/benchmark.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "data/messages/message_text.h"
#include "foundation/sjis_string.h"
#include "platform/cp932.h"
#include "platform/sj.h"

namespace {

constexpr size_t kTextBytes = 2046;

// Repeats the pieces until the next one would pass 2046 bytes, then pads
// with letters.
std::string Fill(const std::vector<std::string>& pieces) {
  std::string s;
  for (size_t i = 0;; ++i) {
    const std::string& p = pieces[i % pieces.size()];
    if (s.size() + p.size() > kTextBytes) break;
    s += p;
  }
  while (s.size() < kTextBytes) s += 'a';
  return s;
}

struct Text {
  const char* name;
  std::string cp932;
};

const std::vector<Text>& Texts() {
  static const std::vector<Text> texts = {
      {"ascii", Fill({"The army ", "marches ", "at dawn, ", "and the ", "scouts ", "report ", "no enemy. "})},
      {"double", Fill({"城下の市は今日も多くの人々で賑わい"_sj, "商人たちの威勢の良い声が遠くまで響く"_sj,
                       "カタカナもまじえてヴァリエーションを"_sj})},
      {"mixed", Fill({"\x1B[1x", "青木一"_sj, "\x1B[0x", "は"_sj, "\x1C[\x1CI00001234", "城下"_sj, "\x1C]", "で兵"_sj,
                      "3000", "人を集めた。"_sj, "\x1B[6x", "Go! ", "\x1B[0x", "ｶﾞｯﾂ"_sj})},
      {"kinsoku", Fill({"「はい」、"_sj, "（そう）。"_sj, "『ええ』・"_sj, "【あ】，"_sj, "[a], ", "(b). "})},
  };
  return texts;
}

// The bytes of the text that the ten wrapped lines take: the shortest
// character-boundary prefix that wraps to (nearly) the whole output.
size_t ConsumedPrefix(const std::string& text) {
  std::vector<char> out(4096);
  const size_t full = [&] {
    WrapMessageText(std::span<char>(out.data(), out.size()), text.c_str());
    return std::strlen(out.data());
  }();
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  for (size_t i = 0; i < text.size(); i += IsSjisLeadByte(p[i]) && i + 1 < text.size() ? 2 : 1) {
    const std::string prefix = text.substr(0, i);
    WrapMessageText(std::span<char>(out.data(), out.size()), prefix.c_str());
    if (std::strlen(out.data()) + 2 >= full) return i;
  }
  return text.size();
}

void BM_Wrap(benchmark::State& state, size_t index) {
  const std::string& text = Texts()[index].cp932;
  static char out[4096];
  int lines = 0;
  for (auto _ : state) {
    lines = WrapMessageText(std::span<char>(out, sizeof(out)), text.c_str());
    benchmark::DoNotOptimize(out);
  }
  // Every run reports the same counters (the CSV output needs that).
  state.counters["lines"] = lines;
  state.counters["consumed_bytes"] = static_cast<double>(ConsumedPrefix(text));
  state.counters["breaks"] = 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IcuBreaks(benchmark::State& state, size_t index, bool consumed) {
  const std::string& full = Texts()[index].cp932;
  const std::string text = consumed ? full.substr(0, ConsumedPrefix(full)) : full;
  const icu::UnicodeString utf16 = icu::UnicodeString::fromUTF8(platform::Cp932ToUtf8(text));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(
      icu::BreakIterator::createLineInstance(icu::Locale::getJapanese(), status));
  if (U_FAILURE(status) || !breaks) {
    state.SkipWithError("no line break iterator");
    return;
  }
  int count = 0;
  for (auto _ : state) {
    // A new text each time: the iterator keeps the boundaries it found and
    // would otherwise answer a second walk from that cache.
    breaks->setText(utf16);
    count = 0;
    for (int32_t p = breaks->first(); p != icu::BreakIterator::DONE; p = breaks->next()) ++count;
    benchmark::DoNotOptimize(count);
  }
  state.counters["lines"] = 0;
  state.counters["consumed_bytes"] = static_cast<double>(text.size());
  state.counters["breaks"] = count;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * full.size()));
}

struct Register {
  Register() {
    for (size_t i = 0; i < Texts().size(); ++i) {
      const std::string base = std::string("Wrap/") + Texts()[i].name;
      benchmark::RegisterBenchmark((base + "/ours").c_str(), BM_Wrap, i);
      benchmark::RegisterBenchmark((base + "/anchor:icu").c_str(), BM_IcuBreaks, i, false);
      benchmark::RegisterBenchmark((base + "/anchor:icu-consumed").c_str(), BM_IcuBreaks, i, true);
    }
  }
} g_register;

}  // namespace
