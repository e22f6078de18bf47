/*
 * Turns a reward kind into the offers of the card draw, and an elapsed time into the look of the
 * card reveal. A kind picks a fixed table row, and a slot of that row becomes an offer once its
 * item master is found, so a panel depends on both the table and the loaded data. For the reveal,
 * milliseconds become a frame number, which then drives the key tables for opacity, scale and
 * position. The functions keep no state between calls.
 */
#include "online/scenes/get_card_rules.h"

#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/skin/raw_images.h"

namespace online {
namespace {

namespace item = gamedata::net_item;

// The three arrays run in parallel by slot. Where used is false, the zeros in items and places are
// filler; item index 0 is also a real entry, since slot 2 of kThreeOffers uses it.
struct ModeRow {
  int items[kGetCardSlotCount];
  bool used[kGetCardSlotCount];
  IntPoint places[kGetCardSlotCount];
};

// Reward kinds 0 and 1, 2, and any other.
constexpr ModeRow kTwoOffers{{8, 9, 0}, {true, true, false}, {{162, 32}, {558, 32}, {0, 0}}};
constexpr ModeRow kOneOffer{{11, 0, 0}, {true, false, false}, {{360, 32}, {0, 0}, {0, 0}}};
constexpr ModeRow kThreeOffers{{8, 9, 0}, {true, true, true}, {{360, 32}, {162, 32}, {558, 32}}};

const ModeRow& RowOf(int mode) {
  if (mode == 0 || mode == 1) return kTwoOffers;
  return mode == 2 ? kOneOffer : kThreeOffers;
}

const uint8_t* RecordOf(const CNetItem* i) { return i != nullptr ? i->record() : nullptr; }

// Reveal timeline keys (frame, percent).
constexpr InterpolationKey kCardOpacity[] = {{0, 0}, {14, 100}, {55, 100}, {235, 100}};
constexpr InterpolationKey kGlowOpacity[] = {{0, 0}, {14, 100}, {55, 0}, {235, 0}};
constexpr InterpolationKey kBannerOpacity[] = {{0, 0}, {14, 0}, {26, 100}, {64, 100}, {79, 0}, {235, 0}};
constexpr InterpolationKey kBannerScale[] = {{0, 200}, {14, 200}, {26, 100}, {235, 100}};
constexpr InterpolationKey kFlashOpacity[] = {{0, 0}, {22, 0}, {31, 100}, {40, 0}, {235, 0}};
constexpr InterpolationKey kSparkleOpacity[] = {{0, 0}, {5, 0}, {12, 100}, {34, 0}, {235, 0}};

// Each sparkle flies from a to b, then drifts to its resting place c.
struct SparklePath {
  IntPoint a, b, c;
};
constexpr SparklePath kSparklePaths[4] = {{{-175, 2}, {205, -41}, {255, -41}},
                                          {{250, -65}, {207, 315}, {207, 365}},
                                          {{421, 362}, {-45, 319}, {-95, 319}},
                                          {{-4, 429}, {-47, -37}, {-47, -87}}};

constexpr IntPoint kBannerPlace{8, 119};
constexpr IntSize kBannerBase{240, 120};
constexpr IntSize kSparkleSize{96, 96};

template <size_t N>
int32_t Lookup(const InterpolationKey (&keys)[N], int frame) {
  return InterpolatePiecewise(frame, keys, static_cast<int>(N));
}

}  // namespace

bool IsSlotUsed(int mode, int slot) { return slot >= 0 && slot < kGetCardSlotCount && RowOf(mode).used[slot]; }

GetCardOffers GetCardOffersForMode(int mode) {
  const ModeRow& row = RowOf(mode);
  GetCardOffers offers{};
  for (int s = 0; s < kGetCardSlotCount; ++s) {
    GetCardOffer& o = offers[s];
    o.item_index = row.items[s];
    o.place = row.places[s];
    o.item = row.used[s] ? GetNetItem(row.items[s]) : nullptr;
    // A table slot counts only when its master has a record. For kind 2, a missing item 11
    // therefore leaves no offer at all and CountUsedOffers gives 0.
    o.used = o.item != nullptr && o.item->record() != nullptr;
    // Reward kind 0 shows the second offer without letting it be drawn.
    o.drawable = o.used && !(mode == 0 && s == 1);
  }
  return offers;
}

int CountUsedOffers(const GetCardOffers& offers) {
  int n = 0;
  for (const GetCardOffer& o : offers) n += o.used ? 1 : 0;
  return n;
}

// These getters share one rule: a null item and an item without a record both give the fallback
// value, so callers can pass an offer's item without testing it.
int32_t GetItemId(const CNetItem* i) { return RecordOf(i) != nullptr ? item::ItemId::Get(RecordOf(i)) : -1; }
const char* GetItemName(const CNetItem* i) {
  return RecordOf(i) != nullptr ? gamedata::ReadText<item::Name>(RecordOf(i)) : "";
}
const char* GetItemText(const CNetItem* i) {
  return RecordOf(i) != nullptr ? gamedata::ReadText<item::Description>(RecordOf(i)) : "";
}
int GetItemPrice(const CNetItem* i) { return RecordOf(i) != nullptr ? item::Price::Get(RecordOf(i)) : 0; }
int GetItemPicture(const CNetItem* i) { return RecordOf(i) != nullptr ? item::Picture::Get(RecordOf(i)) : -1; }

int32_t GetDrawnCardId(const OnlineUserRecord& record) {
  const uint8_t* p = record.item_result;
  // The bytes are little-endian: 2C 01 00 00 gives 300, and four FF bytes give -1. Each is widened
  // to unsigned before its shift, because a byte of 0x80 or more shifted by 24 would not fit a
  // signed int.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

bool IsRevealableCard(int32_t card_id) {
  if (card_id < 0 || card_id > 999) return false;
  const CNetCard* card = GetNetCard(card_id);
  return card != nullptr && card->record() != nullptr;
}

// Widened to 64 bits because 32-bit milliseconds times 30 would overflow after about 40 hours. The
// division rounds down: 2833 ms gives frame 84 and 7833 ms gives frame 234.
int RevealFrame(uint32_t elapsed_ms) { return static_cast<int>(uint64_t{elapsed_ms} * 30 / 1000); }

int RevealOpacity(int sprite, int frame) {
  int32_t percent = 0;
  switch (sprite) {
    case 0:
      percent = Lookup(kCardOpacity, frame);
      break;
    case 1:
      percent = Lookup(kGlowOpacity, frame);
      break;
    case 2:
      percent = Lookup(kBannerOpacity, frame);
      break;
    case 3:
      percent = Lookup(kFlashOpacity, frame);
      break;
    case 4:
    case 5:
    case 6:
    case 7:
      percent = Lookup(kSparkleOpacity, frame);
      break;
    default:
      return 0;
  }
  // Percent to alpha, rounded down: 50 gives 127 and 100 gives 255.
  return percent * 255 / 100;
}

int RevealBannerScale(int frame) { return Lookup(kBannerScale, frame); }

IntRect RevealBannerRect(IntPoint origin, int frame) {
  const int s = RevealBannerScale(frame);
  const int w = kBannerBase.w * s / 100;
  const int h = kBannerBase.h * s / 100;
  // Half of the growth is taken off the left and the top, which keeps the centre still. At 200
  // percent the banner is 480 by 240 at origin + (-112, 59); at 100 percent it is 240 by 120 at
  // origin + (8, 119).
  return {origin.x + kBannerPlace.x - (w - kBannerBase.w) / 2, origin.y + kBannerPlace.y - (h - kBannerBase.h) / 2, w,
          h};
}

IntPoint RevealSparklePlace(IntPoint origin, int sprite, int frame) {
  if (sprite < 4 || sprite > 7) return origin;
  const SparklePath& p = kSparklePaths[sprite - 4];
  // The sprite waits at a through frame 5, reaches b at 12 and c at 34. kSparkleOpacity has keys
  // at the same frames, so the wait and the rest happen unseen. Sprite 4 goes from x -175 to 205
  // and ends at 255.
  const InterpolationPairKey keys[] = {
      {0, p.a.x, p.a.y}, {5, p.a.x, p.a.y}, {12, p.b.x, p.b.y}, {34, p.c.x, p.c.y}, {235, p.c.x, p.c.y}};
  InterpolatedPair at{};
  InterpolatePiecewisePair(5, frame, &at, keys);
  return {origin.x + at.value1, origin.y + at.value2};
}

IntRect RevealSpriteRect(int sprite) {
  switch (sprite) {
    case 0:
    case 1:
      return {0, 0, kRevealBoxWidth, kRevealBoxHeight};
    case 2:
    case 3:
      return {kBannerPlace.x, kBannerPlace.y, kBannerBase.w * 2, kBannerBase.h * 2};
    case 4:
    case 5:
    case 6:
    case 7: {
      const IntPoint c = kSparklePaths[sprite - 4].c;
      return {c.x, c.y, kSparkleSize.w, kSparkleSize.h};
    }
    default:
      return {};
  }
}

}  // namespace online
