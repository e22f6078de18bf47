/*
 * Fills an EnvironmentInfo with processor name, OS kind, emulation state and memory size by
 * putting questions to an IEnvironmentProvider and translating the raw answers. The report runs
 * three detectors that do not depend on one another, each writing its own fields. The processor
 * name comes from the brand string if the processor has one, otherwise from vendor tables searched
 * by family and model. Some fields are left alone when an answer is missing, so the structure
 * should be cleared with InitEnvironmentInfo before the first detector runs.
 */
#include "platform/environment_report.h"

#include <cstring>
#include <initializer_list>

#include "platform/cpu_id.h"
#include "platform/physical_memory.h"

namespace {

// Leaf 0x80000000 reports the highest extended leaf in EAX; the brand string occupies leaves
// 0x80000002 to 0x80000004.
constexpr uint32_t kExtendedBase = 0x80000000u;
constexpr uint32_t kLastBrandLeaf = 0x80000004u;

// Holds no state. The version and emulation answers are constants, while the processor and memory
// answers come from the platform layer.
class SystemProvider final : public IEnvironmentProvider {
 public:
  bool HasCpuid() override { return platform::HasCpuid(); }
  CpuidRegisters Cpuid(uint32_t leaf) override {
    const platform::CpuidResult r = platform::Cpuid(leaf);
    return {r.eax, r.ebx, r.ecx, r.edx};
  }
  bool GetVersionExtended(OsVersionAnswer* answer) override {
    *answer = {kVersionPlatformNt, 10, 0, kVersionWorkstation};
    return true;
  }
  bool GetVersionPlain(OsVersionAnswer* answer) override {
    *answer = {kVersionPlatformNt, 10, 0, 0};
    return true;
  }
  // With this answer DetectOsEdition leaves wow64_state as it found it.
  Wow64Answer QueryWow64() override { return Wow64Answer::kAbsent; }
  bool QueryMemory(MemoryAnswer* answer) override {
    uint64_t total = 0;
    if (!platform::GetTotalPhysicalMemory(&total)) return false;
    *answer = {true, total, static_cast<uint32_t>(total > 0xFFFFFFFFu ? 0xFFFFFFFFu : total)};
    return true;
  }
};

// Appends the bytes of a register, low byte first, skipping zero bytes.
void AppendRegister(char (&buffer)[kEnvironmentTextSize], uint32_t value) {
  // Four characters at most plus a terminator that is always left in place, since n never passes
  // 4.
  char bytes[5] = {};
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(value >> (8 * i));
    // A zero byte would end the C string early and cut off whatever follows it in the same
    // register.
    if (c != '\0') bytes[n++] = c;
  }
  AppendEnvironmentText(buffer, bytes);
}

// Removes leading and trailing blanks in place.
void TrimSpaces(char (&buffer)[kEnvironmentTextSize]) {
  // The end is cut first. A text of blanks alone becomes empty here, and the new terminator then
  // stops the scan for leading blanks at once.
  std::size_t end = std::strlen(buffer);
  while (end > 0 && buffer[end - 1] == ' ') --end;
  buffer[end] = '\0';
  std::size_t start = 0;
  while (buffer[start] == ' ') ++start;
  // The ranges overlap, hence memmove; the extra byte carries the terminator. For two blanks, "AB"
  // and one blank, end is 4 and start is 2, so 3 bytes move.
  if (start > 0) std::memmove(buffer, buffer + start, end - start + 1);
}

// How a row's name is chosen.
enum class Rule {
  kFixed,       // the row's name
  kCacheTest,   // "Celeron" without a second-level cache descriptor, else "Pentium 2"
  kBrandTest3,  // "Celeron" for the Celeron brand indexes, else "Pentium 3"
  kBrandTest4,  // "Celeron" for the Celeron brand indexes, else "Pentium 4"
};

// Cannot collide with a real model, which is a four-bit field from 0 to 15.
constexpr int kAnyModel = -1;

struct NameRow {
  int family;
  int model;  // kAnyModel: every model of the family
  Rule rule;
  const char* name;
};

