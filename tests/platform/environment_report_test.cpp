/*
 * Feeds scripted answers about processor, system version, emulation state and memory to the
 * environment detection and checks the return codes and the fields of EnvironmentInfo.
 * FakeProvider plays the machine: a test sets its public fields or calls SetProcessor and
 * SetBrand, clears an EnvironmentInfo with InitEnvironmentInfo, then runs one detector or the
 * whole report. The fake also counts the CPUID leaves that were asked for, so tests can prove that
 * a leaf was left alone. The text helper is tested directly on a buffer, and the last test takes
 * its answers from the running system.
 */
#include "platform/environment_report.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace {

// A machine made of answers. Leaves not set read as zeros.
class FakeProvider : public IEnvironmentProvider {
 public:
  bool HasCpuid() override { return has_cpuid; }
  CpuidRegisters Cpuid(uint32_t leaf) override {
    // Counted before the lookup, so a leaf that was never set still shows up as asked for. Tests
    // rely on this when they expect a key to be absent.
    ++cpuid_calls[leaf];
    auto it = leaves.find(leaf);
    return it == leaves.end() ? CpuidRegisters{0, 0, 0, 0} : it->second;
  }
  bool GetVersionExtended(OsVersionAnswer* answer) override {
    // An empty optional plays a failing call; the answer is then left untouched. The plain version
    // and the memory query work the same way.
    if (!extended_version) return false;
    *answer = *extended_version;
    return true;
  }
  bool GetVersionPlain(OsVersionAnswer* answer) override {
    if (!plain_version) return false;
    *answer = *plain_version;
    return true;
  }
  Wow64Answer QueryWow64() override { return wow64; }
  bool QueryMemory(MemoryAnswer* answer) override {
    if (!memory) return false;
    *answer = *memory;
    return true;
  }

  // Leaf 0 from a 12-character vendor text (EBX, EDX, ECX), leaf 1 from the
  // family, model and brand index.
  void SetProcessor(const char* vendor, int family, int model, uint32_t brand_index = 0) {
    // Zero-filled because a vendor text may be shorter than the field: "UMC UMC UMC" has 11
    // characters, so its last byte stays zero. No terminator is kept.
    char v[12] = {};
    std::memcpy(v, vendor, std::min<std::size_t>(12, std::strlen(vendor)));
    CpuidRegisters leaf0{};
    // "GenuineIntel" is split into "Genu" in EBX, "ineI" in EDX and "ntel" in ECX.
    std::memcpy(&leaf0.ebx, v, 4);
    std::memcpy(&leaf0.edx, v + 4, 4);
    std::memcpy(&leaf0.ecx, v + 8, 4);
    // EAX of leaf 0 is the highest standard leaf, so 2 announces that the cache descriptors in
    // leaf 2 can be read.
    leaf0.eax = 2;
    leaves[0] = leaf0;
    // Family 6, model 5 gives 0x650. Each value has four bits here, so neither may exceed 15. The
    // brand index goes into the low bits of EBX, the second member.
    leaves[1] = {static_cast<uint32_t>(family << 8 | model << 4), brand_index, 0, 0};
  }
  // The 48 bytes of leaves 0x80000002..4 and the highest extended leaf.
  void SetBrand(const std::string& brand, uint32_t highest = 0x80000004u) {
    char bytes[48] = {};
    std::memcpy(bytes, brand.data(), std::min<std::size_t>(48, brand.size()));
    for (uint32_t i = 0; i < 3; ++i) {
      CpuidRegisters r{};
      // Copies 16 bytes over the whole structure, which relies on its members being four 32-bit
      // values in the order EAX, EBX, ECX, EDX.
      std::memcpy(&r, bytes + 16 * i, 16);
      leaves[0x80000002u + i] = r;
    }
    // A lower value for highest leaves the brand leaves filled in but announces them as out of
    // range, so a test can tell whether they were read regardless.
    leaves[0x80000000u] = {highest, 0, 0, 0};
  }

