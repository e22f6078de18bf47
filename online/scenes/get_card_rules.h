// The card draw screen's rules: which offers a reward kind shows and where,
// the card the spend left behind, and the reveal animation's timeline
// (frame, opacities, the banner's rectangle, the sparkles' paths). The draw
// view and the reveal animation call these; nothing here draws.
#pragma once

#include <array>
#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "online/client/online_user_record.h"

class CNetItem;

namespace online {

inline constexpr int kGetCardSlotCount = 3;
inline constexpr int kGetCardPanelWidth = 304;
inline constexpr int kGetCardPanelHeight = 360;
// The question before a draw and the draw buttons' narration.
inline constexpr int kDrawQuestionMessage = 6187;
inline constexpr int kDrawButtonNarration = 6312;

// One offer panel: the item master index, the panel's place in the view,
// and whether its draw button can be clicked.
struct GetCardOffer {
  bool used = false;
  bool drawable = false;
  int item_index = 0;
  IntPoint place{};
  CNetItem* item = nullptr;
};
using GetCardOffers = std::array<GetCardOffer, kGetCardSlotCount>;

// The reward kind's slots as the table has them (before items are looked
// up): modes 0/1 slots 0 and 1, mode 2 slot 0, any other all three.
bool IsSlotUsed(int mode, int slot);
// The offers of a reward kind. A slot whose item master is missing is not
// used (no panel, no button), so nothing reads through a missing record.
GetCardOffers GetCardOffersForMode(int mode);
int CountUsedOffers(const GetCardOffers& offers);

// The item fields the panels show.
int32_t GetItemId(const CNetItem* item);        // -1
const char* GetItemName(const CNetItem* item);  // ""
const char* GetItemText(const CNetItem* item);  // ""
int GetItemPrice(const CNetItem* item);         // 0
int GetItemPicture(const CNetItem* item);       // -1

// The card the spend-item call drew: the i32 of its result block.
int32_t GetDrawnCardId(const OnlineUserRecord& record);
// A drawn card can be painted when it names a loaded card master 0..999;
// any other id leaves the card sprites empty.
bool IsRevealableCard(int32_t card_id);

// The reveal's timing: the earliest skip and its end, in ms; the sound of
// its first positive step.
inline constexpr uint32_t kRevealSkipMs = 2833;
inline constexpr uint32_t kRevealEndMs = 7833;
inline constexpr int kRevealSound = 9;
inline constexpr int kRevealSpriteCount = 8;
inline constexpr int kRevealBoxWidth = 256;
inline constexpr int kRevealBoxHeight = 360;

// Frame number of an elapsed time: elapsed × 30 / 1000.
int RevealFrame(uint32_t elapsed_ms);
// Opacity 0..255 of sprite 0..7 at a frame.
int RevealOpacity(int sprite, int frame);
// The banner's scale in percent at a frame.
int RevealBannerScale(int frame);
// The banner's rectangle on the screen, shrinking around a fixed centre.
IntRect RevealBannerRect(IntPoint origin, int frame);
// Sparkle 4..7's place on the screen at a frame.
IntPoint RevealSparklePlace(IntPoint origin, int sprite, int frame);
// The sprites' rectangles relative to the box origin at rest.
IntRect RevealSpriteRect(int sprite);

}  // namespace online
