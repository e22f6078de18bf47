/*
 * Draws one floating panel into an off-screen surface and shows it as a sprite beside an anchor
 * rectangle. Callers write the anchor, offset and side, choose a kind and its parameters, and call
 * Refresh, which either just moves the sprite or repaints frame and content and remembers what it
 * drew. The kind decides both the panel size and how the untyped parameter pointers are cast, so
 * kind and parameters have to be set together. CreateBalloonInfo has to run before anything can be
 * shown, and DestroyBalloonInfo takes the surface, the image groups and the sprite down again.
 */
#include "ui/widgets/balloon.h"

#include <cstring>
#include <new>

#include "data/gamedata/game_data.h"
#include "data/gamedata/online_tables.h"
#include "data/gamedata/person_rules.h"
#include "data/gamedata/place_rules.h"
#include "data/gamedata/record_layouts.h"
#include "data/messages/message_request.h"
#include "foundation/byte_order.h"
#include "foundation/err_log.h"
#include "foundation/hvgl/memory_allocator.h"
#include "foundation/sjis_string.h"
#include "graphics/display/display_manager.h"
#include "graphics/images/image_atlas.h"
#include "graphics/skin/framed_box.h"
#include "graphics/text/text_area.h"
#include "graphics/text/text_styles.h"
#include "graphics/widgets/small_helpers.h"
#include "platform/sj.h"
#include "ui/lists/columns/card_columns.h"
#include "ui/lists/columns/officer_columns.h"
#include "ui/widgets/image_button.h"
#include "ui/widgets/marker_view.h"

BalloonHolder g_balloon_holder;

