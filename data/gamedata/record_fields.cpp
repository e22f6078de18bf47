#include "data/gamedata/record_fields.h"

#include <cstring>

#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"

namespace gamedata {

const char* FieldText(const uint8_t* record, int offset, int room) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  // The NUL is looked for within the field's room only, never past it:
  // the bytes after the room are the next field's, or past the record's
  // end for its last field.
  if (room > 0 && std::memchr(text, '\0', static_cast<size_t>(room)) != nullptr) return text;
  // No NUL within the room: copy what fits a scratch string, whole
  // characters only.
  char* out = g_ring_strings.Next();
  int n = room < CRingStringBuffer::kSlotSize - 1 ? room : CRingStringBuffer::kSlotSize - 1;
  int i = 0;
  while (i < n) {
    const int step = IsSjisLeadByte(static_cast<unsigned char>(text[i])) ? 2 : 1;
    if (i + step > n) break;
    for (int k = 0; k < step; ++k) out[i + k] = text[i + k];
    i += step;
  }
  out[i] = '\0';
  return out;
}

}  // namespace gamedata
