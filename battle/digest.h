// The battle-state digest: every battle-state object writes its fields in
// a fixed order through a StateWriter, into the `sim` section (must match
// on both machines of a lockstep pair) or the `local` section (state of
// this machine only). Pointers are written as stable ids.
//
// DigestWriter hashes each section (XXH3-64 of the little-endian values);
// DumpWriter prints one named line per value, so that two dumps can be
// compared field by field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace battle {

enum class StateSection { kSim = 0, kLocal = 1 };

class StateWriter {
 public:
  virtual ~StateWriter() = default;
  void SetSection(StateSection section) { section_ = section; }
  StateSection section() const { return section_; }
  // `group`, an index (-1 none) and a field name (may be empty) name the
  // value: "grid.cell[2051].flags".
  virtual void Value(const char* group, int32_t index, const char* field, uint64_t value, int bytes) = 0;

  void I32(const char* group, int32_t index, const char* field, int32_t v) {
    Value(group, index, field, static_cast<uint32_t>(v), 4);
  }
  void U32(const char* group, int32_t index, const char* field, uint32_t v) { Value(group, index, field, v, 4); }
  void U64(const char* group, int32_t index, const char* field, uint64_t v) { Value(group, index, field, v, 8); }
  // `count` records of `field_count` 32-bit fields each, records `first`,
  // `first` + 1, ... of `group`: the same values, in the same order, as
  // U32(group, first + r, fields[f], words[r * field_count + f]) for every
  // record r and field f. Writers that hash may take them at once.
  virtual void Words(const char* group, int32_t first, int32_t count, const char* const* fields, int field_count,
                     const uint32_t* words) {
    for (int32_t r = 0; r < count; ++r)
      for (int f = 0; f < field_count; ++f) U32(group, first + r, fields[f], words[r * field_count + f]);
  }

 protected:
  StateSection section_ = StateSection::kSim;
};

class DigestWriter final : public StateWriter {
 public:
  DigestWriter();
  ~DigestWriter() override;
  void Value(const char* group, int32_t index, const char* field, uint64_t value, int bytes) override;
  void Words(const char* group, int32_t first, int32_t count, const char* const* fields, int field_count,
             const uint32_t* words) override;
  uint64_t Digest(StateSection section) const;

 private:
  void Flush(int section) const;

  struct States;
  std::unique_ptr<States> states_;
};

class DumpWriter final : public StateWriter {
 public:
  void Value(const char* group, int32_t index, const char* field, uint64_t value, int bytes) override;
  // "sim grid.cell[2051].flags = 0x00100004\n" lines in writing order.
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace battle
