/*
 * Compresses a byte string into a stream of fill, match and literal tokens in one left-to-right
 * pass. The entry point writes a 16-byte header into a local string and lets the packer append
 * tokens behind it. Literals are not written when met: literal_start_ marks the first byte not yet
 * emitted, so they must be flushed before another token is written, and the mark moved past what
 * that token covers.
 */
#include "tools/mkdata/writers/lz_packer.h"

#include <algorithm>
#include <vector>

#include "tools/mkdata/writers/byte_writer.h"

namespace mkdata {

namespace {

constexpr size_t kWindow = 2048;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 18;
constexpr size_t kShortMatch = 4;
constexpr size_t kMinFill = 4;
constexpr size_t kMaxFill = 16387;
constexpr size_t kMaxLiterals = 63;
constexpr int kHashBits = 15;
constexpr int kChainDepth = 48;

struct Match {
  size_t length = 0;
  size_t distance = 0;
};

class Packer {
 public:
  Packer(const uint8_t* data, size_t size, std::string* out)
      : data_(data), size_(size), out_(out), head_(size_t{1} << kHashBits, -1), prev_(size, -1) {}

  void Run() {
    size_t i = 0;
    while (i < size_) {
      const size_t run = RunLength(i);
      if (run >= kMinFill) {
        FlushLiterals(i);
        // A fill stores run - 4 in 14 bits, six of them in the first byte, hence the limit 16387 =
        // 16383 + 4. A run of 300 gives 296 = 0x128, so the bytes are 0x41, 0x28 and the value.
        out_->push_back(static_cast<char>(0x40 | ((run - 4) >> 8)));
        out_->push_back(static_cast<char>((run - 4) & 0xFF));
        out_->push_back(static_cast<char>(data_[i]));
        i += run;
        literal_start_ = i;
        continue;
      }
      // Catches up on positions skipped by the last fill or match, so later data can refer into
      // them.
      InsertUpTo(i);
      const Match here = FindMatch(i);
      // A match of 3 or 4 bytes inside a literal run saves at most two
      // bytes and costs the decoder two tokens more: extend the run instead.
      const bool inside_run = i > literal_start_ && i - literal_start_ + kShortMatch <= kMaxLiterals;
      // A match of 3 or 4 is passed over with 1 to 59 literals pending; from 60 on, the run could
      // not absorb four more bytes within 63.
      if (here.length > kShortMatch || (here.length >= kMinMatch && !inside_run)) {
        InsertUpTo(i + 1);
        // No look-ahead match is sought where a fill would start, as the fill wins there anyway.
        const Match next = i + 1 < size_ && RunLength(i + 1) < kMinFill ? FindMatch(i + 1) : Match{};
        if (next.length > here.length) {
          Literal(i);
          i += 1;
          continue;
        }
        FlushLiterals(i);
        // Length 5 at distance 300 gives 0x80 | 2 << 3 | 1 = 0x91, then 299 & 0xFF = 0x2B.
        out_->push_back(static_cast<char>(0x80 | ((here.length - 3) << 3) | ((here.distance - 1) >> 8)));
        out_->push_back(static_cast<char>((here.distance - 1) & 0xFF));
        i += here.length;
        literal_start_ = i;
        continue;
      }
      Literal(i);
      i += 1;
    }
    FlushLiterals(size_);
    // Unambiguous as an end mark, because a literal token has a count of at least 1.
    out_->push_back('\0');
  }

 private:
  size_t RunLength(size_t i) const {
    const size_t limit = std::min(size_ - i, kMaxFill);
    size_t n = 1;
    while (n < limit && data_[i + n] == data_[i]) ++n;
    return n;
  }

  static uint32_t Hash(const uint8_t* p) {
    const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761u) >> (32 - kHashBits);
  }

  void InsertUpTo(size_t end) {
    for (; inserted_ < end; ++inserted_) {
      // The last two positions lack the three bytes the hash reads; they are counted but not
      // linked.
      if (inserted_ + kMinMatch > size_) continue;
      const uint32_t h = Hash(data_ + inserted_);
      prev_[inserted_] = head_[h];
      head_[h] = static_cast<int64_t>(inserted_);
    }
  }

  Match FindMatch(size_t i) const {
    Match best;
    if (i + kMinMatch > size_) return best;
    const size_t limit = std::min(size_ - i, kMaxMatch);
    int64_t candidate = head_[Hash(data_ + i)];
    if (candidate == static_cast<int64_t>(i)) candidate = prev_[i];
    for (int depth = 0; candidate >= 0 && depth < kChainDepth; ++depth) {
      const size_t c = static_cast<size_t>(candidate);
      // Chains run from newest to oldest, so the remaining candidates are farther away still.
      if (i - c > kWindow) break;
      size_t n = 0;
      while (n < limit && data_[c + n] == data_[i + n]) ++n;
      // Strictly longer, so equal lengths keep the nearest candidate.
      if (n > best.length) {
        best = {n, i - c};
        if (n == limit) break;
      }
      candidate = prev_[c];
    }
    return best;
  }

  void Literal(size_t i) {
    // Writes nothing until 63 bytes are pending; byte i then opens the next run.
    if (i - literal_start_ == kMaxLiterals) FlushLiterals(i);
  }

  void FlushLiterals(size_t end) {
    while (literal_start_ < end) {
      const size_t n = std::min(end - literal_start_, kMaxLiterals);
      out_->push_back(static_cast<char>(n));
      out_->append(reinterpret_cast<const char*>(data_ + literal_start_), n);
      literal_start_ += n;
    }
  }

  const uint8_t* data_;
  size_t size_;
  std::string* out_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
  size_t inserted_ = 0;
  size_t literal_start_ = 0;
};

}  // namespace

bool PackResourceLz(std::string_view data, std::string* out) {
  if (data.size() >= (size_t{1} << 31)) return false;
  std::string packed(8, '\0');
  PutLe32(packed, static_cast<uint32_t>(data.size()));
  PutLe32(packed, 0);
  packed.reserve(LzPackedBound(data.size()));
  Packer(reinterpret_cast<const uint8_t*>(data.data()), data.size(), &packed).Run();
  *out = std::move(packed);
  return true;
}

}  // namespace mkdata
