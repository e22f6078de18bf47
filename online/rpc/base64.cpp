#include "online/rpc/base64.h"

#include <array>

namespace online::rpc {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kPad = -2;
constexpr int8_t kSpace = -3;
constexpr int8_t kBad = -1;

constexpr std::array<int8_t, 256> MakeTable() {
  std::array<int8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (int i = 0; i < 64; ++i) t[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
  t['='] = kPad;
  t[' '] = t['\t'] = t['\r'] = t['\n'] = t['\f'] = t['\v'] = kSpace;
  return t;
}
constexpr std::array<int8_t, 256> kTable = MakeTable();

}  // namespace

std::string Base64Encode(const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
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

bool Base64Decode(std::string_view text, std::vector<uint8_t>* out) {
  const std::size_t start = out->size();
  out->reserve(start + text.size() / 4 * 3);
  uint32_t quad[4];
  int filled = 0;
  int pads = 0;        // '=' seen in the current group
  bool ended = false;  // a padded group was completed: only whitespace may follow
  for (const char c : text) {
    const int8_t v = kTable[static_cast<uint8_t>(c)];
    if (v == kSpace) continue;
    if (ended || v == kBad) {
      out->resize(start);
      return false;
    }
    if (v == kPad) {
      // Padding only in the last two places of a group.
      if (filled < 2) {
        out->resize(start);
        return false;
      }
      ++pads;
      quad[filled++] = 0;
    } else {
      if (pads > 0) {
        out->resize(start);
        return false;
      }
      quad[filled++] = static_cast<uint32_t>(v);
    }
    if (filled == 4) {
      const uint32_t bits = (quad[0] << 18) | (quad[1] << 12) | (quad[2] << 6) | quad[3];
      const int bytes = 3 - pads;
      // The bits the padding leaves over must be zero.
      if ((pads == 1 && (quad[2] & 3) != 0) || (pads == 2 && (quad[1] & 15) != 0)) {
        out->resize(start);
        return false;
      }
      out->push_back(static_cast<uint8_t>(bits >> 16));
      if (bytes > 1) out->push_back(static_cast<uint8_t>(bits >> 8));
      if (bytes > 2) out->push_back(static_cast<uint8_t>(bits));
      if (pads > 0) ended = true;
      filled = 0;
      pads = 0;
    }
  }
  if (filled != 0) {
    out->resize(start);
    return false;
  }
  return true;
}

}  // namespace online::rpc
