// The units' banners: the pictures of resource 218 recoloured through the
// texture map, the character laid over them, both zooms; the direction
// table, a zoom change keeping opacities, the wave restarting at 0, the
// placement by the wave's anchor, and malformed pictures refused.
#include "battle/presentation/figures/unit_banners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "battle/world.h"
#include "foundation/hvgl/input_stream.h"
#include "graphics/blit_interface/surface.h"
#include "tests/battle/presentation/bare_screen.h"
#include "tools/battle/unitpics.h"
#include "tools/mkdata/gen/sprite_art.h"
#include "tools/mkdata/writers/byte_writer.h"

namespace battle {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Fills the scratch's 24-pixel cell 12 pixels in with opaque ink.
void InkCell(const UnitBannerEntry&, COrvexSurface* scratch, void*) {
  for (int32_t y = 12; y < 36; ++y)
    for (int32_t x = 12; x < 36; ++x) scratch->m_pixels[y * scratch->m_pitch + x] = 0xFF202020u;
}

class BattlePresentationBanners : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int style = 0; style < kBannerStyles; ++style) waves_[style] = mkdata::UnitAnimeResource(215 + style);
    entries_[0] = {BannerColoursOf(0).banner, BannerColoursOf(0).character, 0, {}};
    entries_[1] = {BannerColoursOf(2).banner, BannerColoursOf(2).character, 0, {}};
    entries_[2] = {BannerColoursOf(59).banner, BannerColoursOf(59).character, 1, {}};
  }
  int Build(BannerGlyphPainter painter = nullptr) {
    std::string error;
    const int ok = bank_.BuildFrom(arena_.allocator(), 0, entries_, 3, Bytes(pictures_), pictures_.size(), waves_,
                                   painter, nullptr, &error);
    EXPECT_EQ(ok, 1) << error;
    return ok;
  }
  test::BareSpriteScreen screen_;
  HeadlessArena arena_{std::size_t{4} << 20};
  std::string pictures_ = battle_tools::BannerImages();
  std::string waves_[kBannerStyles];
  UnitBannerEntry entries_[kMaxBanners] = {};
  UnitBannerBank bank_;
};

// A frame by direction (the definition's column), sequence (its row) and
// time: looping takes the time modulo the length; without looping a time
// past the length, a direction or sequence out of range find nothing.
TEST(BattlePresentationAnimeFrames, LookupByDirectionAndTime) {
  HeadlessArena arena(std::size_t{1} << 20);
  const std::string bytes = mkdata::UnitAnimeResource(216);  // 4 frames of 150 ms
  COrvexSurface measure;
  measure.m_width = 48;
  measure.m_height = 32;
  hvgl::CByteArrayInputStream stream;
  ASSERT_TRUE(stream.Open(bytes.data(), 0, static_cast<int>(bytes.size())));
  COrvexAnime anime;
  ASSERT_EQ(1, anime.Load(&stream, &measure, arena.allocator(), static_cast<int64_t>(bytes.size())));
  EXPECT_EQ(AnimeLength(anime, 0, 0), 600);
  const struct {
    int32_t direction, sequence, time;
    bool loop;
    int found;
    int32_t anchor_x, anchor_y;
  } cases[] = {
      {0, 0, 0, false, 1, 0, 32},  {0, 0, 151, false, 1, 0, 33}, {7, 0, 600, false, 1, 48, 33},
      {7, 0, 601, false, 0, 0, 0}, {7, 0, 601, true, 1, 48, 32}, {0, 0, 1351, true, 1, 0, 33},
      {12, 0, 0, true, 0, 0, 0},   {-1, 0, 0, true, 0, 0, 0},    {0, 1, 0, true, 0, 0, 0},
  };
  for (const auto& c : cases) {
    AnimeFrame f;
    EXPECT_EQ(LookupAnimeFrame(c.direction, anime, &f, c.sequence, c.time, c.loop), c.found)
        << c.direction << " " << c.time;
    if (c.found == 0) continue;
    EXPECT_EQ(f.rect, (IntRect{0, 0, 48, 32}));
    EXPECT_EQ(f.anchor, (IntPoint{c.anchor_x, c.anchor_y})) << c.direction << " " << c.time;
  }
  anime.Free();
}

