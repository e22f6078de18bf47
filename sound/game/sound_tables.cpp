/*
 * Turns a sound id into the bank cue or voice file that plays it, and a music track into its file
 * and starting section. The three public tables are plain constants; the id table is built on the
 * first successful look-up and kept until the program ends. That build expands the cue ranges for
 * the ids below 168, then takes the remaining ids from the generated voice paths, whose order must
 * match the family table. Its rows point into those path strings, so the path list must not change
 * once built.
 */
#include "sound/game/sound_tables.h"

#include <cstdio>

// Row index and track number agree. Some tracks share a file and differ by the section from
// BgmStartSection: 32 and 33 both name BGM32.atslw, but start in sections 0 and 1.
const BgmTrackRow g_bgm_tracks[kBgmTrackCount] = {
    {0, "SND\\BGM\\Common\\BGM01.hvs"},           {1, "SND\\BGM\\Common\\BGM01.hvs"},
    {2, "SND\\BGM\\Strategy\\BGM02.hvs"},         {3, "SND\\BGM\\Strategy\\BGM03.hvs"},
    {4, "SND\\BGM\\Strategy\\BGM04.hvs"},         {5, "SND\\BGM\\Strategy\\BGM05.hvs"},
    {6, "SND\\BGM\\Strategy\\BGM06.hvs"},         {7, "SND\\BGM\\Strategy\\BGM07.hvs"},
    {8, "SND\\BGM\\Strategy\\BGM08.hvs"},         {9, "SND\\BGM\\Strategy\\BGM09.hvs"},
    {10, "SND\\BGM\\Strategy\\BGM10.hvs"},        {11, "SND\\BGM\\Strategy\\BGM11.hvs"},
    {12, "SND\\BGM\\Strategy\\BGM12.hvs"},        {13, "SND\\BGM\\Strategy\\BGM13.hvs"},
    {14, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"}, {15, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"},
    {16, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"}, {17, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"},
    {18, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"}, {19, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"},
    {20, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"}, {21, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"},
    {22, "SND\\BGM\\Battle\\BGM22.hvs"},          {23, "SND\\BGM\\Battle\\BGM23.hvs"},
    {24, "SND\\BGM\\Common\\BGM24.hvs"},          {25, "SND\\BGM\\Common\\BGM25.hvs"},
    {26, "SND\\BGM\\Common\\BGM26.hvs"},          {27, "SND\\BGM\\Strategy\\BGM27.atslw"},
    {28, "SND\\BGM\\Common\\BGM28.hvs"},          {29, "SND\\BGM\\Common\\BGM29.hvs"},
    {30, "SND\\BGM\\Strategy\\BGM30.atslw"},      {31, "SND\\BGM\\Common\\BGM31.hvs"},
    {32, "SND\\BGM\\Strategy\\BGM32.atslw"},      {33, "SND\\BGM\\Strategy\\BGM32.atslw"},
    {34, "SND\\BGM\\Common\\BGM01.hvs"},          {35, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"},
    {36, "SND\\BGM\\Common\\BGM35.hvs"},          {37, "SND\\BGM\\Common\\BGM_J03.hvs"},
    {38, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"}, {39, "SND\\BGM\\Battle\\ORVEX_BATTLE.atslw"},
    {40, "SND\\BGM\\Strategy\\BGM27.atslw"},      {41, "SND\\BGM\\Strategy\\BGM30.atslw"},
};

const SoundBankRow g_sound_banks[7] = {
    {0, "SND\\BANK\\Common\\000common_2D"}, {1, "SND\\BANK\\Common\\100happen_2D"},
    {2, "SND\\BANK\\Common\\200event_2D"},  {3, "SND\\BANK\\Common\\300jingle"},
    {4, "SND\\BANK\\Battle\\400battle_2D"}, {5, "SND\\BANK\\Battle\\500duel_2D"},
    {6, "SND\\BANK\\Battle\\400battle_3D"},
};

// The ranges must run from 168 to 3272 without gap or overlap, because a name's position in
// BuildVoiceNames alone decides its id. One id too many in a family would shift the file of each
// later voice.
const VoiceFamily g_voice_families[kVoiceFamilyCount] = {
    {168, 189, false, "EV02_"},   {190, 284, false, "EV13_"},   {285, 328, false, "EV40_"},
    {329, 405, false, "EV49_"},   {406, 456, false, "EV51_"},   {457, 508, false, "EV52_"},
    {509, 534, false, "EV53_"},   {535, 579, false, "EV54_"},   {580, 662, false, "EV55_"},
    {663, 687, false, "EV80_"},   {688, 719, true, "B_BAKU_"},  {720, 771, true, "B_DETH_"},
    {772, 795, true, "B_KAI_"},   {796, 827, true, "B_NIGE_"},  {828, 875, true, "B_OK_"},
    {876, 919, true, "B_OP_"},    {920, 925, true, "B_RPT_"},   {926, 949, true, "B_SAI_"},
    {950, 1160, true, "B_SP_"},   {1161, 1166, true, "B_TUT_"}, {1167, 1219, true, "B_WIN_"},
    {1220, 1495, true, "DUEL_"},  {1496, 1509, false, "S_BK_"}, {1510, 1517, false, "S_DN_"},
    {1518, 1642, false, "S_DT_"}, {1643, 1738, false, "S_EM_"}, {1739, 1859, false, "S_HS_"},
    {1860, 1999, false, "S_KL_"}, {2000, 2065, false, "S_KP_"}, {2066, 2188, false, "S_MV_"},
    {2189, 2261, false, "S_NG_"}, {2262, 2395, false, "S_OR_"}, {2396, 2516, false, "S_SD_"},
    {2517, 2638, false, "S_SG_"}, {2639, 2759, false, "S_SH_"}, {2760, 2877, false, "S_ST_"},
    {2878, 2953, false, "S_SY_"}, {2954, 3075, false, "S_TC_"}, {3076, 3199, false, "S_TK_"},
    {3200, 3272, false, "S_WR_"},
};

namespace {

// Bank sounds 0..167: bank and cue.
struct BankCueRange {
  int first_id;
  int bank;
  std::vector<int> cues;
};

const std::vector<BankCueRange>& BankRanges() {
  static const std::vector<BankCueRange> ranges = [] {
    std::vector<BankCueRange> r;
    auto run = [](int first, int count) {
      std::vector<int> v;
      for (int i = 0; i < count; ++i) v.push_back(first + i);
      return v;
    };
    r.push_back({0, 0, run(1, 13)});
    r.push_back({13, 1, run(0, 15)});
    r.push_back({28, 2, run(0, 75)});
    // Listed one by one because the cue numbers have gaps: id 106 is index 3 and plays cue 4.
    r.push_back({103, 3, {0, 1, 2, 4, 5, 6, 7, 8}});
    r.push_back({111, 4, {0, 1, 2, 3, 5, 6, 7, 9, 12, 13, 15, 20, 30, 31}});
    r.push_back({125, 5, run(0, 3)});
    // These 40 cues fill ids 128..167, and their order matters: id 136 is index 8 and plays cue
    // 21. One more cue would reach id 168, which the voice loop in SoundIds overwrites.
    r.push_back({128, 6, {4,  8,  10, 11, 14, 20, 33, 34, 21, 35, 36, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                          31, 32, 40, 41, 42, 43, 44, 45, 46, 47, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69}});
    return r;
  }();
  return ranges;
}

// A pattern may use fewer values than it is given, since snprintf ignores surplus arguments.
std::string Format(const char* format, int a, int b, int c = 0) {
  char text[64];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The name (without folder or extension) of entry k of a family of n.
std::string VoiceName(const VoiceFamily& family, int k, int n) {
  const std::string prefix = family.prefix;
  if (prefix.starts_with("EV")) return prefix + Format("%02d_%02d", k / 10, k % 10);
  // This prefix and B_SP_ must be tested before the general "B_" rule below, which would number
  // them in threes.
  if (prefix == "B_RPT_") return prefix + Format("998_%02d", k + 1, 0);
  if (prefix == "B_SP_") {
    // Individual voices 276.. (the fourteenth is 289, the voice of one
    // officer's own tactic), then the generic tactic voices: voice numbers
    // 984..997 with ten variants each, sorted after the individual ones.
    const int generic = n - 140;
    // The family has 211 ids, so generic is 71: k = 70 gives 346_01, k = 71 gives 984_01 and k =
    // 210 gives 997_10.
    if (k < generic) return prefix + Format("%03d_01", 276 + k, 0);
    const int g = k - generic;
    return prefix + Format("%03d_%02d", 984 + g / 10, g % 10 + 1);
  }
  // Three variants for each number: k = 4 gives 002_02.
  if (prefix.starts_with("B_") || prefix == "DUEL_") return prefix + Format("%03d_%02d", k / 3 + 1, k % 3 + 1);
  // Strategy voices: category, generic voice number, variant.
  if (prefix == "S_WR_" && k == n - 1) return prefix + "03_997_02";
  // A category takes 28 names, 14 voice numbers with two variants: k = 31 gives 01_985_02. The
  // last S_WR_ entry is caught above because this pattern would name it 02_992_01.
  return prefix + Format("%02d_%03d_%02d", k / 28, 984 + (k % 28) / 2, k % 2 + 1);
}

const std::vector<std::string>& VoicePaths() {
  static const std::vector<std::string> paths = BuildVoiceNames();
  return paths;
}

const std::vector<SoundIdRow>& SoundIds() {
  static const std::vector<SoundIdRow> rows = [] {
    std::vector<SoundIdRow> r(kLastSoundId + 1);
    for (const BankCueRange& range : BankRanges()) {
      for (size_t i = 0; i < range.cues.size(); ++i) {
        const int id = range.first_id + static_cast<int>(i);
        r[id] = {id, range.bank != 6, range.bank, range.cues[i], nullptr};
      }
    }
    const std::vector<std::string>& paths = VoicePaths();
    for (int id = kFirstVoiceId; id <= kLastSoundId; ++id) {
      // The pointer stays valid because VoicePaths is static and never modified. It is also
      // finished before this table, so it is destroyed after it.
      r[id] = {id, true, -1, -1, paths[id - kFirstVoiceId].c_str()};
    }
    return r;
  }();
  return rows;
}

}  // namespace

std::vector<std::string> BuildVoiceNames() {
  std::vector<std::string> names;
  names.reserve(kVoiceCount);
  for (const VoiceFamily& family : g_voice_families) {
    const int n = family.last_id - family.first_id + 1;
    const std::string folder = family.battle ? "SND\\VOICE\\Battle\\" : "SND\\VOICE\\Strategy\\";
    for (int k = 0; k < n; ++k) names.push_back(folder + VoiceName(family, k, n) + ".hvl");
  }
  return names;
}

const SoundIdRow* GetSoundIdRow(int id) {
  if (id < 0 || id > kLastSoundId) return nullptr;
  return &SoundIds()[id];
}

// Sections do not follow track order: in the shared battle file, 20 starts at 6, 39 at 7, 21 at 8
// and 38 at 9.
int BgmStartSection(int track) {
  switch (track) {
    case 15:
      return 1;
    case 16:
      return 2;
    case 17:
      return 3;
    case 18:
      return 4;
    case 19:
      return 5;
    case 20:
      return 6;
    case 21:
      return 8;
    case 38:
      return 9;
    case 39:
      return 7;
    case 40:
      return 1;
    case 41:
      return 1;
    case 33:
      return 1;
    default:
      return 0;
  }
}
