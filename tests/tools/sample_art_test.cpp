// The sample tree is the same on every build: a few generated resources
// pinned by their SHA-256. A tint whose three draws land in another order
// (a call's arguments are evaluated in the compiler's order) swaps red and
// blue and changes every one of them.
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/crypto/digest.h"
#include "tools/mkdata/gen/image_group_parts.h"
#include "tools/mkdata/gen/procedural_art.h"

namespace {

std::string Sha256Hex(const void* data, size_t length) {
  uint8_t digest[platform::crypto::kSha256Size];
  if (!platform::crypto::Sha256(data, length, digest)) return "(no digest)";
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

std::string PixelsSha256(const mkdata::ArtImage& image) {
  return Sha256Hex(image.px.data(), image.px.size() * sizeof(image.px[0]));
}

TEST(SampleArt, GeneratedResourcesKeepTheirBytes) {
  // Image groups 83 and 88 (the start-up's interface pictures), group 135
  // (tiles), a portrait and a translucent panel as the producers draw them.
  const struct {
    int group;
    const char* sha256;
  } groups[] = {
      {83, "f77e95b68fc0336ec156a1275ac912716260f93fe587eff63c3d197d77cc77af"},
      {88, "91cc4f364a0223a02e0aa4b68b6e30e46b9050d856f50627c7819bfd5ff56e23"},
      {135, "a4800823aa85f405a11db5ab2739d4b6975452272ddcd693bd60416b03f97f85"},
  };
  for (const auto& g : groups) {
    SCOPED_TRACE(g.group);
    const std::optional<std::string> archive = mkdata::BuildImageGroupArchive(g.group);
    ASSERT_TRUE(archive.has_value());
    EXPECT_EQ(g.sha256, Sha256Hex(archive->data(), archive->size()));
  }
  EXPECT_EQ("bb14f4ffc6a2f2ea9ff948ff382dee18e626c6f2a1fe7c1fe9d43b986c70b47c",
            PixelsSha256(mkdata::Portrait(90, 128, 1317, 1317)));
  EXPECT_EQ("a57bea69e360d065eb1e7efe6dc633bceccf16825ece0141b21435ed8aa35da4",
            PixelsSha256(mkdata::PanelWithNumber(32, 32, 7, 7, 192)));
  // Red, green and blue of one tint as the sample tree has always held them.
  EXPECT_EQ(0xFFA7784Au, mkdata::PanelWithNumber(16, 16, 0, 7).px[17]);
}

}  // namespace