namespace {

using namespace gamedata;

constexpr hvgl::AllocTag kBalloonTag{hvgl::kAllocCategoryGame, 0, 0};
// Init loads these in order and Release gives them back in reverse from the same array, which
// keeps loads and releases paired.
constexpr int kGroups[] = {79, 86, 97, 59, 34, 38, 42, 99, 52};
constexpr int kOpBlend = 2;
constexpr int kOpBlendMax = 3;
constexpr int kLabelStyle = 6;
constexpr int kHeldSkillColour = 38;
constexpr int kOtherSkillColour = 42;
constexpr int kSkillCount = 20;

BalloonOfficerNameHook g_officer_name_hook = nullptr;

// Stands in whenever no reader is installed, so DrawTechnology can call g_requirement_reader
// without a null check; both slots come back as -1.
void NoRequirements(const void*, const void*, BalloonRequirements* out) { *out = BalloonRequirements{}; }
BalloonRequirementReader g_requirement_reader = NoRequirements;

struct PanelSize {
  int16_t w, h;
};
// Indexed by kind. No entry exceeds the 508 x 200 surface, and a larger one would need a larger
// surface. The zero width of entry 22 is not used, because BalloonPanelSize works the text width
// out first.
constexpr PanelSize kPanelSizes[23] = {
    {376, 128}, {376, 152}, {324, 200}, {336, 90}, {336, 94},  {376, 128}, {336, 90},  {306, 96},
    {249, 44},  {172, 44},  {172, 44},  {216, 84}, {438, 144}, {236, 92},  {348, 120}, {344, 64},
    {226, 44},  {324, 200}, {228, 174}, {249, 44}, {508, 132}, {360, 80},  {0, 44},
};

// The pointer is taken as a CObject without any check, so a battle setup entry, which is plain
// words, must not be passed here.
const uint8_t* RecordOfParam(const void* param) {
  return param != nullptr ? static_cast<const CObject*>(param)->record() : nullptr;
}

// Truncating division toward zero is C++'s own.
int Half(int v) { return v / 2; }

void Plate(COrvexSurface* s, const IntRect& r) { DrawFramedBox(1162, 1164, &s, r, nullptr, kOpBlendMax); }
void Divider(COrvexSurface* s, const IntRect& r) { DrawFramedBox(675, 677, &s, r, nullptr, kOpBlendMax); }
void Box(COrvexSurface* s, const IntRect& r) { DrawFramedBox(642, 650, &s, r, nullptr, kOpBlendMax); }

// A text area on the balloon: size index 0, the style, clip = the rectangle.
CTextArea TextIn(COrvexSurface* s, const IntRect& r, int style) {
  CTextArea area;
  area.SetFontSize(0);
  area.SetTarget(s);
  area.SetClipRect(r);
  SetTextAreaStyle(style, &area);
  return area;
}
// Gives the x that text is aligned to inside the rectangle: for a width of 80, alignment 0 gives
// 0, 1 gives 80 (the right edge) and any other value gives 40 (the centre).
int AnchorX(const IntRect& r, int alignment) { return alignment == 0 ? 0 : alignment == 1 ? r.w : r.w / 2; }

// Names and descriptions are data, never formats.
void DrawText(COrvexSurface* s, const IntRect& r, int style, int alignment, const char* text) {
  if (text == nullptr) return;
  CTextArea area = TextIn(s, r, style);
  area.DrawStringAt(AnchorX(r, alignment), 0, alignment, text);
}
void Number(COrvexSurface* s, const IntRect& r, int style, int alignment, int value) {
  CTextArea area = TextIn(s, r, style);
  area.DrawFormatAt(AnchorX(r, alignment), 0, alignment, "%d", value);
}

void SkillMarker(COrvexSurface* s, int id, bool held, const IntRect& r) {
  const char* name = GetSkillNameText(id);
  DrawMarker(s, name != nullptr ? name : "", held ? kHeldSkillColour : kOtherSkillColour, nullptr, r);
}

// The divider, plates and titles come before the record check, so a null parameter still leaves a
// labelled panel without values.
void DrawOfficer(COrvexSurface* s, const void* param) {
  Divider(s, {12, 27, 356, 8});
  static const char* const kTitles[4] = {"統率"_sj, "武力"_sj, "知力"_sj, "政治"_sj};
  for (int i = 0; i < 4; ++i) {
    Plate(s, {12 + 91 * i, 38, 80, 20});
    DrawText(s, {12 + 91 * i, 38, 40, 20}, kLabelStyle, 2, kTitles[i]);
  }
  const auto* officer = static_cast<const CPerson*>(param);
  const uint8_t* r = RecordOfParam(param);
  if (r == nullptr) return;
  DrawText(s, {12, 10, 80, 20}, 0, 0, GetPersonName(officer));
  // Any of bits 18 to 20 in the little-endian word at offset 236 switches the four ability values
  // to style 3; the name above keeps style 0.
  const int style = (byte_order::LoadLe32(r + 236) & (7u << 18)) != 0 ? 3 : 0;
  const char* (*const kStats[4])(const CObject*) = {PersonLeadershipText, PersonWarText, PersonIntelligenceText,
                                                    PersonPoliticsText};
  for (int i = 0; i < 4; ++i) DrawText(s, {62 + 91 * i, 38, 30, 20}, style, 1, kStats[i](officer));
  // Counts the markers drawn, not the ids, so ids without a skill record leave no gap. Rows hold
  // six: n = 7 lands in column 1 of row 1, at x 68, y 92.
  int n = 0;
  for (int id = 0; id < kSkillCount; ++id) {
    if (GetSkill(id) == nullptr) continue;
    SkillMarker(s, id, PersonHasSkill(officer, id), {8 + 60 * (n % 6), 62 + 30 * (n / 6), 60, 28});
    ++n;
  }
}

constexpr int kDigitW = 8;

// Right-aligned small digits ending at x (the units digit's left edge).
void SmallDigits(COrvexSurface* s, int x, int y, int value) {
  // Works from the units digit leftwards: 120 at x = 200 puts 0 at 200, 2 at 192 and 1 at 184. The
  // test at the end lets a value of 0 still draw one digit. The value must not be negative, since
  // the remainder would then select a part below 1555.
  do {
    BlitImagePart(1555 + value % 10, {x, y, kDigitW, 12}, s, kOpBlendMax, 0);
    value /= 10;
    x -= kDigitW;
  } while (value > 0);
}

void DrawTechnology(COrvexSurface* s, const void* technology, const void* owner) {
  Divider(s, {12, 27, 326, 8});
  Plate(s, {12, 38, 220, 20});
  Box(s, {6, 62, 332, 48});
  DrawText(s, {12, 38, 80, 20}, kLabelStyle, 2, "必要能力"_sj);
  const uint8_t* r = RecordOfParam(technology);
  if (r == nullptr) return;
  DrawText(s, {12, 10, 80, 20}, 0, 0, FieldText(r, technology::Name::kOffset, 9));
  BalloonRequirements req;
  g_requirement_reader(technology, owner, &req);
  // Number of slots in use, 0 to 2; it decides where the requirement icons start and whether the
  // line icon has room.
  const int filled = (req.kinds[0] >= 0 ? 1 : 0) + (req.kinds[1] >= 0 ? 1 : 0);
  // With two requirements the first icon starts at x = 98, exactly where the line icon would go,
  // so the line icon is drawn only for fewer than two.
  if (filled < 2) {
    // The line as the technology list reads it: 0..2 have a kind icon.
    const int line = static_cast<int>(byte_order::LoadLe32(r + 192) & 0xF);
    // The mask allows 0 to 15, but just three icons are used here, so higher values draw nothing.
    if (line <= 2) BlitImagePart(1502 + line, {98, 40, 24, 16}, s, kOpBlendMax, 0);
  }
  if (owner != nullptr) {
    static constexpr int kIcons[4] = {1506, 1505, 1507, 1508};  // kinds 0..3
    int i = 0;
    for (int slot = 0; slot < 2; ++slot) {
      const int kind = req.kinds[slot];
      if (kind < 0) continue;
      // Packs the used slots towards a fixed right end: one requirement sits at 166, two sit at 98
      // and 166. Because i advances for used slots only, a requirement in slot 1 alone also lands
      // at 166.
      const int x = 234 - 68 * filled + 68 * i;
      if (kind <= 3) BlitImagePart(kIcons[kind], {x, 40, 24, 16}, s, kOpBlendMax, 0);
      if (req.values[slot] >= 0) {
        SmallDigits(s, x + 48, 42, req.values[slot]);
      } else {
        // A negative value means none is known; the part after the ten digits is drawn in both the
        // units and the tens place instead.
        BlitImagePart(1565, {x + 48, 42, kDigitW, 12}, s, kOpBlendMax, 0);
        BlitImagePart(1565, {x + 48 - kDigitW, 42, kDigitW, 12}, s, kOpBlendMax, 0);
      }
      ++i;
    }
  }
  DrawText(s, {12, 65, 320, 44}, 0, 0, FieldText(r, 24, 168));
}

void DrawSkill(COrvexSurface* s, const void* param) {
  const uint8_t* r = RecordOfParam(param);
  if (r != nullptr) DrawText(s, {12, 10, 320, 44}, 0, 0, FieldText(r, 16, 61));
}

void DrawSetupOfficer(COrvexSurface* s, const void* param) {
  Divider(s, {12, 27, 304, 8});
  Plate(s, {12, 38, 72, 20});
  Plate(s, {92, 38, 72, 20});
  Plate(s, {172, 38, 72, 20});
  Plate(s, {12, 60, 142, 20});
  Box(s, {12, 83, 300, 48});
  static const char* const kTitles[3] = {"統率"_sj, "武力"_sj, "知力"_sj};
  for (int i = 0; i < 3; ++i) DrawText(s, {12 + 80 * i, 38, 40, 20}, kLabelStyle, 2, kTitles[i]);
  DrawText(s, {12, 60, 40, 20}, kLabelStyle, 2, "戦法"_sj);
  if (param == nullptr) return;
  BalloonSetupEntry entry;
  // Copying into a typed local avoids reading the untyped memory through a cast pointer. The
  // caller must supply at least 168 readable bytes.
  std::memcpy(&entry, param, sizeof entry);
  // The hook receives the caller's own pointer, not the local copy.
  const char* name = g_officer_name_hook != nullptr ? g_officer_name_hook(param) : nullptr;
  DrawText(s, {12, 10, 80, 20}, kLabelStyle, 0, name != nullptr ? name : "");
  // Reads words 18, 19 and 20 and right-aligns them at x 84, 164 and 244, inside their plates.
  for (int i = 0; i < 3; ++i)
    Number(s, {54 + 80 * i, 38, 30, 20}, 0, 1, entry.words[BalloonSetupEntry::kFirstStatWord + i]);
  const CTactics* tactic = GetTactics(entry.words[BalloonSetupEntry::kTacticWord]);
  // An unknown tactic id leaves the plate and the description box empty, and the skills below are
  // still drawn.
  if (tactic != nullptr) {
    DrawText(s, {54, 60, 100, 20}, 0, 0, FieldText(tactic->record(), tactic::Name::kOffset, tactic::Name::kRoom));
    DrawText(s, {42, 86, 252, 44}, 0, 0,
             FieldText(tactic->record(), tactic::Description::kOffset, tactic::Description::kRoom));
  }
  int n = 0;
  for (int id = 0; id < kSkillCount; ++id) {
    if (GetSkill(id) == nullptr) continue;
    const bool held = entry.words[BalloonSetupEntry::kFirstSkillWord + id] != 0;
    // Five markers to a row here, against six in DrawOfficer, as this panel is narrower: n = 6
    // gives x 72, y 163.
    SkillMarker(s, id, held, {12 + 60 * (n % 5), 133 + 30 * (n / 5), 60, 28});
    ++n;
  }
}

void DrawCardSkills(COrvexSurface* s, const void* param) {
  if (param == nullptr) return;
  const auto* card = static_cast<const CNetUserCard*>(param);
  // Counts occupied slots so that lines close up: with slots holding 5, -1 and 7, the two skills
  // appear at y 8 and y 32.
  int k = 0;
  for (int slot = 0; slot < net_card::kSkillSlots; ++slot) {
    const int id = GetUserCardSkill(card, slot);
    if (id < 0) continue;
    const IntRect line{12, 8 + 24 * k, 500, 20};
    ++k;
    const char* name = GetSkillNameText(id);
    if (name == nullptr) continue;  // a missing record leaves its line empty
    MessageRequest request;
    PrepareMessageRequest(&request, CardSkillTextId(id));
    const char* text = GetMessageText(&request);
    CTextArea area = TextIn(s, line, 0);
    area.DrawFormatAt(0, 0, 0, "%s:%s", name, text != nullptr ? text : "");
  }
}

void DrawCardTactic(COrvexSurface* s, const void* param) {
  if (param == nullptr) return;
  const auto* card = static_cast<const CNetUserCard*>(param);
  // Checked first so that a card whose tactic has no record shows just the frame.
  if (GetTactics(GetUserCardTacticId(card)) == nullptr) return;
  DrawText(s, {8, 8, 100, 20}, 0, 0, GetUserCardTacticName(card));
  DrawText(s, {30, 32, 320, 56}, 0, 0, GetUserCardTacticText(card));
}

}  // namespace

