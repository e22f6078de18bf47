#include "battle/digest.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The hash functions pick the widest vector unit of the machine at run time
// (same values).
#include <xxh_x86dispatch.h>
#endif

#include <bit>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace battle {

// The values go to the hash through a buffer per section: XXH3's stream
// gives the same digest however its input is cut, and a few large updates
// cost far less than one per value.
struct DigestWriter::States {
  static constexpr std::size_t kBufferBytes = 4096;
  XXH3_state_t* s[2] = {nullptr, nullptr};
  std::size_t used[2] = {};
  alignas(64) uint8_t buffer[2][kBufferBytes + 8];
};

// The buffers are left uninitialised: only their used bytes are read.
DigestWriter::DigestWriter() : states_(new States) {
  for (XXH3_state_t*& s : states_->s) {
    s = XXH3_createState();
    XXH3_64bits_reset(s);
  }
}

DigestWriter::~DigestWriter() {
  for (XXH3_state_t* s : states_->s) XXH3_freeState(s);
}

void DigestWriter::Flush(int section) const {
  States& st = *states_;
  if (st.used[section] == 0) return;
  XXH3_64bits_update(st.s[section], st.buffer[section], st.used[section]);
  st.used[section] = 0;
}

void DigestWriter::Value(const char*, int32_t, const char*, uint64_t value, int bytes) {
  const int section = static_cast<int>(section_);
  States& st = *states_;
  if (st.used[section] + 8 > States::kBufferBytes) Flush(section);
  uint8_t* out = st.buffer[section] + st.used[section];
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out, &value, 8);  // the buffer has room for the 8 bytes; `bytes` of them count
  } else {
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  st.used[section] += static_cast<std::size_t>(bytes);
}

void DigestWriter::Words(const char*, int32_t, int32_t count, const char* const*, int field_count,
                         const uint32_t* words) {
  const int section = static_cast<int>(section_);
  const std::size_t n = static_cast<std::size_t>(count) * static_cast<std::size_t>(field_count);
  if constexpr (std::endian::native == std::endian::little) {
    Flush(section);
    XXH3_64bits_update(states_->s[section], words, n * 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) Value(nullptr, 0, nullptr, words[i], 4);
  }
}

uint64_t DigestWriter::Digest(StateSection section) const {
  Flush(static_cast<int>(section));
  return XXH3_64bits_digest(states_->s[static_cast<int>(section)]);
}

void DumpWriter::Value(const char* group, int32_t index, const char* field, uint64_t value, int bytes) {
  char line[256];
  char name[160];
  if (index >= 0) {
    std::snprintf(name, sizeof(name), "%s[%d]%s%s", group, index, field[0] ? "." : "", field);
  } else {
    std::snprintf(name, sizeof(name), "%s%s%s", group, field[0] ? "." : "", field);
  }
  std::snprintf(line, sizeof(line), "%s %s = 0x%0*" PRIx64 "\n", section_ == StateSection::kSim ? "sim" : "local", name,
                bytes * 2, value);
  text_ += line;
}

}  // namespace battle