  bool has_cpuid = true;
  std::map<uint32_t, CpuidRegisters> leaves;
  std::map<uint32_t, int> cpuid_calls;
  // The defaults describe a machine on which version, emulation and memory queries succeed, so a
  // test changes only the part it is about.
  std::optional<OsVersionAnswer> extended_version = OsVersionAnswer{kVersionPlatformNt, 6, 1, kVersionWorkstation};
  std::optional<OsVersionAnswer> plain_version = OsVersionAnswer{kVersionPlatformNt, 6, 1, 0};
  Wow64Answer wow64 = Wow64Answer::kNative;
  std::optional<MemoryAnswer> memory = MemoryAnswer{true, 4ull << 30, 0};
};

// Runs the processor detection on a cleared structure. It expects 1 for a name of "Unknown" as
// well, since an unlisted processor is not a failure.
std::string CpuName(FakeProvider& provider) {
  EnvironmentInfo info;
  InitEnvironmentInfo(&info);
  EXPECT_EQ(DetectCpu(&info, provider), 1);
  return info.cpu_name;
}

TEST(EnvironmentReport, BrandStringWinsOverTheTables) {
  FakeProvider p;
  p.SetProcessor("GenuineIntel", 6, 5);
  // Blanks around it are removed, zero bytes inside skipped.
  std::string brand = "   Intel(R) Core(TM)";
  // Built from a count, because a literal with zero bytes in it would end at the first one when
  // converted to a string.
  brand += std::string(3, '\0');
  brand += " i7 CPU   ";
  p.SetBrand(brand);
  EXPECT_EQ(CpuName(p), "Intel(R) Core(TM) i7 CPU");
  // Family 6, model 5 is a case where the tables need leaf 2, so its absence shows that the brand
  // string settled the name alone.
  EXPECT_EQ(p.cpuid_calls.count(2), 0u);  // no cache test

  // A highest extended leaf below the last brand leaf: the tables, and the
  // brand leaves are never read.
  for (uint32_t highest : {0x80000001u, 0x80000003u, 0x80000000u, 0u}) {
    FakeProvider q;
    q.SetProcessor("GenuineIntel", 6, 7);
    q.SetBrand("Should not be read", highest);
    EXPECT_EQ(CpuName(q), "Pentium 3") << std::hex << highest;
    EXPECT_EQ(q.cpuid_calls.count(0x80000002u), 0u);
  }
}

