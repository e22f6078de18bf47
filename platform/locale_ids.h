// The language identifiers the start-up log reports: 1041 (Japanese) when
// the locale's language is Japanese, else 1033 (English, United States).
#pragma once

#include <cstdint>

namespace platform {

inline constexpr uint32_t kLangJapanese = 1041;
inline constexpr uint32_t kLangEnglishUs = 1033;

// The locale's language: LC_ALL when set and not empty, else LANG; Japanese
// when it starts with "ja".
uint32_t GetUserDefaultLcid();
uint32_t GetSystemDefaultLangId();
uint32_t GetSystemDefaultUiLanguage();

}  // namespace platform
