// A short description of the machine, sent with the player's first online
// data: the processor name, the operating-system kind, whether a 32-bit
// program runs on a 64-bit system, and the installed memory.
//
// Everything the report asks of the system goes through an
// IEnvironmentProvider, so every answer of the tables below can be tried;
// the one-argument forms use the running system's provider.
#pragma once

#include <cstdint>

inline constexpr int kEnvironmentTextSize = 128;  // 127 characters and a NUL

struct EnvironmentInfo {
  int os_kind;      // from the OS kind table; 0 when not listed
  int wow64_state;  // 0 not determined, 1 native 32-bit system, 2 32-bit program on 64-bit
  char cpu_name[kEnvironmentTextSize];
  int total_memory_mib;  // installed physical memory, bytes / 1048576 truncated
};

inline constexpr int kWow64Unknown = 0;
inline constexpr int kWow64Native = 1;
inline constexpr int kWow64Emulated = 2;

struct CpuidRegisters {
  uint32_t eax;
  uint32_t ebx;
  uint32_t ecx;
  uint32_t edx;
};

// The answer of the version call.
inline constexpr int kVersionPlatformWin32s = 0;
inline constexpr int kVersionPlatformWindows = 1;  // the 9x line
inline constexpr int kVersionPlatformNt = 2;
inline constexpr int kVersionWorkstation = 1;  // product type

struct OsVersionAnswer {
  int platform;
  uint32_t major;
  uint32_t minor;
  int product_type;  // kVersionWorkstation or another value; 0 from the plain form
};

enum class Wow64Answer {
  kAbsent,    // the system has no such query
  kFailed,    // the query failed for this process
  kNative,    // not under emulation
  kEmulated,  // a 32-bit program on a 64-bit system
};

struct MemoryAnswer {
  bool has_extended;        // the 64-bit memory status is available
  uint64_t extended_total;  // total physical bytes from it
  uint32_t plain_total;     // total physical bytes from the 32-bit status
};

class IEnvironmentProvider {
 public:
  virtual ~IEnvironmentProvider() = default;
  // The identification instruction exists (bit 21 of the flags toggles).
  virtual bool HasCpuid() = 0;
  virtual CpuidRegisters Cpuid(uint32_t leaf) = 0;
  // The extended and the plain form of the version call; false when that
  // form cannot be read.
  virtual bool GetVersionExtended(OsVersionAnswer* answer) = 0;
  virtual bool GetVersionPlain(OsVersionAnswer* answer) = 0;
  virtual Wow64Answer QueryWow64() = 0;
  // False when the system library that reports memory cannot be loaded.
  virtual bool QueryMemory(MemoryAnswer* answer) = 0;
};

// The running system: the identification instruction, NT 10.0 workstation
// (so OS kind 0), no emulation query, memory from the system.
IEnvironmentProvider& SystemEnvironmentProvider();

// Appends `text` to a report text, stopping when 127 characters are stored;
// the text stays NUL-terminated.
void AppendEnvironmentText(char (&buffer)[kEnvironmentTextSize], const char* text);

// Clears every field.
void InitEnvironmentInfo(EnvironmentInfo* info);
// DetectCpu, DetectOsEdition and DetectMemorySize; 1 when all three
// succeeded.
int EnvironmentReport(EnvironmentInfo* info);
int EnvironmentReport(EnvironmentInfo* info, IEnvironmentProvider& provider);
// The processor name: the brand string when the processor has one (its
// highest extended leaf is at least 0x80000004), else the name from the
// vendor, family and model tables; empty without the identification
// instruction. Returns 1.
int DetectCpu(EnvironmentInfo* info);
int DetectCpu(EnvironmentInfo* info, IEnvironmentProvider& provider);
// The OS kind and the emulation state; 0 only when no version form can be
// read.
int DetectOsEdition(EnvironmentInfo* info);
int DetectOsEdition(EnvironmentInfo* info, IEnvironmentProvider& provider);
// The total physical memory in MiB; 0 only when the memory cannot be
// queried at all.
int DetectMemorySize(EnvironmentInfo* info);
int DetectMemorySize(EnvironmentInfo* info, IEnvironmentProvider& provider);
