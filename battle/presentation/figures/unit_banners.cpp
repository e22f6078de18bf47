/*
 * Paints each unit's banner at two zooms and keeps one battle-screen sprite per banner. Build
 * reads the resources and BuildFrom makes the images, surfaces, waves and sprites, in that order,
 * since each stage uses the one before. Zoom 0 is full size and zoom 1 three quarters. Afterwards
 * the setters change a banner's state or its BannerSprite, Frame derives the rectangle from the
 * wave animation, and Sync copies the result into the sprite that is drawn.
 */
#include "battle/presentation/figures/unit_banners.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "battle/presentation/map_view/map_pictures.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/input_stream.h"
#include "graphics/blit_interface/surface.h"
#include "battle/presentation/figures/screen_sprites.h"
#include "ui/sprites/sprite_support.h"

namespace battle {

namespace {

// Rows 0..6 and 59 are the game's; the rows between repeat 0..6 darker.
constexpr BannerColours kGivenColours[7] = {
    {0xff2828e8u, 0xffb3b3b3u}, {0xff387800u, 0xffb3b3b3u}, {0xffd00028u, 0xffb3b3b3u}, {0xff8c6529u, 0xffb3b3b3u},
    {0xff200070u, 0xffb3b3b3u}, {0xff5a5a5au, 0xffb3b3b3u}, {0xff20dedfu, 0xff4b4b4bu},
};
constexpr BannerColours kLastColours = {0xffae86ffu, 0xff4b4b4bu};

uint32_t Byte(uint32_t v, int shift) { return (v >> shift) & 0xFFu; }

// Coordinates outside the image take its edge pixel. The scaling below needs this: a u of 65535 on
// a width of 60 gives 60, one past the last column. The image must not be empty, or the clamp has
// no valid range.
uint32_t PixelAt(const PartImage& image, int64_t x, int64_t y) {
  x = std::clamp<int64_t>(x, 0, image.width - 1);
  y = std::clamp<int64_t>(y, 0, image.height - 1);
  return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

// The character over a colour byte: ((255 - a) b + a c) / 255, at most 255.
uint32_t Over(uint32_t b, uint32_t c, uint32_t a) { return std::min(255u, ((255 - a) * b + a * c) / 255); }

}  // namespace

BannerColours BannerColoursOf(int32_t colour_index) {
  if (colour_index == 59) return kLastColours;
  if (colour_index < 0 || colour_index >= 59) return kGivenColours[0];
  if (colour_index < 7) return kGivenColours[colour_index];
  // Each block of seven indices darkens the rows by 24 more, starting again after four blocks.
  // Index 16 takes row 2 with shade 48, so 0xd00028 becomes 0xa00000; indices 28 to 34 have shade
  // 0 and equal rows 0 to 6. Channels stop at 0 instead of wrapping, and the character colour is
  // not shaded.
  const BannerColours& row = kGivenColours[colour_index % 7];
  const uint32_t shade = 24u * static_cast<uint32_t>(colour_index / 7 % 4);
  uint32_t banner = 0xFF000000u;
  for (int shift : {16, 8, 0})
    banner |= (Byte(row.banner, shift) > shade ? Byte(row.banner, shift) - shade : 0) << shift;
  return {banner, row.character};
}

bool ParseBannerPictures(const uint8_t* data, std::size_t size, BannerPictures* out, std::string* error) {
  out->images = PartImageGroups{};
  if (!ParsePartImages(data, size, 0, &out->images, error)) return false;
  if (out->images.colours.size() < 8) {
    *error = "holds " + std::to_string(out->images.colours.size()) + " images, not 8";
    return false;
  }
  // DrawBannerImage samples these images without a check of its own, so an empty one has to be
  // refused here.
  for (std::size_t i = 0; i < 8; ++i) {
    if (out->images.colours[i].empty()) {
      *error = "image " + std::to_string(i) + " is empty";
      return false;
    }
  }
  return true;
}

// Starts from a copy of the style's base and recolours it pixel by pixel. The texture image gives
// each pixel its place on the flat cloth, and both masks and the character are sampled at that
// place, so they follow the cloth's folds.
PartImage DrawBannerImage(const BannerPictures& pictures, const UnitBannerEntry& entry, const PartImage* scratch) {
  const int32_t style = std::clamp(entry.style, 0, kBannerStyles - 1);
  const PartImage& base = pictures.base(style);
  const PartImage& map = pictures.texture(style);
  const PartImage& colour_mask = pictures.colour_mask();
  const PartImage& blue_mask = pictures.blue_mask();
  PartImage out = base;
  const int64_t w = out.width, h = out.height;
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      uint32_t& p = out.pixels[static_cast<std::size_t>(y * w + x)];
      const uint32_t texel = PixelAt(map, x * map.width / w, y * map.height / h);
      // A texel is a coordinate pair, not a colour: the upper 16 bits are u and the lower 16 are
      // v, each spanning 0 to 65535 whatever the size of the image sampled.
      const int64_t u = texel >> 16, v = texel & 0xFFFFu;
      const uint32_t blue = PixelAt(blue_mask, u * blue_mask.width / 65535, v * blue_mask.height / 65535);
      // For style 0 the blue mask comes before the colour mask: the pixel loses its lowest byte,
      // its blue, and is not multiplied by the banner colour. The character can still be drawn
      // over it.
      if (Byte(blue, 16) != 0 && style == 0) {
        p &= 0xFFFFFF00u;
      } else {
        const uint32_t mask = PixelAt(colour_mask, u * colour_mask.width / 65535, v * colour_mask.height / 65535);
        if (Byte(mask, 16) != 0) {
          uint32_t mixed = p & 0xFF000000u;
          // Multiplying keeps the shading of the base: a channel of 200 under a banner channel of
          // 40 becomes 31. The alpha byte is carried over, so the banner's outline stays.
          for (int shift : {16, 8, 0})
            mixed |= std::min(255u, Byte(p, shift) * Byte(entry.banner_colour, shift) / 255) << shift;
          p = mixed;
        }
      }
      if (scratch == nullptr || scratch->empty()) continue;
      const uint32_t ink = PixelAt(*scratch, u * kBannerScratchSide / 65535, v * kBannerScratchSide / 65535);
      const uint32_t a = ink >> 24;
      if (a == 0) continue;
      uint32_t mixed = p & 0xFF000000u;
      for (int shift : {16, 8, 0}) mixed |= Over(Byte(p, shift), Byte(entry.character_colour, shift), a) << shift;
      p = mixed;
    }
  }
  return out;
}

