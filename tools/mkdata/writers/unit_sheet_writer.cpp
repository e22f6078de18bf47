/*
 * Writes width, height and then each pixel through PutLe32; the number of pixels comes from the
 * vector, not from width times height.
 */
#include "tools/mkdata/writers/unit_sheet_writer.h"

#include "tools/mkdata/writers/float_writer.h"

namespace mkdata {

std::string WriteUnitSheet(int32_t width, int32_t height, const std::vector<uint32_t>& pixels) {
  std::string out;
  PutLe32(out, static_cast<uint32_t>(width));
  PutLe32(out, static_cast<uint32_t>(height));
  for (uint32_t p : pixels) PutLe32(out, p);
  return out;
}

}  // namespace mkdata
