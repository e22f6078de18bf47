// The LW2 packer and container writer (the program itself only decodes).
//
// Number code: n costs 2m bits with m = floor(log2(n + 2)), written as
// m - 1 one-bits, a zero, then n - (2^m - 2) in m bits, most significant
// bit first. Entries are parsed optimally, priced in bits over hash-chain
// match candidates; the alphabet orders byte values by how often they are
// emitted as literals (descending, ties to the lower value) and is rebuilt
// once from the first parse before the second.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mkdata {

using Lw2Alphabet = std::array<uint8_t, 256>;

// MSB-first bit writer; Finish pads the last byte with zero bits.
class Lw2BitWriter {
 public:
  void Put(uint64_t value, int bits);
  void PutNumber(uint64_t n);
  std::string Finish();
  size_t bit_count() const { return bytes_.size() * 8 + static_cast<size_t>(pending_bits_); }

 private:
  std::string bytes_;
  uint64_t pending_ = 0;
  int pending_bits_ = 0;
};

// Bits of the number code for n (2m).
int Lw2NumberBits(uint64_t n);

// Byte values by count, descending, ties to the lower value.
Lw2Alphabet BuildLw2Alphabet(const std::array<uint64_t, 256>& counts);

// The packed bit stream of one entry under `alphabet`; adds the bytes it
// emits as literals to *literal_counts when given.
std::string PackLw2Entry(std::string_view data, const Lw2Alphabet& alphabet,
                         std::array<uint64_t, 256>* literal_counts = nullptr);

// The alphabet the container writer uses for these entries (two passes).
Lw2Alphabet ChooseLw2Alphabet(const std::vector<std::string>& entries);

// A container of the entries: 16 zero bytes, the alphabet, one record per
// entry, the entries' data in order (entry 0 right after the records).
// Each entry is packed when that makes it strictly smaller, else stored.
std::string WriteLw2Container(const std::vector<std::string>& entries);

}  // namespace mkdata
