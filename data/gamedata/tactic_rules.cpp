/*
 * Computes what a tactic does to a unit and overwrites the tactic, hisaku and heika tables from
 * packed master entries. The effect and damage formulas read the tactic's record, the two units
 * and tuning values from GetAdjustParamValue, and both branch on whether the units share a side.
 * The imports check the whole buffer before the first write, then copy entry i into record i and
 * set the table's count last.
 */
#include "data/gamedata/tactic_rules.h"

#include "data/gamedata/adjust_param.h"

using namespace gamedata;

int GetTacticModifier(const CTactics* tactic, int k) {
  if (k < 0 || k > 9) return 0;
  return static_cast<int8_t>(tactic->record()[tactic::kModifiers + k]);
}

int GetTacticLeadershipModifier(const CTactics* tactic) { return tactic::LeadershipModifier::Get(tactic->record()); }

namespace {

// Signed 32-bit arithmetic with wrap-around.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
// Sums and products are formed unsigned and converted back here, because signed overflow is
// undefined in C++ while unsigned arithmetic wraps.
int32_t S(uint32_t v) { return static_cast<int32_t>(v); }
// Truncating division of the wrapped value (INT_MIN / -1 cannot occur: every
// divisor here is positive).
int32_t Div(uint32_t value, int32_t divisor) { return S(value) / divisor; }

int32_t NonNegative(int32_t v) { return v < 0 ? 0 : v; }

}  // namespace

// A base time of 0 gives 0 before any other term counts. On the same side the result grows with
// the square of the actor's ability; between sides it depends on the gap in intelligence, whatever
// the damage type.
int32_t ComputeTacticEffect(const TacticUnit& actor, const CTactics* tactic, const TacticUnit& target) {
  const uint8_t* r = tactic->record();
  const int32_t base = tactic::BaseTime::Get(r);
  if (base == 0) return 0;
  const int32_t c = tactic::TimeCoefficient::Get(r);
  if (actor.GetSide() == target.GetSide()) {
    int32_t v = 0;
    switch (tactic::DamageType::Get(r)) {
      case 0:
        v = actor.GetStrength();
        break;
      case 1:
        v = actor.GetIntelligence();
        break;
      default:
        v = 0;
        break;
    }
    // Without the clamp a negative ability would be squared into a positive gain.
    v = NonNegative(v);
    // With c 3, v 80 and base 10: 3 * 80 * 80 / 200 = 96, so the result is 106. The lower limit
    // from parameter 224 is not applied on this path.
    const uint32_t product = U(c) * U(v) * U(v);
    return S(U(Div(product, 200)) + U(base));
  }
  const int32_t a = actor.GetIntelligence();
  const int32_t b = target.GetIntelligence();
  const uint32_t db = 200u - U(b);
  const uint32_t da = 200u - U(a);
  // For a 80 and b 60: (140 * 140 - 120 * 120) / 400 = 13; swapping the two gives -13.
  const int32_t t = Div(db * db - da * da, 400);
  const uint32_t diff = U(a) - U(b);
  // Only a weaker actor is charged the plain difference too. With a 60, b 80, c 2 and base 10 the
  // sum is -26 - 20 + 10 = -36, which parameter 224 then limits from below.
  const int32_t n = S(diff) < 0 ? S(diff) : 0;
  const int32_t result = S(U(c) * U(t) + U(n) + U(base));
  const int32_t floor = GetAdjustParamValue(224);
  return result > floor ? result : floor;
}

// Multiplies an ability margin, the tactic's troop factor, a cell multiplier and a troop-size
// step, then adds a flat parameter. Other damage types leave both abilities 0, so the margin rests
// on parameter 210 alone. The result is at least 1.
int32_t ComputeTacticDamage(const TacticUnit& actor, const CTactics* tactic, const TacticUnit& target) {
  const uint8_t* r = tactic->record();
  int32_t a = 0;
  int32_t b = 0;
  switch (tactic::DamageType::Get(r)) {
    case 0:
      a = actor.GetStrength();
      b = target.GetStrength();
      break;
    case 1:
      a = actor.GetIntelligence();
      b = target.GetIntelligence();
      break;
    default:
      break;
  }
  a = NonNegative(a);
  b = NonNegative(b);
  const bool same_side = actor.GetSide() == target.GetSide();
  // On the same side the target's ability does not resist, and the troop count below is the
  // target's instead of the actor's.
  if (same_side) b = 0;
  const int32_t o = GetAdjustParamValue(210);
  const int32_t troops = same_side ? target.GetTroops() : actor.GetTroops();
  int32_t divisor = GetAdjustParamValue(211);
  if (divisor < 1) divisor = 1;
  int32_t g = troops / divisor;
  if (g < 1) g = 1;
  const int32_t e = GetAdjustParamValue(212);
  const int32_t m = (target.GetLeaderCellFlags() & kMarkedCellFlag) != 0 ? GetAdjustParamValue(206) : 10;
  // k = max(a - b + o, 1), computed as max(a - b, 1 - o) + o.
  const int32_t lhs = S(U(a) - U(b));
  // With a 70, b 90 and o 10 the larger of -20 and -9 is taken, so k is 1.
  const int32_t rhs = S(1u - U(o));
  const int32_t k = S(U(lhs > rhs ? lhs : rhs) + U(o));
  const int32_t factor = tactic::TroopFactor::Get(r);
  const uint32_t product = U(k) * U(factor) * U(m) * U(g);
  // With k 30, factor 20, m 10, g 5 and e 8: 30000 / 100 + 8 = 308.
  const int32_t damage = S(U(Div(product, 100)) + U(e));
  return damage > 1 ? damage : 1;
}

