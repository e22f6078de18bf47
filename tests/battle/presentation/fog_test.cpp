// The fog of war: the fog level of a block (no circle, everything revealed,
// a circle's ramp), the ring refilled only where the view scrolled and
// wholly after a zoom change, the tactic shape's thresholds and facing, and
// the two kernels against each other and against the buffer's last row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "battle/presentation/fog/fog_kernels.h"
#include "battle/presentation/fog/fog_of_war.h"
#include "graphics/surface/sse2.h"

namespace battle {
namespace {

FieldPos Map(int32_t x, int32_t y) { return {x << 10, y << 10}; }

// A fog surface whose pixel (x, y) holds the field position (x / 4, y / 4)
// (picture pixels of a quarter map unit).
struct QuarterSurface {
  QuarterSurface(int32_t w, int32_t h) : pixels(static_cast<size_t>(w) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        pixels[static_cast<size_t>(y) * w + x] = static_cast<uint32_t>(x / 4) | (static_cast<uint32_t>(y / 4) << 16);
    surface = {w, h, pixels.data()};
  }
  std::vector<uint32_t> pixels;
  FogSurface surface;
};

FogInputs OneUnit(int32_t sight, FieldPos at) {
  FogInputs in;
  in.view_sides = 1;
  in.commander_code = 0;
  in.units[0].in_use = true;
  in.units[0].top_order = 1;
  in.units[0].side = 0;
  in.units[0].leader = at;
  in.units[0].sight_range = sight;
  in.units[0].alpha = 255;
  return in;
}

// α: no circle gives 128 everywhere; plan 11 of the viewing side, or no
// commander, reveals everything; a circle of sight 80 gives 32 at 40 units.
TEST(BattlePresentationFog, AlphaTable) {
  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(320, 200));
  FogInputs none;
  none.view_sides = 1;
  none.commander_code = 0;
  fog.CollectSightCircles({0, 0}, none);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 500, 500).alpha, 128);
  EXPECT_EQ(FogBlockLevelsVector(fog.draw(), 500, 500).alpha, 128);

  FogInputs one = OneUnit(80, Map(1000, 1000));
  fog.CollectSightCircles({0, 0}, one);
  ASSERT_EQ(fog.circle_count(), 1);
  EXPECT_EQ(fog.circles()[0].inner[0], 0);
  EXPECT_EQ(fog.circles()[0].outer[0], 6400);
  EXPECT_EQ(fog.circles()[0].centre[3], fog.circles()[0].centre[0]);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 1040, 1000).alpha, 32);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 1000, 1000).alpha, 0);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 1000, 1080).alpha, 128);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 1040, 1000).beta, 0);
  // The SSE2 kernel's reciprocal ramps lose the last bit: 31 at 40 units,
  // 127 on the outer edge, 128 beyond it.
  EXPECT_EQ(FogBlockLevelsVector(fog.draw(), 1040, 1000).alpha, 31);
  EXPECT_EQ(FogBlockLevelsVector(fog.draw(), 1000, 1000).alpha, 0);
  EXPECT_EQ(FogBlockLevelsVector(fog.draw(), 1000, 1080).alpha, 127);
  EXPECT_EQ(FogBlockLevelsVector(fog.draw(), 1000, 1081).alpha, 128);
  // Withdrawn units and sides not viewed give no circle.
  one.units[0].top_order = 14;
  fog.CollectSightCircles({0, 0}, one);
  EXPECT_EQ(fog.circle_count(), 0);

  for (int reveal = 0; reveal < 2; ++reveal) {
    FogInputs in = OneUnit(80, Map(1000, 1000));
    if (reveal == 0)
      in.active_plan[0] = 11;
    else
      in.commander_code = -1;
    fog.CollectSightCircles({0, 0}, in);
    EXPECT_EQ(FogBlockLevels(fog.draw(), 12000, 12000).alpha, 0) << reveal;
    EXPECT_EQ(FogBlockLevelsVector(fog.draw(), 12000, 12000).alpha, 0) << reveal;
  }
  // The second side's plan does not reveal for the first viewing side.
  FogInputs theirs = OneUnit(80, Map(1000, 1000));
  theirs.active_plan[1] = 11;
  fog.CollectSightCircles({0, 0}, theirs);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 12000, 12000).alpha, 128);
}

