/*
 * Shows a banner that slides in when a unit uses a tactic, made of a frame with the tactic's name,
 * the unit's card and an icon. ShowTacticBanner finds the unit's side and passes it to the
 * SenpouBannerQueue, which must be open; PushTactic sets the banner up and Append places it off
 * screen. Update then drives only the front banner of each side and removes it once finished. A
 * banner owns its two frame surfaces, borrows the card, and places all its sprites relative to
 * rect_.
 */
#include "battle/presentation/banners/senpou_banners.h"

#include <algorithm>

#include "battle/presentation/figures/screen_sprites.h"
#include "battle/presentation/hud/hud_window_base.h"
#include "battle/state.h"
#include "battle/units/tactic_fields.h"
#include "battle/units/unit_formation.h"
#include "battle/units/unit_manager.h"
#include "battle/world.h"
#include "data/gamedata/game_data.h"
#include "data/gamedata/record_fields.h"
#include "data/gamedata/record_layouts.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"

namespace battle {

namespace {

constexpr int32_t kTacticIds = 67;
// The frames' image groups, loaded while the queue is open.
constexpr int32_t kFrameGroups[] = {122, 123, 124};
// The 9-slice frames are blended in.
constexpr int kFrameOp = 3;

// A 9-slice frame of parts first..first + 8 in a cleared surface of its own
// on a sprite at z `z`, hidden; null when no surface could be had.
std::unique_ptr<COrvexSurface> FramedSurface(int32_t first, IntSize size, COrvexSprite* sprite, uint32_t z) {
  hvgl::IMemoryAllocator* allocator = BattleAllocator();
  auto own = std::make_unique<COrvexSurface>();
  if (allocator == nullptr || own->Create(size.w, size.h, allocator) == 0) return nullptr;
  own->Clear();
  COrvexSurface* holder = own.get();
  DrawFramedBox(first, first + 8, &holder, {0, 0, size.w, size.h}, allocator, kFrameOp);
  // The sprite shows this surface from here on, so it must come off before the surface is freed,
  // as ReleaseGraphics does.
  if (SetupSprite(own.get(), sprite, z, nullptr, kAlphaBlend)) AttachToTopmostScreen(sprite);
  return own;
}

// The margin of the HUD's windows on a screen of at least 1280 x 720.
int32_t HudMargin(IntSize screen, int32_t length) {
  // A height of 720 gives 18.
  return screen.w >= 1280 && screen.h >= 720 ? length * 25 / 1000 : 0;
}

}  // namespace

// Fails only when there is no unit; a missing tactic, card or icon still gives a banner without
// that part. player_side_ must be set before BuildFrames, which picks the frame by it.
int CBtlSimpleSenpouDirection::Setup(int32_t unit_slot, bool player_side) {
  slot_ = unit_slot;
  clock_ = 0;
  const BattleWorld* world = CurrentWorld();
  const CUnitFormation* unit = world != nullptr ? world->units().GetUnit(unit_slot) : nullptr;
  if (unit == nullptr) return 0;
  side_ = unit->GetSide();
  player_side_ = player_side;
  rect_ = {0, 0, kSize.w, kSize.h};
  const CTactics* tactic = GetTactics(unit->GetTacticId());
  const int32_t id = tactic != nullptr && tactic->record() != nullptr ? TacticId(tactic) : -1;
  // Icons cover ids 0 to 66; with any other id, or no tactic, the banner has none.
  icon_part_ = id >= 0 && id < kTacticIds ? kIconBase + id : -1;
  ReleaseGraphics();
  BuildFrames(tactic != nullptr && tactic->record() != nullptr
                  ? gamedata::ReadText<gamedata::tactic::Name>(tactic->record())
                  : "");
  SetupCard();
  if (icon_part_ >= 0 && LoadImageGroup(kIconGroup) != 0) {
    // Noted as soon as the group is loaded, so that ReleaseGraphics gives it back even if the icon
    // part is not found.
    held_group_ = kIconGroup;
    IntRect part{};
    COrvexSurface* sheet = GetImagePart(icon_part_, &part);
    if (sheet != nullptr && SetupSprite(sheet, &icon_sprite_, kZ + 1, nullptr, kAlphaBlend)) {
      icon_sprite_.SetRectNonVirtual({0, 0, part.w, part.h});
      SetSpriteSource(&icon_sprite_, part);
      AttachToTopmostScreen(&icon_sprite_);
    }
  }
  SetVisible(false);
  setup_result_ = 0;
  return 1;
}

// Each moving phase computes x from start_.x and not from the last x, so a long step that skips
// the hold still lands right. With start_.x = -400 and a width of 400 on the player's side, x is
// -200 at 250 ms, 0 during the hold and -200 again at 3900 ms.
void CBtlSimpleSenpouDirection::Advance(uint32_t elapsed_ms) {
  CBtlSimpleDirectionBase::Advance(elapsed_ms);
  const int64_t t = clock_;
  const int64_t w = rect_.w;
  const int64_t d = player_side_ ? 1 : -1;
  if (t <= 499) {
    rect_.x = static_cast<int32_t>(start_.x + d * t * w / 500);
  } else if (t <= 3499) {
    if (held_ == 0) rect_.x = static_cast<int32_t>(start_.x + d * w);
    held_ = 1;
  } else if (t <= 4299) {
    rect_.x = static_cast<int32_t>(start_.x + d * (4300 - t) * w / 800);
  } else {
    // The banner only marks itself finished; SenpouBannerQueue::Update removes it on a later call.
    state_ = kFinished;
    SetVisible(false);
  }
  SyncIcon();
}

void CBtlSimpleSenpouDirection::SetVisible(bool visible) {
  CBtlSimpleDirectionBase::SetVisible(visible);
  SyncIcon();
}

void CBtlSimpleSenpouDirection::BuildFrames(const char* name) {
  frame_ = FramedSurface(player_side_ ? kPlayerFrame : kOpponentFrame, kSize, &frame_sprite_, kZ);
  if (frame_ != nullptr) {
    // Twice at the same place, as the name is drawn.
    for (int i = 0; i < 2; ++i) {
      CTextArea area(frame_.get());
      area.SetClipRect(kNameRect);
      area.DrawStringAligned(nullptr, 2, name);
    }
  }
  card_frame_ = FramedSurface(kCardFrame, {kCardFrameRect.w, kCardFrameRect.h}, &card_frame_sprite_, kZ + 1);
}

void CBtlSimpleSenpouDirection::SetupCard() {
  // The card belongs to the command window: the sprite shows it as it
  // stands and never keeps it past the banner (the HUD closes the banners
  // before its windows).
  COrvexSurface* card = CurrentHudScene().GetUnitCard(slot_);
  if (card == nullptr || !SetupSprite(card, &card_sprite_, kZ + 2, nullptr, kAlphaBlend)) return;
  // A card larger than kCardRect is cropped to its top left part; a smaller one keeps its size.
  const IntRect source{0, 0, std::min(card->m_width, kCardRect.w), std::min(card->m_height, kCardRect.h)};
  card_sprite_.SetRectNonVirtual(source);
  SetSpriteSource(&card_sprite_, source);
  AttachToTopmostScreen(&card_sprite_);
}

void CBtlSimpleSenpouDirection::SyncIcon() {
  const auto place = [this](COrvexSprite& s, IntPoint at) {
    // A sprite without a screen was not attached, as for a part that Setup had to leave out.
    if (s.m_p_screen == nullptr) return;
    s.SetRectNonVirtual({rect_.x + at.x, rect_.y + at.y, s.m_w, s.m_h});
    s.SetVisible(visible_);
  };
  place(frame_sprite_, {0, 0});
  place(card_frame_sprite_, {kCardFrameRect.x, kCardFrameRect.y});
  place(card_sprite_, {kCardRect.x, kCardRect.y});
  place(icon_sprite_, kIconAt);
}

// The frame sprites come off before their surfaces are freed. A held_group_ of -1 means no group
// is held, so a second call releases none.
void CBtlSimpleSenpouDirection::ReleaseGraphics() {
  TakeSpriteOff(&frame_sprite_);
  TakeSpriteOff(&card_frame_sprite_);
  TakeSpriteOff(&card_sprite_);
  frame_.reset();
  card_frame_.reset();
  TakeSpriteOff(&icon_sprite_);
  if (held_group_ >= 0) ReleaseImageGroup(held_group_);
  held_group_ = -1;
}

void SenpouBannerQueue::Construct() {
  for (auto& side : slots_)
    for (auto& slot : side) slot.reset();
  counts_ = {};
  open_ = false;
}

void SenpouBannerQueue::Open(IntSize screen) {
  // Closing first releases the image groups still held, before held_ is overwritten below.
  if (open_) Close();
  Construct();
  screen_ = screen;
  for (int i = 0; i < 3; ++i) held_[i] = LoadImageGroup(kFrameGroups[i]) != 0;
  open_ = true;
}

void SenpouBannerQueue::Close() {
  for (int side = 0; side < 2; ++side)
    while (counts_[side] > 0) PopFront(side);
  for (int i = 2; i >= 0; --i) {
    // Only groups whose load succeeded are released, which keeps loads and releases paired.
    if (held_[i]) ReleaseImageGroup(kFrameGroups[i]);
    held_[i] = false;
  }
  open_ = false;
}

// Slot 0 is the only banner a side plays. Its successor is shown as soon as the front is removed,
// but is not advanced until the next call.
void SenpouBannerQueue::Update(uint32_t elapsed_ms) {
  for (int side = 0; side < 2; ++side) {
    CBtlSimpleSenpouDirection* front = slots_[side][0].get();
    if (front == nullptr) continue;
    switch (front->state()) {
      case CBtlSimpleDirectionBase::kPlaying:
        front->Advance(elapsed_ms);
        break;
      case CBtlSimpleDirectionBase::kFinished:
      case CBtlSimpleDirectionBase::kToRemove:
        PopFront(side);
        if (slots_[side][0] != nullptr) slots_[side][0]->Show();
        break;
      case CBtlSimpleDirectionBase::kWaiting:
        front->Show();
        break;
      default:
        break;
    }
  }
}

void SenpouBannerQueue::SetVisible(bool visible) {
  for (auto& side : slots_)
    if (side[0] != nullptr) side[0]->SetVisible(visible);
}

void SenpouBannerQueue::PushTactic(int32_t side, int32_t unit_slot) {
  if (!open_ || side < 0 || side > 1) return;
  auto banner = std::make_unique<CBtlSimpleSenpouDirection>();
  const BattleWorld* world = CurrentWorld();
  const bool player = world != nullptr && side == GetPlayerSide(world->state());
  // A banner without a unit is destroyed here and never enters the queue.
  if (banner->Setup(unit_slot, player) == 0) return;
  Append(side, std::move(banner));
}

// Filled slots stay packed from 0 to counts_[side] - 1. Dropping the front of a full side keeps
// the index of the new banner inside the array.
void SenpouBannerQueue::Append(int side, std::unique_ptr<CBtlSimpleSenpouDirection> banner) {
  banner->Queue();
  if (counts_[side] == kPerSide) {
    // The oldest banner is dropped.
    PopFront(side);
  } else if (counts_[side] > 0) {
    slots_[side][0]->Expire();
    for (int i = 1; i < counts_[side]; ++i)
      if (slots_[side][i]->state() == CBtlSimpleDirectionBase::kWaiting) slots_[side][i]->Queue();
  }
  const IntRect r = banner->rect();
  const BattleWorld* world = CurrentWorld();
  const bool player = world != nullptr && side == GetPlayerSide(world->state());
  // Both start just outside the screen, the player's at the left and the opponent's at the right,
  // because Advance moves them inward by one width. At 1280 x 720, where the margin is 18, a
  // banner 100 high gets y 428 for the player and 140 for the opponent.
  if (player)
    banner->MoveTo({-r.w, screen_.h - HudMargin(screen_, screen_.h) - 164 - r.h - 10});
  else
    banner->MoveTo({screen_.w, HudMargin(screen_, screen_.h) + 122});
  slots_[side][counts_[side]] = std::move(banner);
  ++counts_[side];
}

void SenpouBannerQueue::PopFront(int side) {
  if (counts_[side] == 0) return;
  // Moving the next pointer into slot 0 destroys the front banner and closes the gap.
  for (int i = 0; i + 1 < kPerSide; ++i) slots_[side][i] = std::move(slots_[side][i + 1]);
  slots_[side][kPerSide - 1].reset();
  --counts_[side];
}

void ShowTacticBanner(SenpouBannerQueue* queue, int32_t unit_slot) {
  const BattleWorld* world = CurrentWorld();
  const CUnitFormation* unit = world != nullptr ? world->units().GetUnit(unit_slot) : nullptr;
  if (unit == nullptr || queue == nullptr || !queue->is_open()) return;
  queue->PushTactic(unit->GetSide(), unit_slot);
}

}  // namespace battle
