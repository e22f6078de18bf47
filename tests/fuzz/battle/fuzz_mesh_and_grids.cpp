// Mesh layers, height file and inverse grid: the first byte of an input
// picks which of the five resources the rest replaces.
#include <string>

#include "tests/fuzz/battle/field_fuzz_support.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tools/battle/mapgen.h"

ORVEX_FUZZ_SEEDS {
  const std::string mesh = battle_tools::MeshFile(0);
  std::string small = mesh.substr(0, 8 + 16 * 8);
  small[0] = 4, small[1] = 0, small[4] = 4, small[5] = 0;  // a 4 x 4 mesh
  std::string wide = mesh;
  wide[0] = 2, wide[1] = 1;  // W = 258
  return {std::string(1, '\0') + mesh,
          std::string(1, '\2') + small,
          std::string(1, '\1') + wide,
          std::string(1, '\3') + battle_tools::HeightFile(*battle_tools::FindLayout(46)),
          std::string(1, '\4') + battle_tools::InverseGridFile(),
          std::string(1, '\4') + "OVXG" + battle_tools::InverseGridFile().substr(4)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int pick = data[0] % 5;
  const uint32_t id = pick < 3    ? battle::fuzz::MeshId(pick)
                      : pick == 3 ? battle::fuzz::HeightId()
                                  : battle::fuzz::InverseGridId();
  battle::fuzz::RunFieldWith(id, bytes);
  return 0;
}