// Thirty-two unit circles at most, the headquarters' two beyond them.
TEST(BattlePresentationFog, CircleLimits) {
  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(320, 200));
  FogInputs in;
  in.view_sides = 3;
  in.commander_code = 0;
  in.headquarters_sight = 300;
  for (int i = 0; i < 32; ++i) in.units[i] = OneUnit(50 + i, Map(100 * i, 100)).units[0];
  in.units[31].side = 1;
  for (auto& hq : in.headquarters) hq = {true, 0, Map(6000, 6000)};
  fog.CollectSightCircles({0, 0}, in);
  EXPECT_EQ(fog.circle_count(), 34);
  EXPECT_EQ(fog.circles()[8].outer[0], 300 * 300);
  EXPECT_EQ(fog.circles()[8].inner[0], 200 * 200);
  EXPECT_EQ(fog.circles()[0].inner[0], 0);
  EXPECT_EQ(fog.circles()[8].centre[3], fog.circles()[8].centre[0]);
}

// Scrolling right by 16 pixels copies exactly the 16 new columns, and back
// again; a zoom change refills the whole view on the next frame.
TEST(BattlePresentationFog, RingFollowsTheScroll) {
  const QuarterSurface map(3072, 2688);
  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(1280, 720));
  fog.SetZoom(0);
  const FogInputs in = OneUnit(80, Map(100, 100));
  fog.UpdateFogOfWar({-1000, -900}, map.surface, in);
  EXPECT_EQ(fog.last_copied(), 1280 * 720);
  for (int32_t dx : {16, 0, 0}) {
    fog.UpdateFogOfWar({-1000 - dx, -900}, map.surface, in);
    EXPECT_EQ(fog.last_copied(), dx == 0 ? 16 * 720 : 16 * 720);
    // Every entry of the view is the surface's.
    for (int32_t y = 900; y < 900 + 720; y += 37)
      for (int32_t x = 1000 + dx; x < 1000 + dx + 1280; x += 13)
        ASSERT_EQ(fog.ring()[FogRingIndex(x, y)], map.pixels[static_cast<size_t>(y) * 3072 + x]) << x << "," << y;
    if (dx == 0) break;
  }
  fog.UpdateFogOfWar({-1000, -908}, map.surface, in);
  EXPECT_EQ(fog.last_copied(), 8 * 1280);
  fog.UpdateFogOfWar({-1000, -908}, map.surface, in);
  EXPECT_EQ(fog.last_copied(), 0);
  fog.SetZoom(1);
  const QuarterSurface small(1920, 1680);
  fog.UpdateFogOfWar({-500, -400}, small.surface, in);
  EXPECT_EQ(fog.last_copied(), 1280 * 720);
}