TEST(EnvironmentReport, VendorTables) {
  struct Case {
    const char* vendor;
    int family;
    int model;
    uint32_t brand_index;
    uint32_t leaf2_edx;  // cache descriptors
    const char* name;
  };
  // SetProcessor fills no extended leaves, so 0x80000000 reads as zero and the names come from the
  // tables. Some rows share family and model and differ in what decides: 6/5 goes by the
  // descriptors, where a byte 0x41 gives "Pentium 2", and 6/8 goes by the brand index, 3 against
  // 4. A known vendor with an unlisted model gets a general name such as "IntelCPU"; an unlisted
  // vendor gets "Unknown".
  const Case kCases[] = {
      {"GenuineIntel", 6, 5, 0, 0x00410000, "Pentium 2"},
      {"GenuineIntel", 6, 5, 0, 0x00000000, "Celeron"},
      {"GenuineIntel", 6, 5, 0, 0x00300201, "Celeron"},  // no second-level cache descriptor
      {"GenuineIntel", 6, 5, 0, 0x85000000, "Pentium 2"},
      {"GenuineIntel", 6, 8, 3, 0, "Celeron"},
      {"GenuineIntel", 6, 8, 4, 0, "Pentium 3"},
      {"GenuineIntel", 6, 11, 10, 0, "Celeron"},
      {"GenuineIntel", 15, 2, 7, 0, "Celeron"},
      {"GenuineIntel", 15, 1, 2, 0, "Pentium 4"},
      {"GenuineIntel", 15, 3, 1, 0, "Pentium 4"},
      {"GenuineIntel", 7, 9, 0, 0, "Itanium (IA-64)"},
      {"GenuineIntel", 4, 15, 0, 0, "refer to extended model"},
      {"GenuineIntel", 5, 8, 0, 0, "MMX Pentium"},
      {"GenuineIntel", 6, 2, 0, 0, "IntelCPU"},
      {"GenuineIntel", 3, 0, 0, 0, "IntelCPU"},
      {"UMC UMC UMC", 4, 2, 0, 0, "GreenCPU U5S"},
      {"UMC UMC UMC", 5, 2, 0, 0, "UMCCPU"},
      {"AuthenticAMD", 5, 1, 0, 0, "K5 5k86(PR120, PR133)"},
      {"AuthenticAMD", 5, 13, 0, 0, "K6-2+ or K6-3+"},
      {"AuthenticAMD", 6, 10, 0, 0, "AthlonXP(BT core)"},
      {"AuthenticAMD", 15, 1, 0, 0, "AMDCPU"},
      {"CyrixInstead", 6, 8, 0, 0, "VIA Cyrix 3"},
      {"CyrixInstead", 6, 4, 0, 0, "CyrixCPU"},
      {"NexGenDriven", 5, 0, 0, 0, "NexGen Nx586"},
      {"CentaurHauls", 5, 9, 0, 0, "C3"},
      {"RiseRiseRise", 5, 2, 0, 0, "mP6"},
      {"RiseRiseRise", 5, 1, 0, 0, "RiseTechnologyCPU"},
      {"GenuineTMx86", 5, 4, 0, 0, "Crusoe(TM3X00/TM5X00)"},
      {"Geode by NSC", 5, 4, 0, 0, "NationalSemiconductorCPU"},
      {"HygonGenuine", 6, 5, 0, 0x00410000, "Unknown"},
      {"genuineintel", 6, 7, 0, 0, "Unknown"},  // compared exactly
      {"", 6, 7, 0, 0, "Unknown"},
  };
  for (const Case& c : kCases) {
    FakeProvider p;
    p.SetProcessor(c.vendor, c.family, c.model, c.brand_index);
    // The 1 in the low byte of EAX is the repeat count, not a descriptor; the row's value goes
    // into EDX, the last member.
    p.leaves[2] = {0x00000001, 0, 0, c.leaf2_edx};
    EXPECT_EQ(CpuName(p), c.name) << c.vendor << " " << c.family << "/" << c.model;
  }

  // The cache test reads EBX, ECX, all of EDX and the upper bytes of EAX,
  // but not the low byte of EAX (the repeat count).
  struct Leaf2 {
    CpuidRegisters r;
    const char* name;
  };
  // The first three rows move the same byte 0x41 through EAX: it counts in the top byte and in the
  // second lowest, but not in the lowest.
  const Leaf2 kLeaf2[] = {
      {{0x41000001, 0, 0, 0}, "Pentium 2"}, {{0x00004101, 0, 0, 0}, "Pentium 2"},    {{0x00000041, 0, 0, 0}, "Celeron"},
      {{0x01, 0x7E, 0, 0}, "Pentium 2"},    {{0x01, 0, 0x1A000000, 0}, "Pentium 2"},
  };
  for (const Leaf2& l : kLeaf2) {
    FakeProvider p;
    p.SetProcessor("GenuineIntel", 6, 5);
    p.leaves[2] = l.r;
    EXPECT_EQ(CpuName(p), l.name) << std::hex << l.r.eax << " " << l.r.ebx << " " << l.r.ecx;
  }
}

TEST(EnvironmentReport, NoIdentificationLeavesTheNameEmpty) {
  FakeProvider p;
  p.has_cpuid = false;
  EnvironmentInfo info;
  InitEnvironmentInfo(&info);
  // Old text is planted so that the empty name below must have been written by the detection
  // itself.
  std::strcpy(info.cpu_name, "stale");
  EXPECT_EQ(DetectCpu(&info, p), 1);
  EXPECT_STREQ(info.cpu_name, "");
  // Without CPUID support no leaf may be requested at all, yet the detection still returns 1.
  EXPECT_TRUE(p.cpuid_calls.empty());
}