struct VendorRow {
  const char* vendor;
  const char* default_name;
  const NameRow* rows;
  int row_count;
};

// Rows are searched from the top and the first match wins, so a kAnyModel row must come after any
// specific rows of its family. A null name is allowed only where the rule is not kFixed, because
// the other rules supply their own names.
constexpr NameRow kIntelRows[] = {
    {4, 0, Rule::kFixed, "486DX-25/33"},
    {4, 1, Rule::kFixed, "486DX-50"},
    {4, 2, Rule::kFixed, "486SX"},
    {4, 3, Rule::kFixed, "486DX2"},
    {4, 4, Rule::kFixed, "486SL"},
    {4, 5, Rule::kFixed, "486SX2"},
    {4, 7, Rule::kFixed, "486DX2WB"},
    {4, 8, Rule::kFixed, "486DX4"},
    {4, 9, Rule::kFixed, "486DX4WB"},
    {4, 15, Rule::kFixed, "refer to extended model"},
    {5, 0, Rule::kFixed, "Pentium"},
    {5, 1, Rule::kFixed, "Pentium"},
    {5, 2, Rule::kFixed, "Pentium"},
    {5, 3, Rule::kFixed, "Pentium"},
    {5, 7, Rule::kFixed, "Pentium"},
    {5, 4, Rule::kFixed, "MMX Pentium"},
    {5, 8, Rule::kFixed, "MMX Pentium"},
    {6, 0, Rule::kFixed, "Pentium Pro A-step"},
    {6, 1, Rule::kFixed, "Pentium Pro"},
    {6, 3, Rule::kFixed, "Pentium 2"},
    {6, 5, Rule::kCacheTest, nullptr},
    {6, 6, Rule::kFixed, "Celeron"},
    {6, 7, Rule::kFixed, "Pentium 3"},
    {6, 8, Rule::kBrandTest3, nullptr},
    {6, 10, Rule::kBrandTest3, nullptr},
    {6, 11, Rule::kBrandTest3, nullptr},
    {7, kAnyModel, Rule::kFixed, "Itanium (IA-64)"},
    {15, 0, Rule::kBrandTest4, nullptr},
    {15, 1, Rule::kBrandTest4, nullptr},
    {15, 2, Rule::kBrandTest4, nullptr},
    {15, 3, Rule::kFixed, "Pentium 4"},
};

constexpr NameRow kUmcRows[] = {
    {4, 1, Rule::kFixed, "GreenCPU U5D"},
    {4, 2, Rule::kFixed, "GreenCPU U5S"},
};

constexpr NameRow kAmdRows[] = {
    {4, 3, Rule::kFixed, "AMD 486DX2"},
    {4, 7, Rule::kFixed, "AMD 486DX2WB"},
    {4, 8, Rule::kFixed, "AMD 486DX4"},
    {4, 9, Rule::kFixed, "AMD 486DX4WB"},
    {4, 14, Rule::kFixed, "AMD 5x86"},
    {4, 15, Rule::kFixed, "AMD 5x86WB"},
    {5, 0, Rule::kFixed, "K5 SSA5"},
    {5, 1, Rule::kFixed, "K5 5k86(PR120, PR133)"},
    {5, 2, Rule::kFixed, "K5 5k86(PR166)"},
    {5, 3, Rule::kFixed, "K5 5k86(PR200)"},
    {5, 6, Rule::kFixed, "K6"},
    {5, 7, Rule::kFixed, "K6"},
    {5, 8, Rule::kFixed, "K6-2"},
    {5, 9, Rule::kFixed, "K6-3"},
    {5, 13, Rule::kFixed, "K6-2+ or K6-3+"},
    {6, 1, Rule::kFixed, "Athlon"},
    {6, 2, Rule::kFixed, "Athlon"},
    {6, 3, Rule::kFixed, "Duron(SF core)"},
    {6, 4, Rule::kFixed, "Athlon(TB core)"},
    {6, 6, Rule::kFixed, "AthlonXP(PM core)"},
    {6, 7, Rule::kFixed, "Duron(MG core)"},
    {6, 8, Rule::kFixed, "AthlonXP(TH core)"},
    {6, 10, Rule::kFixed, "AthlonXP(BT core)"},
};

