// The map's pictures as the battle-pictures writer stores them and the map
// view reads them: the colour picture at both zooms with the depth image in
// its depth planes, the fog layer, the part images container and the
// composition of the parts' pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "battle/field/map_resources.h"
#include "battle/field/obj_manager.h"
#include "battle/presentation/map_view/battle_map_view.h"
#include "battle/presentation/map_view/map_pictures.h"
#include "battle/presentation/map_view/part_pictures.h"
#include "battle/world.h"
#include "tests/battle/presentation/picture_resources.h"
#include "tests/battle/support/sample_battle.h"
#include "tools/battle/mappics.h"

namespace battle::test {
namespace {

uint16_t Le16(const std::string& s, std::size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8));
}
uint32_t Le32(const std::string& s, std::size_t at) { return Le16(s, at) | (uint32_t{Le16(s, at + 2)} << 16); }

class BattlePresentationPictures : public SampleMap46Test {
 protected:
  void AddResources(std::map<uint32_t, std::string>* resources) override {
    for (const auto& [id, bytes] : PictureResources(46)) (*resources)[id] = bytes;
  }
  HeadlessArena arena_;
};

// The castle's walls, river and gates are where the field has them; the
// loaded picture holds the stored colours at zoom 0, a smooth scaling of
// them at zoom 1, and the depth image and fog layer at both zooms by
// nearest neighbour.
TEST_F(BattlePresentationPictures, MapPicturesAtBothZooms) {
  const MapResourceIds ids = MapResources(46);
  const std::string& colour = PictureResources(46).at(static_cast<uint32_t>(ids.colour_image));
  ASSERT_EQ(colour.size(), 3072u * 2688 * 2);
  // The pixel at the middle of a cell: 12 pixels a column, 10.5 a row.
  const auto at_cell = [&](int32_t cx, int32_t cy) {
    return Le16(colour, (static_cast<std::size_t>(cy * 21 / 2 + 5) * 3072 + 12 * cx + 6) * 2);
  };
  const uint16_t plain = at_cell(130, 150);
  EXPECT_NE(at_cell(130, 66), plain) << "north wall";
  EXPECT_NE(at_cell(130, 66), at_cell(65, 125)) << "wall and moat differ";
  EXPECT_EQ(at_cell(130, 150), at_cell(132, 150)) << "plain ground is one colour";

  MapPictures pictures;
  ASSERT_EQ(1, pictures.Load(46, arena_.allocator()));
  COrvexSurface& z0 = pictures.picture(0);
  COrvexSurface& z1 = pictures.picture(1);
  ASSERT_EQ(z0.m_width, 3072);
  ASSERT_EQ(z0.m_height, 2688);
  ASSERT_EQ(z1.m_width, 1920);
  ASSERT_EQ(z1.m_height, 1680);
  ASSERT_NE(z0.m_depth_pixels, nullptr);
  for (auto [x, y] : {std::pair{0, 0}, std::pair{1566, 698}, std::pair{3071, 2687}, std::pair{786, 1317}})
    EXPECT_EQ(z0.m_pixels[static_cast<std::size_t>(y) * z0.m_pitch + x],
              ColourFrom565(Le16(colour, (static_cast<std::size_t>(y) * 3072 + x) * 2)))
        << x << "," << y;
  // Inside a flat area the smooth scaling gives the area's colour.
  const uint32_t wall = ColourFrom565(at_cell(130, 66));
  EXPECT_EQ(z1.m_pixels[static_cast<std::size_t>(698 * 1680 / 2688) * z1.m_pitch + 1566 * 1920 / 3072], wall);

  const std::string& depth = PictureResources(46).at(static_cast<uint32_t>(ids.depth_image));
  const std::string& fog = PictureResources(46).at(static_cast<uint32_t>(ids.third_layer));
  for (int zoom = 0; zoom < 2; ++zoom) {
    COrvexSurface& p = pictures.picture(zoom);
    COrvexSurface& f = pictures.fog(zoom);
    for (auto [x, y] : {std::pair{0, 0}, std::pair{1000, 700}, std::pair{p.m_width - 1, p.m_height - 1}}) {
      const std::size_t source = static_cast<std::size_t>(y * 1344 / p.m_height) * 1536 + x * 1536 / p.m_width;
      EXPECT_EQ(p.m_depth_pixels[static_cast<std::size_t>(y) * p.m_pitch + x], Le32(depth, 4 * source));
      EXPECT_EQ(f.m_pixels[static_cast<std::size_t>(y) * f.m_pitch + x], Le32(fog, 4 * source));
    }
  }
  // Every pixel of both zooms, across the rows the loader reads at a time.
  for (int zoom = 0; zoom < 2; ++zoom) {
    COrvexSurface& p = pictures.picture(zoom);
    COrvexSurface& f = pictures.fog(zoom);
    for (int32_t y = 0; y < p.m_height; ++y)
      for (int32_t x = 0; x < p.m_width; ++x) {
        const std::size_t source = static_cast<std::size_t>(y * 1344 / p.m_height) * 1536 + x * 1536 / p.m_width;
        const std::size_t at = static_cast<std::size_t>(y) * p.m_pitch + x;
        ASSERT_EQ(p.m_depth_pixels[at], Le32(depth, 4 * source)) << zoom << ":" << x << "," << y;
        ASSERT_EQ(f.m_pixels[static_cast<std::size_t>(y) * f.m_pitch + x], Le32(fog, 4 * source))
            << zoom << ":" << x << "," << y;
        if (zoom == 0) {
          ASSERT_EQ(p.m_pixels[at], ColourFrom565(Le16(colour, (static_cast<std::size_t>(y) * 3072 + x) * 2)))
              << x << "," << y;
        }
      }
  }
  // The fog layer names the field position under its pixel.
  const uint32_t word = Le32(fog, 4 * (672u * 1536 + 768));
  EXPECT_EQ(word & 0xFFFF, 768u * 2 * 50 / 12);
  EXPECT_EQ(word >> 16, 672u * 2 * 100 / 21);
  pictures.Release();
  EXPECT_FALSE(pictures.loaded());
  EXPECT_EQ(pictures.picture(0).m_pixels, nullptr);
}

