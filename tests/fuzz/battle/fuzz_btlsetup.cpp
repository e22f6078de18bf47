// Battle setup records: any bytes through the codec and the validator. A
// record that reads writes back to the same bytes; the validator answers
// the same twice and names its reason; a record it takes keeps what the
// battle's open relies on (terminated names, at most 8 units an army and
// 16 a side, technology bonuses that stay in range).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "battle/setup.h"
#include "battle/units/setup_officer.h"
#include "tests/battle/support/unit_data.h"
#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/setups.h"

namespace {

// The sample tables (technologies among them), loaded once.
bool DataLoaded() {
  static const bool loaded = [] {
    battle::test::LoadSampleBattleData();
    return true;
  }();
  return loaded;
}

std::string Bytes(const battle::BtlSetup& r) { return battle_tools::SetupFileBytes(r); }

// The first sample record with one change.
template <class F>
std::string Spoilt(F&& spoil) {
  battle::BtlSetup r = battle_tools::SampleBattles().front().setup;
  spoil(r);
  return Bytes(r);
}

bool Terminated(const char* field, std::size_t size) { return std::memchr(field, 0, size) != nullptr; }

// What a record the validator takes promises to the battle's open.
void CheckAccepted(const battle::BtlSetup& r) {
  FUZZ_CHECK(r.m_battle_mode == 0 || r.m_battle_mode == 1 || r.m_battle_mode == 2 || r.m_battle_mode == 4 ||
             r.m_battle_mode == 5);
  FUZZ_CHECK(r.m_map_no >= 0 && r.m_map_no <= 47);
  battle::BtlTechnologyLevels levels;
  for (int s = 0; s < 2; ++s) {
    FUZZ_CHECK(Terminated(r.m_side_name[s], sizeof(r.m_side_name[s])));
    FUZZ_CHECK(r.m_secret_plan[s] >= -1 && r.m_secret_plan[s] <= 19);
    for (int t = 0; t < battle::kTechnologies; ++t) levels.level[s][t] = r.m_technology_level[s][t];
    int army[2] = {};
    for (int k = 0; k < battle::kSetupBlocks; ++k) {
      const bool takes_part = r.m_officers[s][k][0].m_in_use == 1;
      for (int j = 0; j < battle::kSetupEntries; ++j) {
        const battle::BtlSetupOfficer& e = r.m_officers[s][k][j];
        FUZZ_CHECK(e.m_in_use == 0 || e.m_in_use == 1);
        if (e.m_in_use == 0) continue;
        FUZZ_CHECK(e.m_troops >= 0 && e.m_troops <= 1000000);
        FUZZ_CHECK(e.m_unit_branch >= 0 && e.m_unit_branch <= 4 && e.m_routed_branch >= 0 && e.m_routed_branch <= 4);
        const char* name = battle::GetSetupOfficerName(e);
        FUZZ_CHECK(std::strlen(name) <= 8);
        if (takes_part) ++army[k != 0 ? 1 : 0];
      }
    }
    FUZZ_CHECK(army[0] <= 8 && army[1] <= 8 && army[0] + army[1] <= 16);
  }
  // The combat takes the bonus as a percentage of its own values.
  for (int s = 0; s < 3; ++s)
    for (int t = -1; t <= battle::kTechnologies; ++t) {
      const int32_t bonus = battle::GetTechnologyBonus(levels, s, t);
      FUZZ_CHECK(bonus >= 0 && bonus <= 127 + 127 * (battle::kMaxTechnologyLevel - 1));
    }
}

}  // namespace

ORVEX_FUZZ_SEEDS {
  std::vector<std::string> seeds;
  for (const battle_tools::SampleBattle& b : battle_tools::SampleBattles()) seeds.push_back(Bytes(b.setup));
  battle::BtlSetup zero;
  zero.Zero();
  seeds.push_back(Bytes(zero));
  seeds.push_back(Spoilt([](battle::BtlSetup& r) { r.m_battle_mode = 3; }));
  seeds.push_back(Spoilt([](battle::BtlSetup& r) {
    for (int j = 0; j < battle::kSetupEntries; ++j) r.m_officers[0][3][j] = r.m_officers[0][0][j];
    for (int j = 0; j < battle::kSetupEntries; ++j) r.m_officers[0][4][j] = r.m_officers[0][0][j];
  }));
  seeds.push_back(Spoilt([](battle::BtlSetup& r) { std::memset(r.m_officers[1][0][2].m_name_reading, 'x', 25); }));
  seeds.push_back(Spoilt([](battle::BtlSetup& r) { r.m_technology_level[0][3] = 0x7fffffff; }));
  seeds.push_back(Spoilt([](battle::BtlSetup& r) { r.m_technology_level[1][0] = -5; }));
  seeds.push_back(Spoilt([](battle::BtlSetup& r) { r.m_officers[0][0][1].m_skill[19] = 2; }));
  const std::string good = seeds.front();
  seeds.push_back(good.substr(0, good.size() - 1));
  seeds.push_back(good + "x");
  seeds.push_back(std::string());
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!DataLoaded()) return 0;
  battle::BtlSetup r;
  r.m_map_no = 12345;
  if (!battle::ReadBtlSetup(data, size, &r)) {
    FUZZ_CHECK(size != battle::kBtlSetupBytes);
    FUZZ_CHECK(r.m_map_no == 12345);  // a refused read leaves the record as it was
    return 0;
  }
  FUZZ_CHECK(size == battle::kBtlSetupBytes);
  // Every byte belongs to a field: the record writes back to its input.
  std::vector<uint8_t> again(battle::kBtlSetupBytes + 8, 0xee);
  FUZZ_CHECK(!battle::WriteBtlSetup(r, again.data(), battle::kBtlSetupBytes - 1));
  FUZZ_CHECK(battle::WriteBtlSetup(r, again.data(), again.size()));
  FUZZ_CHECK(std::memcmp(again.data(), data, size) == 0);
  FUZZ_CHECK(again[battle::kBtlSetupBytes] == 0xee);
  std::string why, why_again;
  const bool valid = battle::ValidateBtlSetup(r, &why);
  FUZZ_CHECK(valid == battle::ValidateBtlSetup(r, &why_again) && why == why_again);
  FUZZ_CHECK(valid == battle::ValidateBtlSetup(r, nullptr));
  if (!valid) {
    FUZZ_CHECK(!why.empty());
    return 0;
  }
  CheckAccepted(r);
  return 0;
}
