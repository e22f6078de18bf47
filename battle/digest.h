// The battle-state digest: every battle-state object writes its fields in
// a fixed order through a StateWriter, into the `sim` section (must match
// on both machines of a lockstep pair) or the `local` section (state of
// this machine only). Pointers are written as stable ids.
//
// DigestWriter hashes each section (XXH3-64 of the little-endian values);
// DumpWriter prints one named line per value, so that two dumps can be
// compared field by field.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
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
    Put(group, index, field, static_cast<uint32_t>(v), 4);
  }
  void U32(const char* group, int32_t index, const char* field, uint32_t v) { Put(group, index, field, v, 4); }
  void U64(const char* group, int32_t index, const char* field, uint64_t v) { Put(group, index, field, v, 8); }

  // n values of one group and index, each under its field name: the same as
  // I32 on each in turn (a writer that only hashes copies them at once).
  void I32s(const char* group, int32_t index, const char* const* fields, const int32_t* values, int n) {
    const int s = static_cast<int>(section_);
    if constexpr (std::endian::native == std::endian::little) {
      const size_t bytes = static_cast<size_t>(n) * 4;
      if (static_cast<size_t>(window_end_[s] - window_[s]) >= bytes) {
        std::memcpy(window_[s], values, bytes);
        window_[s] += bytes;
        return;
      }
    }
    for (int k = 0; k < n; ++k) I32(group, index, fields[k], values[k]);
  }

  // A writer that only hashes takes large tables as the little-endian bytes
  // their values would give one by one (`Raw`); a writer that names every
  // value answers true here and never sees `Raw`.
  virtual bool NamesValues() const { return true; }
  virtual void Raw(const uint8_t* bytes, size_t size) {
    (void)bytes;
    (void)size;
  }

 protected:
  StateSection section_ = StateSection::kSim;
  // A writer that only hashes may lend a byte window per section: the typed
  // writers above store their little-endian bytes there without a call, and
  // go through Value when fewer than 8 bytes are left or there is no window.
  uint8_t* window_[2] = {nullptr, nullptr};
  uint8_t* window_end_[2] = {nullptr, nullptr};

 private:
  void Put(const char* group, int32_t index, const char* field, uint64_t v, int bytes) {
    const int s = static_cast<int>(section_);
    if (window_end_[s] - window_[s] < 8) {
      Value(group, index, field, v, bytes);
      return;
    }
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(window_[s], &v, 8);
    } else {
      for (int i = 0; i < 8; ++i) window_[s][i] = static_cast<uint8_t>(v >> (8 * i));
    }
    window_[s] += bytes;
  }
};

// Values of one group and index gathered and handed to the writer in runs
// (StateWriter::I32s): the same values in the same order as I32 on each.
// Nothing else may be written to the writer while a run holds values.
class StateRun {
 public:
  StateRun(StateWriter& w, const char* group, int32_t index) : w_(w), group_(group), index_(index) {}
  StateRun(const StateRun&) = delete;
  StateRun& operator=(const StateRun&) = delete;
  ~StateRun() { Flush(); }
  void I32(const char* field, int32_t v) {
    if (n_ == kValues) Flush();
    fields_[n_] = field;
    values_[n_++] = v;
  }
  void Flush() {
    if (n_ > 0) w_.I32s(group_, index_, fields_, values_, n_);
    n_ = 0;
  }

 private:
  static constexpr int kValues = 64;
  StateWriter& w_;
  const char* group_;
  int32_t index_;
  int n_ = 0;
  const char* fields_[kValues];
  int32_t values_[kValues];
};

class DigestWriter final : public StateWriter {
 public:
  DigestWriter();
  ~DigestWriter() override;
  void Value(const char* group, int32_t index, const char* field, uint64_t value, int bytes) override;
  bool NamesValues() const override { return false; }
  void Raw(const uint8_t* bytes, size_t size) override;
  uint64_t Digest(StateSection section) const;

 private:
  struct States;
  // Hashes the section's window and empties it.
  void Flush(int section);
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
