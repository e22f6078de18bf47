// Shift-JIS katakana classes used by text layout: which full-width codes
// have a half-width form and what it is, and which half-width kana take a
// voicing mark.
#pragma once

#include <cstdint>

// 1 for the full-width katakana 0x8340..0x838D, 0x838F, 0x8392..0x8394 and
// the long vowel mark 0x815B, else 0.
int HasHalfWidthKatakana(uint16_t code);

// 1 when the two bytes are a half-width kana and its mark that form one
// character: a kana of the ha row (0xCA..0xCE) with 0xDE or 0xDF, or
// another voiceable kana (0xB3, 0xB6..0xC4) with 0xDE; else 0.
int IsHalfWidthVoicedPair(char first, char second);

// The half-width form of a full-width katakana 0x8340..0x8394: the standard
// single-byte kana, or for the voiced kana the program's own pre-composed
// bytes 0xE0..0xF9 (ga..do 0xE0..0xEE, ba pa .. bo po 0xEF..0xF8, vu 0xF9);
// 0x20 where the row has no character (0x837F, small wa, wi, we). Other
// codes below 0x815B come back unchanged, all others as 0xB0 (the long
// vowel mark). Callers convert only codes HasHalfWidthKatakana accepts.
uint16_t ToHalfWidthKatakana(uint16_t code);

// 1 for the half-width kana of the ha row, 0xCA..0xCE.
int IsHalfWidthHaRow(uint16_t code);
// 1 for the half-width kana that take the voicing mark: 0xB3, 0xB6..0xC4
// and 0xCA..0xCE.
int IsHalfWidthVoiceable(uint16_t code);
