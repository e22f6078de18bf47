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
// Fixed tables; "" outside them unless said otherwise.
// 0 "男", 1 "女".
const char* GetSexText(int value);
// 0..5: not yet appeared, undiscovered, free, serving, captive, dead.
const char* GetOfficerStatusText(int value);
// 0..3: the full-width letters C, B, A, S.
const char* GetRankLetterText(int value);
// 0 natural, 1 unnatural death.
const char* GetDeathKindText(int value);
// 0 healthy, 1 wounded, 2 ill.
const char* GetHealthText(int value);
// 0..2 "軍略", 3 "政略", 4 "固有".
const char* GetTacticKindText(int value);
// 0 own side, 1 enemy, 2 all, 3 own unit.
const char* GetTargetSideText(int value);
// 0 own unit, 1 circle.
const char* GetAreaKindText(int value);
// 0 war, 1 intelligence.
const char* GetStatNameText(int value);
// 0 "感謝", 1 "", 2 "不満"; "－" outside.
const char* GetFeelingText(int value);
// 0..2: none, rather high, very high.
const char* GetIntensityText(int value);
// Commands 0..14; 255 (no command) ""; "－" for every other value.
const char* GetCommandText(int value);

// "%dカ月" of n.
char* FormatMonthsText(int n);
// "" for n <= 0, else "不足：%d" of n.
char* FormatShortageText(int n);