// The shape's thresholds are 64-bit products saturated to 32 bits, and a
// whole 32768 of facing keeps its direction.
TEST(BattlePresentationFog, TacticShape) {
  const FogSpot big = MakeFogSpot(32000, 32000, 0, 100, 0, 0, 32767, 0);
  EXPECT_EQ(big.outer, INT32_MAX);
  EXPECT_EQ(big.inner, INT32_MAX);
  const FogSpot small = MakeFogSpot(200, 100, 0, 100, 0, 0, 32767, 0);
  EXPECT_EQ(small.inner, ((50 * 50) >> 8) * ((150 * 150) >> 8));
  EXPECT_EQ(small.outer, ((100 * 100) >> 8) * ((200 * 200) >> 8));
  EXPECT_EQ(MakeFogSpot(50, 100, 0, 0, 0, 0, 0, 0).outer, 0);

  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(320, 200));
  FogInputs in = OneUnit(80, Map(1000, 1000));
  in.selected = 0;
  in.units[0].has_tactic = true;
  in.units[0].heading = {32768, 0};
  in.units[0].range[0] = 200;
  in.units[0].range[1] = 100;
  in.units[0].range[2] = 0;
  fog.CollectSightCircles({0, 0}, in);
  ASSERT_TRUE(fog.has_spot());
  EXPECT_EQ(fog.spot().hx, 32767);
  EXPECT_EQ(fog.spot().t, 127);
  // Inside the shape: the glow's floor; far outside: no glow.
  EXPECT_EQ(FogBlockLevels(fog.draw(), 1000, 1000).beta, 32);
  EXPECT_EQ(FogBlockLevels(fog.draw(), 3000, 3000).beta, 0);
  // A range value of 32767 or more: no shape.
  in.units[0].range[2] = 32767;
  fog.CollectSightCircles({0, 0}, in);
  EXPECT_FALSE(fog.has_spot());
}

// Random sight circles: `count` units with sights from `min_sight` up to
// 900 more, anywhere in a map of w × h field cells.
void AddRandomUnits(FogInputs& in, std::mt19937& rng, int count, int32_t min_sight, uint32_t w, uint32_t h) {
  for (int i = 0; i < count; ++i)
    in.units[i] = OneUnit(min_sight + static_cast<int32_t>(rng() % 900),
                          Map(static_cast<int32_t>(rng() % w), static_cast<int32_t>(rng() % h)))
                      .units[0];
}

// Unit 0 selected with a tactic: a random heading of the four the shape
// tests care for (right, left, two diagonals) and random ranges; with
// `with_alpha` its fade too.
void SelectWithATactic(FogInputs& in, std::mt19937& rng, bool with_alpha) {
  in.selected = 0;
  in.units[0].has_tactic = true;
  if (with_alpha) in.units[0].alpha = static_cast<uint8_t>(rng());
  const int32_t angle = static_cast<int32_t>(rng() % 4);
  in.units[0].heading = {angle == 0 ? 32768 : angle == 1 ? -32768 : 0, angle == 2 ? 23170 : -23170};
  in.units[0].range[0] = 60 + static_cast<int32_t>(rng() % 800);
  in.units[0].range[1] = 60 + static_cast<int32_t>(rng() % 800);
  in.units[0].range[2] = static_cast<int32_t>(rng() % 400);
}

// A 3072 × 2688 picture whose field positions run smoothly, as a map's do.
std::vector<uint32_t> SmoothPicture() {
  std::vector<uint32_t> picture(static_cast<size_t>(3072) * 2688);
  for (int32_t y = 0; y < 2688; ++y)
    for (int32_t x = 0; x < 3072; ++x)
      picture[static_cast<size_t>(y) * 3072 + x] = static_cast<uint32_t>(x * 4) | (static_cast<uint32_t>(y * 4) << 16);
  return picture;
}

uint32_t BlendRef(uint32_t x, uint32_t k, int32_t a) {
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8)
    out |= ((((x >> s) & 255) * static_cast<uint32_t>(256 - a) + ((k >> s) & 255) * static_cast<uint32_t>(a + 1)) >> 8)
           << s;
  return out;
}

// Random frames of the kernels' comparison: 48 (16 of each display size,
// which already meet the tint floor and the facing projection's rounding
// many times over), 256 in the battle_sweep run (ORVEX_BATTLE_SWEEP=full).
// The short run's frames are the first of the long one's.
int FogKernelFrames() {
  const char* v = std::getenv("ORVEX_BATTLE_SWEEP");
  return v != nullptr && std::strcmp(v, "full") == 0 ? 256 : 48;
}