// Rounds down, so a width of 41 gives 30, but never below one pixel.
PartImage ThreeQuarterBanner(const PartImage& full) {
  return ScaleNearest(full, std::max(1, 3 * full.width / 4), std::max(1, 3 * full.height / 4));
}

int UnitBannerBank::Build(hvgl::IMemoryAllocator* allocator, int32_t zoom, const UnitBannerEntry* entries,
                          int32_t count, BannerGlyphPainter painter, void* painter_context) {
  std::vector<uint8_t> bytes;
  // This text is logged when the picture resource cannot be read, because BuildFrom is then not
  // called to replace it.
  std::string error = "cannot be read";
  std::string waves[kBannerStyles];
  for (int style = 0; style < kBannerStyles; ++style) {
    std::vector<uint8_t> wave;
    // A wave that cannot be read leaves its string empty, which BuildFrom skips; only the pictures
    // are required.
    if (ReadWholeResource(static_cast<int32_t>(kFirstBannerWaveResource) + style, kMaxPartImageBytes, &wave))
      waves[style].assign(wave.begin(), wave.end());
  }
  if (!ReadPackedResource(static_cast<int32_t>(kBannerImagesResource), kMaxPartImageBytes, &bytes) ||
      BuildFrom(allocator, zoom, entries, count, bytes.data(), bytes.size(), waves, painter, painter_context, &error) ==
          0) {
    char line[160];
    std::snprintf(line, sizeof(line), "unit banners: resource 218 %s\n", error.c_str());
    g_err_log.Write(line);
    return 0;
  }
  return 1;
}

