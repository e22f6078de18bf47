// Base64 (RFC 4648, standard alphabet, padded). Encoding writes no line
// breaks; decoding skips ASCII whitespace anywhere and refuses every other
// byte outside the alphabet, padding that is not at the end, a length that
// is not a multiple of four, and non-zero bits left over by the padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace online::rpc {

std::string Base64Encode(const void* data, std::size_t size);

// Decodes text that arrives in pieces, appending the bytes to a container
// of bytes (std::string or std::vector<uint8_t>).
template <class Bytes>
class Base64Decoder {
 public:
  explicit Base64Decoder(Bytes* out) : out_(out) {}
  // False once the text so far cannot be base64.
  bool Feed(std::string_view text);
  // False when the text ended inside a group.
  bool Finish() const { return !failed_ && filled_ == 0; }

 private:
  bool FeedOne(char c);

  Bytes* out_;
  uint32_t quad_[4] = {};
  int filled_ = 0;
  int pads_ = 0;
  bool ended_ = false;  // a padded group was completed: only whitespace may follow
  bool failed_ = false;
};

// Appends the decoded bytes to *out; false (and *out as it was) on bad input.
bool Base64Decode(std::string_view text, std::vector<uint8_t>* out);
bool Base64Decode(std::string_view text, std::string* out);

extern template class Base64Decoder<std::string>;
extern template class Base64Decoder<std::vector<uint8_t>>;

}  // namespace online::rpc