constexpr NameRow kCyrixRows[] = {
    {4, 4, Rule::kFixed, "GX.GXm"},         {4, 9, Rule::kFixed, "Cyrix 5x86"},  {5, 2, Rule::kFixed, "CyrixM1 6x86"},
    {6, 0, Rule::kFixed, "CyrixM2 6x86MX"}, {6, 5, Rule::kFixed, "VIA Cyrix 3"}, {6, 6, Rule::kFixed, "VIA Cyrix 3"},
    {6, 7, Rule::kFixed, "VIA Cyrix 3"},    {6, 8, Rule::kFixed, "VIA Cyrix 3"},
};

constexpr NameRow kNexGenRows[] = {
    {5, 0, Rule::kFixed, "NexGen Nx586"},
};

constexpr NameRow kCentaurRows[] = {
    {5, 4, Rule::kFixed, "C6"},
    {5, 8, Rule::kFixed, "C2"},
    {5, 9, Rule::kFixed, "C3"},
};

constexpr NameRow kRiseRows[] = {
    {5, 0, Rule::kFixed, "mP6"},
    {5, 2, Rule::kFixed, "mP6"},
};

constexpr NameRow kTransmetaRows[] = {
    {5, 4, Rule::kFixed, "Crusoe(TM3X00/TM5X00)"},
};

// Takes the row count from the array type, so adding or removing a row needs no second edit. A
// vendor without rows cannot use this and is written out with a null pointer and a count of 0.
template <std::size_t N>
constexpr VendorRow Vendor(const char* vendor, const char* default_name, const NameRow (&rows)[N]) {
  return {vendor, default_name, rows, static_cast<int>(N)};
}

// In the order the vendor string is compared.
constexpr VendorRow kVendors[] = {
    Vendor("GenuineIntel", "IntelCPU", kIntelRows),
    Vendor("UMC UMC UMC", "UMCCPU", kUmcRows),
    Vendor("AuthenticAMD", "AMDCPU", kAmdRows),
    Vendor("CyrixInstead", "CyrixCPU", kCyrixRows),
    Vendor("NexGenDriven", "NexGenCPU", kNexGenRows),
    Vendor("CentaurHauls", "CentaurCPU", kCentaurRows),
    Vendor("RiseRiseRise", "RiseTechnologyCPU", kRiseRows),
    Vendor("GenuineTMx86", "TransmetaCPU", kTransmetaRows),
    {"Geode by NSC", "NationalSemiconductorCPU", nullptr, 0},
};

constexpr char kUnknownCpu[] = "Unknown";

bool IsSecondLevelCacheDescriptor(uint8_t d) {
  static constexpr uint8_t kDescriptors[] = {0x1A, 0x39, 0x3B, 0x3C, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
                                             0x79, 0x7A, 0x7B, 0x7C, 0x7E, 0x81, 0x82, 0x83, 0x84, 0x85};
  for (uint8_t x : kDescriptors)
    if (x == d) return true;
  return false;
}

// Leaf 2: every byte of EBX, ECX and EDX and the upper three bytes of EAX.
bool HasSecondLevelCache(IEnvironmentProvider& provider) {
  // The loop over EAX starts at 1 because its low byte is not a cache descriptor.
  const CpuidRegisters r = provider.Cpuid(2);
  for (int i = 1; i < 4; ++i)
    if (IsSecondLevelCacheDescriptor(static_cast<uint8_t>(r.eax >> (8 * i)))) return true;
  for (uint32_t reg : {r.ebx, r.ecx, r.edx})
    for (int i = 0; i < 4; ++i)
      if (IsSecondLevelCacheDescriptor(static_cast<uint8_t>(reg >> (8 * i)))) return true;
  return false;
}

