/*
 * Generates seeded pseudo-Japanese text of an exact byte length. MakeTextCorpus first builds a
 * vocabulary, then picks words from it by rank weight and strings them into punctuated sentences
 * until the buffer is full. Vocabulary and sentences use the same DetRandom in turn, so a change
 * to how words are made also changes the sentences.
 */
#include "tools/mkdata/gen/corpus_text.h"

#include <algorithm>
#include <vector>

#include "tools/mkdata/gen/det_random.h"

namespace mkdata {

namespace {

constexpr int kVocabulary = 300;

void PutChar(std::string& out, unsigned code) {
  out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

// One double-byte character of a class: hiragana, katakana or a level-1
// kanji (trail bytes kept inside the valid 0x40..0xFC, not 0x7F).
unsigned CharOf(DetRandom& rng, int cls) {
  switch (cls) {
    case 0:
      return 0x829F + rng.Below(83);  // hiragana
    case 1:
      return 0x8340 + rng.Below(63);  // katakana, first row (skips 0x837F)
    default: {
      const unsigned lead = 0x88 + rng.Below(0x98 - 0x88);
      unsigned trail = 0x40 + rng.Below(0xFC - 0x40 + 1);
      if (trail == 0x7F) trail = 0x80;
      // Level-1 kanji begin at 0x889F, so lower trail bytes under lead 0x88 are raised to that
      // first character.
      if (lead == 0x88 && trail < 0x9F) trail = 0x9F;
      return lead << 8 | trail;
    }
  }
}

std::vector<std::string> MakeVocabulary(DetRandom& rng) {
  std::vector<std::string> words;
  for (int i = 0; i < kVocabulary; ++i) {
    std::string w;
    // Shape 0 is all katakana, shape 1 starts with two kanji, and shapes 2 and 3 start with one;
    // hiragana fills the rest up to length.
    const int shape = static_cast<int>(rng.Below(4));
    const int length = rng.Range(1, 4);
    for (int k = 0; k < length; ++k) {
      // Kanji stems with kana endings, or katakana words.
      const int cls = shape == 0 ? 1 : (k == 0 || (shape == 1 && k == 1)) ? 2 : 0;
      PutChar(w, CharOf(rng, cls));
    }
    words.push_back(w);
  }
  return words;
}

}  // namespace

std::string MakeTextCorpus(size_t bytes, uint64_t seed) {
  DetRandom rng(seed);
  const std::vector<std::string> words = MakeVocabulary(rng);
  // Zipf weights 1/(rank+1), as integers.
  std::vector<uint32_t> cumulative;
  uint32_t total = 0;
  for (int r = 0; r < kVocabulary; ++r) {
    total += 1000000u / static_cast<uint32_t>(r + 1);
    cumulative.push_back(total);
  }
  auto word = [&]() -> const std::string& {
    const uint32_t pick = rng.Below(total);
    // Finds the first running total above pick: 999999 gives word 0 and 1000000 gives word 1.
    // Since pick is below total, which is the last entry, the index stays inside the vocabulary.
    const size_t r =
        static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), pick) - cumulative.begin());
    return words[r];
  };
  static constexpr unsigned kComma = 0x8141, kStop = 0x8142, kBang = 0x8149, kQuery = 0x8148;
  static constexpr unsigned kOpenQuote = 0x8175, kCloseQuote = 0x8176;
  std::string out;
  out.reserve(bytes + 256);
  while (out.size() < bytes) {
    const bool quoted = rng.Below(5) == 0;
    if (quoted) PutChar(out, kOpenQuote);
    const int count = rng.Range(4, 14);
    for (int i = 0; i < count; ++i) {
      out += word();
      const uint32_t extra = rng.Below(24);
      if (extra == 0) {
        // A full-width number.
        const int digits = rng.Range(1, 4);
        for (int d = 0; d < digits; ++d) PutChar(out, 0x824F + rng.Below(10));
      } else if (extra == 1) {
        // A message escape: colour change, a variable, colour back.
        out +=
            "\x1B"
            "C";
        // The literals around this digit are split after \x1B because C is a hex digit and would
        // otherwise be read as part of the escape.
        out.push_back(static_cast<char>('0' + rng.Below(8)));
        out += word();
        out +=
            "\x1B"
            "C0";
      } else if (extra == 2) {
        out += "%s";
      } else if (extra < 6 && i + 1 < count) {
        PutChar(out, kComma);
      }
    }
    const uint32_t end = rng.Below(8);
    PutChar(out, end == 0 ? kBang : end == 1 ? kQuery : kStop);
    if (quoted) PutChar(out, kCloseQuote);
    if (rng.Below(3) == 0) out += "\n";
  }
  // The last sentence usually overshoots, so it is cut to length; the cut can fall between the two
  // bytes of a character.
  out.resize(bytes);
  return out;
}

std::string TextCorpus() { return MakeTextCorpus(size_t{1} << 20, 0x7E47); }

}  // namespace mkdata
