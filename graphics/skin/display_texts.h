// Short display texts of enumerated values. Table texts are constants of
// the program; the two formatters return scratch strings (valid until the
// ring wraps).
#pragma once

// Non-zero: "○"; 0: "×".
const char* GetCircleCrossText(int value);
// Non-zero: "○"; 0: "".
const char* GetCircleBlankText(int value);
// Voice types 0..16 (the fourteen generic voices, then three personal
// voices) and 0..44 (the generic voices, then thirty-one personal ones);
// "" outside the table.
const char* GetVoiceTypeShortText(int value);
const char* GetVoiceTypeText(int value);
// "%dカ月" of n.
char* FormatMonthsText(int n);
// "" for n <= 0, else "不足：%d" of n.
char* FormatShortageText(int n);