// The SSE2 kernel against the portable one on random frames: per block the
// SSE2 pixels are the blend of its own levels, the portable pixels the
// blend of the portable levels, and the levels differ only as listed (the
// last bit of the ramps, the facing projection, the tint floor).
TEST(BattlePresentationFog, KernelsAgree) {
  std::mt19937 rng(56);
  std::vector<uint32_t> ring(static_cast<size_t>(kFogRingWidth) * kFogRingHeight);
  for (uint32_t& e : ring) e = (rng() % 12800) | ((rng() % 12800) << 16);
  std::vector<FogCircleGroup> groups(kFogCircleGroups);
  struct Size {
    int32_t w, h;
  };
  int frames = 0;
  int64_t beta_floor = 0, rounded = 0, compared = 0;
  const Size sizes[3] = {{1280, 720}, {1366, 768}, {1023, 767}};
  std::vector<uint32_t> sources[3];
  for (int i = 0; i < 3; ++i) {
    sources[i].resize(static_cast<size_t>((sizes[i].w + 3) & ~3) * static_cast<size_t>(sizes[i].h));
    for (uint32_t& p : sources[i]) p = rng();
  }
  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(1366, 768));
  std::vector<uint32_t> portable, vector;
  // The three display sizes in turn.
  const int frame_count = FogKernelFrames();
  for (int frame = 0; frame < frame_count; ++frame, ++frames) {
    {
      const Size size = sizes[frame % 3];
      const std::vector<uint32_t>& source = sources[frame % 3];
      const size_t pitch = static_cast<size_t>((size.w + 3) & ~3);
      FogInputs in;
      in.view_sides = 1;
      in.commander_code = 0;
      in.headquarters_sight = 200 + static_cast<int32_t>(rng() % 600);
      const int units = static_cast<int>(rng() % 33);
      AddRandomUnits(in, rng, units, 1, 12800, 12800);
      in.headquarters[0] = {rng() % 2 == 0, 0, Map(static_cast<int32_t>(rng() % 12800), 3000)};
      if (units > 0 && rng() % 2 == 0) SelectWithATactic(in, rng, true);
      fog.CollectSightCircles({static_cast<int32_t>(rng() % 4000), static_cast<int32_t>(rng() % 4000)}, in);
      FogDraw d = fog.draw();
      d.ring = ring.data();
      d.width = size.w;
      d.height = size.h;
      portable = source;
      vector = source;
      DrawFogPortable(d, portable.data(), pitch, size.h);
      DrawFogSse2(d, vector.data(), pitch, size.h);
      for (int32_t py = 0; py < size.h; py += 4)
        for (int32_t px = 0; px < size.w; px += 4) {
          const uint32_t e = ring[FogRingIndex(d.view_x + px, d.view_y + py)];
          const int32_t x = static_cast<int32_t>(e & 0xFFFF), y = static_cast<int32_t>(e >> 16);
          const FogLevels lp = FogBlockLevels(d, x, y), lv = FogBlockLevelsVector(d, x, y);
          const size_t at = static_cast<size_t>(std::min(py + 3, size.h - 1)) * pitch + static_cast<size_t>(px + 3);
          ASSERT_EQ(portable[at], BlendRef(BlendRef(source[at], d.fog_colour, lp.alpha), d.tint_colour, lp.beta));
          ASSERT_EQ(vector[at], BlendRef(BlendRef(source[at], d.fog_colour, lv.alpha), d.tint_colour, lv.beta))
              << size.w << "x" << size.h << " frame " << frame << " block " << px << "," << py;
          ASSERT_LE(std::abs(lp.alpha - lv.alpha), 1);
          if (lp.beta == 32 && lv.beta < 32) {
            ++beta_floor;
            continue;
          }
          ++compared;
          if (std::abs(lp.beta - lv.beta) <= 1) continue;
          // Only where a facing projection is negative do the two kernels
          // round it differently (toward zero, toward minus infinity).
          ASSERT_NE(d.spot, nullptr);
          const int64_t dx = d.spot->x - x, dy = d.spot->y - y;
          const int64_t across = d.spot->hy * dx - d.spot->hx * dy, along = d.spot->hx * dx + d.spot->hy * dy;
          ASSERT_TRUE(across < 0 || along < 0) << "frame " << frame << " block " << px << "," << py;
          ++rounded;
        }
    }
  }
  EXPECT_EQ(frames, frame_count);
  EXPECT_GT(beta_floor, 0);
  EXPECT_GT(compared, 100 * rounded);
}