// Replaces whatever the bank held. Every failure releases the partly built bank and returns 0 with
// a reason in `error`, so the bank is either complete or empty. Missing waves do not count as
// failures.
int UnitBannerBank::BuildFrom(hvgl::IMemoryAllocator* allocator, int32_t zoom, const UnitBannerEntry* entries,
                              int32_t count, const uint8_t* pictures, std::size_t size,
                              const std::string waves[kBannerStyles], BannerGlyphPainter painter, void* painter_context,
                              std::string* error) {
  // 1.
  Release();
  allocator_ = allocator;
  // Null entries count as no banners, and that still builds successfully.
  count = std::clamp(count, 0, entries != nullptr ? kMaxBanners : 0);
  for (int i = 0; i < kMaxBanners; ++i) {
    states_[static_cast<std::size_t>(i)] = UnitBannerState{};
    // The style is clamped because WaveOf uses it as an array index.
    if (i < count) states_[static_cast<std::size_t>(i)].style = std::clamp(entries[i].style, 0, kBannerStyles - 1);
  }
  // 2.
  BannerPictures source;
  if (!ParseBannerPictures(pictures, size, &source, error)) {
    Release();
    return 0;
  }
  // 3. Each banner at both zooms; the character from a 60 x 60 scratch.
  COrvexSurface scratch;
  if (painter != nullptr &&
      (allocator == nullptr || scratch.Create(kBannerScratchSide, kBannerScratchSide, allocator) == 0)) {
    *error = "has no room for the banners' scratch";
    Release();
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    PartImage ink;
    if (painter != nullptr) {
      // All banners share the one scratch, so the previous character must be wiped before the next
      // is painted.
      scratch.Clear();
      painter(entries[i], &scratch, painter_context);
      ink.width = ink.height = kBannerScratchSide;
      ink.pixels.resize(static_cast<std::size_t>(kBannerScratchSide) * kBannerScratchSide);
      // Rows are copied one at a time because the surface's pitch may be wider than the 60 pixels
      // kept.
      for (int32_t y = 0; y < kBannerScratchSide; ++y)
        std::copy_n(scratch.m_pixels + static_cast<std::ptrdiff_t>(y) * scratch.m_pitch, kBannerScratchSide,
                    ink.pixels.begin() + static_cast<std::ptrdiff_t>(y) * kBannerScratchSide);
    }
    images_[0][static_cast<std::size_t>(i)] = DrawBannerImage(source, entries[i], painter != nullptr ? &ink : nullptr);
    images_[1][static_cast<std::size_t>(i)] = ThreeQuarterBanner(images_[0][static_cast<std::size_t>(i)]);
    // count_ grows only once both images of a banner exist; the surface loop and SetUpSprites rely
    // on it.
    ++count_;
  }
  scratch.Release();
  // The banners' surfaces of both zooms (the bank's allocator).
  for (int z = 0; z < 2; ++z) {
    for (int i = 0; i < count_; ++i) {
      const PartImage& image = images_[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)];
      COrvexSurface& surface = surfaces_[static_cast<std::size_t>(z)][static_cast<std::size_t>(i)];
      if (allocator == nullptr || AllocSurfacePlanes(&surface, image.width, image.height, false, allocator) == 0) {
        *error = "has no room for the banners' images";
        Release();
        return 0;
      }
      surface.MarkWritten();
      for (int32_t y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.data() + static_cast<std::ptrdiff_t>(y) * image.width, image.width,
                    surface.m_pixels + static_cast<std::ptrdiff_t>(y) * surface.m_pitch);
    }
  }
  // 4. The wave animations of both zooms, measured on that zoom's banner
  // images (a missing one skipped).
  for (int z = 0; z < 2; ++z) {
    // Only carries a width and height for Load; it has no pixels. Without banners the size comes
    // from the style 0 base, reduced for the second zoom.
    COrvexSurface measure;
    const PartImage& base = source.base(0);
    measure.m_width = count_ > 0 ? images_[static_cast<std::size_t>(z)][0].width
                                 : (z == 0 ? base.width : std::max(1, 3 * base.width / 4));
    measure.m_height = count_ > 0 ? images_[static_cast<std::size_t>(z)][0].height
                                  : (z == 0 ? base.height : std::max(1, 3 * base.height / 4));
    for (int style = 0; style < kBannerStyles; ++style) {
      const std::string& bytes = waves[style];
      COrvexAnime& wave = waves_[static_cast<std::size_t>(z)][static_cast<std::size_t>(style)];
      hvgl::CByteArrayInputStream stream;
      // Open takes an int length, hence the size limit. A wave that fails is freed and the other
      // styles still load.
      if (bytes.empty() || allocator == nullptr || bytes.size() > static_cast<std::size_t>(INT32_MAX) ||
          !stream.Open(bytes.data(), 0, static_cast<int>(bytes.size())) ||
          wave.Load(&stream, &measure, allocator, static_cast<int64_t>(bytes.size())) == 0)
        wave.Free();
    }
  }
  // 5.
  zoom_ = zoom & 1;
  // SetUpSprites indexes images and surfaces by zoom_, so the zoom must be set and both zooms
  // built by now.
  if (!SetUpSprites()) {
    *error = "has a banner that cannot join the battle screen";
    Release();
    return 0;
  }
  return 1;
}

