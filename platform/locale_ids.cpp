/*
 * Derives one of two language identifiers from the environment, which the three public getters
 * read anew on each call.
 */
#include "platform/locale_ids.h"

#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

uint32_t LanguageOfLocale() {
  const char* value = std::getenv("LC_ALL");
  if (!value || !*value) value = std::getenv("LANG");
  // Only the prefix counts, so ja_JP.UTF-8 matches.
  return value && std::strncmp(value, "ja", 2) == 0 ? kLangJapanese : kLangEnglishUs;
}

}  // namespace

uint32_t GetUserDefaultLcid() { return LanguageOfLocale(); }
uint32_t GetSystemDefaultLangId() { return LanguageOfLocale(); }
uint32_t GetSystemDefaultUiLanguage() { return LanguageOfLocale(); }

}  // namespace platform