// Imports.

namespace {

// The sign of n is tested before the cast, which would turn a negative count into a huge size. A
// null buffer passes only with n 0, which empties the table.
bool CanImport(const void* entries, size_t length, int32_t n, size_t entry_bytes) {
  if (n < 0 || n > kMaxMasterEntries) return false;
  if (length < static_cast<size_t>(n) * entry_bytes) return false;
  return n == 0 || entries != nullptr;
}

uint32_t In32(const uint8_t* e, int offset) { return LoadLe32(e + offset); }
uint32_t In16(const uint8_t* e, int offset) { return LoadLe16(e + offset); }

}  // namespace

// Fields not set here, such as the name and the id, keep the record's earlier contents.
bool ImportTacticMaster(CTacticsElement* table, const void* entries, size_t length, int32_t n) {
  if (table == nullptr || !CanImport(entries, length, n, kTacticEntryBytes)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = static_cast<const uint8_t*>(entries) + static_cast<size_t>(i) * kTacticEntryBytes;
    uint8_t* r = table->Record(i);
    tactic::VerticalRadius::Set(r, In32(e, 4));
    tactic::HorizontalRadius::Set(r, In32(e, 8));
    tactic::AreaDistance::Set(r, In32(e, 12));
    tactic::BaseTime::Set(r, In32(e, 16));
    tactic::TimeCoefficient::Set(r, In32(e, 20));
    tactic::Cost::Set(r, e[24]);
    tactic::TargetSide::Set(r, e[25]);
    // The byte fills an 8-bit signed field, so 250 reads back as -6.
    tactic::LeadershipModifier::Set(r, e[27]);
    // Eleven bytes cover the ten modifiers and the troop factor, which follows them at byte 106.
    for (int k = 0; k < 11; ++k) r[tactic::kModifiers + k] = e[28 + k];
    tactic::DamageType::Set(r, e[39]);
    // This word also holds the time coefficient and damage type, so it must be loaded after both
    // are set; a copy taken earlier would write their old values back.
    uint32_t flags = LoadLe32(r + tactic::kFlagWord);
    for (int k = 0; k < 5; ++k) {
      const uint32_t bit = 1u << (tactic::kFirstFlagBit + k);
      flags = e[40 + k] != 0 ? (flags | bit) : (flags & ~bit);
    }
    StoreLe32(r + tactic::kFlagWord, flags);
    tactic::ImportValue3::Set(r, e[45]);
    tactic::Continuing::Set(r, e[51] != 0 ? 1 : 0);
    tactic::ImportValue5::Set(r, e[52]);
  }
  table->set_count(n);
  return true;
}

bool ImportHisakuMaster(CHisakuElement* table, const void* entries, size_t length, int32_t n) {
  if (table == nullptr || !CanImport(entries, length, n, kHisakuEntryBytes)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = static_cast<const uint8_t*>(entries) + static_cast<size_t>(i) * kHisakuEntryBytes;
    uint8_t* r = table->Record(i);
    hisaku::Value::Set(r, In32(e, 4));
    hisaku::ImportFlag::Set(r, e[8] != 0 ? 1 : 0);
    // The cast keeps the sign: byte 255 is stored as -1, not 255.
    hisaku::Cost::Set(r, static_cast<int8_t>(e[9]));
  }
  table->set_count(n);
  return true;
}

bool ImportHeikaMaster(CHeikaElement* table, const void* entries, size_t length, int32_t n) {
  if (table == nullptr || !CanImport(entries, length, n, kHeikaEntryBytes)) return false;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* e = static_cast<const uint8_t*>(entries) + static_cast<size_t>(i) * kHeikaEntryBytes;
    uint8_t* r = table->Record(i);
    heika::Mobility::Set(r, e[4]);
    heika::Range::Set(r, e[5]);
    // The four strengths keep the low 11 bits as a signed value, so 0xFFFF reads back as -1.
    heika::Attack::Set(r, In16(e, 12));
    heika::IndirectAttack::Set(r, In16(e, 14));
    heika::Destruction::Set(r, In16(e, 16));
    heika::Defence::Set(r, In16(e, 18));
    heika::TimeBefore::Set(r, In32(e, 20));
    heika::TimeAfter::Set(r, In32(e, 24));
    heika::FurtherValue::Set(r, In32(e, 28));
  }
  table->set_count(n);
  return true;
}
