#include "platform/cp932.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>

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

// Runs iconv over the whole input. On a bad spot, `on_bad` decides how many
// input bytes to skip and what to emit; it returns 0 to stop (strict mode).
template <typename OnBad>
void Run(Converter& conv, std::string_view in, std::string* out, OnBad on_bad) {
  out->clear();
  if (!conv.ok()) return;
  iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof(buf);
    std::size_t rc = iconv(conv.get(), &src, &left, &dst, &room);
    out->append(buf, dst);
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    iconv(conv.get(), nullptr, nullptr, nullptr, nullptr);
    std::size_t offset = static_cast<std::size_t>(src - in.data());
    std::size_t skip = on_bad(offset, out);
    if (skip == 0) return;
    if (skip > left) skip = left;
    src += skip;
    left -= skip;
  }
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) {
  std::string out;
  out.reserve(cp932.size() * 3 / 2 + 8);
  Run(ToUtf8(), cp932, &out, [](std::size_t, std::string* o) {
    o->append("\xEF\xBF\xBD");
    return std::size_t{1};
  });
  return out;
}

std::string Utf8ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  Run(ToCp932(), utf8, &out, [&](std::size_t offset, std::string* o) {
    o->push_back('?');
    return Utf8BadSpan(reinterpret_cast<const unsigned char*>(utf8.data()) + offset, utf8.size() - offset);
  });
  return out;
}

bool Cp932ToUtf8Strict(std::string_view cp932, std::string* out, std::size_t* bad_offset) {
  bool ok = true;
  Run(ToUtf8(), cp932, out, [&](std::size_t offset, std::string*) {
    ok = false;
    if (bad_offset) *bad_offset = offset;
    return std::size_t{0};
  });
  return ok;
}

bool Utf8ToCp932Strict(std::string_view utf8, std::string* out, std::size_t* bad_offset) {
  bool ok = true;
  Run(ToCp932(), utf8, out, [&](std::size_t offset, std::string*) {
    ok = false;
    if (bad_offset) *bad_offset = offset;
    return std::size_t{0};
  });
  return ok;
}

}  // namespace platform