// A map without a colour image has no pictures, said once in the log.
TEST_F(BattlePresentationPictures, MapWithoutPictures) {
  MapPictures pictures;
  TakeLog();
  EXPECT_EQ(0, pictures.Load(47, arena_.allocator()));
  EXPECT_EQ(TakeLog(), std::vector<std::string>{"map 47 has no pictures\n"});
  EXPECT_FALSE(pictures.loaded());
}

PartImage Image(int32_t w, int32_t h, uint32_t seed) {
  PartImage p;
  p.width = w;
  p.height = h;
  for (int32_t i = 0; i < w * h; ++i) p.pixels.push_back(seed * 2654435761u + static_cast<uint32_t>(i));
  return p;
}

void Put32(std::string* s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s->push_back(static_cast<char>(v >> (8 * i)));
}

std::string Container(const std::vector<PartImage>& colours, const std::vector<PartImage>& masks) {
  std::string out;
  Put32(&out, static_cast<uint32_t>(colours.size()));
  for (const auto* group : {&colours, &masks})
    for (const PartImage& p : *group) {
      Put32(&out, static_cast<uint32_t>(p.width));
      Put32(&out, static_cast<uint32_t>(p.height));
      for (uint32_t v : p.pixels) Put32(&out, v);
    }
  return out;
}

