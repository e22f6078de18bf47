// The one shared balloon: a floating panel beside the control under the
// cursor that shows an officer's abilities and skills, a technology's
// requirements, a skill's description, a battle officer entry, a card's
// skills or tactic, or a short free text. The scene that shows balloons
// creates it (CreateBalloonInfo) and destroys it when it ends; controls fill
// it in, refresh it and show or hide its sprite.
//
// Window's thread only.
#pragma once

#include <cstdint>

#include "graphics/blit_interface/geometry.h"
#include "graphics/sprites/sprite.h"

class COrvexSurface;
namespace hvgl {
class IMemoryAllocator;
}

inline constexpr int kBalloonSurfaceW = 508;
inline constexpr int kBalloonSurfaceH = 200;
inline constexpr uint32_t kBalloonZ = 0x10000000;
inline constexpr int kBalloonTextBytes = 20;

// Content kinds with their own drawing; every other kind 0..22 is a frame.
inline constexpr int kBalloonClear = -1;
inline constexpr int kBalloonOfficer = 0;
inline constexpr int kBalloonTechnology = 14;
inline constexpr int kBalloonSkill = 15;
inline constexpr int kBalloonCity = 16;
inline constexpr int kBalloonSetupOfficer = 17;
inline constexpr int kBalloonCityForce = 19;
inline constexpr int kBalloonCardSkills = 20;
inline constexpr int kBalloonCardTactic = 21;
inline constexpr int kBalloonText = 22;

// Sides of the anchor.
inline constexpr int kBalloonAbove = 0;
inline constexpr int kBalloonBelow = 1;
inline constexpr int kBalloonLeft = 2;
inline constexpr int kBalloonRight = 3;

// The words of a battle setup officer entry the balloon reads (the entry is
// a 168-byte record of 32-bit words; the battle library owns its type).
struct BalloonSetupEntry {
  static constexpr int kTacticWord = 12;
  static constexpr int kFirstStatWord = 18;   // leadership, war, intelligence
  static constexpr int kFirstSkillWord = 22;  // one flag word per skill 0..19
  int32_t words[42];
};
static_assert(sizeof(BalloonSetupEntry) == 168);

class CBalloonInfo : public COrvexSprite {
 public:
  CBalloonInfo();
  // Frees the surface first.
  ~CBalloonInfo() override;

  // Loads the nine image groups, makes the 508 x 200 surface and sets the
  // hidden sprite up over it on the topmost sprite screen. Without a surface
  // the balloon stays, draws nothing and frees nothing.
  void Init(hvgl::IMemoryAllocator* allocator);
  // Frees the surface (once) and releases the groups Init loaded.
  void Release();
  void SetKind(int kind) { m_kind = kind; }
  // Index 0 or 1; others are ignored.
  void SetParam(const void* param, int index);
  // Redraws when the content changed and places the balloon.
  void Refresh();
  // Kind 22 with at most 20 bytes of text (never splitting a double-byte
  // character); clears both parameters; Refresh.
  void SetText(const char* text);
  void ShowSetupOfficer(const void* entry);
  void ShowCardSkills(int owned_card);
  void ShowCardTactic(int owned_card);
  IntSize GetSize() const;
  // Moves the sprite beside the anchor, clamped to the screen.
  void Place();

  // Anchor, offset and side: users write them before a refresh.
  hvgl::IMemoryAllocator* m_p_owner_allocator = nullptr;
  COrvexSurface* m_p_surface = nullptr;
  const void* m_params[2] = {};
  char m_text[kBalloonTextBytes + 1] = {};
  int32_t m_last_kind = -1;
  const void* m_last_params[2] = {};
  char m_last_text[kBalloonTextBytes + 1] = {};
  IntRect m_anchor{0, 0, 0, 0};
  int32_t m_offset_x = 0;
  int32_t m_offset_y = 0;
  int32_t m_kind = 0;
  int32_t m_side = 0;

 private:
  void DrawContent(IntSize size);
  bool groups_loaded_ = false;
};

// The position of a w x h panel beside the anchor on a W x H screen; a side
// outside 0..3 counts as above.
IntPoint PlaceBalloon(const IntRect& anchor, IntPoint offset, int side, IntSize panel, IntSize screen);
// The panel size of a kind (parameter 0 and the text matter for 19 and 22).
IntSize BalloonPanelSize(int kind, const void* param0, const char* text);

struct BalloonHolder {
  hvgl::IMemoryAllocator* allocator = nullptr;
  CBalloonInfo* balloon = nullptr;
};
extern BalloonHolder g_balloon_holder;

// The shared balloon, or null while no scene shows balloons.
inline CBalloonInfo* GetBalloonInfo() { return g_balloon_holder.balloon; }

// Allocation failure keeps a null balloon and logs it.
void CreateBalloonInfo(BalloonHolder* holder, hvgl::IMemoryAllocator* allocator);
void DestroyBalloonInfo(BalloonHolder* holder);

// Shows or hides the shared balloon when there is one.
void ShowBalloon(bool visible);

// The display name of a battle setup officer entry; the battle library
// answers it, installed from app/. Null removes it (the name is then "").
using BalloonOfficerNameHook = const char* (*)(const void* entry);
void SetBalloonOfficerNameHook(BalloonOfficerNameHook hook);

// What a technology asks for its next level. The technology record does not
// say where its two requirement slots' types are kept, so the default reader
// answers both slots empty; a reader that knows them is installed here.
struct BalloonRequirements {
  int32_t kinds[2] = {-1, -1};   // requirement kind 0..3 per slot, -1 empty
  int32_t values[2] = {-1, -1};  // value needed for the next level, -1 none
};
using BalloonRequirementReader = void (*)(const void* technology, const void* owner, BalloonRequirements* out);
void SetBalloonRequirementReader(BalloonRequirementReader reader);