// The brand index is the low byte of EBX from leaf 1; the other bytes carry unrelated data and are
// masked off.
bool HasCeleronBrandIndex(uint32_t leaf1_ebx) {
  const uint32_t index = leaf1_ebx & 0xFF;
  return index == 1 || index == 3 || index == 7 || index == 10;
}

// Vendor strings must match exactly, so the caller trims blanks first. A known vendor with no
// matching row gets its default name: Intel family 6 model 9 gives "IntelCPU". An unlisted vendor
// gives "Unknown". The provider is passed along only for the cache test, which reads leaf 2 when
// its row is reached. The result points to static text and must not be freed.
const char* TableName(const char* vendor, int family, int model, uint32_t leaf1_ebx, IEnvironmentProvider& provider) {
  for (const VendorRow& v : kVendors) {
    if (std::strcmp(vendor, v.vendor) != 0) continue;
    for (int i = 0; i < v.row_count; ++i) {
      const NameRow& row = v.rows[i];
      if (row.family != family || (row.model != kAnyModel && row.model != model)) continue;
      switch (row.rule) {
        case Rule::kFixed:
          return row.name;
        case Rule::kCacheTest:
          return HasSecondLevelCache(provider) ? "Pentium 2" : "Celeron";
        case Rule::kBrandTest3:
          return HasCeleronBrandIndex(leaf1_ebx) ? "Celeron" : "Pentium 3";
        case Rule::kBrandTest4:
          return HasCeleronBrandIndex(leaf1_ebx) ? "Celeron" : "Pentium 4";
      }
    }
    return v.default_name;
  }
  return kUnknownCpu;
}

// Maps a version to the report's numbering, where 0 means not listed. The product type matters
// only for NT 5.2, 6.0 and 6.1. NT 10.0 passes every test and ends at 0. An answer from the plain
// form has product type 0, so NT 5.2 then counts as 9 rather than 8.
int OsKind(const OsVersionAnswer& v) {
  const bool workstation = v.product_type == kVersionWorkstation;
  switch (v.platform) {
    case kVersionPlatformWindows:
      if (v.major == 4 && v.minor == 0) return 2;
      if (v.major == 4 && v.minor == 10) return 3;
      if (v.major == 4 && v.minor == 90) return 4;
      return 1;
    case kVersionPlatformNt:
      if (v.major <= 4) return 5;
      if (v.major == 5 && v.minor == 0) return 6;
      if (v.major == 5 && v.minor == 1) return 7;
      if (v.major == 5 && v.minor == 2) return workstation ? 8 : 9;
      if (v.major == 6 && v.minor == 0) return workstation ? 10 : 11;
      if (v.major == 6 && v.minor == 1) return workstation ? 12 : 13;
      return 0;
    default:  // Win32s and anything unlisted
      return 0;
  }
}

}  // namespace

IEnvironmentProvider& SystemEnvironmentProvider() {
  // Built on the first call and shared by all callers, who get a reference and do not own it.
  static SystemProvider provider;
  return provider;
}

// The search for the current end is bounded too, so a buffer without a terminator is not read past
// its end; its last byte is then overwritten with one. Text that does not fit is cut silently.
void AppendEnvironmentText(char (&buffer)[kEnvironmentTextSize], const char* text) {
  std::size_t length = 0;
  while (length < kEnvironmentTextSize - 1 && buffer[length] != '\0') ++length;
  while (*text != '\0' && length < kEnvironmentTextSize - 1) buffer[length++] = *text++;
  buffer[length] = '\0';
}

void InitEnvironmentInfo(EnvironmentInfo* info) { std::memset(info, 0, sizeof(*info)); }

int EnvironmentReport(EnvironmentInfo* info) { return EnvironmentReport(info, SystemEnvironmentProvider()); }

int EnvironmentReport(EnvironmentInfo* info, IEnvironmentProvider& provider) {
  // All three run before the results are combined; calling them inside the && expression would
  // skip the later ones after a failure and leave their fields unfilled.
  const int cpu = DetectCpu(info, provider);
  const int os = DetectOsEdition(info, provider);
  const int memory = DetectMemorySize(info, provider);
  return cpu && os && memory ? 1 : 0;
}