// ---- placement and sizes ----

IntPoint PlaceBalloon(const IntRect& anchor, IntPoint offset, int side, IntSize panel, IntSize screen) {
  int x = 0;
  int y = 0;
  // Along the chosen side a positive offset pushes the panel away from the anchor, hence the
  // subtraction for above and left; across it the offset is simply added. For an anchor at (100,
  // 50) sized 40 x 20, no offset and a 200 x 44 panel, above gives x = 100 - 80 = 20 and y = 50 -
  // 44 - 2 = 4.
  switch (side) {
    case kBalloonBelow:
      x = anchor.x + offset.x + Half(anchor.w - panel.w);
      y = anchor.y + anchor.h + offset.y + 2;
      break;
    case kBalloonLeft:
      x = anchor.x - offset.x - panel.w - 2;
      y = anchor.y + offset.y + Half(anchor.h - panel.h);
      break;
    case kBalloonRight:
      x = anchor.x + anchor.w + offset.x + 2;
      y = anchor.y + offset.y + Half(anchor.h - panel.h);
      break;
    default:  // above, and any side that is none of the four
      x = anchor.x + offset.x + Half(anchor.w - panel.w);
      y = anchor.y - offset.y - panel.h - 2;
      break;
  }
  // The right and bottom limits are applied last and win, so a panel larger than the screen ends
  // at a negative position with its far edge on the screen's edge.
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x + panel.w > screen.w) x = screen.w - panel.w;
  if (y + panel.h > screen.h) y = screen.h - panel.h;
  return IntPoint{x, y};
}