// The container reads back what was written; a container cut anywhere, an
// image above 64 MiB or counts beyond the bytes are refused with a reason.
TEST(BattlePresentationPartImages, Container) {
  const std::vector<PartImage> colours = {Image(3, 2, 1), Image(1, 4, 2)};
  const std::vector<PartImage> masks = {Image(3, 2, 3), Image(1, 4, 4)};
  const std::string good = Container(colours, masks);
  PartImageGroups groups;
  std::string error;
  ASSERT_TRUE(ParsePartImages(reinterpret_cast<const uint8_t*>(good.data()), good.size(), 2, &groups, &error));
  ASSERT_EQ(groups.colours.size(), 2u);
  ASSERT_EQ(groups.masks.size(), 2u);
  EXPECT_EQ(groups.colours[1].pixels, colours[1].pixels);
  EXPECT_EQ(groups.masks[0].pixels, masks[0].pixels);
  EXPECT_EQ(groups.masks[1].height, 4);

  std::string huge = good;
  huge.replace(4, 8, std::string("\x01\x10\x00\x00\x00\x10\x00\x00", 8));  // 4097 x 4096
  std::string long_side = good;
  long_side.replace(4, 8, std::string("\x00\x00\x00\x80\x00\x00\x00\x00", 8));  // 2^31 x 0
  std::string many = good;
  many[3] = 0x10;
  struct Case {
    const char* name;
    std::string bytes;
    uint32_t masks;
    const char* error;
  };
  const Case cases[] = {
      {"empty", "", 2, "no image count"},
      {"count too large", many, 2, "more images than the container holds"},
      {"masks beyond the bytes", good, 40, "more images than the container holds"},
      {"cut in a header", good.substr(0, 4 + 32 + 24 + 4), 2, "an image header is cut short"},
      {"cut in the pixels", good.substr(0, good.size() - 1), 2, "an image's pixels are cut short"},
      {"above 64 MiB", huge, 2, "an image is larger than 64 MiB"},
      {"a side of 2^31 and no rows", long_side, 2, "an image is larger than 64 MiB"},
  };
  for (const Case& c : cases) {
    error.clear();
    EXPECT_FALSE(
        ParsePartImages(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.masks, &groups, &error))
        << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
}

// Each part gets its colour picture and mask at the colour picture's size,
// scaled at zoom 1; a part naming an image outside its group gets none and
// is counted.
TEST(BattlePresentationPartImages, Composition) {
  auto parts = std::make_unique<CBtlObjManager>();
  parts->m_partCount = 3;
  parts->parts[0].colour_image = 1;
  parts->parts[0].mask_image = 0;
  parts->parts[1].colour_image = 0;
  parts->parts[1].mask_image = 2;  // outside the masks
  parts->parts[2].colour_image = 0;
  parts->parts[2].mask_image = 1;
  PartImageGroups groups;
  groups.colours = {Image(96, 84, 1), Image(72, 63, 2)};
  groups.masks = {Image(72, 63, 3), Image(96, 84, 4)};
  PartPictures pictures;
  pictures.Attach(parts.get());
  EXPECT_EQ(1, ComposePartPictures(&pictures, *parts, groups));
  EXPECT_EQ(pictures.picture(0, 0).pixels, groups.colours[1].pixels);
  EXPECT_EQ(pictures.mask(0, 0).pixels, groups.masks[0].pixels);
  EXPECT_EQ(pictures.picture(0, 1).pixels, ScaleNearest(groups.colours[1], 45, 39).pixels);
  EXPECT_EQ(pictures.mask(2, 1).pixels, ScaleNearest(groups.masks[1], 60, 52).pixels);
  EXPECT_TRUE(pictures.picture(1, 0).empty());
  EXPECT_TRUE(pictures.mask(1, 1).empty());
}

// The written part images hold a picture and a mask per part record, and
// a closed gate differs from an open one.
TEST(BattlePresentationPartImages, SampleWriter) {
  const battle_tools::MapLayout& castle = *battle_tools::FindLayout(46);
  const std::string bytes = battle_tools::PartImages(castle);
  const auto places = battle_tools::PartPlaces(castle);
  PartImageGroups groups;
  std::string error;
  ASSERT_TRUE(ParsePartImages(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                              static_cast<uint32_t>(places.size()), &groups, &error))
      << error;
  ASSERT_EQ(groups.colours.size(), places.size());
  for (std::size_t i = 0; i < places.size(); ++i) {
    const int32_t cells = battle_tools::PartCells(places[i].first);
    EXPECT_EQ(groups.colours[i].width, 12 * cells);
    EXPECT_EQ(groups.masks[i].height, 21 * cells / 2);
  }
  std::size_t gate = 0;
  while (gate < places.size() && places[gate].first != 22 && places[gate].first != 25) ++gate;
  ASSERT_LT(gate + 1, places.size());
  EXPECT_NE(groups.colours[gate].pixels, groups.colours[gate + 1].pixels) << "closed and open gate";
}

}  // namespace
}  // namespace battle::test
