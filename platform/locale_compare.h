// Japanese-locale order of CP932 texts (mostly kana readings): gojuon
// order, then voicing marks, then hiragana before katakana. Texts that
// collate equal are then ordered bytewise, so only identical texts tie.
// Invalid bytes read as U+FFFD. Without a collator the order is bytewise
// (logged once).
#pragma once

namespace platform {

// -1, 0 or 1; a null text reads as "".
int CompareLocaleSjis(const char* a, const char* b);

}  // namespace platform