IntSize BalloonPanelSize(int kind, const void* param0, const char* text) {
  if (kind < 0 || kind > kBalloonText) return IntSize{0, 0};
  // Ten pixels per counted character plus 24 for the margins: a count of 5 gives 74 x 44.
  if (kind == kBalloonText) return IntSize{10 * CountTextChars(text != nullptr ? text : "") + 24, 44};
  // The 266 x 65 size needs a city whose force exists and has a kind from 0 to 19; otherwise the
  // table's 249 x 44 applies.
  if (kind == kBalloonCityForce && param0 != nullptr) {
    const CForce* force = GetForce(GetCityForceIndex(static_cast<const CCity*>(param0)));
    if (force != nullptr) {
      const int force_kind = force::Kind::Get(force->record());
      if (force_kind >= 0 && force_kind <= 19) return IntSize{266, 65};
    }
  }
  return IntSize{kPanelSizes[kind].w, kPanelSizes[kind].h};
}

// ---- CBalloonInfo ----

CBalloonInfo::CBalloonInfo() = default;

// Image groups are not given back here, so Release has to run first. The blit source is cleared
// before the surface goes, which keeps the sprite from pointing at freed memory.
CBalloonInfo::~CBalloonInfo() {
  COrvexSurface* surface = m_p_surface;
  m_p_surface = nullptr;
  if (m_blit.m_p_source == surface) m_blit.m_p_source = nullptr;
  DeleteSurface(surface);
  if (m_p_screen != nullptr) {
    COrvexSpriteManager* screen = m_p_screen;
    m_p_screen = nullptr;
    RemoveSpriteFromScreen(this, screen);
  }
}

