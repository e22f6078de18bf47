/*
 * Encodes bytes as base64 text and decodes such text, whole or in pieces. Both directions work on
 * groups of four characters for three bytes. Feed decodes whole groups in bulk and passes the rest
 * to FeedOne, which keeps an unfinished group in the decoder between calls. Finish must be called
 * after the last piece, since only it notices a group left open. DecodeAll runs that sequence for
 * Base64Decode and undoes the output on failure.
 */
#include "online/rpc/base64.h"

#include <array>

namespace online::rpc {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kPad = -2;
constexpr int8_t kSpace = -3;
constexpr int8_t kBad = -1;

// Maps each byte to its 6-bit value, or to a negative marker for padding, whitespace or a bad
// byte. The sign alone therefore separates alphabet characters from the rest.
constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  t['='] = kPad;
  t[' '] = t['\t'] = t['\r'] = t['\n'] = t['\f'] = t['\v'] = kSpace;
  return t;
}
constexpr std::array<int8_t, 256> kTable = MakeTable();

template <class Bytes>
bool DecodeAll(std::string_view text, Bytes* out) {
  const std::size_t start = out->size();
  // Room for three bytes per four characters; padding or whitespace only makes the result shorter.
  out->reserve(start + text.size() / 4 * 3);
  Base64Decoder<Bytes> decoder(out);
  if (!decoder.Feed(text) || !decoder.Finish()) {
    // Feed may have appended good groups before the bad one, so the output is cut back to its old
    // length.
    out->resize(start);
    return false;
  }
  return true;
}

}  // namespace

std::string Base64Encode(const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.resize((size + 2) / 3 * 4);
  std::size_t o = 0;
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8) | p[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // One byte left fills two characters, the second with four zero bits at its end; 'M' (77)
  // becomes "TQ==".
  if (size - i == 1) {
    const uint32_t v = uint32_t{p[i]} << 16;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (size - i == 2) {
    const uint32_t v = (uint32_t{p[i]} << 16) | (uint32_t{p[i + 1]} << 8);
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
  return out;
}

template <class Bytes>
bool Base64Decoder<Bytes>::Feed(std::string_view text) {
  // A failure is permanent: later pieces are refused too.
  if (failed_) return false;
  using Byte = typename Bytes::value_type;
  // Whole groups of four alphabet characters go through a fast loop; the
  // rest (whitespace, padding, a group split across pieces) one by one.
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  std::size_t n = text.size();
  uint8_t chunk[768];
  std::size_t used = 0;
  while (n > 0) {
    // The fast loop may start only on a group boundary. A group begun in an earlier piece must be
    // completed by FeedOne, and after a padded group FeedOne has to judge what follows.
    if (filled_ == 0 && !ended_) {
      while (n >= 4) {
        const int8_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]], d = kTable[p[3]];
        // The OR is negative as soon as one of the four is a marker, so one test covers them all.
        if ((a | b | c | d) < 0) break;
        const uint32_t bits = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        chunk[used++] = static_cast<uint8_t>(bits >> 16);
        chunk[used++] = static_cast<uint8_t>(bits >> 8);
        chunk[used++] = static_cast<uint8_t>(bits);
        // 768 is a multiple of 3, so the buffer fills exactly at the end of a group.
        if (used == sizeof chunk) {
          out_->insert(out_->end(), reinterpret_cast<const Byte*>(chunk), reinterpret_cast<const Byte*>(chunk) + used);
          used = 0;
        }
        p += 4;
        n -= 4;
      }
    }
    if (n == 0) break;
    // Flushed before FeedOne, which appends to the output directly; otherwise its bytes would land
    // ahead of these.
    if (used > 0) {
      out_->insert(out_->end(), reinterpret_cast<const Byte*>(chunk), reinterpret_cast<const Byte*>(chunk) + used);
      used = 0;
    }
    if (!FeedOne(static_cast<char>(*p))) return false;
    ++p;
    --n;
  }
  if (used > 0)
    out_->insert(out_->end(), reinterpret_cast<const Byte*>(chunk), reinterpret_cast<const Byte*>(chunk) + used);
  return true;
}

template <class Bytes>
bool Base64Decoder<Bytes>::FeedOne(char c) {
  using Byte = typename Bytes::value_type;
  {
    const int8_t v = kTable[static_cast<uint8_t>(c)];
    if (v == kSpace) return true;
    // Whitespace has already returned, so anything else after a padded group fails here. The
    // assignment sets the flag and makes the result false.
    if (ended_ || v == kBad) return !(failed_ = true);
    if (v == kPad) {
      // Padding only in the last two places of a group.
      if (filled_ < 2) return !(failed_ = true);
      ++pads_;
      // Padding takes its place as a zero, so the group still fills to four and the shifts below
      // stay the same.
      quad_[filled_++] = 0;
    } else {
      // An alphabet character after padding in the same group, as in "TQ=A", is refused.
      if (pads_ > 0) return !(failed_ = true);
      quad_[filled_++] = static_cast<uint32_t>(v);
    }
    if (filled_ == 4) {
      // The bits the padding leaves over must be zero.
      if ((pads_ == 1 && (quad_[2] & 3) != 0) || (pads_ == 2 && (quad_[1] & 15) != 0)) return !(failed_ = true);
      // "TQ==" gives 19 and 16, hence the single byte 77. "TR==" has 17, whose low four bits are
      // not zero, and was refused above.
      const uint32_t bits = (quad_[0] << 18) | (quad_[1] << 12) | (quad_[2] << 6) | quad_[3];
      out_->push_back(static_cast<Byte>(bits >> 16));
      if (pads_ < 2) out_->push_back(static_cast<Byte>(bits >> 8));
      if (pads_ < 1) out_->push_back(static_cast<Byte>(bits));
      if (pads_ > 0) ended_ = true;
      filled_ = 0;
      pads_ = 0;
    }
  }
  return true;
}

// The member bodies are visible only in this file, so a further container type needs its own line
// here to link.
template class Base64Decoder<std::string>;
template class Base64Decoder<std::vector<uint8_t>>;

bool Base64Decode(std::string_view text, std::vector<uint8_t>* out) { return DecodeAll(text, out); }
bool Base64Decode(std::string_view text, std::string* out) { return DecodeAll(text, out); }

}  // namespace online::rpc