TEST(EnvironmentReport, TextsStopAt127Characters) {
  char buffer[kEnvironmentTextSize] = "abc";
  const std::string long_text(200, 'x');
  // The 3 characters already there leave room for 124 of the 200, which makes 127 plus the
  // terminator; the other 76 are dropped.
  AppendEnvironmentText(buffer, long_text.c_str());
  EXPECT_EQ(std::strlen(buffer), 127u);
  EXPECT_EQ(std::string(buffer), "abc" + std::string(124, 'x'));
  AppendEnvironmentText(buffer, "more");
  EXPECT_EQ(std::strlen(buffer), 127u);

  // A full buffer without a terminator is cut, not overrun.
  std::memset(buffer, 'y', sizeof(buffer));
  AppendEnvironmentText(buffer, "z");
  EXPECT_EQ(std::strlen(buffer), 127u);
}

TEST(EnvironmentReport, OsKindTable) {
  struct Case {
    int platform;
    uint32_t major;
    uint32_t minor;
    int product;
    int kind;
  };
  const int ws = kVersionWorkstation;
  const int server = 3;
  // For NT 5.2, 6.0 and 6.1 the product type picks between two kinds: 8 or 9, 10 or 11, 12 or 13.
  // Anything but the workstation value takes the second, as the row with type 2 shows. Unlisted NT
  // versions give 0, while unlisted versions of the Windows platform give 1.
  const Case kCases[] = {
      {kVersionPlatformWin32s, 3, 10, ws, 0},
      {kVersionPlatformWindows, 4, 0, 0, 2},
      {kVersionPlatformWindows, 4, 10, 0, 3},
      {kVersionPlatformWindows, 4, 90, 0, 4},
      {kVersionPlatformWindows, 4, 3, 0, 1},
      {kVersionPlatformWindows, 5, 0, 0, 1},
      {kVersionPlatformNt, 3, 51, ws, 5},
      {kVersionPlatformNt, 4, 0, server, 5},
      {kVersionPlatformNt, 5, 0, ws, 6},
      {kVersionPlatformNt, 5, 1, server, 7},
      {kVersionPlatformNt, 5, 2, ws, 8},
      {kVersionPlatformNt, 5, 2, server, 9},
      {kVersionPlatformNt, 6, 0, ws, 10},
      {kVersionPlatformNt, 6, 0, 2, 11},
      {kVersionPlatformNt, 6, 1, ws, 12},
      {kVersionPlatformNt, 6, 1, server, 13},
      {kVersionPlatformNt, 6, 2, ws, 0},
      {kVersionPlatformNt, 6, 3, ws, 0},
      {kVersionPlatformNt, 10, 0, ws, 0},
      {kVersionPlatformNt, 5, 3, ws, 0},
      {3, 5, 1, ws, 0},  // an unlisted platform
  };
  for (const Case& c : kCases) {
    FakeProvider p;
    p.extended_version = OsVersionAnswer{c.platform, c.major, c.minor, c.product};
    EnvironmentInfo info;
    InitEnvironmentInfo(&info);
    // An unlisted version still returns 1: the query worked, only the kind stays 0.
    EXPECT_EQ(DetectOsEdition(&info, p), 1);
    EXPECT_EQ(info.os_kind, c.kind) << c.platform << " " << c.major << "." << c.minor << " type " << c.product;
  }
}

TEST(EnvironmentReport, VersionFallbackAndEmulationState) {
  // Plain form when the extended one fails: no product type, so 5.2 is not a
  // workstation.
  FakeProvider p;
  p.extended_version.reset();
  p.plain_version = OsVersionAnswer{kVersionPlatformNt, 5, 2, 0};
  EnvironmentInfo info;
  InitEnvironmentInfo(&info);
  EXPECT_EQ(DetectOsEdition(&info, p), 1);
  EXPECT_EQ(info.os_kind, 9);

  // Neither form: failure, nothing set.
  p.plain_version.reset();
  // Cleared again so that the 9 from the call above cannot be taken for a result of this one.
  InitEnvironmentInfo(&info);
  EXPECT_EQ(DetectOsEdition(&info, p), 0);
  EXPECT_EQ(info.os_kind, 0);
  EXPECT_EQ(info.wow64_state, 0);

  struct Case {
    Wow64Answer answer;
    int state;
  };
  // A missing emulation query and a failing one both end as unknown, and neither turns the result
  // of DetectOsEdition into a failure.
  const Case kCases[] = {{Wow64Answer::kAbsent, kWow64Unknown},
                         {Wow64Answer::kFailed, kWow64Unknown},
                         {Wow64Answer::kNative, kWow64Native},
                         {Wow64Answer::kEmulated, kWow64Emulated}};
  for (const Case& c : kCases) {
    FakeProvider q;
    q.wow64 = c.answer;
    InitEnvironmentInfo(&info);
    EXPECT_EQ(DetectOsEdition(&info, q), 1);
    EXPECT_EQ(info.wow64_state, c.state);
  }
}

