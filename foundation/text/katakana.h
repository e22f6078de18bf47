// Shift-JIS katakana classes used by text layout: which full-width codes
// have a half-width form, and which half-width kana take a voicing mark.
#pragma once

#include <cstdint>

// 1 for the full-width katakana 0x8340..0x838D, 0x838F, 0x8392..0x8394 and
// the long vowel mark 0x815B, else 0.
int HasHalfWidthKatakana(uint16_t code);

// 1 when the two bytes are a half-width kana and its mark that form one
// character: a kana of the ha row (0xCA..0xCE) with 0xDE or 0xDF, or
// another voiceable kana (0xB3, 0xB6..0xC4) with 0xDE; else 0.
int IsHalfWidthVoicedPair(char first, char second);