// The colour table's given rows, and a figure facing f showing its banner
// in direction (f + 6) mod 12; a facing of 12 or more is ignored.
TEST_F(BattlePresentationBanners, ColoursAndDirections) {
  EXPECT_EQ(BannerColoursOf(0).banner, 0xff2828e8u);
  EXPECT_EQ(BannerColoursOf(5).banner, 0xff5a5a5au);
  EXPECT_EQ(BannerColoursOf(6).banner, 0xff20dedfu);
  EXPECT_EQ(BannerColoursOf(6).character, 0xff4b4b4bu);
  EXPECT_EQ(BannerColoursOf(59).banner, 0xffae86ffu);
  EXPECT_EQ(BannerColoursOf(1).character, 0xffb3b3b3u);
  ASSERT_EQ(1, Build());
  const struct { int32_t facing, direction; } cases[] = {{0, 6}, {5, 11}, {6, 0}, {11, 5}, {12, 5}, {-1, 5}};
  for (const auto& c : cases) {
    bank_.TurnBanner(0, c.facing);
    EXPECT_EQ(bank_.state(0).direction, c.direction) << c.facing;
  }
  // Banners at or beyond the count are left alone.
  bank_.TurnBanner(3, 0);
  EXPECT_EQ(bank_.state(3).direction, 0);
}

// The cloth takes the banner colour (each byte times the colour's over
// 255), the border of a style-0 banner loses its blue, and the character
// covers the scratch's cell; zoom 1 is 3/4 of each side.
TEST_F(BattlePresentationBanners, RecolouredPictures) {
  ASSERT_EQ(1, Build(&InkCell));
  ASSERT_EQ(bank_.count(), 3);
  const PartImage& full = bank_.image(0, 1);
  ASSERT_EQ(full.width, battle_tools::kBannerWidth);
  ASSERT_EQ(full.height, battle_tools::kBannerHeight);
  EXPECT_EQ(bank_.image(1, 1).width, 36);
  EXPECT_EQ(bank_.image(1, 1).height, 24);
  BannerPictures source;
  std::string error;
  ASSERT_TRUE(ParseBannerPictures(Bytes(pictures_), pictures_.size(), &source, &error)) << error;
  auto at = [](const PartImage& i, int x, int y) { return i.pixels[static_cast<std::size_t>(y * i.width + x)]; };
  // Cloth outside the character's cell: each colour byte times the banner
  // colour's over 255, the alpha kept.
  const uint32_t base = at(source.base(0), 4, 20);
  const uint32_t colour = entries_[1].banner_colour;
  uint32_t want = base & 0xFF000000u;
  for (int shift : {16, 8, 0}) want |= (((base >> shift) & 0xFF) * ((colour >> shift) & 0xFF) / 255) << shift;
  EXPECT_EQ(at(full, 4, 20), want);
  // The border (top rows) keeps red and green, loses blue.
  EXPECT_EQ(at(full, 10, 1), at(source.base(0), 10, 1) & 0xFFFFFF00u);
  // Inside the character's cell the character colour (opaque ink).
  EXPECT_EQ(at(full, 20, 14) & 0x00FFFFFFu, entries_[1].character_colour & 0x00FFFFFFu);
}