// The sprites leave the screen first because they were set up on the surfaces released next. The
// states are left alone; BuildFrom resets them.
void UnitBannerBank::Release() {
  for (COrvexSprite& d : drawn_) TakeSpriteOff(&d);
  for (auto& zoom : surfaces_)
    for (COrvexSurface& surface : zoom) surface.Release();
  for (BannerSprite& s : sprites_) s = BannerSprite{};
  for (auto& zoom : images_)
    for (PartImage& image : zoom) image = PartImage{};
  for (auto& zoom : waves_)
    for (COrvexAnime& wave : zoom) wave.Free();
  count_ = 0;
  zoom_ = -1;
  allocator_ = nullptr;
}

// Points each sprite at its surface of the current zoom, hidden and showing the whole image. Stops
// at the first banner that cannot join the screen.
bool UnitBannerBank::SetUpSprites() {
  for (int i = 0; i < count_; ++i) {
    BannerSprite& s = sprites_[static_cast<std::size_t>(i)];
    const PartImage& image = images_[static_cast<std::size_t>(zoom_)][static_cast<std::size_t>(i)];
    s = BannerSprite{};
    s.source = {0, 0, image.width, image.height};
    s.rect = {0, 0, image.width, image.height};
    // Shown once its bearer places it (PlaceBanner).
    s.visible = false;
    COrvexSprite& d = drawn_[static_cast<std::size_t>(i)];
    SetupSprite(&surfaces_[static_cast<std::size_t>(zoom_)][static_cast<std::size_t>(i)], &d, kBannerDepth, nullptr,
                kAlphaBlend);
    d.m_blit.m_depth_test = 1;
    if (!JoinBattleScreen(&d)) return false;
    Sync(i);
  }
  return true;
}

// The one place where a BannerSprite reaches its drawn sprite; a changed field has no effect until
// this runs. The stored values stay unclamped. A negative depth becomes 0, as the unsigned cast
// would otherwise make it huge.
void UnitBannerBank::Sync(int banner) {
  const BannerSprite& s = sprites_[static_cast<std::size_t>(banner)];
  COrvexSprite& d = drawn_[static_cast<std::size_t>(banner)];
  d.SetRectNonVirtual(s.rect);
  SetSpriteSource(&d, s.source);
  d.SetVisible(s.visible);
  d.SetOpacity(std::clamp(s.opacity, 0, 255));
  d.m_blit.m_const_depth = static_cast<uint32_t>(std::max(0, s.depth));
}

