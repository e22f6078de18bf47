// Short display forms of texts, built in the scratch-string ring
// (foundation/ring_strings.h) and valid until the ring wraps.
#pragma once

// The text when it fits `max` bytes; otherwise its first max - 2 bytes
// (never half a double-byte character) followed by the ellipsis "…" (two
// bytes). "" for a max outside 2..128 or a null text. Reads the text only up
// to its NUL or max + 1 bytes, whichever comes first.
char* EllipsizeText(const char* text, int max);

// The shown part of a record's date text: at most 11 bytes from byte 5
// (whole characters), with the third byte of the copy replaced by '/'
// ("2024-05-12 10:20:30" gives "05/12 10:20"). "" for a text shorter than 5
// bytes or null; a copy shorter than three bytes gets no '/'. Never reads
// past the text's NUL.
char* FormatRecordDate(const char* date);
