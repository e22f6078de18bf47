// Built by the text_format_literal_* tests: with FORMAT_VARIANT_literal it
// compiles; with FORMAT_VARIANT_runtime the format is a runtime pointer and
// the build must fail.
#include "graphics/text/text_area.h"
#include "platform/sj.h"

void Draw(CTextArea& area, const char* name) {
#if defined(FORMAT_VARIANT_literal)
  area.DrawFormat("%s", name);
  area.DrawFormat("%d"_sj, 5);
  area.DrawFormatAt(1, 2, 0, "%s", name);
#else
  area.DrawFormat(name);
#endif
}
