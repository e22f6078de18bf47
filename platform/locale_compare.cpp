/*
 * Orders two CP932 texts by converting both to UTF-8 and asking ICU's Japanese collator, with the
 * bytewise result worked out first as the fallback and tie-breaker.
 */
#include "platform/locale_compare.h"

#include <unicode/ucol.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/cp932.h"

namespace platform {
namespace {

UCollator* Collator() {
  // Built on the first comparison that needs it and then kept; a failure is kept too, so opening
  // is not tried again.
  static UCollator* collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* c = ucol_open("ja", &status);
    if (U_FAILURE(status) || !c) {
      std::fprintf(stderr, "no Japanese collator (%s); texts sort bytewise\n", u_errorName(status));
      return static_cast<UCollator*>(nullptr);
    }
    // At the default strength katakana and hiragana compare equal.
    ucol_setStrength(c, UCOL_QUATERNARY);
    return c;
  }();
  return collator;
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareLocaleSjis(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  // strcmp promises only a sign, so it is reduced to -1, 0 or 1. Identical texts return before any
  // conversion.
  const int bytes = Sign(std::strcmp(a, b));
  if (bytes == 0) return 0;
  UCollator* c = Collator();
  if (!c) return bytes;
  const std::string ua = Cp932ToUtf8(a);
  const std::string ub = Cp932ToUtf8(b);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(c, ua.data(), static_cast<int32_t>(ua.size()), ub.data(),
                                              static_cast<int32_t>(ub.size()), &status);
  if (U_FAILURE(status) || r == UCOL_EQUAL) return bytes;
  return r == UCOL_LESS ? -1 : 1;
}

}  // namespace platform
