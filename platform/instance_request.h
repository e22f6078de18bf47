// What a second start of the program may ask the running one: only to come
// to the front. The running one reads at most kMaxInstanceRequestBytes and
// acts only on exactly "raise\n".
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

inline constexpr std::size_t kMaxInstanceRequestBytes = 16;
inline constexpr std::string_view kRaiseRequest = "raise\n";

enum class InstanceRequest { kIgnore, kRaise };

// Collects a request as it arrives in pieces.
class InstanceRequestReader {
 public:
  // Takes the bytes it still has room for; false once it wants no more.
  bool Feed(const char* data, std::size_t size);
  std::string_view bytes() const { return std::string_view(buffer_, size_); }
  InstanceRequest Finish() const;

 private:
  char buffer_[kMaxInstanceRequestBytes] = {};
  std::size_t size_ = 0;
};

// The request in `bytes` (as read, at most kMaxInstanceRequestBytes count).
InstanceRequest ParseInstanceRequest(std::string_view bytes);

}  // namespace platform