void UnitBannerBank::SetZoom(int32_t zoom) {
  zoom &= 1;
  if (zoom == zoom_ || count_ == 0) return;
  // SetUpSprites resets each BannerSprite, so visibility and opacity are saved around it. Depth is
  // not: it returns to its default until SetBannerDepth is called again.
  bool visible[kMaxBanners];
  int32_t opacity[kMaxBanners];
  for (int i = 0; i < count_; ++i) {
    visible[i] = sprites_[static_cast<std::size_t>(i)].visible;
    opacity[i] = sprites_[static_cast<std::size_t>(i)].opacity;
  }
  zoom_ = zoom;
  // Unlike in BuildFrom, a failure here is only logged and the bank is kept.
  if (!SetUpSprites()) g_err_log.Write("unit banners: a banner cannot join the battle screen\n");
  for (int i = 0; i < count_; ++i) {
    sprites_[static_cast<std::size_t>(i)].visible = visible[i];
    sprites_[static_cast<std::size_t>(i)].opacity = opacity[i];
    Sync(i);
  }
}

const COrvexAnime* UnitBannerBank::WaveOf(int banner) const {
  // zoom_ is -1 while nothing is built, which would index before the array.
  if (zoom_ < 0) return nullptr;
  return &waves_[static_cast<std::size_t>(zoom_)]
                [static_cast<std::size_t>(states_[static_cast<std::size_t>(banner)].style)];
}

void UnitBannerBank::Frame(int banner, bool with_source) {
  const COrvexAnime* wave = WaveOf(banner);
  const UnitBannerState& st = states_[static_cast<std::size_t>(banner)];
  AnimeFrame f;
  // Without a frame the sprite keeps its last rectangle, and Sync does not run.
  if (wave == nullptr || LookupAnimeFrame(st.direction, *wave, &f, 0, st.time, true) == 0) return;
  BannerSprite& s = sprites_[static_cast<std::size_t>(banner)];
  // Puts the frame's anchor on the banner's point: x 300 with an anchor of 12 gives a left edge of
  // 288.
  s.rect = {st.x - f.anchor.x, st.y - f.anchor.y, f.rect.w, f.rect.h};
  if (with_source) s.source = f.rect;
  Sync(banner);
}

// Moves the banner without changing which part of the image is shown; AdvanceBanner does that. The
// first call also makes the banner visible.
void UnitBannerBank::PlaceBanner(int banner, int32_t x, int32_t y) {
  if (!Valid(banner)) return;
  states_[static_cast<std::size_t>(banner)].x = x;
  states_[static_cast<std::size_t>(banner)].y = y;
  sprites_[static_cast<std::size_t>(banner)].visible = true;
  Frame(banner, false);
}

void UnitBannerBank::SetBannerDepth(int banner, int32_t depth) {
  if (!Valid(banner)) return;
  sprites_[static_cast<std::size_t>(banner)].depth = depth;
  Sync(banner);
}

// Facings outside 0 to 11 keep the old direction. Only the state changes, so the turn shows at the
// next PlaceBanner or AdvanceBanner.
void UnitBannerBank::TurnBanner(int banner, int32_t facing) {
  if (Valid(banner) && facing >= 0 && facing < 12)
    states_[static_cast<std::size_t>(banner)].direction = BannerDirection(facing);
}

void UnitBannerBank::SetBannerOpacity(int banner, int32_t opacity) {
  if (!Valid(banner)) return;
  sprites_[static_cast<std::size_t>(banner)].opacity = opacity;
  Sync(banner);
}

// Runs the wave's clock and shows its frame. A nonzero hold stops the clock, but the frame is
// still refreshed.
void UnitBannerBank::AdvanceBanner(int32_t elapsed_ms, int banner) {
  if (!Valid(banner)) return;
  UnitBannerState& st = states_[static_cast<std::size_t>(banner)];
  if (st.hold == 0) {
    st.time += elapsed_ms;
    const COrvexAnime* wave = WaveOf(banner);
    const int32_t length = wave != nullptr ? AnimeLength(*wave, 0, 0) : 0;
    // The wave restarts at 0 and drops the excess: with a length of 800, 790 plus 30 gives 0, not
    // 20. A missing wave has length 0, which holds the time at 0.
    if (st.time >= length) st.time = 0;
  }
  Frame(banner, true);
}

}  // namespace battle
