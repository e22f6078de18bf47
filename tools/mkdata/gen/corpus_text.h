// A text-like corpus of CP932 bytes: sentences of words drawn Zipf-like
// from a vocabulary of about 300 kanji and kana words, with full-width
// punctuation and digits, line breaks and message-like escape bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace mkdata {

std::string MakeTextCorpus(size_t bytes, uint64_t seed);

// The benchmarks' text: 1 MiB.
std::string TextCorpus();

}  // namespace mkdata
