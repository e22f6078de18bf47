// CP932 <-> UTF-8 at the edges of the program (terminal, SDL, tests).
// The lenient forms never fail: invalid or incomplete CP932 becomes U+FFFD,
// and anything CP932 cannot hold becomes '?'.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

// Strict forms: false on the first byte that does not convert, with its
// offset in *bad_offset; *out then holds what converted before it.
bool Cp932ToUtf8Strict(std::string_view cp932, std::string* out, std::size_t* bad_offset);
bool Utf8ToCp932Strict(std::string_view utf8, std::string* out, std::size_t* bad_offset);

}  // namespace platform
