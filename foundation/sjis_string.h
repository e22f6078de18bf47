// Byte-string functions for the game's Shift-JIS (CP932) texts.
//
// Every text is a NUL-terminated byte string; a double-byte character is a
// lead byte (0x81-0x9F, 0xE0-0xFC) followed by a trail byte. A lead byte
// directly followed by the NUL is malformed; it ends the text and no
// function here reads past that NUL.
#pragma once

// True for the lead bytes of double-byte characters: 0x81-0x9F, 0xE0-0xFC.
constexpr bool IsSjisLeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// Parses a number received as text: an optional sign (base 10), else a
// leading 0 selects octal and 0x/0X hexadecimal. Every following byte is
// taken as a digit without validation ('A'/'a' are 10); the arithmetic
// wraps around in 32 bits. A null text gives 0.
int ParseInteger(const char* text);

// Bytes before the NUL; 0 for a null text.
int StringLength(const char* text);

// Bytes of the text with the colour escapes ESC '[' [digit] 'x' left out
// (one escape after each counted byte). 0 for a null or empty text.
int CountTextChars(const char* text);

// As CountTextChars up to the first line feed, with the escapes
// ESC '[' digit 'x' and ESC '[' digit digit 'x' left out; an ESC followed by
// any other byte counts one together with that byte.
int CountLineChars(const char* text);

// Copies up to and including the NUL. Returns destination.
char* CopyString(const char* source, char* destination);

// Copies at most n bytes, stopping at the source's NUL, then stores a NUL
// (up to n + 1 bytes written). Returns destination.
char* CopyStringN(char* destination, int n, const char* source);

// As CopyStringN, but copies a double-byte character only when both of its
// bytes fit within the n bytes; otherwise the copy ends before it.
char* CopySjisStringN(const char* source, char* destination, int n);

// As CopySjisStringN, and also stops before a character that starts at or
// beyond source_limit (a double-byte character starting just before it is
// copied whole). A null source_limit means no limit.
char* CopySjisStringBounded(const char* source, char* destination, const char* source_limit, int n);

// When the destination holds fewer than n bytes, appends the text with
// CopyStringN limited to the remaining n - length bytes: the result holds at
// most n bytes plus the NUL. Returns destination.
char* AppendStringN(int n, char* destination, const char* text);

// Byte order as signed chars: -1, 0 or 1; a prefix sorts first. A null text
// sorts as the empty text.
int CompareStrings(const char* a, const char* b);
// As CompareStrings with 'a'-'z' folded to 'A'-'Z' on both sides.
int CompareStringsNoCase(const char* a, const char* b);

// Inserts at most max_length bytes of text at index into buffer (an index
// below 0 or at or beyond the buffer's length appends). Only whole
// characters are inserted: a double-byte character that max_length would
// cut is left out, and the old tail directly follows the inserted bytes.
// The caller guarantees that the buffer holds the result; text must not lie
// inside buffer.
void InsertString(int index, const char* text, char* buffer, int max_length);

// As above for a buffer of `capacity` bytes (the NUL included): the
// inserted text is further cut, at a character boundary, so that the result
// fits. Returns the number of bytes inserted, or -1 (buffer untouched) when
// the buffer holds no NUL within its capacity.
int InsertString(int index, const char* text, char* buffer, int max_length, int capacity);

// Where the character that ends just before `position` begins: position - 2
// when that byte is the lead byte of a double-byte character, else
// position - 1. Reads only bytes in [start, position). Null when either
// pointer is null or start is not below position.
const char* FindSjisCharStart(const char* start, const char* position);
inline char* FindSjisCharStart(char* start, char* position) {
  return const_cast<char*>(FindSjisCharStart(static_cast<const char*>(start), static_cast<const char*>(position)));
}