void CBalloonInfo::Init(hvgl::IMemoryAllocator* allocator) {
  m_p_owner_allocator = allocator;
  for (int group : kGroups) LoadImageGroup(group);
  // Set before the early returns below, so Release gives the groups back even when no surface
  // could be made.
  groups_loaded_ = true;
  if (allocator == nullptr) return;
  void* block = allocator->Alloc(static_cast<int>(sizeof(COrvexSurface)), &kBalloonTag);
  if (block == nullptr) return;
  auto* surface = new (block) COrvexSurface();
  // Stored before Create so that the failure path hands DeleteSurface a surface that already knows
  // its allocator.
  surface->m_allocator = allocator;
  if (surface->Create(kBalloonSurfaceW, kBalloonSurfaceH, allocator) == 0) {
    DeleteSurface(surface);
    return;
  }
  surface->Clear();
  // Published only once Create has succeeded; Refresh can therefore take a non-null pointer as a
  // usable surface.
  m_p_surface = surface;
  SetupSprite(surface, this, kBalloonZ, nullptr, kOpBlend);
  // Hidden before it joins the screen, so the still empty panel does not appear.
  SetVisible(false);
  COrvexSpriteScreen* screen = g_p_display_manager != nullptr ? g_p_display_manager->TopmostScreen() : nullptr;
  // Remembered only when the sprite was really added, since the destructor uses this pointer to
  // decide whether to remove it.
  if (screen != nullptr && AddSpriteToScreen(this, screen)) m_p_screen = screen;
}

// A second call does nothing, because the surface pointer and the flag are both cleared by the
// first. The sprite stays on its screen until the destructor runs.
void CBalloonInfo::Release() {
  COrvexSurface* surface = m_p_surface;
  m_p_surface = nullptr;
  if (surface != nullptr) {
    if (m_blit.m_p_source == surface) m_blit.m_p_source = nullptr;
    DeleteSurface(surface);
  }
  if (!groups_loaded_) return;
  groups_loaded_ = false;
  for (int i = static_cast<int>(std::size(kGroups)) - 1; i >= 0; --i) ReleaseImageGroup(kGroups[i]);
}

void CBalloonInfo::SetParam(const void* param, int index) {
  // Stores the bare pointer without owning it, and nothing is redrawn until Refresh. The object
  // must outlive its use by Refresh and, for the city force kind, by GetSize and Place too.
  if (index == 0 || index == 1) m_params[index] = param;
}

IntSize CBalloonInfo::GetSize() const { return BalloonPanelSize(m_kind, m_params[0], m_text); }

void CBalloonInfo::Place() {
  // Without a display manager the screen counts as 0 x 0, and the clamping then puts a 376 x 128
  // panel at (-376, -128), out of view.
  IntSize screen{0, 0};
  if (g_p_display_manager != nullptr)
    screen = IntSize{g_p_display_manager->m_screen_w, g_p_display_manager->m_screen_h};
  const IntPoint at = PlaceBalloon(m_anchor, {m_offset_x, m_offset_y}, m_side, GetSize(), screen);
  SetPos(at);
}

void CBalloonInfo::Refresh() {
  if (m_kind == kBalloonClear) {
    if (m_p_surface != nullptr) m_p_surface->Clear();
    return;
  }
  // Parameters are compared by address, not by content, and the text counts for the text kind
  // only. A match skips the drawing but still places the panel, since the anchor may have moved.
  if (m_kind == m_last_kind && m_params[0] == m_last_params[0] && m_params[1] == m_last_params[1] &&
      (m_kind != kBalloonText || std::strcmp(m_text, m_last_text) == 0)) {
    Place();
    return;
  }
  if (m_p_surface == nullptr) return;
  m_p_surface->Clear();
  const IntSize size = GetSize();
  COrvexSurface* s = m_p_surface;
  DrawFramedBox(774, 782, &s, {0, 0, size.w, size.h}, nullptr, 0);
  // The surface keeps its full size; the sprite shows just its top left part, as large as the
  // current panel.
  SetSpriteSource(this, IntRect{0, 0, size.w, size.h});
  SetSize(size);
  Place();
  DrawContent(size);
  // Recorded after drawing, so a Refresh that returned early for want of a surface does not count
  // as drawn.
  m_last_kind = m_kind;
  m_last_params[0] = m_params[0];
  m_last_params[1] = m_params[1];
  std::memcpy(m_last_text, m_text, sizeof m_text);
}

