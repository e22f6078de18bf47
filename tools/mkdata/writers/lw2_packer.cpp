/*
 * Compresses entries with an LZ77 scheme in which literals, distances and lengths are all written
 * as numbers whose bit length grows with their value. An alphabet shared by the whole container
 * gives frequent literals the small numbers. The parser prices literals and matches in bits, keeps
 * the cheapest way found to reach each position, then emits the chosen steps. The container writer
 * picks the alphabet, packs each entry on its own, and keeps it unpacked when packing does not
 * make it smaller.
 */
#include "tools/mkdata/writers/lw2_packer.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

namespace {

// Lengths are written minus 3 and the hash covers three bytes, so this value is tied to both.
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 1 << 16;
// A match at least this long is taken at once, without pricing the
// positions inside it.
constexpr size_t kLongMatch = 258;
// Shorter matches price every length up to theirs; longer ones only their
// full length.
constexpr size_t kPricedLengths = 64;
constexpr size_t kWindow = 1 << 16;
constexpr int kHashBits = 16;
// Caps the candidates tried per position, trading some compression for bounded time on repetitive
// data.
constexpr int kChainDepth = 32;

// The last step of the cheapest known way to a position; distance 0 marks a literal.
struct Step {
  uint32_t length = 0;  // 0: none yet, 1: literal
  uint32_t distance = 0;
};

// Parses one input, once: the hash chains and inserted_ are not reset after Run. It keeps a
// pointer to the data, which must outlive it.
class Parser {
 public:
  Parser(std::string_view data, const Lw2Alphabet& alphabet)
      : data_(reinterpret_cast<const uint8_t*>(data.data())),
        size_(data.size()),
        head_(size_t{1} << kHashBits, -1),
        prev_(data.size(), -1) {
    for (int v = 0; v < 256; ++v)
      literal_bits_[alphabet[static_cast<size_t>(v)]] = Lw2NumberBits(static_cast<uint64_t>(v));
    // The alphabet maps code to byte; this is the inverse, needed when emitting.
    for (int v = 0; v < 256; ++v) code_of_[alphabet[static_cast<size_t>(v)]] = static_cast<uint8_t>(v);
  }

  // cost[i] is the lowest bit count found for the first i bytes, and from[i] the step that ends
  // there. It is not a guaranteed minimum, since the chain search is capped and long matches are
  // taken at once.
  std::string Run(std::array<uint64_t, 256>* literal_counts) {
    constexpr uint64_t kInf = std::numeric_limits<uint64_t>::max();
    std::vector<uint64_t> cost(size_ + 1, kInf);
    std::vector<Step> from(size_ + 1);
    cost[0] = 0;
    for (size_t i = 0; i < size_; ++i) {
      // Must come before prev_[i] is read, as this call sets it.
      Insert(i);
      if (cost[i] == kInf) continue;
      Relax(cost, from, i, 1, 0, cost[i] + static_cast<uint64_t>(literal_bits_[data_[i]]));
      // Candidates run from near to far and a farther one never has a cheaper distance, so only
      // lengths beyond those already priced matter. If the nearest matches 5 bytes and the next 8,
      // the second prices 6 to 8.
      size_t priced = kMinMatch - 1;
      bool jumped = false;
      int64_t candidate = i + kMinMatch <= size_ ? prev_[i] : -1;
      for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
        const size_t c = static_cast<size_t>(candidate);
        if (i - c > kWindow) break;
        // A match may run past i into the bytes it produces: in a run of one byte, distance 1 can
        // cover the whole rest.
        const size_t limit = std::min(size_ - i, kMaxMatch);
        size_t n = 0;
        while (n < limit && data_[c + n] == data_[i + n]) ++n;
        const size_t distance = i - c;
        if (n > priced) {
          const uint64_t base = cost[i] + static_cast<uint64_t>(Lw2NumberBits(distance + 256));
          if (n <= kPricedLengths) {
            for (size_t len = priced + 1; len <= n; ++len) {
              Relax(cost, from, i, len, distance, base + static_cast<uint64_t>(Lw2NumberBits(len - 3)));
            }
          } else {
            Relax(cost, from, i, n, distance, base + static_cast<uint64_t>(Lw2NumberBits(n - 3)));
          }
          priced = n;
          if (n >= kLongMatch) {
            // Take it: insert the positions inside and go on after it.
            for (size_t j = i + 1; j < i + n; ++j) Insert(j);
            // The loop's own increment then lands on i + n, whose cost was just set.
            i += n - 1;
            jumped = true;
            break;
          }
          if (n == limit) break;
        }
        candidate = prev_[c];
      }
      (void)jumped;
    }
    // Walk back from the end, then emit forwards.
    std::vector<Step> steps;
    // Each step is at least one byte long, so the walk reaches 0.
    for (size_t at = size_; at > 0;) {
      const Step s = from[at];
      steps.push_back(s);
      at -= s.length;
    }
    Lw2BitWriter writer;
    size_t at = 0;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
      if (it->distance == 0) {
        writer.PutNumber(code_of_[data_[at]]);
        // Counts by byte value, not by code, and adds to what the caller already has.
        if (literal_counts) ++(*literal_counts)[data_[at]];
      } else {
        // Numbers 0 to 255 are literals, so a distance of 1 is written as 257 and a reader can
        // tell the two apart.
        writer.PutNumber(uint64_t{it->distance} + 256);
        writer.PutNumber(uint64_t{it->length} - 3);
      }
      at += it->length;
    }
    return writer.Finish();
  }

 private:
  static uint32_t Hash(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  // Links position i into its chain; prev_[i] is then the most recent
  // earlier position with the same hash.
  void Insert(size_t i) {
    // Skips tails too short to hash and positions already linked; linking one twice would make its
    // chain point to itself.
    if (i + kMinMatch > size_ || inserted_ > i) return;
    const uint32_t h = Hash(data_ + i);
    prev_[i] = head_[h];
    head_[h] = static_cast<int64_t>(i);
    inserted_ = i + 1;
  }

  static void Relax(std::vector<uint64_t>& cost, std::vector<Step>& from, size_t i, size_t length, size_t distance,
                    uint64_t bits) {
    // On a tie the step found first stays.
    if (bits < cost[i + length]) {
      cost[i + length] = bits;
      from[i + length] = {static_cast<uint32_t>(length), static_cast<uint32_t>(distance)};
    }
  }

  const uint8_t* data_;
  size_t size_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
  size_t inserted_ = 0;
  std::array<int, 256> literal_bits_{};
  std::array<uint8_t, 256> code_of_{};
};

}  // namespace

