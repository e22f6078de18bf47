// The record of an online battle's outcome: filled by the battle, sent to
// the online service as the match's end and shown by the online scenes.
// Header-only and free of dependencies so that the online code, which sits
// below the battle library, shares this one layout without linking it.
// Bytes are read and written only through the codec below, field by field,
// little-endian; they are never cast to the structs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace battle {

inline constexpr std::size_t kBtlResultBytes = 288;
inline constexpr int kBtlResultUnits = 6;

// One deck slot of a side.
struct BtlResultUnit {
  int32_t m_damage_dealt;    // 0
  int16_t m_card_index;      // 4: card master index, -1 for an empty slot
  int16_t m_start_troops;    // 6: 0 for an empty slot
  uint8_t m_units_broken;    // 8
  uint8_t m_officers_taken;  // 9
  uint8_t m_tactics_used;    // 10
  uint8_t m_reserved;        // 11
  int32_t m_end_troops;      // 12
};

struct BtlResultSide {
  BtlResultUnit m_units[kBtlResultUnits];  // 0
  int32_t m_user_id;                       // 96
  int32_t m_hq_start;                      // 100
  int32_t m_hq_end;                        // 104
  int32_t m_hq_damage_dealt;               // 108: the headquarters' counter-fire
  int16_t m_plan_used;                     // 112: -1 when the side used none
  uint8_t m_hq_units_broken;               // 114
  uint8_t m_hq_officers_taken;             // 115
  uint8_t m_object_share_percent;          // 116
  uint8_t m_reserved[11];                  // 117
};

struct BtlResult {
  BtlResultSide m_sides[2];  // 0, 128
  int32_t m_winner_user_id;  // 256: 0 for a draw or when no side has won
  uint8_t m_reserved_a[21];  // 260
  uint8_t m_map;             // 281
  int16_t m_seconds_left;    // 282: battle time left in whole seconds
  uint8_t m_reserved_b[4];   // 284
};

static_assert(sizeof(BtlResultUnit) == 16);
static_assert(offsetof(BtlResultUnit, m_card_index) == 4);
static_assert(offsetof(BtlResultUnit, m_start_troops) == 6);
static_assert(offsetof(BtlResultUnit, m_units_broken) == 8);
static_assert(offsetof(BtlResultUnit, m_officers_taken) == 9);
static_assert(offsetof(BtlResultUnit, m_tactics_used) == 10);
static_assert(offsetof(BtlResultUnit, m_end_troops) == 12);
static_assert(sizeof(BtlResultSide) == 128);
static_assert(offsetof(BtlResultSide, m_user_id) == 96);
static_assert(offsetof(BtlResultSide, m_hq_start) == 100);
static_assert(offsetof(BtlResultSide, m_hq_end) == 104);
static_assert(offsetof(BtlResultSide, m_hq_damage_dealt) == 108);
static_assert(offsetof(BtlResultSide, m_plan_used) == 112);
static_assert(offsetof(BtlResultSide, m_hq_units_broken) == 114);
static_assert(offsetof(BtlResultSide, m_hq_officers_taken) == 115);
static_assert(offsetof(BtlResultSide, m_object_share_percent) == 116);
static_assert(offsetof(BtlResultSide, m_reserved) == 117);
static_assert(sizeof(BtlResult) == kBtlResultBytes);
static_assert(offsetof(BtlResult, m_sides) == 0);
static_assert(offsetof(BtlResult, m_winner_user_id) == 256);
static_assert(offsetof(BtlResult, m_reserved_a) == 260);
static_assert(offsetof(BtlResult, m_map) == 281);
static_assert(offsetof(BtlResult, m_seconds_left) == 282);
static_assert(offsetof(BtlResult, m_reserved_b) == 284);

namespace result_codec {

class Writer {
 public:
  explicit Writer(uint8_t* out) : out_(out) {}
  void U8(uint8_t v) { out_[at_++] = v; }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void Bytes(const uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) U8(p[i]);
  }
  std::size_t at() const { return at_; }

 private:
  uint8_t* out_;
  std::size_t at_ = 0;
};

class Reader {
 public:
  explicit Reader(const uint8_t* in) : in_(in) {}
  uint8_t U8() { return in_[at_++]; }
  uint16_t U16() {
    const uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  uint32_t U32() {
    const uint32_t lo = U16();
    return lo | static_cast<uint32_t>(U16()) << 16;
  }
  int16_t I16() { return static_cast<int16_t>(U16()); }
  int32_t I32() { return static_cast<int32_t>(U32()); }
  void Bytes(uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = U8();
  }
  std::size_t at() const { return at_; }

 private:
  const uint8_t* in_;
  std::size_t at_ = 0;
};

}  // namespace result_codec

// Writes the record's 288 bytes to `out`.
inline void WriteBtlResult(const BtlResult& r, uint8_t* out) {
  result_codec::Writer w(out);
  for (const BtlResultSide& s : r.m_sides) {
    for (const BtlResultUnit& u : s.m_units) {
      w.I32(u.m_damage_dealt);
      w.I16(u.m_card_index);
      w.I16(u.m_start_troops);
      w.U8(u.m_units_broken);
      w.U8(u.m_officers_taken);
      w.U8(u.m_tactics_used);
      w.U8(u.m_reserved);
      w.I32(u.m_end_troops);
    }
    w.I32(s.m_user_id);
    w.I32(s.m_hq_start);
    w.I32(s.m_hq_end);
    w.I32(s.m_hq_damage_dealt);
    w.I16(s.m_plan_used);
    w.U8(s.m_hq_units_broken);
    w.U8(s.m_hq_officers_taken);
    w.U8(s.m_object_share_percent);
    w.Bytes(s.m_reserved, sizeof(s.m_reserved));
  }
  w.I32(r.m_winner_user_id);
  w.Bytes(r.m_reserved_a, sizeof(r.m_reserved_a));
  w.U8(r.m_map);
  w.I16(r.m_seconds_left);
  w.Bytes(r.m_reserved_b, sizeof(r.m_reserved_b));
}

// Reads a record from `size` bytes. Anything but exactly 288 bytes is
// refused (false) and leaves `out` untouched.
inline bool ReadBtlResult(const uint8_t* in, std::size_t size, BtlResult* out) {
  if (in == nullptr || out == nullptr || size != kBtlResultBytes) return false;
  BtlResult r{};
  result_codec::Reader rd(in);
  for (BtlResultSide& s : r.m_sides) {
    for (BtlResultUnit& u : s.m_units) {
      u.m_damage_dealt = rd.I32();
      u.m_card_index = rd.I16();
      u.m_start_troops = rd.I16();
      u.m_units_broken = rd.U8();
      u.m_officers_taken = rd.U8();
      u.m_tactics_used = rd.U8();
      u.m_reserved = rd.U8();
      u.m_end_troops = rd.I32();
    }
    s.m_user_id = rd.I32();
    s.m_hq_start = rd.I32();
    s.m_hq_end = rd.I32();
    s.m_hq_damage_dealt = rd.I32();
    s.m_plan_used = rd.I16();
    s.m_hq_units_broken = rd.U8();
    s.m_hq_officers_taken = rd.U8();
    s.m_object_share_percent = rd.U8();
    rd.Bytes(s.m_reserved, sizeof(s.m_reserved));
  }
  r.m_winner_user_id = rd.I32();
  rd.Bytes(r.m_reserved_a, sizeof(r.m_reserved_a));
  r.m_map = rd.U8();
  r.m_seconds_left = rd.I16();
  rd.Bytes(r.m_reserved_b, sizeof(r.m_reserved_b));
  *out = r;
  return true;
}

}  // namespace battle