TEST(EnvironmentReport, MemorySize) {
  struct Case {
    std::optional<MemoryAnswer> memory;
    int result;
    int mib;
  };
  // The second row has no extended status, so its 16 GiB are ignored and the plain 512 MiB count.
  // The fourth comes to 2^31 + 5 MiB, or 0x80000005, which is negative once stored as an int.
  const Case kCases[] = {
      {MemoryAnswer{true, (16ull << 30) + (1 << 20) - 1, 0xFFFFFFFFu}, 1, 16384},  // truncated, extended wins
      {MemoryAnswer{false, 16ull << 30, 512u << 20}, 1, 512},                      // plain status only
      {MemoryAnswer{true, 1ull << 52, 0}, 1, 0},                                   // 2^32 MiB cut to 32 bits
      {MemoryAnswer{true, (1ull << 51) + (5ull << 20), 0}, 1, static_cast<int>(0x80000005u)},
      {std::nullopt, 0, 0},  // no system library
  };
  for (const Case& c : kCases) {
    FakeProvider p;
    p.memory = c.memory;
    EnvironmentInfo info;
    InitEnvironmentInfo(&info);
    EXPECT_EQ(DetectMemorySize(&info, p), c.result);
    EXPECT_EQ(info.total_memory_mib, c.mib);
  }
}

TEST(EnvironmentReport, ReportIsOneOnlyWhenEveryPartSucceeds) {
  FakeProvider p;
  p.SetProcessor("AuthenticAMD", 6, 1);
  EnvironmentInfo info;
  InitEnvironmentInfo(&info);
  EXPECT_EQ(EnvironmentReport(&info, p), 1);
  EXPECT_STREQ(info.cpu_name, "Athlon");
  // This kind and the 4096 MiB below come from the fake's defaults: NT 6.1 as a workstation and 4
  // << 30 bytes.
  EXPECT_EQ(info.os_kind, 12);
  EXPECT_EQ(info.wow64_state, kWow64Native);
  EXPECT_EQ(info.total_memory_mib, 4096);

  // One failing part is enough for 0: first only the memory query fails, then, on a new provider,
  // only the two version queries.
  p.memory.reset();
  EXPECT_EQ(EnvironmentReport(&info, p), 0);
  FakeProvider q;
  q.extended_version.reset();
  q.plain_version.reset();
  EXPECT_EQ(EnvironmentReport(&info, q), 0);
}

TEST(EnvironmentReport, RunningSystem) {
  EnvironmentInfo info;
  InitEnvironmentInfo(&info);
  // Without a provider argument the report asks the running system, so the checks on processor and
  // memory below are limits rather than exact values.
  EXPECT_EQ(EnvironmentReport(&info), 1);
  EXPECT_EQ(info.os_kind, 0);  // NT 10.0 is not in the table
  EXPECT_EQ(info.wow64_state, kWow64Unknown);
  EXPECT_GT(info.total_memory_mib, 0);
  EXPECT_LT(std::strlen(info.cpu_name), 128u);
#if defined(__x86_64__)
  // Checked on x86-64 only, where CPUID exists; elsewhere the name may stay empty. The second
  // check holds because blanks around a brand string are removed.
  EXPECT_NE(info.cpu_name[0], '\0');
  EXPECT_NE(info.cpu_name[0], ' ');
#endif
}

}  // namespace
