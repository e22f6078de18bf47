// Creation parameters of the library's system object.
#pragma once

#include <cstdint>

namespace hvgl {

class CDX9System;

struct SystemParams {
  uint32_t flags;                  // device bits 0..2, 0x10000 slash-style mounts, 0x20000 mount the cwd,
                                   // 0x40000 native paths, 0x80000 read cache, 0x100000 cache file table
  int32_t handle_count;            // file objects and requests
  int32_t mount_count;             // mount entries (one more is added for 0x20000)
  int32_t device_thread_priority;  // classic priority of the device workers, -2..2
  uint32_t read_cache_bytes;       // memory for the read cache (0x80000)
  uint32_t cache_file_entries;     // entries of the cache file table (0x100000)
  CDX9System* existing_system;     // an already created system to share, or null
};

inline constexpr uint32_t kSysFlagDiscDevice = 0x1;
inline constexpr uint32_t kSysFlagHddDevice = 0x2;
inline constexpr uint32_t kSysFlagNwDevice = 0x4;
inline constexpr uint32_t kSysFlagSlashMounts = 0x10000;
inline constexpr uint32_t kSysFlagMountCwd = 0x20000;
inline constexpr uint32_t kSysFlagNativePaths = 0x40000;
inline constexpr uint32_t kSysFlagReadCache = 0x80000;
inline constexpr uint32_t kSysFlagCacheFileTable = 0x100000;

}  // namespace hvgl
