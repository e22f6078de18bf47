// DATA/FACEDATA.OVX: "OVX.", data size 250, face count 2000, then the
// 250-byte face table (byte i = i): 262 bytes.
#include <string>

#include "tools/mkdata/producer.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace {

bool WriteFaceData(mkdata::Context& ctx) {
  std::string bytes = "OVX.";
  mkdata::PutLe32(bytes, 250);
  mkdata::PutLe32(bytes, 2000);
  for (int i = 0; i < 250; ++i) bytes.push_back(static_cast<char>(i));
  return ctx.WriteInstallFile("DATA/FACEDATA.OVX", bytes);
}

}  // namespace

ORVEX_MKDATA_PRODUCER("face-data", 430, WriteFaceData);