// Over a picture whose field positions run smoothly (as a map's do), the
// SSE2 kernel's blocks are each the blend of the vector levels of their
// sample, whatever circles and tactic shape lie near or far: the tiles it
// skips circles and shapes in change no block.
TEST(BattlePresentationFog, SseKernelOverAPictureKeepsItsLevels) {
  const std::vector<uint32_t> picture = SmoothPicture();
  const FogSurface surface{3072, 2688, picture.data()};
  std::mt19937 rng(5656);
  int64_t tinted = 0, cleared = 0, fogged = 0;
  for (int frame = 0; frame < 24; ++frame) {
    const int32_t w = frame % 2 == 0 ? 1366 : 1023, h = frame % 2 == 0 ? 768 : 767;
    COrvexViewSprite fog;
    ASSERT_EQ(1, fog.OpenFogOfWar(w, h));
    fog.SetZoom(0);
    FogInputs in;
    in.view_sides = 1;
    in.commander_code = 0;
    in.headquarters_sight = 200 + static_cast<int32_t>(rng() % 600);
    AddRandomUnits(in, rng, 1 + static_cast<int>(rng() % 32), 40, 12288, 10752);
    in.headquarters[0] = {true, 0, Map(static_cast<int32_t>(rng() % 12288), static_cast<int32_t>(rng() % 10752))};
    SelectWithATactic(in, rng, false);
    // The view near the selected unit, so that its shape shows.
    const FieldPos leader = in.units[0].leader;
    const MeshPoint origin{-std::clamp((leader.x >> 10) / 4 - w / 2, 0, 3072 - w),
                           -std::clamp((leader.y >> 10) / 4 - h / 2, 0, 2688 - h)};
    fog.UpdateFogOfWar(origin, surface, in);
    const FogDraw& d = fog.draw();
    const size_t pitch = static_cast<size_t>((w + 3) & ~3);
    std::vector<uint32_t> source(pitch * static_cast<size_t>(h));
    for (uint32_t& p : source) p = rng();
    std::vector<uint32_t> drawn = source;
    DrawFogSse2(d, drawn.data(), pitch, h);
    for (int32_t py = 0; py < h; py += 4)
      for (int32_t px = 0; px < w; px += 4) {
        const uint32_t e = d.ring[FogRingIndex(d.view_x + px, d.view_y + py)];
        const FogLevels l = FogBlockLevelsVector(d, static_cast<int32_t>(e & 0xFFFF), static_cast<int32_t>(e >> 16));
        tinted += l.beta != 0;
        cleared += l.alpha == 0;
        fogged += l.alpha == 128;
        for (const size_t at : {static_cast<size_t>(py) * pitch + static_cast<size_t>(px),
                                static_cast<size_t>(std::min(py + 3, h - 1)) * pitch + static_cast<size_t>(px + 3)})
          ASSERT_EQ(drawn[at], BlendRef(BlendRef(source[at], d.fog_colour, l.alpha), d.tint_colour, l.beta))
              << "frame " << frame << " block " << px << "," << py;
      }
  }
  // The frames hold sight, fog and the shape's glow.
  EXPECT_GT(tinted, 0);
  EXPECT_GT(cleared, 0);
  EXPECT_GT(fogged, 0);
}

