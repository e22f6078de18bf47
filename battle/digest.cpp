#include "battle/digest.h"

#include <xxhash.h>
#if defined(__x86_64__)
// The hash functions pick the widest vector unit of the machine at run time
// (same values).
#include <xxh_x86dispatch.h>
#endif

#include <cinttypes>
#include <cstdio>

namespace battle {

// Values are gathered in a buffer per section and handed to the hash in
// blocks: XXH3's streaming result does not depend on how the input is cut,
// and a digest writes hundreds of thousands of small values.
struct DigestWriter::States {
  static constexpr size_t kBuffer = 16384;
  XXH3_state_t* s[2] = {nullptr, nullptr};
  uint8_t buffer[2][kBuffer];
  size_t used[2] = {0, 0};

  void Flush(int section) {
    if (used[section] == 0) return;
    XXH3_64bits_update(s[section], buffer[section], used[section]);
    used[section] = 0;
  }
};

// Not value-initialised: the buffers are written before they are read.
DigestWriter::DigestWriter() : states_(new States) {
  for (XXH3_state_t*& s : states_->s) {
    s = XXH3_createState();
    XXH3_64bits_reset(s);
  }
}

DigestWriter::~DigestWriter() {
  for (XXH3_state_t* s : states_->s) XXH3_freeState(s);
}

void DigestWriter::Value(const char*, int32_t, const char*, uint64_t value, int bytes) {
  if (bytes < 0 || bytes > 8) bytes = 8;
  const int section = static_cast<int>(section_);
  States& st = *states_;
  if (st.used[section] + 8 > States::kBuffer) st.Flush(section);
  uint8_t* out = st.buffer[section] + st.used[section];
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  st.used[section] += static_cast<size_t>(bytes);
}

void DigestWriter::Raw(const uint8_t* bytes, size_t size) {
  const int section = static_cast<int>(section_);
  states_->Flush(section);
  XXH3_64bits_update(states_->s[section], bytes, size);
}

uint64_t DigestWriter::Digest(StateSection section) const {
  const int i = static_cast<int>(section);
  states_->Flush(i);
  return XXH3_64bits_digest(states_->s[i]);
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
