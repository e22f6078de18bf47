/*
 * Keeps a running CRC-32 over memory blocks or a whole file. A table built at compile time
 * replaces eight bit steps by one lookup, and ComputeFile passes each block it reads through
 * Update.
 */
#include "online/http/crc32.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace online::rpc {
namespace {

// Entry i is i after eight shifts, xoring the polynomial in after each 1 bit shifted out: 128
// reaches 1 after seven shifts, so its entry is 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);

constexpr std::size_t kBlockSize = 65536;

}  // namespace

void CCrc32::Update(const void* data, std::size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t c = m_value;
  for (std::size_t i = 0; i < size; ++i) c = kTable[(c ^ p[i]) & 0xFF] ^ (c >> 8);
  m_value = c;
}

int CCrc32::ComputeFile(const char* path, int* error) {
  // Only the byte count restarts; the CRC continues from earlier input.
  m_total = 0;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return 0;
  }
  std::vector<uint8_t> block(kBlockSize);
  for (;;) {
    const ssize_t n = read(fd, block.data(), block.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (error != nullptr) *error = errno;
      close(fd);
      return 0;
    }
    if (n == 0) break;
    m_total += n;
    Update(block.data(), static_cast<std::size_t>(n));
  }
  close(fd);
  return 1;
}

}  // namespace online::rpc