// The vector kernel's blend as its 16-bit lanes compute it: each byte
// (X (256 - a) + K (a + 1)) mod 2^16 >> 8, level 0 leaving it as it is.
// For the levels 0..128 this is BlendRef.
uint32_t BlendLanes(uint32_t x, uint32_t k, int32_t a) {
  if (a == 0) return x;
  uint32_t out = 0;
  for (int s = 0; s < 32; s += 8) {
    const auto sum = static_cast<uint16_t>(((x >> s) & 255) * static_cast<uint32_t>(256 - a) +
                                           ((k >> s) & 255) * static_cast<uint32_t>(a + 1));
    out |= static_cast<uint32_t>(sum >> 8) << s;
  }
  return out;
}

// Every member draws each pixel as the blend of its block's levels and
// nothing outside the drawn area: the vector members the same pixels (AVX2,
// where the processor has it, beside SSE2) from the vector levels, the
// portable member from the portable ones. At widths of an odd number of
// blocks or ending inside a tile, heights short of a block or of a tile,
// over frames with clear, fully fogged, mixed and tinted tiles (the tiles
// a kernel works at one level among them), with the black fog of the game
// and other fog colours, and with a hand-made shape whose glow is negative
// (vector levels outside 0..128). DrawFog draws with the first member the
// process allows.
TEST(BattlePresentationFog, MembersDrawTheirLevelsOverAPicture) {
  const std::vector<uint32_t> picture = SmoothPicture();
  const FogSurface surface{3072, 2688, picture.data()};
  struct Case {
    int32_t w, h;
    bool negative_glow;
    uint32_t fog_colour;  // the draw's is black
  };
  const Case cases[] = {{1, 1, false, 0},      {4, 4, false, 0},      {5, 3, false, 0x00FFFFFF},
                        {8, 7, false, 0},      {60, 17, false, 0},    {68, 16, false, 0x40203040},
                        {132, 33, false, 0},   {1020, 767, false, 0}, {1023, 65, false, 0x00102030},
                        {1366, 768, false, 0}, {1918, 21, false, 0},  {1022, 45, true, 0}};
  std::mt19937 rng(5657);
  int64_t tinted = 0, cleared = 0, fogged = 0, ramp = 0, negative = 0;
  for (const Case& c : cases) {
    for (int frame = 0; frame < 4; ++frame) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " frame " << frame);
      COrvexViewSprite fog;
      ASSERT_EQ(1, fog.OpenFogOfWar(c.w, c.h));
      fog.SetZoom(0);
      FogInputs in;
      in.view_sides = 1;
      in.commander_code = 0;
      in.headquarters_sight = 200 + static_cast<int32_t>(rng() % 600);
      // Frame 0 has no circle (fully fogged), the others up to 32.
      const int units = frame == 0 ? 0 : 1 + static_cast<int>(rng() % 32);
      AddRandomUnits(in, rng, units, 40, 12288, 10752);
      FieldPos centre = Map(static_cast<int32_t>(rng() % 12288), static_cast<int32_t>(rng() % 10752));
      if (units > 0) {
        SelectWithATactic(in, rng, true);
        centre = in.units[0].leader;
      }
      const MeshPoint origin{-std::clamp((centre.x >> 10) / 4 - c.w / 2, 0, 3072 - c.w),
                             -std::clamp((centre.y >> 10) / 4 - c.h / 2, 0, 2688 - c.h)};
      fog.UpdateFogOfWar(origin, surface, in);
      FogDraw d = fog.draw();
      if (c.fog_colour != 0) d.fog_colour = c.fog_colour;
      FogSpot hand_made;
      if (c.negative_glow && units > 0) {
        const FogSpot& sp = *d.spot;
        hand_made = MakeFogSpot(sp.c, sp.e, sp.g, -40, sp.x, sp.y, sp.hx, sp.hy);
        d.spot = &hand_made;
      }
      // Two spare columns past the drawn width and a spare row below.
      const int32_t drawn_w = (c.w + 3) & ~3;
      const size_t pitch = static_cast<size_t>(drawn_w + 2);
      std::vector<uint32_t> source(pitch * static_cast<size_t>(c.h + 1));
      for (uint32_t& p : source) p = rng();
      std::vector<uint32_t> sse2 = source, avx2 = source, portable = source;
      DrawFogSse2(d, sse2.data(), pitch, c.h);
      DrawFogAvx2(d, avx2.data(), pitch, c.h);
      DrawFogPortable(d, portable.data(), pitch, c.h);
      ASSERT_TRUE(avx2 == sse2);
      for (int32_t y = 0; y <= c.h; ++y)
        for (int32_t x = 0; x < static_cast<int32_t>(pitch); ++x) {
          const size_t at = static_cast<size_t>(y) * pitch + static_cast<size_t>(x);
          if (y == c.h || x >= drawn_w) {
            ASSERT_EQ(sse2[at], source[at]) << "outside the drawn area at " << x << "," << y;
            ASSERT_EQ(portable[at], source[at]) << "outside the drawn area at " << x << "," << y;
            continue;
          }
          const uint32_t e = d.ring[FogRingIndex(d.view_x + x / 4 * 4, d.view_y + y / 4 * 4)];
          const int32_t fx = static_cast<int32_t>(e & 0xFFFF), fy = static_cast<int32_t>(e >> 16);
          const FogLevels l = FogBlockLevelsVector(d, fx, fy), lp = FogBlockLevels(d, fx, fy);
          ASSERT_EQ(sse2[at], BlendLanes(BlendLanes(source[at], d.fog_colour, l.alpha), d.tint_colour, l.beta))
              << "pixel " << x << "," << y;
          ASSERT_EQ(portable[at], BlendRef(BlendRef(source[at], d.fog_colour, lp.alpha), d.tint_colour, lp.beta))
              << "portable pixel " << x << "," << y;
          if (x % 4 == 0 && y % 4 == 0) {
            tinted += l.beta != 0;
            negative += l.beta < 0;
            cleared += l.alpha == 0;
            fogged += l.alpha == 128;
            ramp += l.alpha > 0 && l.alpha < 128;
          }
        }
    }
  }
  EXPECT_GT(tinted, 0);
  EXPECT_GT(cleared, 0);
  EXPECT_GT(fogged, 0);
  EXPECT_GT(ramp, 0);
  EXPECT_GT(negative, 0);
  {
    ScopedSse2Flag off(0);
    EXPECT_STREQ(FogKernelOfProcess().name, "portable");
  }
  ScopedSse2Flag on(kSse2FlagSet);
  EXPECT_STREQ(FogKernelOfProcess().name, FogAvx2Available() ? "avx2" : "sse2");
}

// A display height that is not a multiple of 4: the last block row stops at
// the buffer's last row (ASan sees any write below it), for both kernels.
TEST(BattlePresentationFog, LastBlockRowClipped) {
  const QuarterSurface map(3072, 2688);
  COrvexViewSprite fog;
  ASSERT_EQ(1, fog.OpenFogOfWar(1023, 767));
  fog.SetZoom(0);
  fog.UpdateFogOfWar({0, 0}, map.surface, FogInputs{});
  for (auto kernel : {DrawFogPortable, DrawFogSse2}) {
    const size_t pitch = 1024;
    std::vector<uint32_t> rows(pitch * 767, 0xFFFFFFFFu);
    kernel(fog.draw(), rows.data(), pitch, 767);
    // No circle: α 128 everywhere, the last row included.
    EXPECT_EQ(rows[pitch * 766 + 1022], BlendRef(0xFFFFFFFFu, 0, 128));
    EXPECT_EQ(rows[pitch * 766 + 1023], BlendRef(0xFFFFFFFFu, 0, 128));
  }
}

}  // namespace
}  // namespace battle