// A banner shows only once its bearer has placed it; a zoom change keeps
// every banner's opacity and showing and takes the other zoom's picture;
// the same zoom changes nothing.
TEST_F(BattlePresentationBanners, ZoomKeepsOpacity) {
  ASSERT_EQ(1, Build());
  bank_.SetBannerOpacity(0, 0);
  bank_.SetBannerOpacity(2, 77);
  EXPECT_FALSE(bank_.sprite(2).visible);
  EXPECT_EQ(bank_.drawn(2).m_flags & kSpriteVisible, 0u) << "not at the screen's corner before it is placed";
  bank_.PlaceBanner(2, 100, 100);
  bank_.SetZoom(1);
  EXPECT_FALSE(bank_.sprite(1).visible);
  EXPECT_EQ(bank_.zoom(), 1);
  EXPECT_EQ(bank_.sprite(0).opacity, 0);
  EXPECT_EQ(bank_.sprite(1).opacity, 255);
  EXPECT_EQ(bank_.sprite(2).opacity, 77);
  EXPECT_TRUE(bank_.sprite(2).visible);
  EXPECT_EQ(bank_.sprite(2).source.w, 36);
  bank_.PlaceBanner(2, 100, 100);
  bank_.SetZoom(1);
  EXPECT_EQ(bank_.sprite(2).rect.x, 100);
  // Each banner's sprite on the battle screen shows the zoom's picture at
  // the drawable's place, opacity and depth.
  bank_.SetBannerDepth(2, 300);
  const COrvexSprite& drawn = bank_.drawn(2);
  EXPECT_EQ(drawn.m_p_screen, screen_.screen());
  EXPECT_EQ(drawn.m_z, static_cast<uint32_t>(kBannerDepth));
  ASSERT_NE(drawn.m_blit.m_p_source, nullptr);
  EXPECT_EQ(drawn.m_blit.m_p_source->m_width, 36);
  EXPECT_EQ(drawn.m_blit.m_p_source->m_pixels[5], bank_.image(1, 2).pixels[5]);
  EXPECT_EQ((IntRect{drawn.m_x, drawn.m_y, drawn.m_w, drawn.m_h}), bank_.sprite(2).rect);
  EXPECT_EQ(drawn.m_blit.m_opacity, 77);
  EXPECT_EQ(drawn.m_blit.m_const_depth, 300u);
  EXPECT_NE(drawn.m_flags & kSpriteVisible, 0u);
  EXPECT_EQ(bank_.drawn(0).m_blit.m_opacity, 0);
  bank_.Release();
  EXPECT_EQ(drawn.m_p_screen, nullptr);
}

// Without a sprite screen to join the build fails with the reason, and
// nothing is kept.
TEST(BattlePresentationBannersAlone, NoScreenFailsTheBuild) {
  HeadlessArena arena{std::size_t{4} << 20};
  const std::string pictures = battle_tools::BannerImages();
  std::string waves[kBannerStyles];
  UnitBannerEntry entries[kMaxBanners] = {};
  UnitBannerBank bank;
  std::string error;
  EXPECT_EQ(0, bank.BuildFrom(arena.allocator(), 0, entries, 2, Bytes(pictures), pictures.size(), waves, nullptr,
                              nullptr, &error));
  EXPECT_EQ(error, "has a banner that cannot join the battle screen");
  EXPECT_EQ(bank.count(), 0);
}

// The wave restarts at 0 when its time reaches the wave's length (480 ms
// for style 0) rather than carrying the rest; a held banner does not move.
// The sprite stands on the frame's anchor: the foot at the pole.
TEST_F(BattlePresentationBanners, WaveRestartsAndPlacement) {
  ASSERT_EQ(1, Build());
  bank_.PlaceBanner(0, 200, 300);
  EXPECT_EQ(bank_.sprite(0).rect, (IntRect{200, 268, 48, 32}));
  bank_.TurnBanner(0, 0);  // direction 6: the pole at the right edge
  bank_.AdvanceBanner(400, 0);
  EXPECT_EQ(bank_.state(0).time, 400);
  EXPECT_EQ(bank_.sprite(0).rect.x, 200 - 48);
  bank_.AdvanceBanner(100, 0);
  EXPECT_EQ(bank_.state(0).time, 0);
  bank_.AdvanceBanner(479, 0);
  EXPECT_EQ(bank_.state(0).time, 479);
  bank_.state(0).hold = 1;
  bank_.AdvanceBanner(100, 0);
  EXPECT_EQ(bank_.state(0).time, 479);
  bank_.Release();
  EXPECT_EQ(bank_.count(), 0);
  EXPECT_EQ(bank_.zoom(), -1);
  EXPECT_TRUE(bank_.image(0, 0).empty());
}

// Fewer than eight pictures, pictures cut short or an empty one fail the
// build with the reason, and nothing is kept.
TEST_F(BattlePresentationBanners, MalformedPicturesAreRefused) {
  std::string error;
  std::string four;
  mkdata::PutLe32(four, 4);
  four += pictures_.substr(4, (pictures_.size() - 4) / 2);
  for (const std::string& bytes : {four, pictures_.substr(0, pictures_.size() - 1), std::string()}) {
    error.clear();
    EXPECT_EQ(0, bank_.BuildFrom(arena_.allocator(), 0, entries_, 3, Bytes(bytes), bytes.size(), waves_, nullptr,
                                 nullptr, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(bank_.count(), 0);
  }
}

}  // namespace
}  // namespace battle
