// The units' banners: one small waving flag per unit in its commander's
// colour, marked with one character of the commander's entry, drawn above
// the unit's banner bearer. The bank colours every banner once when the
// battle opens (a base flag through a texture map, masks and the
// character), keeps one drawable per banner and waves it with the three
// wave animations of the current zoom.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "battle/presentation/figures/anime_frames.h"
#include "battle/presentation/map_view/part_pictures.h"
#include "graphics/blit_interface/surface.h"
#include "graphics/sprites/sprite.h"
#include "ui/sprites/anime.h"

namespace hvgl {
class IMemoryAllocator;
}

namespace battle {

inline constexpr uint32_t kBannerImagesResource = 218;
inline constexpr uint32_t kFirstBannerWaveResource = 215;
inline constexpr int kMaxBanners = 40;
// The banners a battle makes (its units, at most).
inline constexpr int kMaxUnitBanners = 24;
inline constexpr int kBannerStyles = 3;
inline constexpr int32_t kBannerScratchSide = 60;
inline constexpr int32_t kBannerDepth = 512;

// One banner as the caller describes it.
struct UnitBannerEntry {
  uint32_t banner_colour = 0;     // 0xAARRGGBB
  uint32_t character_colour = 0;  // 0xAARRGGBB
  int32_t style = 0;
  char text[4] = {};  // a double-byte character and its terminating zero
};
static_assert(sizeof(UnitBannerEntry) == 16);

struct UnitBannerState {
  int32_t style = 0;
  int32_t direction = 0;
  int32_t time = 0;
  int32_t hold = 0;  // while non-zero the wave does not advance
  int32_t x = 0;
  int32_t y = 0;
};
static_assert(sizeof(UnitBannerState) == 24);

// A banner's drawable as the frame drawing shows it: its sprite on the
// battle screen follows these values (drawn in the order of the set-up key
// kBannerDepth; `depth` is tested against the map's depth plane).
struct BannerSprite {
  IntRect rect = {};    // on the screen
  IntRect source = {};  // on the banner image
  bool visible = false;
  int32_t opacity = 255;
  int32_t depth = 0;
};

// The banner colour and the character colour of a commander's colour
// index (0..59; others give row 0).
struct BannerColours {
  uint32_t banner;
  uint32_t character;
};
BannerColours BannerColoursOf(int32_t colour_index);

// The direction a banner shows for a figure facing `facing` (0..11).
inline int32_t BannerDirection(int32_t facing) { return (facing + 6) % 12; }

// Draws the entry's character on the 60 x 60 scratch (ARGB, cleared to 0).
using BannerGlyphPainter = void (*)(const UnitBannerEntry& entry, COrvexSurface* scratch, void* context);

// The pictures of resource 218: per style s (0..2) the base flag 2s and its
// texture map 2s + 1, the colour mask 6 and the blue mask 7.
struct BannerPictures {
  PartImageGroups images;
  const PartImage& base(int32_t style) const { return images.colours[static_cast<std::size_t>(2 * style)]; }
  const PartImage& texture(int32_t style) const { return images.colours[static_cast<std::size_t>(2 * style + 1)]; }
  const PartImage& colour_mask() const { return images.colours[6]; }
  const PartImage& blue_mask() const { return images.colours[7]; }
};
// Reads the container; false with the reason when it is malformed, holds
// fewer than 8 images or an empty one.
bool ParseBannerPictures(const uint8_t* data, std::size_t size, BannerPictures* out, std::string* error);

// The zoom-0 banner of an entry: the base flag of its style recoloured
// through the texture map by the masks, with the scratch's character laid
// over it. `scratch` is 60 x 60 ARGB (null: no character).
PartImage DrawBannerImage(const BannerPictures& pictures, const UnitBannerEntry& entry, const PartImage* scratch);
// The zoom-1 banner: 3/4 of each side, nearest sampling.
PartImage ThreeQuarterBanner(const PartImage& full);

class UnitBannerBank {
 public:
  UnitBannerBank() = default;
  ~UnitBannerBank() { Release(); }
  UnitBannerBank(const UnitBannerBank&) = delete;
  UnitBannerBank& operator=(const UnitBannerBank&) = delete;

  // Every banner drawn from resource 218 and the wave animations of
  // resources 215..217 loaded for both zooms, each banner's sprite on the
  // topmost sprite screen; 0, logged, when resource 218 cannot be read or is
  // malformed, a banner's surfaces cannot be made or its sprite cannot join
  // the screen. A missing wave resource is skipped.
  int Build(hvgl::IMemoryAllocator* allocator, int32_t zoom, const UnitBannerEntry* entries, int32_t count,
            BannerGlyphPainter painter, void* painter_context);
  // The same from the pictures' bytes and the waves' bytes (an empty wave
  // is skipped). 0 with the reason in `error`.
  int BuildFrom(hvgl::IMemoryAllocator* allocator, int32_t zoom, const UnitBannerEntry* entries, int32_t count,
                const uint8_t* pictures, std::size_t size, const std::string waves[kBannerStyles],
                BannerGlyphPainter painter, void* painter_context, std::string* error);
  void Release();

  // A new zoom keeps each banner's visibility and opacity.
  void SetZoom(int32_t zoom);
  void PlaceBanner(int banner, int32_t x, int32_t y);
  void SetBannerDepth(int banner, int32_t depth);
  void TurnBanner(int banner, int32_t facing);
  void SetBannerOpacity(int banner, int32_t opacity);
  void AdvanceBanner(int32_t elapsed_ms, int banner);

  int32_t count() const { return count_; }
  int32_t zoom() const { return zoom_; }
  const UnitBannerState& state(int banner) const { return states_[static_cast<std::size_t>(banner)]; }
  UnitBannerState& state(int banner) { return states_[static_cast<std::size_t>(banner)]; }
  const BannerSprite& sprite(int banner) const { return sprites_[static_cast<std::size_t>(banner)]; }
  // The banner's sprite on the battle screen.
  const COrvexSprite& drawn(int banner) const { return drawn_[static_cast<std::size_t>(banner)]; }
  const PartImage& image(int32_t zoom, int banner) const {
    return images_[static_cast<std::size_t>(zoom & 1)][static_cast<std::size_t>(banner)];
  }
  const COrvexAnime& wave(int32_t zoom, int32_t style) const {
    return waves_[static_cast<std::size_t>(zoom & 1)][static_cast<std::size_t>(style)];
  }

 private:
  bool Valid(int banner) const { return banner >= 0 && banner < count_; }
  const COrvexAnime* WaveOf(int banner) const;
  // False when a sprite cannot join the screen.
  bool SetUpSprites();
  // The banner's sprite takes its drawable's values.
  void Sync(int banner);
  // The sprite's rectangle (and its source) from the wave's frame at the
  // banner's direction and time.
  void Frame(int banner, bool with_source);

  std::array<std::array<PartImage, kMaxBanners>, 2> images_;
  std::array<BannerSprite, kMaxBanners> sprites_;
  std::array<std::array<COrvexSurface, kMaxBanners>, 2> surfaces_;
  std::array<COrvexSprite, kMaxBanners> drawn_;
  std::array<std::array<COrvexAnime, kBannerStyles>, 2> waves_;
  std::array<UnitBannerState, kMaxBanners> states_;
  int32_t count_ = 0;
  int32_t zoom_ = -1;
  hvgl::IMemoryAllocator* allocator_ = nullptr;
};

}  // namespace battle