int DetectCpu(EnvironmentInfo* info) { return DetectCpu(info, SystemEnvironmentProvider()); }

int DetectCpu(EnvironmentInfo* info, IEnvironmentProvider& provider) {
  // The name is built by appending, so old text must go first. It also makes the result empty when
  // there is no CPUID instruction, which still counts as success.
  info->cpu_name[0] = '\0';
  if (!provider.HasCpuid()) return 1;

  char vendor[kEnvironmentTextSize] = {};
  const CpuidRegisters leaf0 = provider.Cpuid(0);
  // The vendor string is spread over EBX, EDX, ECX in that order. For Intel these hold "Genu",
  // "ineI" and "ntel"; reading ECX before EDX would match no table row.
  AppendRegister(vendor, leaf0.ebx);
  AppendRegister(vendor, leaf0.edx);
  AppendRegister(vendor, leaf0.ecx);
  TrimSpaces(vendor);
  const CpuidRegisters leaf1 = provider.Cpuid(1);
  // Bits 8 to 11 hold the family and bits 4 to 7 the model; the extended fields are not added in.
  // EAX 0x0683 gives family 6, model 8, which for Intel leads to the brand index test.
  const int family = static_cast<int>((leaf1.eax >> 8) & 0xF);
  const int model = static_cast<int>((leaf1.eax >> 4) & 0xF);

  // The brand string needs all three of its leaves.
  const uint32_t highest_extended = provider.Cpuid(kExtendedBase).eax;
  if (highest_extended >= kLastBrandLeaf) {
    // Each leaf yields 16 bytes in register order, 48 in all, so the name fits the 128-byte
    // buffer.
    for (uint32_t leaf = kExtendedBase + 2; leaf <= kLastBrandLeaf; ++leaf) {
      const CpuidRegisters r = provider.Cpuid(leaf);
      AppendRegister(info->cpu_name, r.eax);
      AppendRegister(info->cpu_name, r.ebx);
      AppendRegister(info->cpu_name, r.ecx);
      AppendRegister(info->cpu_name, r.edx);
    }
    TrimSpaces(info->cpu_name);
    return 1;
  }
  AppendEnvironmentText(info->cpu_name, TableName(vendor, family, model, leaf1.ebx, provider));
  return 1;
}

int DetectOsEdition(EnvironmentInfo* info) { return DetectOsEdition(info, SystemEnvironmentProvider()); }

int DetectOsEdition(EnvironmentInfo* info, IEnvironmentProvider& provider) {
  OsVersionAnswer version{};
  if (!provider.GetVersionExtended(&version)) {
    // Drops anything the failed extended call may have written before the plain form is tried.
    version = {};
    if (!provider.GetVersionPlain(&version)) return 0;
  }
  info->os_kind = OsKind(version);
  switch (provider.QueryWow64()) {
    case Wow64Answer::kNative:
      info->wow64_state = kWow64Native;
      break;
    case Wow64Answer::kEmulated:
      info->wow64_state = kWow64Emulated;
      break;
    case Wow64Answer::kAbsent:
    case Wow64Answer::kFailed:
      // No usable answer: the field keeps its earlier value, which is kWow64Unknown after
      // InitEnvironmentInfo.
      break;
  }
  return 1;
}

int DetectMemorySize(EnvironmentInfo* info) { return DetectMemorySize(info, SystemEnvironmentProvider()); }

int DetectMemorySize(EnvironmentInfo* info, IEnvironmentProvider& provider) {
  MemoryAnswer memory{};
  if (!provider.QueryMemory(&memory)) return 0;
  // A shift by 20 divides by 1048576 and drops the remainder: 8589934592 bytes give 8192. The
  // 32-bit total serves only without the extended one, as it cannot express more than 4095 whole
  // MiB.
  const uint64_t mib = memory.has_extended ? memory.extended_total >> 20 : uint64_t{memory.plain_total} >> 20;
  info->total_memory_mib = static_cast<int>(static_cast<uint32_t>(mib));
  return 1;
}
