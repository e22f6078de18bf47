// Registered message ids and the system answers the program asks for.
#pragma once

#include <cstdint>

namespace platform {

// One id per name (names compare without case), from 0xC000 up; the same
// name gets the same id again. 0 for an empty name or when all are used.
// Any thread.
uint32_t RegisterWindowMessage(const char* name);

// Lines one wheel notch scrolls.
inline constexpr int kDefaultWheelScrollLines = 3;
int GetWheelScrollLines();

// The version answer: the NT platform, 10.0, a workstation.
struct OsVersion {
  uint32_t major;
  uint32_t minor;
  uint32_t build;
  uint32_t platform_id;  // 2: NT
  uint8_t product_type;  // 1: workstation
};
inline constexpr uint32_t kPlatformNt = 2;
inline constexpr uint8_t kProductWorkstation = 1;
OsVersion GetOsVersion();

}  // namespace platform
