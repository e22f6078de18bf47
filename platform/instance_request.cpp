/*
 * Gathers a request into a fixed buffer and compares the whole of it with the one known text.
 */
#include "platform/instance_request.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool InstanceRequestReader::Feed(const char* data, std::size_t size) {
  // size_ never passes the limit, so the subtraction cannot wrap: with 14 bytes held, a piece of 5
  // gives its first 2.
  std::size_t take = std::min(size, kMaxInstanceRequestBytes - size_);
  if (take > 0) {
    std::memcpy(buffer_ + size_, data, take);
    size_ += take;
  }
  return size_ < kMaxInstanceRequestBytes;
}

InstanceRequest InstanceRequestReader::Finish() const { return ParseInstanceRequest(bytes()); }

InstanceRequest ParseInstanceRequest(std::string_view bytes) {
  bytes = bytes.substr(0, kMaxInstanceRequestBytes);
  return bytes == kRaiseRequest ? InstanceRequest::kRaise : InstanceRequest::kIgnore;
}

}  // namespace platform