// Writes the highest bit first and fills each byte from its top bit down.
void Lw2BitWriter::Put(uint64_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    pending_ = pending_ << 1 | ((value >> i) & 1);
    if (++pending_bits_ == 8) {
      bytes_.push_back(static_cast<char>(pending_));
      pending_ = 0;
      pending_bits_ = 0;
    }
  }
}

// Groups of 2, 4, 8... values take 2, 4, 6... bits: a prefix giving m, then m bits of position
// within the group. For 5, m is 2 and the group starts at 2, so the bits are 10 and 11.
void Lw2BitWriter::PutNumber(uint64_t n) {
  const int m = std::bit_width(n + 2) - 1;
  Put((uint64_t{1} << m) - 2, m);  // m - 1 one-bits, then a zero
  Put(n - ((uint64_t{1} << m) - 2), m);
}

std::string Lw2BitWriter::Finish() {
  // Fills the last partial byte with zero bits at its low end.
  if (pending_bits_) {
    bytes_.push_back(static_cast<char>(pending_ << (8 - pending_bits_)));
    pending_ = 0;
    pending_bits_ = 0;
  }
  return std::move(bytes_);
}

// Must agree with PutNumber, or the parser would compare wrong prices.
int Lw2NumberBits(uint64_t n) { return 2 * (std::bit_width(n + 2) - 1); }

Lw2Alphabet BuildLw2Alphabet(const std::array<uint64_t, 256>& counts) {
  Lw2Alphabet alphabet;
  for (int v = 0; v < 256; ++v) alphabet[static_cast<size_t>(v)] = static_cast<uint8_t>(v);
  // A stable sort keeps equal counts in byte order, so the same input gives the same alphabet.
  std::stable_sort(alphabet.begin(), alphabet.end(), [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
  return alphabet;
}

std::string PackLw2Entry(std::string_view data, const Lw2Alphabet& alphabet,
                         std::array<uint64_t, 256>* literal_counts) {
  return Parser(data, alphabet).Run(literal_counts);
}

Lw2Alphabet ChooseLw2Alphabet(const std::vector<std::string>& entries) {
  std::array<uint64_t, 256> counts{};
  for (const std::string& e : entries) {
    for (unsigned char c : e) ++counts[c];
  }
  // The first alphabet ranks all bytes; a trial packing then counts only those left as literals,
  // since bytes covered by matches never use a code.
  const Lw2Alphabet first = BuildLw2Alphabet(counts);
  std::array<uint64_t, 256> literals{};
  for (const std::string& e : entries) PackLw2Entry(e, first, &literals);
  return BuildLw2Alphabet(literals);
}

std::string WriteLw2Container(const std::vector<std::string>& entries) {
  if (entries.empty()) throw std::invalid_argument("an LW2 container needs an entry");
  const Lw2Alphabet alphabet = ChooseLw2Alphabet(entries);
  std::string image(16, '\0');
  image.append(reinterpret_cast<const char*>(alphabet.data()), alphabet.size());
  // Always 272: 16 zero bytes plus the 256-byte alphabet. With 3 entries the data begins at 308.
  const size_t records = image.size();
  image.append(12 * entries.size(), '\0');
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    std::string packed = PackLw2Entry(entry, alphabet);
    // An entry stored as is has equal sizes in its record; a packed one has a smaller first size.
    const bool use_packed = packed.size() < entry.size();
    const std::string& data = use_packed ? packed : entry;
    if (image.size() > 0x7FFFFFFFu || entry.size() > UINT32_MAX) throw std::invalid_argument("LW2 entry too large");
    SetBe32(image, records + 12 * i, static_cast<uint32_t>(data.size()));
    SetBe32(image, records + 12 * i + 4, static_cast<uint32_t>(entry.size()));
    // Read before the data is appended, so it is this entry's offset from the container start.
    SetBe32(image, records + 12 * i + 8, static_cast<uint32_t>(image.size()));
    image += data;
  }
  return image;
}

}  // namespace mkdata