// The kind alone selects the cast, so a parameter of another type would be misread. Kinds without
// a case keep the bare frame that Refresh drew.
void CBalloonInfo::DrawContent(IntSize) {
  COrvexSurface* s = m_p_surface;
  switch (m_kind) {
    case kBalloonOfficer:
      DrawOfficer(s, m_params[0]);
      break;
    case kBalloonTechnology:
      DrawTechnology(s, m_params[0], m_params[1]);
      break;
    case kBalloonSkill:
      DrawSkill(s, m_params[0]);
      break;
    case kBalloonSetupOfficer:
      DrawSetupOfficer(s, m_params[0]);
      break;
    case kBalloonCardSkills:
      DrawCardSkills(s, m_params[0]);
      break;
    case kBalloonCardTactic:
      DrawCardTactic(s, m_params[0]);
      break;
    case kBalloonText:
      DrawText(s, {12, 10, 200, 44}, 0, 0, m_text);
      break;
    default:
      break;
  }
}

void CBalloonInfo::SetText(const char* text) {
  m_kind = kBalloonText;
  CopyTextBounded(m_text, text, kBalloonTextBytes);
  // Drops pointers left from an earlier kind, so they neither linger nor force a redraw; the text
  // alone then decides.
  m_params[0] = nullptr;
  m_params[1] = nullptr;
  Refresh();
}

// Leaves the side as the caller set it, unlike the two card functions, which force it to above.
void CBalloonInfo::ShowSetupOfficer(const void* entry) {
  m_kind = kBalloonSetupOfficer;
  m_params[0] = entry;
  m_params[1] = nullptr;
  Refresh();
}

void CBalloonInfo::ShowCardSkills(int owned_card) {
  m_kind = kBalloonCardSkills;
  m_side = kBalloonAbove;
  // When this yields null, DrawCardSkills returns at once and just the frame is shown.
  m_params[0] = GetNetUserCard(owned_card);
  m_params[1] = nullptr;
  Refresh();
}

void CBalloonInfo::ShowCardTactic(int owned_card) {
  m_kind = kBalloonCardTactic;
  m_side = kBalloonAbove;
  m_params[0] = GetNetUserCard(owned_card);
  m_params[1] = nullptr;
  Refresh();
}

// ---- the holder ----

void CreateBalloonInfo(BalloonHolder* holder, hvgl::IMemoryAllocator* allocator) {
  if (holder == nullptr) return;
  holder->allocator = allocator;
  // Overwrites the pointer without freeing anything, so a holder already in use has to go through
  // DestroyBalloonInfo first.
  holder->balloon = nullptr;
  void* block = allocator != nullptr ? allocator->Alloc(static_cast<int>(sizeof(CBalloonInfo)), &kBalloonTag) : nullptr;
  if (block == nullptr) {
    g_err_log.Write("failed to create balloon\n");
    return;
  }
  auto* balloon = new (block) CBalloonInfo();
  holder->balloon = balloon;
  balloon->Init(allocator);
}

void DestroyBalloonInfo(BalloonHolder* holder) {
  if (holder == nullptr || holder->balloon == nullptr) return;
  CBalloonInfo* balloon = holder->balloon;
  // Cleared first, so GetBalloonInfo already answers null for the shared holder during the
  // teardown.
  holder->balloon = nullptr;
  balloon->Release();
  // The object was built in an allocator block, so it is destroyed explicitly and the block
  // returned to the same allocator; delete would not match.
  balloon->~CBalloonInfo();
  if (holder->allocator != nullptr) holder->allocator->Free(balloon);
}

void ShowBalloon(bool visible) {
  if (CBalloonInfo* balloon = GetBalloonInfo()) balloon->SetVisible(visible);
}

void SetBalloonOfficerNameHook(BalloonOfficerNameHook hook) { g_officer_name_hook = hook; }

void SetBalloonRequirementReader(BalloonRequirementReader reader) {
  g_requirement_reader = reader != nullptr ? reader : NoRequirements;
}
