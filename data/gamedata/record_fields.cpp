#include "data/gamedata/record_fields.h"

#include "foundation/ring_strings.h"
#include "foundation/sjis_string.h"

namespace gamedata {

const char* FieldText(const uint8_t* record, int offset, int room) {
  const char* text = reinterpret_cast<const char*>(record + offset);
  for (int i = 0; i < room; ++i) {
    if (text[i] == '\0') return text;
  }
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
