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
  XXH3_state_t* end = nullptr;  // a section's state with its window added (Digest)
  uint8_t buffer[2][kBuffer];
};

// Not value-initialised: the buffers are written before they are read.
DigestWriter::DigestWriter() : states_(new States) {
  for (int i = 0; i < 2; ++i) {
    states_->s[i] = XXH3_createState();
    XXH3_64bits_reset(states_->s[i]);
    window_[i] = states_->buffer[i];
    window_end_[i] = states_->buffer[i] + States::kBuffer;
  }
  states_->end = XXH3_createState();
}

DigestWriter::~DigestWriter() {
  for (XXH3_state_t* s : states_->s) XXH3_freeState(s);
  XXH3_freeState(states_->end);
}

void DigestWriter::Flush(int section) {
  uint8_t* begin = states_->buffer[section];
  if (window_[section] == begin) return;
  XXH3_64bits_update(states_->s[section], begin, static_cast<size_t>(window_[section] - begin));
  window_[section] = begin;
}

void DigestWriter::Value(const char*, int32_t, const char*, uint64_t value, int bytes) {
  if (bytes < 0 || bytes > 8) bytes = 8;
  const int section = static_cast<int>(section_);
  if (window_end_[section] - window_[section] < 8) Flush(section);
  uint8_t* out = window_[section];
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
  window_[section] += bytes;
}

void DigestWriter::Raw(const uint8_t* bytes, size_t size) {
  const int section = static_cast<int>(section_);
  Flush(section);
  XXH3_64bits_update(states_->s[section], bytes, size);
}

uint64_t DigestWriter::Digest(StateSection section) const {
  const int i = static_cast<int>(section);
  XXH3_copyState(states_->end, states_->s[i]);
  const uint8_t* begin = states_->buffer[i];
  XXH3_64bits_update(states_->end, begin, static_cast<size_t>(window_[i] - begin));
  return XXH3_64bits_digest(states_->end);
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
