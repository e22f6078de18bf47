// Officer card faces at four size classes and a player's record panel
// (profile parts, rank emblem and frame, name, battles, wins, rank position
// and win rate), painted into surfaces from the online tables.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

// Size classes: 0 98 x 136, 1 144 x 200, 2 144 x 220, 3 256 x 360; any other
// class answers class 0.
IntSize GetNetCardPanelSize(int size_class);
// Classes 0, 1 and 3 (class 2 draws nothing); card 0..999. The margin flag
// moves the face by (12, 10).
void DrawNetCard(hvgl::IMemoryAllocator* allocator, int card, int experience, int size_class, COrvexSurface* dst,
                 int margin);
// Holds the image groups a card face paints from, or lets them go again
// (calls pair up; the groups are counted). While they are held DrawNetCard
// finds them loaded instead of reading them again for every face.
void HoldNetCardGroups(bool hold);
// Class 2, only onto a destination of exactly 144 x 220.
void DrawNetCardSize2(int card, COrvexSurface* dst, hvgl::IMemoryAllocator* allocator);
void DrawUserCardSize2(COrvexSurface* dst, int owned_card, hvgl::IMemoryAllocator* allocator);
void DrawUserCardLarge(COrvexSurface* dst, int owned_card, hvgl::IMemoryAllocator* allocator);

// A profile part of exactly that kind: the full 224 x 312 panel, or with the
// small flag 156 x 218 scaled; a part of another kind is skipped.
void DrawNetPartKind1(int part, COrvexSurface* dst, int small);
void DrawNetPartKind2(int part, COrvexSurface* dst, int small);
void DrawNetPartKind3(int part, COrvexSurface* dst, int small);
void DrawNetRankEmblem(COrvexSurface* dst, int32_t rank_points);
// Frame class 0 below 5000 points, 1 below 20000, else 2.
void DrawNetRankFrame(COrvexSurface* dst, int32_t rank_points);

// The fields of a player profile record the panel reads (its first 160
// bytes).
namespace player_record {
inline constexpr int kPrefixBytes = 160;
inline constexpr int kNameBytes = 134;
inline constexpr int kPartKind1 = 134;  // u16 each
inline constexpr int kPartKind2 = 136;
inline constexpr int kPartKind3 = 138;
inline constexpr int kRankPoints = 140;  // i32 each
inline constexpr int kPosition = 144;
inline constexpr int kBattles = 148;
inline constexpr int kWins = 152;
inline constexpr int kLosses = 156;
}  // namespace player_record

inline constexpr int kRecordPanelW = 224;
inline constexpr int kRecordPanelH = 312;
IntSize GetNetUserRecordPanelSize();
// Resizes the destination to 224 x 312 when needed; nothing for a null
// destination or record.
void DrawNetUserRecordPanel(COrvexSurface* dst, const uint8_t* record);
// The first player record (which != 0) or the second.
void DrawNetPlayerRecordPanel(COrvexSurface* dst, int which);
inline constexpr int kPartsPreviewW = 156;
inline constexpr int kPartsPreviewH = 218;
// The part over its base part at 156 x 218 (resizes the destination when
// needed).
void DrawNetPartsPreview(COrvexSurface* dst, int part, int base_part);

// The win-rate text: "勝率%3d%%" or "勝率---%" when there are no battles.
const char* WinRateText(int32_t wins, int32_t losses);

// Where the online images come from: the online image store, installed from
// app/ when it exists. load answers the sheet holding the image (its
// rectangle in *rect) or null; each loaded image is given back with release
// right after its blit. Kind codes: part kind 2 -> 1, kind 3 -> 0, kind 1 ->
// 3, rank emblem 4, rank frame 2. Null removes the source: the painters then
// skip every online image.
struct OnlineImageSource {
  COrvexSurface* (*load)(int index, int kind_code, IntRect* rect);
  void (*release)(int index, int kind_code);
};
void SetOnlineImageSource(const OnlineImageSource* source);

// The bytes of a player profile record: index 0 the first, 1 the second;
// null when there is none. Installed from app/ over the online client's
// user record; without a source the panels draw nothing.
using PlayerRecordSource = const uint8_t* (*)(int index);
void SetPlayerRecordSource(PlayerRecordSource source);
