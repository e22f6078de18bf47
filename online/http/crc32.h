// CRC-32 of IEEE 802.3 (reflected, polynomial 0xEDB88320), table-driven,
// one byte at a time, as update files are checked with.
#pragma once

#include <cstddef>
#include <cstdint>

namespace online::rpc {

class CCrc32 {
 public:
  CCrc32() = default;
  virtual ~CCrc32() = default;

  // Feeds bytes into the running value.
  void Update(const void* data, std::size_t size);
  // Reads the file in 65536-byte blocks into the running value: 1 when the
  // whole file was read, else 0 with the system error in *error (when given).
  int ComputeFile(const char* path, int* error);
  // The CRC-32 of everything fed so far.
  uint32_t GetValue() const { return ~m_value; }
  // Bytes fed through ComputeFile.
  int64_t total() const { return m_total; }

 private:
  uint32_t m_value = 0xFFFFFFFFu;
  int64_t m_total = 0;
};

}  // namespace online::rpc
