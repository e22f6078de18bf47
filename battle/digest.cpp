#include "battle/digest.h"

#include <xxhash.h>

#include <cinttypes>
#include <cstdio>

namespace battle {

struct DigestWriter::States {
  XXH3_state_t* s[2] = {nullptr, nullptr};
};

DigestWriter::DigestWriter() : states_(std::make_unique<States>()) {
  for (XXH3_state_t*& s : states_->s) {
    s = XXH3_createState();
    XXH3_64bits_reset(s);
  }
}

DigestWriter::~DigestWriter() {
  for (XXH3_state_t* s : states_->s) XXH3_freeState(s);
}

void DigestWriter::Value(const char*, int32_t, const char*, uint64_t value, int bytes) {
  uint8_t le[8];
  for (int i = 0; i < bytes; ++i) le[i] = static_cast<uint8_t>(value >> (8 * i));
  XXH3_64bits_update(states_->s[static_cast<int>(section_)], le, static_cast<size_t>(bytes));
}

uint64_t DigestWriter::Digest(StateSection section) const {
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
