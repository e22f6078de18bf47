// The scene's small display operations: kind icons and shortened names.
#include <gtest/gtest.h>

#include <string>

#include "battle/presentation/scene/display_helpers.h"
#include "platform/sj.h"

namespace battle {
namespace {

TEST(BattlePresentationDisplay, UnitKindIconParts) {
  struct Case {
    int32_t type, colour;
    int flag;
    int32_t part;
  };
  const Case kCases[] = {
      {0, 0, 0, 2042}, {1, 3, 1, 2041}, {2, 1, 0, 2028}, {3, 2, 1, 2055},
      {4, 3, 1, 2065}, {5, 0, 0, -1},   {0, 4, 0, -1},   {-1, 0, 1, -1},
  };
  for (const Case& c : kCases) EXPECT_EQ(GetUnitKindIconPart(c.type, c.colour, c.flag), c.part) << c.type << c.colour;
}

// Up to 12 bytes a name stands whole; longer ones keep 10 bytes (never half
// a double-byte character) and "…"; the output is bounded.
TEST(BattlePresentationDisplay, ShortenedNames) {
  struct Case {
    std::string name;
    std::string shown;
  };
  const Case kCases[] = {
      {"ABCDEFGHIJKL", "[ABCDEFGHIJKL]"},
      {"ABCDEFGHIJKLM", std::string("[ABCDEFGHIJ") + "…"_sj + "]"},
      {std::string("ABCDEFGH") + "武"_sj + "XYZ", std::string("[ABCDEFGH") + "武"_sj + "…"_sj + "]"},
      {std::string("ABCDEFGHI") + "武"_sj + "XY", std::string("[ABCDEFGHI") + "…"_sj + "]"},
      {"", "[]"},
  };
  for (const Case& c : kCases) {
    char out[64];
    FormatShortenedName(c.name.c_str(), out, sizeof(out), "[%s]");
    EXPECT_EQ(std::string(out), c.shown) << c.name;
  }
  char small[6];
  FormatShortenedName("ABCDEFGHIJKLM", small, sizeof(small), "%s");
  EXPECT_EQ(std::string(small), "ABCDE");
}

}  // namespace
}  // namespace battle
