#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

Converter& ToUtf8() {
  thread_local Converter c("UTF-8", "CP932");
  return c;
}

Converter& ToCp932() {
  thread_local Converter c("CP932", "UTF-8");
  return c;
}

// Bytes to replace with one '?' at a UTF-8 sequence that does not convert:
// the whole sequence when it is well formed (a character CP932 lacks), else
// its longest valid beginning (at least one byte), so a truncated sequence
// becomes one '?' and the byte that cut it is converted on its own.
std::size_t Utf8BadSpan(const unsigned char* s, std::size_t left) {
  unsigned char c = s[0];
  std::size_t n = (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3 : (c >= 0xF0 && c <= 0xF4) ? 4 : 1;
  if (n == 1) return 1;
  unsigned char lo = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
  unsigned char hi = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
  std::size_t i = 1;
  if (i < left && s[1] >= lo && s[1] <= hi) {
    i = 2;
    while (i < n && i < left && (s[i] & 0xC0) == 0x80) ++i;
  }
  return i;
}

// What to do at a spot that does not convert: skip `skip` input bytes and
// emit `text`; a skip of 0 stops the conversion (strict mode).
struct BadSpot {
  std::size_t skip;
  std::string_view text;
};

// Runs iconv over the whole input, straight into *out (first sized
// first_size and doubled when full): iconv has a high cost per call, so the
// output is never staged in small pieces.
template <typename OnBad>
void Run(Converter& conv, std::string_view in, std::string* out, std::size_t first_size, OnBad on_bad) {
  out->clear();
  if (!conv.ok()) return;
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  std::size_t used = 0;
  out->resize(first_size);
  while (left > 0) {
    char* dst = out->data() + used;
    std::size_t room = out->size() - used;
    std::size_t rc = iconv(conv.get(), &src, &left, &dst, &room);
    used = static_cast<std::size_t>(dst - out->data());
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) {
      out->resize(out->size() * 2 + 16);
      continue;
    }
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    BadSpot bad = on_bad(static_cast<std::size_t>(src - in.data()));
    if (bad.skip == 0) break;
    if (out->size() - used < bad.text.size()) out->resize(out->size() * 2 + 16);
    std::memcpy(out->data() + used, bad.text.data(), bad.text.size());
    used += bad.text.size();
    std::size_t skip = bad.skip < left ? bad.skip : left;
    src += skip;
    left -= skip;
  }
  out->resize(used);
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  Run(ToUtf8(), cp932, &out, cp932.size() * 3 / 2 + 16, [](std::size_t) { return BadSpot{1, "\xEF\xBF\xBD"}; });
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  Run(ToCp932(), utf8, &out, utf8.size() + 16, [&](std::size_t offset) {
    return BadSpot{Utf8BadSpan(reinterpret_cast<const unsigned char*>(utf8.data()) + offset, utf8.size() - offset),
                   "?"};
  });
  return out;
}

bool Cp932ToUtf8Strict(std::string_view cp932, std::string* out, std::size_t* bad_offset) {
  bool ok = true;
  Run(ToUtf8(), cp932, out, cp932.size() * 3 / 2 + 16, [&](std::size_t offset) {
    ok = false;
    if (bad_offset) *bad_offset = offset;
    return BadSpot{0, {}};
  });
  return ok;
}

bool Utf8ToCp932Strict(std::string_view utf8, std::string* out, std::size_t* bad_offset) {
  bool ok = true;
  Run(ToCp932(), utf8, out, utf8.size() + 16, [&](std::size_t offset) {
    ok = false;
    if (bad_offset) *bad_offset = offset;
    return BadSpot{0, {}};
  });
  return ok;
}

}  // namespace platform
